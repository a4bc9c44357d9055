#pragma once
// Rooms that fall due: the rent alarm (alarm date yjrq reached) and the lease
// end (dqrq reached), as the main window's due commands run them, and the
// contact line the due lists show for a row.
#include "db/tdbhouse.h"
#include "db/resultrows.h"
#include "register/smssend.h"
#include <QDate>

namespace lk {

// Rooms due for the rent alarm: let rooms whose alarm date is today or
// earlier (withState), or any room with such an alarm date.
std::shared_ptr<const ResultSet> queryDueAlarm(Tdbhouse& db, const QDate& today, bool withState);
// Rooms whose lease end is today or earlier, in any state.
std::shared_ptr<const ResultSet> queryLeaseEnded(Tdbhouse& db, const QDate& today);

// prefix + phone + three blanks + mobile ("联系方式:0755-1   13800001111").
QString contactLine(const QString& prefix, const smssend::Contact& c);

}  // namespace lk
