#pragma once
// Customer debts (x_khqkmxb) and their repayments (x_hkb), the summary
// phrases (x_zyb) and the per-customer balances (x_khqkb). A debt's repaid
// and unpaid amounts are always recomputed from its repayments, in the
// transaction that changes them.
#include "db/tdbhouse.h"
#include "db/resultrows.h"
#include "finance/input.h"
#include <QDate>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace lk::finance {

// Summaries hold at most this many characters.
constexpr int kMaxSummary = 255;

enum class PaidState { All, Paid, Open };

struct DebtFilter {
    QString customer;  // start of the name
    QString from, to;  // registration dates; empty adds no condition
    QString room;      // start of the room number or of the room name
    PaidState state = PaidState::All;
};

// By customer, then registration date. Throws AppError for a bad date.
std::shared_ptr<const ResultSet> queryDebts(Tdbhouse& db, const DebtFilter& f);
// Repayments of one debt by registration date (none for an empty number).
std::shared_ptr<const ResultSet> repaymentsOf(Tdbhouse& db, const QString& debtNo);
bool hasRepayments(Tdbhouse& db, const QString& debtNo);
// Total repaid so far; nullopt when the debt has no repayment yet.
std::optional<double> repaidTotal(Tdbhouse& db, const QString& debtNo);

// The debt dialog's fields as typed.
struct DebtInput {
    QString zddh, sddh, khmc, zy, qkje, yghrq, djrq, lxdh, sfzh, fjbh, fjmc;
};
enum class DebtField { None, Customer, Amount, DueDate, RegisterDate, Summary };
using DebtRefusal = FieldRefusal<DebtField>;

// A new debt gets in.zddh (or, when that number was taken meanwhile, the
// next free one, written back into in.zddh). A change rewrites the debt
// with that number in place, as long as it has no repayment. Nothing is
// written when a refusal is returned.
std::optional<DebtRefusal> saveDebt(Tdbhouse& db, DebtInput& in, bool change, const QDate& today);
// The debt and all its repayments, or nothing.
void deleteDebt(Tdbhouse& db, qint64 iid);

struct RepaymentInput {
    QString qkdh, khmc, lxdh, sfzh;  // from the debt
    QString zddh, sddh, zy, hkje, djrq;
};
enum class RepaymentField { None, DebtNo, Customer, Amount, Date, Summary };
using RepaymentRefusal = FieldRefusal<RepaymentField>;
// Any number is accepted as amount (0, negative, more than the rest).
std::optional<RepaymentRefusal> saveRepayment(Tdbhouse& db, RepaymentInput& in, const QDate& today);
// Deletes one repayment and lowers the debt it belongs to.
void deleteRepayment(Tdbhouse& db, qint64 iid);

// Summary phrases starting with `text`, by phrase.
std::shared_ptr<const ResultSet> phrasesStartingWith(Tdbhouse& db, const QString& text);
void deletePhrase(Tdbhouse& db, qint64 iid);

std::shared_ptr<const ResultSet> allTenants(Tdbhouse& db);  // in entry order
std::shared_ptr<const ResultSet> roomsStartingWith(Tdbhouse& db, const QString& text);

// Rebuilds x_khqkb from the debts registered in the period (name starting
// with `customer`) less the repayments registered in the period under the
// same name, phone and identity number. Dates are read first; the rebuild
// is one transaction, so a failure keeps the previous balances.
// progress(done, count) is called once per customer group.
struct DebtBalances {
    std::shared_ptr<const ResultSet> rows;
    double total = 0;
};
DebtBalances rebuildDebtBalances(Tdbhouse& db, const QString& customer, const QString& from, const QString& to,
                                 const std::function<void(int, int)>& progress = {});

}  // namespace lk::finance
