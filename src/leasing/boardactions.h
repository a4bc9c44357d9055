#pragma once
// The room board's actions: which window each one opens for a room in a
// given state (or which message refuses it), and the board's own writes:
// converting a reservation at rent-out and cancelling a rent-out.
#include "db/tdbhouse.h"
#include "common/hooks.h"
#include <QDate>
#include <QString>
#include <optional>

namespace lk::leasing {

enum class BoardAction {
    RentOut,            // "房间出租"
    Renewal,            // "房间续租(费)"
    CheckOut,           // "退租管理"
    Charge,             // "房间收费" (and the hidden charging button)
    ChargeDoubleClick,  // double click on a cell
    Attachments,        // "合同附件"
    CancelRentOut,      // "出租取消"
};

// The room as the actions see it.
struct RoomStatus {
    bool exists = false;
    QString fjzt;
    QString fjydzt;
    bool inCheckout = false;  // unsettled check-out lines pending
};
RoomStatus readRoomStatus(Tdbhouse& db, const QString& fjbh);

enum class Route {
    Stop,           // nothing to do (message, if any, shown)
    ChargeInstead,  // message (if any), then the charge window
    RentOutVacant,
    RentOutReserved,  // asks about the reservation first
    Renewal,
    CheckOut,
    Charge,
    Attachments,
    Cancel,  // asks, then cancelRentOut()
};

struct RouteDecision {
    Route route = Route::Stop;
    QString message;        // shown before anything else; empty: none
    bool reload = false;    // the board reloads afterwards
    bool timerOff = false;  // the refresh is held while the action runs
};

// No selection (or a selection beyond the last cell) refuses with the
// action's message; the cancellation is refused to all but the super
// operator before anything is asked; then the room's state decides.
RouteDecision routeAction(BoardAction action, bool hasSelection, bool superOperator, const RoomStatus& room);

// The charge window hand-over for a room (empty fjbh when the room is gone).
ChargeHandover chargeHandoverFor(Tdbhouse& db, const QString& fjbh);

// The question of the reservation road (its phone and note empty when the
// room has no reservation row).
QString reservationQuestion(Tdbhouse& db, const QString& fjbh);
// The deposit taken with the room's reservation and its planned start
// (0 and no date without one).
struct ReservationTerms {
    double deposit = 0;
    QDate start;
};
ReservationTerms reservationTerms(Tdbhouse& db, const QString& fjbh);

// After a saved rent-out of a reserved room: books a negative "定金" row
// against the reservation's deposit in the paid details and the receipts
// under a new "SF" serial, deletes the reservation and clears the room's
// reservation flag. Runs in the caller's transaction when there is one.
void convertReservation(Tdbhouse& db, const QDate& today, const QString& fjbh);

// Cancels the tenancy of a let room in one transaction. Returns the refusal
// message (nothing written) or an empty string when done.
QString cancelRentOut(Tdbhouse& db, const QDate& today, const QString& fjbh);

}  // namespace lk::leasing
