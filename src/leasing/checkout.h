#pragma once
// Ending a tenancy: the deposit held, the checks of the check-out dialog and
// what its save writes (the final dates, the overstay rent line and the
// deposit refund line, both marked as check-out lines, and the tenant's
// moved-in flag), then freeing a room that has nothing left to settle.
#include "db/tdbhouse.h"
#include <QDate>
#include <QString>
#include <optional>

namespace lk::leasing {

// The sum received for "押金" lines of this room and tenant (earlier refunds
// count with their negative amounts); another tenant's deposit is not his.
double depositHeld(Tdbhouse& db, const QString& fjbh, qint64 fkiid);

// The dialog's fields as typed.
struct CheckOutInput {
    QString fjbh, fjmc, fjlx, ssqy, zmc, dymc;  // room
    QString sgdh;                               // slip number
    QString fkxm, fkiid, rs;                    // tenant and occupants
    QString count;                              // period count
    QString start, end, contractEnd;            // lease start, period end, contract end
    QString rentDue, discount, received;        // rent owed
    QString deposit;                            // deposit to refund
    QString serial;                             // the "XZ" serial
};

enum class CheckOutField {
    None,
    Tenant,
    Count,
    Start,
    End,
    RentDue,
    Received,
    ContractEnd,
    Discount,
    Deposit,
    Occupants,
    SlipNo
};

struct CheckOutRefusal {
    QString message;
    CheckOutField field = CheckOutField::None;
    bool closeDialog = false;  // the empty room number closes the dialog
};

// Fills the defaults (occupants 1, discount "0") and checks every field,
// in the dialog's order, before anything is written.
std::optional<CheckOutRefusal> checkCheckOut(Tdbhouse& db, CheckOutInput& in);

// Checks the input (checkCheckOut) and writes the check-out in one
// transaction: a rent line when rent is received, a deposit line for any
// deposit other than 0. With neither but other lines pending, a zero
// check-out line is written, so that settling those lines still ends the
// tenancy. A refusal writes nothing.
std::optional<CheckOutRefusal> saveCheckOut(Tdbhouse& db, const QDate& today, CheckOutInput& in);

// The total still to collect: rent received minus the deposit, to the cent.
std::optional<double> checkOutTotal(const QString& received, const QString& deposit);

// With no pending line left, the room is freed at once.
void finishCheckOut(Tdbhouse& db, const QString& fjbh);

}  // namespace lk::leasing
