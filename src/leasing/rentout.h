#pragma once
// Saving a rent-out: the checks of the dialog's fields and the rows it
// writes (tenancy in the room row, pending rent line, rental history row,
// the tenant's moved-in flag), all in one transaction.
#include "db/tdbhouse.h"
#include "leasing/periods.h"
#include <QDate>
#include <QString>
#include <functional>
#include <optional>

namespace lk::leasing {

// The dialog's fields as typed.
struct RentOutInput {
    QString fjbh, fjmc, fjlx, ssqy, zmc, dymc;  // Edit1, Edit2, Edit15, Edit19, Edit21, Edit22
    QString sgdh;                               // Edit5
    QString fkxm, fkiid;                        // Edit3, editfkiid
    QString rs;                                 // Edit16
    PeriodMode mode = PeriodMode::Month;
    QString count;                        // ComboBox1
    QString start, end, days;             // Edit6, Edit7, Edit14
    QString contractEnd;                  // Edit20
    QString rentDue, discount, received;  // Edit11, Edit12, Edit13
    QString dbds, sbds;                   // Edit8, Edit9
    QString note;                         // Edit10
    QString serial;                       // Edit4
    QString price;                        // Edit18
};

// The lease input a refusal points at; each dialog maps it to its widget.
enum class LeaseField {
    None,  // the focus stays where it is
    Tenant,
    Occupants,
    Count,
    Start,
    End,
    DayCount,
    ContractEnd,
    PowerReading,
    WaterReading,
    RentDue,
    Discount,
    Received,
    SlipNo,
    Note,
};

struct SaveRefusal {
    QString message;
    LeaseField field = LeaseField::None;
    bool closeDialog = false;  // the empty room number closes the dialog
};

// Fills the defaults (occupants 1, price and discount "0", day count "0")
// and runs the checks in the dialog's order, then checks that every field
// reads as what it stands for, that the period count is not negative, that
// the period does not end before the lease starts, that the tenant and the
// room exist and that the room is not let. The rent-out also refuses a
// contract end before the lease start, as the clerk types it there.
std::optional<SaveRefusal> checkRentOut(Tdbhouse& db, RentOutInput& in);
// The same checks for a renewal: the tenant is the room's (no picker), the
// room must be let, and the contract end carried over from the room is kept
// whatever the new period.
std::optional<SaveRefusal> checkRenewal(Tdbhouse& db, RentOutInput& in);

struct LeaseSaved {
    std::optional<SaveRefusal> refusal;  // set: nothing was written
    QString contractNo;                  // the tenancy's contract number
};

// Checks the input (checkRentOut) and writes the rent-out in one
// transaction; `alsoInside` runs inside that transaction after the
// rent-out's rows (the reservation conversion).
LeaseSaved saveRentOut(Tdbhouse& db, const QDate& today, RentOutInput& in,
                       const std::function<void()>& alsoInside = {});
// Checks the input (checkRenewal) and writes the renewal in one
// transaction: the same rows as a rent-out under the room's current
// contract number.
LeaseSaved saveRenewal(Tdbhouse& db, const QDate& today, RentOutInput& in);

// The last current meter reading of the room's paid "电费" (or "水费") lines
// up to the given year: "0" when the room has no such line at all, empty
// when all of them lie in later years.
QString openingReading(Tdbhouse& db, const QString& fjbh, bool electricity, int year);

}  // namespace lk::leasing
