/*
 * Builds a single update of one zf_fjb row from columns every variant clears plus the clauses its
 * variant adds.
 */
#include "register/roomreset.h"
#include "base/words.h"
#include "db/query.h"

namespace lk::rooms {

void resetRoom(Tdbhouse& db, const QString& fjbh, RoomReset variant, const QDate& today)
{
    Query q(db);
    q.add("update zf_fjb set fjzt=:vacant, fkxm='', fkiid=0, ksrq=null, dqrq=null, htdqrq=null, yjje=0,");
    q.add("yfsl=0, zqts=0, rs=0");
    if (variant != RoomReset::Cancellation)
        q.add(", dbds=0, sbds=0, bzsm='', fjydzt=:vacant");
    if (variant != RoomReset::Settlement)
        q.add(", htbhz=''");
    // Counts from today, whose default is a null QDate, so a cancellation must pass a real date.
    if (variant == RoomReset::Cancellation)
        q.add(", yjrq=:yjrq").bindDate("yjrq", today.addDays(1200));
    q.add("where fjbh=:fjbh");
    q.bind("vacant", words::kVacant).bind("fjbh", fjbh);
    q.exec();
}

}  // namespace lk::rooms
