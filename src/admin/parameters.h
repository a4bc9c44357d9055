#pragma once
// Rules of the parameter and print information windows: lookup lists,
// charging switches, rent reminder lead days and the company lines of
// printouts.
#include "base/fieldtext.h"
#include "db/tdbhouse.h"
#include "db/resultrows.h"
#include "register/printinfo.h"
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace lk {
class TGlobal;
}

namespace lk::parameters {

// Lookup lists (zf_fjfzszb).
QStringList lookupKinds(Tdbhouse& db);
std::shared_ptr<const ResultSet> lookupRows(Tdbhouse& db);  // ordered by kind
// Adds the value to the kind unless the pair exists; true when added.
// Throws AppError with the refusal of rooms::lookupRefusal().
bool addLookup(Tdbhouse& db, const QString& kind, const QString& value);
void deleteLookup(Tdbhouse& db, qint64 iid);

// "物业管理费按每平方面积收费" and "账单打印时启用打印水电抄表数": the
// unit prices of zf_sdfdjb go back to 0 and both switches are stored.
void saveFeeSwitches(Tdbhouse& db, TGlobal& settings, bool feeByArea, bool printReadings);

// Lead days typed are read with lk::parseLeadDays; this is the refusal.
extern const QString kLeadDaysRule;
// Writes bjts of every room and the alarm date of every let room (lease end
// minus the lead days, null without a lease end) in one transaction, then
// stores the setting. progress(done, total) runs once per let room.
void saveLeadDays(Tdbhouse& db, TGlobal& settings, int days, const std::function<void(int, int)>& progress = {});

// Print information (the one row of zf_dyszb): reads the row, creating it
// when the table has none.
PrintInfo loadPrintInfo(Tdbhouse& db);
// Margin typed: empty is 2; otherwise a whole number from 0 to 99.
std::optional<int> parseMargin(const QString& text);
// The four lines are one-line fields: name and phone as wide as a name,
// address and other text as a note. A line left as stored is not refused.
// The message and the place (0 to 3) of the first that may not be stored.
std::optional<fieldtext::Refused> printInfoRefusal(const PrintInfo& typed, const PrintInfo& stored);
// Throws AppError with the refusal.
void savePrintInfo(Tdbhouse& db, const PrintInfo& info);

}  // namespace lk::parameters
