#pragma once
// Reservations of rooms (zf_ydb): one per room, the room marked "预订" and
// the deposit booked as a receipt ("SF" serial, one detail and one summary
// row, no book entry). The serial is kept on the reservation, so that its
// deletion removes exactly that receipt.
#include "db/tdbhouse.h"
#include "db/resultrows.h"
#include <QDate>
#include <optional>

namespace lk::reservations {

// The reservation window's fields as typed.
struct Input {
    QString fjbh, fjmc, ksrq, jsrq, yj, tell, bz, ssqy;
};

enum class Field { None, RoomNo, StartDate, EndDate, Area, Deposit, Phone, Note };

struct Refusal {
    QString message;
    Field field = Field::None;
};

// The checks of a save, in their order; nothing is written. An empty deposit
// counts as 0; a negative one, an end before the start, and texts with line
// breaks or longer than their fields are refused.
std::optional<Refusal> check(Tdbhouse& db, const Input& in);

// Checks, then writes the reservation, the room's state and the deposit
// receipt in one transaction. Returns the refusal when it wrote nothing.
std::optional<Refusal> save(Tdbhouse& db, const Input& in, const QDate& today);

// Deletes the reservation iid, its deposit receipt and the room's reserved
// state (a let room keeps "已租"), in one transaction.
void remove(Tdbhouse& db, qint64 iid);

// Every reservation in entry order.
std::shared_ptr<const ResultSet> list(Tdbhouse& db);
// Sum of the deposits held (0 without reservations).
double depositTotal(Tdbhouse& db);

}  // namespace lk::reservations
