/*
 * Keeps customer debts (x_khqkmxb), their repayments (x_hkb), a list of reusable summaries (x_zyb)
 * and a work table of balances per customer (x_khqkb). A repayment points to its debt by number,
 * and each debt row carries its repaid and open amounts, which are reckoned again from the
 * repayments whenever one is saved or deleted here. Saving checks the typed texts first, then
 * checks the database and writes within one transaction. The balances do not use the amounts kept
 * in the debt rows: they are summed from debts and repayments on request.
 */
#include "finance/debts.h"
#include "base/money.h"
#include "common/docnumbers.h"
#include "base/errors.h"
#include "base/text.h"
#include "finance/input.h"
#include "base/fieldtext.h"
#include "db/query.h"
#include "db/transaction.h"
#include <array>

namespace lk::finance {

namespace {

std::shared_ptr<const ResultSet> rowsOf(Query& q)
{
    q.open();
    return q.result();
}

// The table name is put into the SQL text because a name cannot be bound; callers pass literals.
// saveRepayment also uses this to see whether the debt still exists.
bool numberTaken(Tdbhouse& db, const char* table, const QString& no)
{
    Query q(db, QStringLiteral("select count(*) as expr1000 from %1 where zddh = :zddh").arg(QLatin1String(table)));
    q.bind("zddh", no).open();
    return q.asInt("expr1000") > 0;
}

void addPhraseIfNew(Tdbhouse& db, const QString& text)
{
    if (text.isEmpty())
        return;
    // Runs inside the caller's transaction, so the phrase is committed together with the record
    // that uses it.
    addIfNew(db, "x_zyb", {{"zymc", text}});
}

// yhkje and whkje of one debt from its repayments as they now stand.
void recomputeDebt(Tdbhouse& db, const QString& debtNo)
{
    // Without the debt row there is nothing to update, so a repayment whose debt is gone can still
    // be deleted.
    Query d(db, "select qkje from x_khqkmxb where zddh = :zddh");
    d.bind("zddh", debtNo).open();
    if (d.isEmpty())
        return;
    // Summed afresh instead of adjusting the old figure, so the same code serves a new and a
    // deleted repayment. For a debt of 500 with repayments of 120.50 and 80, yhkje becomes 200.50
    // and whkje 299.50; with none left, they are 0 and 500.
    const double repaid = repaidTotal(db, debtNo).value_or(0);
    Query u(db, "update x_khqkmxb set yhkje = :yhkje, whkje = :whkje where zddh = :zddh");
    u.bindFloat("yhkje", repaid).bindFloat("whkje", round2(d.asFloat("qkje") - repaid)).bind("zddh", debtNo).exec();
}

}  // namespace

std::shared_ptr<const ResultSet> queryDebts(Tdbhouse& db, const DebtFilter& f)
{
    const QDate from = optionalDate(f.from), to = optionalDate(f.to);
    Query q(db);
    q.add("select * from x_khqkmxb where khmc like :khmc").bindStartsWith("khmc", f.customer);
    if (from.isValid())
        q.add("and djrq >= :rq0").bindDate("rq0", from);
    if (to.isValid())
        q.add("and djrq <= :rq1").bindDate("rq1", to);
    // One bound pattern serves both columns, so the text may start either the room number or the
    // room name.
    if (!f.room.isEmpty())
        q.add("and (fjbh like :room or fjmc like :room)").bindStartsWith("room", f.room);
    // An overpaid debt has a negative whkje and counts as paid: 500 owed and 520 repaid leaves
    // -20. Other states add no condition.
    if (f.state == PaidState::Paid)
        q.add("and whkje <= 0");
    else if (f.state == PaidState::Open)
        q.add("and whkje > 0");
    q.add("order by khmc collate PINYIN, djrq, iid");
    return rowsOf(q);
}

std::shared_ptr<const ResultSet> repaymentsOf(Tdbhouse& db, const QString& debtNo)
{
    Query q(db, "select * from x_hkb where qkdh = :qkdh order by djrq, iid");
    q.bind("qkdh", debtNo);
    return rowsOf(q);
}

// Counts rows instead of looking at the sum, so repayments that add up to 0 still block a change
// of the debt.
bool hasRepayments(Tdbhouse& db, const QString& debtNo)
{
    Query q(db, "select count(*) as expr1000 from x_hkb where qkdh = :qkdh");
    q.bind("qkdh", debtNo).open();
    return q.asInt("expr1000") > 0;
}

std::optional<double> repaidTotal(Tdbhouse& db, const QString& debtNo)
{
    Query q(db, "select sum(hkje) as expr1001 from x_hkb where qkdh = :qkdh");
    q.bind("qkdh", debtNo).open();
    // In SQL the sum over no rows is null, which keeps "no repayments" apart from repayments that
    // come to 0.
    if (q.isNull("expr1001"))
        return std::nullopt;
    return round2(q.asFloat("expr1001"));
}

// The first failed check decides the message and the field to return to. `in` is not const because
// a new debt may be given another number, which the caller then finds in in.zddh.
std::optional<DebtRefusal> saveDebt(Tdbhouse& db, DebtInput& in, bool change, const QDate& today)
{
    auto refuse = [](const QString& m, DebtField f) { return DebtRefusal{m, f}; };
    if (in.khmc.isEmpty())
        return refuse(QStringLiteral("客户名称不能为空！"), DebtField::Customer);
    if (in.qkje.trimmed().isEmpty())
        return refuse(QStringLiteral("欠款金额不能为空！"), DebtField::Amount);
    if (in.yghrq.trimmed().isEmpty())
        return refuse(QStringLiteral("应归还日期不能为空！"), DebtField::DueDate);
    const auto amount = readAmount(in.qkje);
    if (!amount)
        return refuse(amountError(in.qkje), DebtField::Amount);
    // Only zero is refused here; the sign is not tested.
    if (*amount == 0)
        return refuse(QStringLiteral("欠款金额不能为零！"), DebtField::Amount);
    const auto due = parseDate(in.yghrq);
    if (!due)
        return refuse(dateError(in.yghrq), DebtField::DueDate);
    if (in.djrq.trimmed().isEmpty())
        return refuse(QStringLiteral("登记日期不能为空！"), DebtField::RegisterDate);
    const auto registered = parseDate(in.djrq);
    if (!registered)
        return refuse(dateError(in.djrq), DebtField::RegisterDate);
    using namespace fieldtext;
    // The refusal carries the position of the failing text, and the array below turns it into a
    // field: 1 is the customer, 6 the summary. Both lists must keep the same order and length, so
    // a text added to one needs its entry in the other.
    if (const auto r = firstRefusal({{u"手动单号", in.sddh, kName},
                                     {u"客户名称", in.khmc, kName},
                                     {u"联系电话", in.lxdh, kName},
                                     {u"身份证号", in.sfzh, kName},
                                     {u"房间编号", in.fjbh, kName},
                                     {u"房间名称", in.fjmc, kName},
                                     {u"摘要", in.zy, kMaxSummary}}))
        return refuse(r->message, std::array{DebtField::None, DebtField::Customer, DebtField::None, DebtField::None,
                                             DebtField::None, DebtField::None, DebtField::Summary}[r->index]);

    // The checks on stored rows run inside the transaction that writes, and each refusal below
    // returns before anything has been written.
    Transaction t(db);
    if (change) {
        Query e(db, "select count(*) as expr1000 from x_khqkmxb where zddh = :zddh");
        e.bind("zddh", in.zddh).open();
        if (e.asInt("expr1000") == 0)
            return refuse(QStringLiteral("此欠款记录已不存在，不能修改了！"), DebtField::None);
        // The update sets the repaid amount to 0 and the open amount to the full debt, which is
        // right only while no repayment exists.
        if (hasRepayments(db, in.zddh))
            return refuse(QStringLiteral("存在还款记录了，不能修改了！"), DebtField::None);
    } else if (in.zddh.isEmpty() || numberTaken(db, "x_khqkmxb", in.zddh)) {
        // The number shown in the dialog may have been used by another record in the meantime; a
        // fresh one is drawn instead of refusing the entry.
        in.zddh = NextDebtNo(db, today);
    }
    Query q(db);
    if (change) {
        q.add("update x_khqkmxb set sddh = :sddh, khmc = :khmc, zy = :zy, qkje = :qkje, yghrq = :yghrq,");
        q.add("djrq = :djrq, czy = :czy, lxdh = :lxdh, sfzh = :sfzh, fjbh = :fjbh, fjmc = :fjmc,");
        q.add("whkje = :whkje, yhkje = 0 where zddh = :zddh");
    } else {
        q.add("insert into x_khqkmxb (zddh, sddh, khmc, zy, qkje, yghrq, djrq, czy, lxdh, sfzh, fjbh, fjmc, whkje)");
        q.add("values (:zddh, :sddh, :khmc, :zy, :qkje, :yghrq, :djrq, :czy, :lxdh, :sfzh, :fjbh, :fjmc, :whkje)");
    }
    // Both statements use the same parameter names, so one set of binds serves either. A parameter
    // added to one must be in the other too.
    q.bind("zddh", in.zddh).bind("sddh", in.sddh).bind("khmc", in.khmc).bind("zy", in.zy);
    q.bindFloat("qkje", *amount).bindDate("yghrq", *due).bindDate("djrq", *registered);
    q.bind("czy", db.currentOperatorCode).bind("lxdh", in.lxdh).bind("sfzh", in.sfzh);
    // A debt saved here has no repayments, so its open amount starts as the whole amount.
    q.bind("fjbh", in.fjbh).bind("fjmc", in.fjmc).bindFloat("whkje", *amount);
    q.exec();
    addPhraseIfNew(db, in.zy);
    t.commit();
    return std::nullopt;
}

void deleteDebt(Tdbhouse& db, qint64 iid)
{
    Transaction t(db);
    Query d(db, "select zddh from x_khqkmxb where iid = :iid");
    d.bindInt("iid", iid).open();
    if (d.isEmpty())
        return;
    // The number is read before the row goes, as it is the only link to the repayments.
    const QString no = d.asString("zddh");
    Query(db, "delete from x_khqkmxb where iid = :iid").bindInt("iid", iid).exec();
    // Repayments left behind would be counted for any later debt saved under the same number.
    Query(db, "delete from x_hkb where qkdh = :qkdh").bind("qkdh", no).exec();
    t.commit();
}

// Checks and numbering follow the pattern of saveDebt, with in.zddh again receiving the number
// used. The debt must exist, but the amount is not compared with what is still open.
std::optional<RepaymentRefusal> saveRepayment(Tdbhouse& db, RepaymentInput& in, const QDate& today)
{
    auto refuse = [](const QString& m, RepaymentField f) { return RepaymentRefusal{m, f}; };
    if (in.qkdh.isEmpty())
        return refuse(QStringLiteral("欠款单号不能为空！"), RepaymentField::DebtNo);
    if (in.khmc.isEmpty())
        return refuse(QStringLiteral("客户名称单号不能为空！"), RepaymentField::Customer);
    if (in.hkje.trimmed().isEmpty())
        return refuse(QStringLiteral("还款金额不能为空！"), RepaymentField::Amount);
    const auto amount = readAmount(in.hkje);
    if (!amount)
        return refuse(amountError(in.hkje), RepaymentField::Amount);
    const auto day = parseDate(in.djrq);
    if (!day)
        return refuse(dateError(in.djrq), RepaymentField::Date);
    if (const auto r = fieldtext::firstRefusal({{u"手工单号", in.sddh, fieldtext::kName},
                                                {u"还款摘要", in.zy, kMaxSummary}}))
        return refuse(r->message, r->index == 1 ? RepaymentField::Summary : RepaymentField::None);

    Transaction t(db);
    // Looked up within the transaction, since the debt may have been deleted while the dialog was
    // open.
    if (!numberTaken(db, "x_khqkmxb", in.qkdh))
        return refuse(QStringLiteral("欠款单号为%1的欠款记录已不存在！").arg(in.qkdh), RepaymentField::DebtNo);
    if (in.zddh.isEmpty() || numberTaken(db, "x_hkb", in.zddh))
        in.zddh = NextRepaymentNo(db, today);
    Query q(db);
    q.add("insert into x_hkb (zddh, sddh, qkdh, zy, hkje, djrq, czy, lxdh, khmc, sfzh)");
    q.add("values (:zddh, :sddh, :qkdh, :zy, :hkje, :djrq, :czy, :lxdh, :khmc, :sfzh)");
    q.bind("zddh", in.zddh).bind("sddh", in.sddh).bind("qkdh", in.qkdh).bind("zy", in.zy);
    q.bindFloat("hkje", *amount).bindDate("djrq", *day).bind("czy", db.currentOperatorCode);
    q.bind("lxdh", in.lxdh).bind("khmc", in.khmc).bind("sfzh", in.sfzh);
    q.exec();
    // Must follow the insert, or the sum would miss the new repayment; the shared transaction
    // keeps the row and the debt's amounts in step.
    recomputeDebt(db, in.qkdh);
    addPhraseIfNew(db, in.zy);
    t.commit();
    return std::nullopt;
}

void deleteRepayment(Tdbhouse& db, qint64 iid)
{
    Transaction t(db);
    Query r(db, "select qkdh from x_hkb where iid = :iid");
    r.bindInt("iid", iid).open();
    if (r.isEmpty())
        return;
    // Kept before the delete, because recomputeDebt needs the debt number and must run once the
    // row no longer counts.
    const QString debtNo = r.asString("qkdh");
    Query(db, "delete from x_hkb where iid = :iid").bindInt("iid", iid).exec();
    recomputeDebt(db, debtNo);
    t.commit();
}

std::shared_ptr<const ResultSet> phrasesStartingWith(Tdbhouse& db, const QString& text)
{
    Query q(db, "select * from x_zyb where zymc like :zymc order by zymc collate PINYIN, iid");
    q.bindStartsWith("zymc", text);
    return rowsOf(q);
}

// Debts and repayments store their summary as text, so those that used the phrase keep it.
void deletePhrase(Tdbhouse& db, qint64 iid)
{
    Query(db, "delete from x_zyb where iid = :iid").bindInt("iid", iid).exec();
}

std::shared_ptr<const ResultSet> allTenants(Tdbhouse& db)
{
    Query q(db, "select * from zf_fkxxb order by iid");
    return rowsOf(q);
}

std::shared_ptr<const ResultSet> roomsStartingWith(Tdbhouse& db, const QString& text)
{
    Query q(db, "select * from zf_fjb where fjbh like :fjbh order by iid");
    q.bindStartsWith("fjbh", text);
    return rowsOf(q);
}

// The date range applies to debts and repayments each by their own djrq. A March repayment of a
// February debt therefore lowers a March balance, but only if the customer also has a debt in
// March, since the groups come from the debts. `progress` may be empty; otherwise it gets the
// group reached, from 1, and the number of groups.
DebtBalances rebuildDebtBalances(Tdbhouse& db, const QString& customer, const QString& from, const QString& to,
                                 const std::function<void(int, int)>& progress)
{
    // Read before the work table is touched.
    const QDate d0 = optionalDate(from), d1 = optionalDate(to);
    auto addDates = [&](Query& q) {
        if (d0.isValid())
            q.add("and djrq >= :rq0").bindDate("rq0", d0);
        if (d1.isValid())
            q.add("and djrq <= :rq1").bindDate("rq1", d1);
    };

    Query g(db);
    // Null and empty phone or identity numbers are made equal here and in the repayment query;
    // otherwise one customer could split into two groups or miss repayments.
    g.add("select khmc, coalesce(lxdh, '') as lxdh, coalesce(sfzh, '') as sfzh, lk_cents(qkje) as expr1001");
    g.add("from x_khqkmxb where khmc like :khmc").bindStartsWith("khmc", customer);
    addDates(g);
    g.add("group by khmc, coalesce(lxdh, ''), coalesce(sfzh, '')");
    g.add("order by khmc collate PINYIN, coalesce(lxdh, ''), coalesce(sfzh, '')");
    g.open();
    struct Balance {
        QString khmc, lxdh, sfzh;
        double yqkje;
    };
    std::vector<Balance> balances;
    const int count = g.recordCount();
    int done = 0;
    for (g.first(); !g.eof(); g.next()) {
        if (progress)
            progress(++done, count);
        // A customer is name, phone and identity number together: each
        // repayment is taken off the one group it was recorded under.
        Query r(db);
        r.add("select lk_cents(hkje) as expr1001 from x_hkb where khmc = :khmc");
        r.add("and coalesce(lxdh, '') = :lxdh and coalesce(sfzh, '') = :sfzh");
        r.bind("khmc", g.asString("khmc")).bind("lxdh", g.asString("lxdh")).bind("sfzh", g.asString("sfzh"));
        addDates(r);
        r.open();
        // Subtracted in whole cents before converting: 50000 - 20050 = 29950 gives 299.50.
        balances.push_back({g.asString("khmc"), g.asString("lxdh"), g.asString("sfzh"),
                            fromCents(g.asInt("expr1001") - r.asInt("expr1001"))});
    }

    // The work table is written only when its rows change: a write commits
    // to the disk, which cost more than the whole reckoning.
    bool same = true;
    {
        // Rows were inserted in the order of `balances`, so reading by iid lets the two be
        // compared position by position. Any null counts as a difference.
        Query w(db, "select khmc, lxdh, sfzh, yqkje from x_khqkb order by iid");
        w.open();
        size_t i = 0;
        for (w.first(); same && !w.eof(); w.next(), ++i)
            same = i < balances.size() && !w.isNull("khmc") && !w.isNull("lxdh") && !w.isNull("sfzh")
                   && !w.isNull("yqkje") && w.asString("khmc") == balances[i].khmc
                   && w.asString("lxdh") == balances[i].lxdh && w.asString("sfzh") == balances[i].sfzh
                   && w.asFloat("yqkje") == balances[i].yqkje;
        // Catches a table that is too short: two matching rows against three balances end with i =
        // 2, which is not the same.
        same = same && i == balances.size();
    }
    if (!same) {
        // Emptying and refilling belong in one transaction, so a failure midway cannot leave a
        // half-filled table committed.
        Transaction t(db);
        Query(db, "delete from x_khqkb").exec();
        for (const Balance& b : balances) {
            Query ins(db, "insert into x_khqkb (khmc, lxdh, sfzh, yqkje) values (:khmc, :lxdh, :sfzh, :yqkje)");
            ins.bind("khmc", b.khmc).bind("lxdh", b.lxdh).bind("sfzh", b.sfzh);
            ins.bindFloat("yqkje", b.yqkje);
            ins.exec();
        }
        t.commit();
    }

    DebtBalances b;
    // Read back from the table even when nothing was written, so the rows carry the table's own
    // columns, iid included.
    Query l(db, "select * from x_khqkb order by iid");
    b.rows = rowsOf(l);
    Query s(db, "select lk_cents(yqkje) as expr1001 from x_khqkb");
    s.open();
    b.total = fromCents(s.asInt("expr1001"));
    return b;
}

}  // namespace lk::finance
