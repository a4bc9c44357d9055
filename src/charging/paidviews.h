#pragma once
// What the room's current tenant has already paid: the charge window's paid
// details by charge date and its paid water and electricity lines.
#include "db/tdbhouse.h"
#include "db/resultrows.h"
#include <QDate>
#include <QString>
#include <optional>

namespace lk::charging {

struct PaidDetails {
    std::shared_ptr<const ResultSet> rows;
    double total = 0;
};
// Paid details of the room and tenant charged from `from` to `to`, both days included.
PaidDetails paidDetails(Tdbhouse& db, const QString& fjbh, qint64 fkiid, const QDate& from, const QDate& to);

// Paid meter lines of the room and tenant, by month; an empty year or month
// is no condition. Throws AppError when one is not a whole number.
std::shared_ptr<const ResultSet> paidMeterLines(Tdbhouse& db, const QString& fjbh, qint64 fkiid, bool power,
                                                const QString& year, const QString& month);

}  // namespace lk::charging
