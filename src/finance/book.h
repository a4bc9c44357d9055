#pragma once
// The income and expense book (zf_cwb): the filtered list with its totals,
// the entries saved by hand, deletions and the description lists (zf_cwsmb).
// Settlement writes its own income entries; they list like any other.
#include "db/tdbhouse.h"
#include "db/resultrows.h"
#include "finance/input.h"
#include "base/words.h"
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace lk::finance {

enum class BookKind { Income, Expense, All };
enum class BookOrder { Entry, Room, Date };

struct BookFilter {
    BookKind kind = BookKind::All;
    QString description;                 // start of the description (single kinds only)
    QString from, to;                    // "yyyy-MM-dd"; empty adds no condition
    QString room;                        // anywhere in the room number
    BookOrder order = BookOrder::Entry;  // single kinds only; "所有" lists in entry order
};

struct BookResult {
    std::shared_ptr<const ResultSet> rows;
    QString totalLabel;  // "收入合计", "支出合计" or "结余(利润)"
    double total = 0;
};

// Throws AppError, before any statement runs, when a date box holds no date.
BookResult queryBook(Tdbhouse& db, const BookFilter& f);

// One kind's description list, in entry order.
QStringList descriptions(Tdbhouse& db, const QString& kind);
// Deletes every list row of that kind with exactly that text; an empty text
// does nothing. Entries that use it keep their text.
void removeDescription(Tdbhouse& db, const QString& kind, const QString& text);

QStringList ownerNames(Tdbhouse& db);                     // by name
QString ownerPhone(Tdbhouse& db, const QString& name);    // "" for none or an empty name
std::shared_ptr<const ResultSet> allRooms(Tdbhouse& db);  // in entry order

// What the entry dialog's panel holds, as typed.
struct EntryInput {
    QString description, amount, date, room, roomName, note;
    QString owner, ownerPhone;  // expenses only
};
enum class EntryField { None, Amount, Date };
using EntryRefusal = FieldRefusal<EntryField>;

// Checks, then writes the entry and (when new) its description in one
// transaction. Income amounts may have any sign; expenses must be below 0.
// Texts with a line break or longer than their fields are refused.
std::optional<EntryRefusal> saveIncome(Tdbhouse& db, const EntryInput& in);
std::optional<EntryRefusal> saveExpense(Tdbhouse& db, const EntryInput& in);

// Any entry, settlement entries included; their receipts stay.
void deleteEntry(Tdbhouse& db, qint64 iid);

}  // namespace lk::finance
