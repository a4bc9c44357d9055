#pragma once
// Pending charge lines of a let room (zf_fjsfmxlsb with sfsf "否"): the item
// list, the property fee, the previous meter reading, saving, ticking and
// deleting a line. The charge window calls these; tests call them directly.
#include "db/tdbhouse.h"
#include "db/resultrows.h"
#include "common/hooks.h"
#include "base/words.h"
#include <QDate>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace lk::charging {

// The input a refusal points at; each window maps it to its own widget.
enum class ChargeField {
    None,  // the focus stays where it is
    Item,
    // the plain entry panel
    ManualNo,
    Price,
    Quantity,
    Months,
    Amount,
    FeeYear,
    FeeMonth,
    Note,
    // the meter entry panel
    MeterManualNo,
    PreviousReading,
    CurrentReading,
    Usage,
    MeterPrice,
    MeterAmount,
    MeterYear,
    MeterMonth,
    MeterNote,
    // the settlement
    Due,
    Discount,
    Received,
    ChargeDate,
};

// Why an action was refused: the message and the input to correct.
struct Refusal {
    QString message;
    ChargeField field = ChargeField::None;
};

// Distinct item names of zf_sfxmb, by name.
QStringList chargeItems(Tdbhouse& db);
// Unit price of the item's row; nullopt when the item has no row.
std::optional<double> itemPrice(Tdbhouse& db, const QString& item);

// "电费" or "水费" for a meter item (by the first two characters), else "".
QString meterKind(const QString& item);
inline bool isMeterItem(const QString& item)
{
    return !meterKind(item).isEmpty();
}
// Kind stored with a new line: the meter kind, else the item row's sflx ("" without a row).
QString chargeKind(Tdbhouse& db, const QString& item);

// The question before a meter line is saved whose current reading is below
// the previous one (a meter replaced, or mistyped) or whose usage is below
// zero, saying which of the two it is; nullopt when the line needs none.
std::optional<QString> lowerReadingQuestion(double previous, double current, double usage);
// Asks the clerk a question; true for Yes.
using Confirm = std::function<bool(const QString& question)>;

// The room's pending lines in entry order (every column).
std::shared_ptr<const ResultSet> pendingLines(Tdbhouse& db, const QString& fjbh);
// Sum of ssje over the room's pending lines (0 without lines).
double pendingTotal(Tdbhouse& db, const QString& fjbh);
int pendingCount(Tdbhouse& db, const QString& fjbh);
// Unpaid meter lines of one kind ("电费"/"水费"), in entry order.
std::shared_ptr<const ResultSet> pendingMeterLines(Tdbhouse& db, const QString& fjbh, const QString& kind);

// Ticks are stored in the table at once.
void setTick(Tdbhouse& db, qint64 iid, bool ticked);
// Every pending line of the room ticked or unticked.
void setAllTicks(Tdbhouse& db, const QString& fjbh, bool ticked);
void deleteLine(Tdbhouse& db, qint64 iid);

// The room's row of zf_fjb (invalid Record when the room does not exist).
Record roomRow(Tdbhouse& db, const QString& fjbh);

// Mobile number of a tenant: by tenant id when there is one, else the first
// tenant of that name; "" when none.
QString tenantMobile(Tdbhouse& db, qint64 fkiid, const QString& fkxm);
// The tenant row (zf_fkxxb) of a line: by id when set, else by name.
Record tenantRow(Tdbhouse& db, qint64 fkiid, const QString& fkxm);

// What the item change fills into the plain panel for the property fee.
// A value left out keeps the field's text.
struct PropertyFeeFill {
    std::optional<QString> price, quantity, amount;
};
// By floor area (strmj "是": the room's fee per m² and area) or by the item's price.
PropertyFeeFill propertyFee(Tdbhouse& db, const QString& strmj, const QString& fjbh);

// The previous reading of a meter item for a fee year. A value left out keeps
// the field's text.
struct PreviousReading {
    std::optional<QString> reading;  // "上月度数"
    std::optional<QString> price;    // "单价"
};
// From the room's paid lines of exactly this item (the last one, by entry,
// with nf not above the year; both empty when none fits), or, when the item
// was never paid for the room, the room's reading at rent-out.
PreviousReading previousReading(Tdbhouse& db, const QString& fjbh, const QString& item, qint64 year);

// Live amounts: product of the non-empty numeric texts, or nullopt when a
// field is empty or not a number.
std::optional<QString> productText(const QStringList& factors);
std::optional<QString> differenceText(const QString& a, const QString& b);  // a - b

// The entry panels as typed.
struct LineInput {
    QString item;
    bool meter = false;  // the meter panel is the visible one
    // plain panel
    QString sgdh, price, quantity, months, amount, year, month, note;
    // meter panel
    QString meterSgdh, previous, current, usage, meterPrice, meterAmount, meterYear, meterMonth, meterNote;
};

// Saves one pending line for the room of the hand-over. Empty year and month
// of the plain panel become "0" and an empty quantity "1" (written back into
// `in`). Returns the refusal (nothing written) or the new line's iid. A
// negative reading is refused; a current reading below the previous one, or
// a usage below zero, is saved only when confirmLower answers yes to
// lowerReadingQuestion (cancelled otherwise, nothing written).
struct SaveResult {
    std::optional<Refusal> refusal;
    qint64 iid = 0;
    bool cancelled = false;
};
SaveResult saveLine(Tdbhouse& db, const ChargeHandover& ho, LineInput& in, const QDate& today,
                    const Confirm& confirmLower = {});

}  // namespace lk::charging
