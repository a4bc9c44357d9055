#pragma once
// Rooms of the register: the list query, the lookup lists the room dialogs
// offer, and saving a new or edited room.
#include "db/tdbhouse.h"
#include "db/query.h"
#include "db/resultrows.h"
#include "base/words.h"
#include <QDate>
#include <QString>
#include <QStringList>
#include <optional>

namespace lk::rooms {

// Values of one lookup kind (words::kKind...) in the order they were entered.
QStringList lookupList(Tdbhouse& db, const QString& kind);
// "参数标题" and "参数内容" are one-line fields; a value is as wide as the
// room field it is offered for ("房间备注": a note, any other: a name). The
// message of the first that may not be stored and whether it is the kind.
struct LookupRefusal {
    QString message;
    bool kind = false;
};
std::optional<LookupRefusal> lookupRefusal(const QString& kind, const QString& value);
// Adds the value to the kind's list unless it is there already; an empty
// value, or one the lookup rules refuse (an old room field longer than a
// choice may be), is not offered. True when added.
bool addLookup(Tdbhouse& db, const QString& kind, const QString& value);
// Distinct buildings / units of the register, sorted.
QStringList buildings(Tdbhouse& db);
QStringList units(Tdbhouse& db);

// Filters of the room list. Without a filter the list shows every room by number.
struct RoomFilter {
    QString text;                    // start of the number or the name
    QString area;                    // empty: every area
    QString building = words::kAll;  // "所有": every building
    bool byEntry = false;            // order of entry instead of area/building/unit/number
};
void buildRoomQuery(Query& q, const std::optional<RoomFilter>& filter);

// The room dialogs' fields as typed (numbers as text).
struct RoomInput {
    QString fjbh, fjmc, fjlx, fjmj, fjzxqk, fjsb, fjyt, bjts, rzjg, yzjg, dbds, sbds, czlx, bzsm, ssqy, mpfwyf, nzjg,
        zmc, dymc;
};

// The room input a refusal points at; the dialogs map it to their widgets.
enum class RoomField {
    None,
    Number,
    Name,
    Type,
    MonthlyBasis,
    Area,
    Decoration,
    Facilities,
    Use,
    Note,
    Building,
    Unit
};

// Why a save was refused: the message and the input to correct.
struct Refusal {
    QString message;
    RoomField field = RoomField::None;
};

// Saves a new room with its lookup values, in one transaction. The input is
// normalised first (empty numbers "0", number and name trimmed) so the dialog
// can show what was saved. Returns the refusal of a missing field, a text
// with a line break or control character or longer than its field shows, or
// an existing number (nothing written); throws AppError for a number field
// that is not a number or is negative.
std::optional<Refusal> saveNewRoom(Tdbhouse& db, RoomInput& in);

// Saves the register fields of an existing room (identified by its number,
// which is not checked again: it is not written), keeps the alarm date of a
// let room in step with its lead days, and extends the lookup lists (not the
// area list). Same refusals and errors as above.
std::optional<Refusal> saveEditedRoom(Tdbhouse& db, RoomInput& in);

// The alarm date of a let room: lease end minus lead days; invalid (null)
// without a lease end.
QDate alarmDate(const QDate& leaseEnd, qint64 leadDays);

// The room entered last (highest iid), or an invalid record for an empty register.
Record lastRoom(Tdbhouse& db);

// True when another room already has this number (case and blanks ignored).
bool roomNumberExists(Tdbhouse& db, const QString& fjbh);

}  // namespace lk::rooms
