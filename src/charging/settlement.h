#pragma once
// Settlement of a room's ticked pending lines into a receipt: the paid
// details (zf_fjsfmxb), the receipt summary (zf_fjsfhzb), the income entry
// (zf_cwb), the deposit held and the check-out reset, all in one transaction.
#include "db/tdbhouse.h"
#include "charging/chargelines.h"
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVector>
#include <optional>

namespace lk::charging {

// What "收费结算收款" stores before the dialog opens (kept when it is cancelled):
// every pending line gets the serial of the first one, rent lines get the
// current fee month, and a room in check-out has all its lines ticked.
struct SettlementStart {
    bool nothingTicked = false;  // "请至少钩选一条记录！"
    bool checkout = false;
    double due = 0;  // sum of ssje over the ticked lines
};
SettlementStart prepareSettlement(Tdbhouse& db, const QString& fjbh, const QDate& today);

// Before a settlement or a payment notice: every pending line of the room
// takes the serial given, and the rent lines the fee month of today. One
// transaction.
void stampPendingLines(Tdbhouse& db, const QString& fjbh, const QString& serial, const QDate& today);

// The dialog's fields as typed.
struct SettlementInput {
    QString due, discount, received, remark, chargeDate;
};
struct SettlementValues {
    double due = 0, discount = 0, received = 0;
    QString dueText, discountText, receivedText;  // as typed, for the printouts
    QDateTime chargeDate;
    QString remark;
};

// Checks every field before anything is written. An empty discount becomes
// "0" (written back into `in`).
std::optional<Refusal> validateSettlement(SettlementInput& in, SettlementValues& out);

// The serial the next settlement of the day stores its receipt under, and
// the one a receipt previewed before it shows.
QString nextReceiptSerial(Tdbhouse& db, const QDate& today);

struct SettlementResult {
    QString zdlsh;             // serial of the new receipt
    QVector<qint64> lineIids;  // the settled pending lines, in entry order
    bool checkout = false;     // the room was reset to vacant
};
// Writes the receipt for the room's ticked pending lines and marks them paid;
// all of it or nothing. Throws AppError (nothing written) when no line is
// ticked or the database fails.
SettlementResult settle(Tdbhouse& db, const QString& fjbh, const SettlementValues& v, const QDate& today);

}  // namespace lk::charging
