#pragma once
// Ending a tenancy frees the room row. Check-out, the settlement of check-out
// lines and the cancellation of a rent-out each clear what they own.
#include "db/tdbhouse.h"
#include <QDate>
#include <QString>

namespace lk::rooms {

enum class RoomReset {
    CheckOut,      // tenant, readings, note, counts, dates, deposit, contract number, reservation flag
    Settlement,    // as check-out, but the contract number stays for the history
    Cancellation,  // tenant, counts, dates, deposit, contract number; the alarm date moves far ahead
};

// Resets the room row to vacant. Runs inside the caller's transaction.
void resetRoom(Tdbhouse& db, const QString& fjbh, RoomReset variant, const QDate& today = {});

}  // namespace lk::rooms
