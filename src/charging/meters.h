#pragma once
// Meter readings: a reading is a pending charge line of a meter item, one per
// room, item, year and month. The unified list shows them; the paid
// utilities query shows the settled ones.
#include "db/tdbhouse.h"
#include "db/resultrows.h"
#include <QDate>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace lk::charging {

// The item box of the reading dialog: an empty entry first.
QStringList meterItems();

// The reading dialog's fields as typed.
struct MeterInput {
    QString area, fjbh, fjmc, item, building, unit, note;
    QString year, month, sgdh;
    QString previous, current, usage, price, amount;
    QString fkiid;  // "" or "0": no tenant chosen
};

// The field a refusal points at; the dialog maps it to its widget.
enum class MeterField { None, Item, Room, RoomName, Previous, Year, Month, Current, Usage, Price, Amount, Area, SlipNo, Note };

struct MeterRefusal {
    QString message;
    MeterField field = MeterField::None;
};

enum class MeterSaved { Inserted, Updated, Cancelled };

struct MeterSaveResult {
    std::optional<MeterRefusal> refusal;  // set: nothing was written
    MeterSaved saved = MeterSaved::Inserted;
};

// A meter reading as typed, named by its label: "…必须是数字！" for text,
// "…不能是负数！" below 0, the too-large message from 10^12 up; nothing when
// it may be stored.
std::optional<QString> readingRefusal(const QString& label, const QString& text);

// Inserts the reading, or updates the pending line of the same room, item,
// year and month. A line of that month that is already settled is refused,
// and so is a negative reading. A current reading below the previous one is
// saved only when confirmLower answers yes to lowerReadingQuestion
// (Cancelled otherwise, nothing written); so is a usage typed over the
// computed one that comes out negative. Usage keeps the readings' decimals
// (a typed usage its own when it has more) and the amount is rounded to the
// cent.
MeterSaveResult saveMeterReading(Tdbhouse& db, const MeterInput& in, const QString& operatorCode, const QDate& today,
                                 const std::function<bool(const QString& question)>& confirmLower = {});

// Live usage (current - previous, to the readings' decimals) and amount
// (usage x price, to the cent); nullopt when a field is empty or not a number.
std::optional<QString> meterUsage(const QString& previous, const QString& current);
std::optional<QString> meterAmount(const QString& usage, const QString& price);

// The unified list's filter.
struct MeterListFilter {
    QString roomPrefix;
    std::optional<QDate> from, to;  // registration date, inclusive
    QString area;                   // "" : every area
    QString building;               // "所有": every building
    bool power = false;             // electricity, else water
    enum class Order { ByRoom, ByMonth, ByEntry } order = Order::ByRoom;
};
std::shared_ptr<const ResultSet> meterLines(Tdbhouse& db, const MeterListFilter& f);
void deleteMeterLine(Tdbhouse& db, qint64 iid);

// Rooms of an area whose number begins with the typed text, by entry.
std::shared_ptr<const ResultSet> roomsForReading(Tdbhouse& db, const QString& area, const QString& prefix);

// The paid utilities query.
struct PaidUtilityFilter {
    QString roomText;     // number or name prefix
    QString tenant;       // exact name
    QString year, month;  // "" : any
    QString building;     // "所有" or "": every building
    bool power = false;
    enum class Order { ByRoom, ByMonth, ByEntry, ByRoomYearMonth } order = Order::ByRoom;
};
struct PaidUtilities {
    std::shared_ptr<const ResultSet> rows;
    double total = 0;
};
// Throws AppError when the year or month is not a whole number.
PaidUtilities paidUtilities(Tdbhouse& db, const PaidUtilityFilter& f);

}  // namespace lk::charging
