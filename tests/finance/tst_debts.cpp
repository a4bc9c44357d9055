/*
 * Checks customer debts and their repayments, first through the functions in finance/debts.h and
 * then through the windows built on them. A debt row in x_khqkmxb carries the repaid and the open
 * sum, repayments are rows in x_hkb, and saving or deleting a repayment has to keep both tables in
 * step. Summaries are collected as phrases in x_zyb, and balances per customer are rebuilt into
 * the work table x_khqkb. The tests make their data with newDebt and repay, then read the tables
 * again, so they see what was really stored. Triggers that abort a statement stand in for a
 * failure halfway through an operation.
 */
#include "base/errors.h"
#include "common/ui/gridview.h"
#include "base/text.h"
#include "finance/debts.h"
#include "finance/ui/tformdczyxx.h"
#include "finance/ui/tformkhqkcx.h"
#include "finance/ui/tformqkdj.h"
#include "finance/ui/tformqktj.h"
#include "finance/ui/tformxzhk.h"
#include "support/fakes.h"
#include "support/modal.h"
#include "db/query.h"
#include "db/resultrows.h"
#include "db/tdbhouse.h"
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>
#include <sqlite3.h>

using namespace lk;
using namespace lk::finance;
using lk::test::child;

namespace {

// yhkje is the sum repaid and whkje the sum still open; together they make up the amount of the
// debt, also when it is overpaid.
struct Debt {
    double yhkje, whkje;
    qint64 iid;
};

// Queries the table on each call, so a test sees the stored state and not a copy from before the
// last operation. An unknown number gives iid -1.
Debt debtRow(Tdbhouse& db, const QString& no)
{
    Query q(db, "select * from x_khqkmxb where zddh = :zddh");
    q.bind("zddh", no).open();
    if (q.isEmpty())
        return {0, 0, -1};
    return {q.asFloat("yhkje"), q.asFloat("whkje"), q.asInt("iid")};
}

// Saves a debt that has to be accepted and returns the number saveDebt has put into the input. A
// refusal ends the whole test program through qFatal, so callers need not check. The default
// registration day lies before today's 2024-05-01.
QString newDebt(test::TestEnv& env, const QString& name, const QString& amount, const QString& phone = QString(),
                const QString& summary = QString(), const QString& day = "2024-04-20")
{
    // The fields are filled by position and all the values are text, so two swapped ones would
    // still compile. The order is number, a second number, customer, summary, amount, due date,
    // registration date, phone, identity number, room number, room name.
    DebtInput in{QString(), "", name, summary, amount, "2024-06-30", day, phone, "", "", ""};
    const auto r = saveDebt(env.db, in, false, env.clock.day);
    if (r)
        qFatal("debt refused: %s", qPrintable(r->message));
    return in.zddh;
}

// Saves a repayment with the customer data copied from its debt. An empty optional means it was
// stored, which is why the tests write QVERIFY(!repay(...)); otherwise the message tells the
// reason.
std::optional<RepaymentRefusal> repay(test::TestEnv& env, const QString& debtNo, const QString& amount,
                                      const QString& day = "2024-04-25", const QString& summary = QString())
{
    Query d(env.db, "select * from x_khqkmxb where zddh = :zddh");
    d.bind("zddh", debtNo).open();
    // The placeholder name stays when the debt does not exist, so that case is refused for the
    // missing debt and not for an empty customer.
    RepaymentInput in{debtNo, QStringLiteral("某人"), "", "", "", "", summary, amount, day};
    if (!d.isEmpty()) {
        in.khmc = d.asString("khmc");
        in.lxdh = d.asString("lxdh");
        in.sfzh = d.asString("sfzh");
    }
    return saveRepayment(env.db, in, env.clock.day);
}

// Finds a repayment by its exact amount, so a test has to give the repayments of one debt
// different amounts.
qint64 repaymentIid(test::TestEnv& env, const QString& debtNo, double amount)
{
    Query q(env.db, "select iid from x_hkb where qkdh = :qkdh and hkje = :hkje");
    q.bind("qkdh", debtNo).bindFloat("hkje", amount).open();
    return q.asInt("iid");
}

// Reads the grid's result in row order, so comparisons with it check the sorting as well as the
// content.
QStringList column(DataGrid* g, const QString& field)
{
    QStringList out;
    for (int i = 0; i < g->rowCount(); ++i)
        out << Record(g->result(), i).asString(field);
    return out;
}

// The same for a bare result set, where a null pointer gives an empty list.
QStringList column_(const std::shared_ptr<const ResultSet>& rs, const QString& field)
{
    QStringList out;
    for (int i = 0; rs && i < rs->size(); ++i)
        out << Record(rs, i).asString(field);
    return out;
}

}  // namespace

// Each private slot is a test of its own, except debtChecks_data, which supplies the rows
// debtChecks is run with.
class TstDebts : public QObject {
    Q_OBJECT

private slots:
    void debtSequence()
    {
        test::TestEnv env;
        const QString no = newDebt(env, "张三", "500");
        // The number holds the day from the clock, 240501, and not the registration day 2024-04-20
        // that newDebt passes.
        QCOMPARE(no, QString("QK24050100100001"));
        QCOMPARE(debtRow(env.db, no).whkje, 500.0);
        QVERIFY(!repay(env, no, "200"));
        QCOMPARE(debtRow(env.db, no).yhkje, 200.0);
        QCOMPARE(debtRow(env.db, no).whkje, 300.0);
        QVERIFY(!repay(env, no, "300"));
        QCOMPARE(debtRow(env.db, no).yhkje, 500.0);
        // QCOMPARE allows doubles a small relative difference, which is nothing at zero: the open
        // sum has to be exactly 0 here.
        QCOMPARE(debtRow(env.db, no).whkje, 0.0);
        DebtFilter paid;
        paid.state = PaidState::Paid;
        QCOMPARE(queryDebts(env.db, paid)->size(), 1);
        // Taking back the 300 moves it from the repaid to the open sum: 500 and 0 become 200 and
        // 300 again, and the debt leaves the paid ones.
        deleteRepayment(env.db, repaymentIid(env, no, 300));
        QCOMPARE(debtRow(env.db, no).yhkje, 200.0);
        QCOMPARE(debtRow(env.db, no).whkje, 300.0);
        DebtFilter open;
        open.state = PaidState::Open;
        QCOMPARE(queryDebts(env.db, open)->size(), 1);
        QVERIFY(!repay(env, no, "400.1"));  // overpaid: counts as paid off
        // 300 - 400.1 = -100.1. The open sum goes below zero instead of stopping there, and a
        // filter for paid debts has to accept negative values too.
        QCOMPARE(debtRow(env.db, no).whkje, -100.1);
        QCOMPARE(queryDebts(env.db, paid)->size(), 1);
        QCOMPARE(env.count("x_hkb"), 2);

        // A negative debt is paid off from the start.
        newDebt(env, "李四", "-100");
        QCOMPARE(queryDebts(env.db, paid)->size(), 2);

        // Deleting the debt takes its repayments with it.
        deleteDebt(env.db, debtRow(env.db, no).iid);
        // The repayments of 200 and 400.1 are gone; the debt row that remains is the one of -100.
        QCOMPARE(env.count("x_hkb"), 0);
        QCOMPARE(env.count("x_khqkmxb"), 1);
    }

    void debtChecks_data()
    {
        // Each row breaks one rule and keeps the other fields valid, so the expected message can
        // only come from that rule.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("due");
        QTest::addColumn<QString>("registered");
        QTest::addColumn<QString>("message");
        QTest::newRow("no customer") << ""
                                     << "5"
                                     << "2024-06-30"
                                     << "2024-05-01"
                                     << "客户名称不能为空！";
        QTest::newRow("no amount") << "张三"
                                   << ""
                                   << "2024-06-30"
                                   << "2024-05-01"
                                   << "欠款金额不能为空！";
        QTest::newRow("no due date") << "张三"
                                     << "5"
                                     << ""
                                     << "2024-05-01"
                                     << "应归还日期不能为空！";
        QTest::newRow("amount 0") << "张三"
                                  << "0.00"
                                  << "2024-06-30"
                                  << "2024-05-01"
                                  << "欠款金额不能为零！";
        QTest::newRow("amount no number") << "张三"
                                          << "5-"
                                          << "2024-06-30"
                                          << "2024-05-01"
                                          << "“5-”不是有效的数字！";
        QTest::newRow("due date abc") << "张三"
                                      << "5"
                                      << "abc"
                                      << "2024-05-01"
                                      << "“abc”不是有效的日期！";
        // A single space counts as empty, so the message is the one for a missing date and not the
        // one for an invalid date.
        QTest::newRow("no registration date") << "张三"
                                              << "5"
                                              << "2024-06-30"
                                              << " "
                                              << "登记日期不能为空！";
    }
    void debtChecks()
    {
        QFETCH(QString, name);
        QFETCH(QString, amount);
        QFETCH(QString, due);
        QFETCH(QString, registered);
        QFETCH(QString, message);
        test::TestEnv env;
        // This debt has to survive each refusal. It also puts one phrase into x_zyb, the base for
        // the count below.
        const QString no = newDebt(env, "旧客户", "800", "139", "旧摘要");
        // As a new debt and as a change of the stored one: nothing changes.
        for (bool change : {false, true}) {
            DebtInput in{change ? no : QString(), "", name, "新摘要", amount, due, registered, "", "", "", ""};
            const auto r = saveDebt(env.db, in, change, env.clock.day);
            // If the input were accepted, r would be empty; the empty text then fails the
            // comparison instead of reading a message that is not there.
            QCOMPARE(r ? r->message : QString(), message);
            QCOMPARE(env.count("x_khqkmxb"), 1);
            QCOMPARE(env.count("x_khqkmxb", "khmc = '旧客户' and qkje = 800 and whkje = 800"), 1);
            // The input carries a new summary, so a second phrase would show that something was
            // stored before the checks had finished.
            QCOMPARE(env.count("x_zyb"), 1);
        }
    }

    // A change keeps the row, its iid and its number, and sets the open sum to the new amount.
    // This works only while the debt has no repayment.
    void changeUpdatesInPlace()
    {
        test::TestEnv env;
        const QString no = newDebt(env, "张三", "500", "139", "房租");
        const qint64 iid = debtRow(env.db, no).iid;
        DebtInput in{no, "P-1", "张三丰", "房租", "650", "2024-07-01", "2024-04-21", "138", "3301", "101", "一零一"};
        QVERIFY(!saveDebt(env.db, in, true, env.clock.day));
        Query q(env.db, "select * from x_khqkmxb");
        q.open();
        QCOMPARE(q.recordCount(), 1);
        QCOMPARE(q.asInt("iid"), iid);
        QCOMPARE(q.asString("zddh"), no);
        QCOMPARE(q.asString("khmc"), QStringLiteral("张三丰"));
        // Nothing has been repaid yet, so the whole new amount of 650 is open.
        QCOMPARE(q.asFloat("whkje"), 650.0);
        QCOMPARE(q.asString("yghrq"), QString("2024-07-01"));
        QCOMPARE(env.count("x_zyb"), 1);  // "房租" once

        QVERIFY(!repay(env, no, "50"));
        // The very input that was accepted before is refused now, so the repayment of 50 is the
        // only reason.
        const auto r = saveDebt(env.db, in, true, env.clock.day);
        QVERIFY(r);
        QCOMPARE(r->message, QStringLiteral("存在还款记录了，不能修改了！"));
    }

    void repaymentChecksAndAtomicity()
    {
        test::TestEnv env;
        const QString no = newDebt(env, "张三", "500");
        QCOMPARE(repay(env, "", "5")->message, QStringLiteral("欠款单号不能为空！"));
        QCOMPARE(repay(env, no, "")->message, QStringLiteral("还款金额不能为空！"));
        QCOMPARE(repay(env, no, "x")->message, QStringLiteral("“x”不是有效的数字！"));
        // The date has the right form but does not exist: February 2024 has 29 days.
        QCOMPARE(repay(env, no, "5", "2024-02-30")->message, QStringLiteral("“2024-02-30”不是有效的日期！"));
        QCOMPARE(repay(env, "QK999", "5")->message, QStringLiteral("欠款单号为QK999的欠款记录已不存在！"));
        QCOMPARE(env.count("x_hkb"), 0);

        // A failure after the repayment row leaves neither row nor debt changed.
        env.db.execRaw("create trigger boom before update on x_khqkmxb begin select raise(abort, 'boom'); end");
        // The trigger stops the update of the debt, so the repayment row can only be absent if
        // both statements share one transaction.
        QVERIFY_THROWS_EXCEPTION(AppError, repay(env, no, "200"));
        QCOMPARE(env.count("x_hkb"), 0);
        env.db.execRaw("drop trigger boom");
        QVERIFY(!repay(env, no, "200", "2024-04-25", "现金"));
        QVERIFY(!repay(env, no, "100", "2024-04-26", "现金"));
        // Two repayments with the same summary leave one phrase; the debt itself was saved without
        // a summary.
        QCOMPARE(env.count("x_zyb"), 1);
        env.db.execRaw("create trigger boom before update on x_khqkmxb begin select raise(abort, 'boom'); end");
        // The same the other way round: the repayment may not vanish while the debt still counts
        // it as repaid.
        QVERIFY_THROWS_EXCEPTION(AppError, deleteRepayment(env.db, repaymentIid(env, no, 200)));
        QCOMPARE(env.count("x_hkb"), 2);
        env.db.execRaw("drop trigger boom");
        env.db.execRaw("create trigger boom before delete on x_hkb begin select raise(abort, 'boom'); end");
        // Now the delete of the repayments fails, and the debt has to stay together with them.
        QVERIFY_THROWS_EXCEPTION(AppError, deleteDebt(env.db, debtRow(env.db, no).iid));
        QCOMPARE(env.count("x_khqkmxb"), 1);
        // 500 - 200 - 100 = 200, as before the failed deletions.
        QCOMPARE(debtRow(env.db, no).whkje, 200.0);
    }

    // Balances are built per customer name and phone: the debts registered in the period minus the
    // repayments made in the period. The result is kept in x_khqkb, which is replaced as a whole
    // or not at all.
    void balances()
    {
        test::TestEnv env;
        // One name, two phones: each group loses only its own repayments.
        const QString a = newDebt(env, "张三", "300", "111");
        newDebt(env, "张三", "200", "111");
        const QString b = newDebt(env, "张三", "300", "222");
        newDebt(env, "李四", "100", "", "", "2024-01-01");  // before the period
        const QString c = newDebt(env, "王五", "80");
        QVERIFY(!repay(env, a, "200"));
        QVERIFY(!repay(env, b, "50", "2024-05-02"));  // after the period end
        QVERIFY(!repay(env, c, "80"));
        int calls = 0, lastCount = 0;
        // The callback is called once per group, with a count that starts at 1 and the number of
        // groups. Three groups are left here, since the debt from January lies before the period.
        DebtBalances r = rebuildDebtBalances(env.db, "", "2024-03-01", "2024-05-01", [&](int done, int count) {
            ++calls;
            QCOMPARE(done, calls);
            lastCount = count;
        });
        QCOMPARE(calls, 3);
        QCOMPARE(lastCount, 3);
        // by customer in pinyin: 王 wang before 张 zhang
        QCOMPARE(column_(r.rows, "khmc"), (QStringList{"王五", "张三", "张三"}));
        QCOMPARE(column_(r.rows, "lxdh"), (QStringList{"", "111", "222"}));
        // 王五 has 80 - 80 = 0 and is still listed. 张三 with 111 has 300 + 200 - 200 = 300. 张三 with
        // 222 keeps 300, as the 50 were repaid a day after the period ended.
        QCOMPARE(column_(r.rows, "yqkje"), (QStringList{"0", "300", "300"}));
        QCOMPARE(fmtNum(r.total), QString("600"));

        r = rebuildDebtBalances(env.db, "张", "", "");
        // Empty dates set no limit, so the repayment of 2024-05-02 counts now: 300 - 50 = 250.
        QCOMPARE(column_(r.rows, "yqkje"), (QStringList{"300", "250"}));
        // The same balances again: the work table is not written.
        const int changes = sqlite3_total_changes(env.db.handle());
        r = rebuildDebtBalances(env.db, "张", "", "");
        QCOMPARE(column_(r.rows, "yqkje"), (QStringList{"300", "250"}));
        QCOMPARE(sqlite3_total_changes(env.db.handle()), changes);
        // A changed balance has to be written again, 250 - 50 = 200; otherwise skipping an equal
        // result would leave old numbers behind.
        QVERIFY(!repay(env, b, "50"));
        r = rebuildDebtBalances(env.db, "张", "", "");
        QCOMPARE(column_(r.rows, "yqkje"), (QStringList{"300", "200"}));

        // A bad date, or a failure during the rebuild, keeps the last result.
        QVERIFY_THROWS_EXCEPTION(AppError, rebuildDebtBalances(env.db, "", "2024-01-01", "x"));
        // The two rows are the 张三 groups from the last successful rebuild.
        QCOMPARE(env.count("x_khqkb"), 2);
        env.db.execRaw("create trigger boom before insert on x_khqkb begin select raise(abort, 'boom'); end");
        // No name is given here, so other customers belong in the result and rows have to be
        // inserted. With 张 the balances would be unchanged, nothing would be written and the
        // trigger would not fire.
        QVERIFY_THROWS_EXCEPTION(AppError, rebuildDebtBalances(env.db, "", "", ""));
        QCOMPARE(env.count("x_khqkb"), 2);
        env.db.execRaw("drop trigger boom");

        r = rebuildDebtBalances(env.db, "没有", "", "");
        // No match gives a result with no rows, not a null pointer, so rows can be used without a
        // test.
        QCOMPARE(r.rows->size(), 0);
        QCOMPARE(fmtNum(r.total), QString("0"));
    }

    // Record a debt of 500 and a repayment of 200, see 300 in the statistics.
    void windowsFromDebtToStatistics()
    {
        test::TestEnv env;
        // The mobile number sjhm is empty on purpose, so the debt dialog has to fall back to dhhm.
        test::insertRow(env.db, "zf_fkxxb", {{"fkxm", "张三"}, {"zjhm", "330101"}, {"sjhm", ""}, {"dhhm", "0571-1"}});
        TFormkhqkcx w(env.ctx, nullptr);
        w.show();
        // The start date offered is 180 days before today, 2024-05-01.
        QCOMPARE(child<QLineEdit>(&w, "Edit2")->text(), QString("2023-11-03"));
        // Set before the dialog opens, because BitBtn3 in the handler asks the fake picker for the
        // tenant.
        env.tenantPicker.chooseWhere("fkxm", "张三");
        test::onModal([&](QDialog* d) {
            auto* dlg = qobject_cast<TFormqkdj*>(d);
            // A failed check inside the handler only leaves this lambda; the test function itself
            // goes on after the click.
            QVERIFY(dlg);
            QCOMPARE(dlg->debtNo(), QString("QK24050100100001"));
            child<QPushButton>(dlg, "BitBtn3")->click();
            QCOMPARE(child<QLineEdit>(dlg, "Edit8")->text(), QString("0571-1"));  // no mobile: the other phone
            QCOMPARE(child<QLineEdit>(dlg, "Edit9")->text(), QString("330101"));
            child<QLineEdit>(dlg, "Edit5")->setText("500");
            child<QLineEdit>(dlg, "Edit6")->setText("2024-06-30");
            child<QLineEdit>(dlg, "Edit4")->setText("借款");
            child<QPushButton>(dlg, "spSkinButton3")->click();
            // Ready for the next debt.
            QCOMPARE(dlg->debtNo(), QString("QK24050100100002"));
            // Edit7 is left out of the list because it goes back to today's date instead of
            // becoming empty.
            for (const char* e : {"Edit2", "Edit3", "Edit4", "Edit5", "Edit6", "Edit8", "Edit9", "Edit10", "Edit11"})
                QCOMPARE(child<QLineEdit>(dlg, e)->text(), QString());
            QCOMPARE(child<QLineEdit>(dlg, "Edit7")->text(), QString("2024-05-01"));
            child<QPushButton>(dlg, "spSkinButton1")->click();
        });
        child<QPushButton>(&w, "spSkinButton3")->click();
        // Nothing was asked or reported along the way; comparing the whole log prints an
        // unexpected prompt when it fails.
        QCOMPARE(env.prompter.log, QStringList{});
        QCOMPARE(column(w.debtGrid(), "qkje"), QStringList{"500"});

        test::onModal([&](QDialog* d) {
            auto* dlg = qobject_cast<TFormxzhk*>(d);
            QVERIFY(dlg);
            // The dialog takes the debt from the list, where the one just entered is the only row.
            QCOMPARE(child<QLineEdit>(dlg, "Edit1")->text(), QString("QK24050100100001"));
            QCOMPARE(child<QLineEdit>(dlg, "Edit5")->text(), QString());
            QCOMPARE(child<QLineEdit>(dlg, "Edit6")->text(), QString("HK24050100100001"));
            child<QLineEdit>(dlg, "Edit9")->setText("200");
            child<QPushButton>(dlg, "spSkinButton1")->click();
        });
        child<QPushButton>(&w, "spSkinButton7")->click();
        QCOMPARE(env.prompter.last(), QStringLiteral("message:还款保存成功！"));
        // Both grids show the repayment without a new query by the user: 500 - 200 = 300.
        QCOMPARE(column(w.debtGrid(), "whkje"), QStringList{"300"});
        QCOMPARE(column(w.repaymentGrid(), "hkje"), QStringList{"200"});

        // The debt has a repayment now: no change.
        child<QPushButton>(&w, "spSkinButton4")->click();
        QCOMPARE(env.prompter.last(), QStringLiteral("message:存在还款记录了，不能修改了！"));

        // The balances are there right after construction; the window is neither shown nor
        // clicked.
        TFormqktj s(env.ctx, nullptr);
        QCOMPARE(s.countText(), QString("1"));
        QCOMPARE(s.totalText(), QString("300"));
        QCOMPARE(column(s.grid(), "yqkje"), QStringList{"300"});
        QCOMPARE(child<QProgressBar>(&s, "pg1")->value(), 0);
    }

    // The debt clicked with the mouse and the current row of the grid are two different things.
    // The repayment list and the deletion of a repayment follow the clicked debt, kept in
    // db.selectedDebtNo.
    void mouseClickSelectsTheDebt()
    {
        test::TestEnv env;
        const QString a = newDebt(env, "乙", "100");
        const QString b = newDebt(env, "甲", "200");
        QVERIFY(!repay(env, a, "10"));
        QVERIFY(!repay(env, b, "20"));
        TFormkhqkcx w(env.ctx, nullptr);
        w.resize(1000, 700);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        DataGrid* g = w.debtGrid();
        QCOMPARE(column(g, "zddh"), (QStringList{b, a}));  // by customer: 甲 jia before 乙 yi
        QCOMPARE(column(w.repaymentGrid(), "hkje"), QStringList{"20"});  // the first debt after a query

        // Row 1 is the debt of 乙; the first row is shown already, so clicking it would prove
        // nothing.
        const QRect cell = g->visualRect(g->model()->index(1, 2));
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, cell.center());
        QCOMPARE(env.db.selectedDebtNo, a);
        QCOMPARE(column(w.repaymentGrid(), "hkje"), QStringList{"10"});

        // The keys move the current debt only.
        g->setFocus();
        QTest::keyClick(g, Qt::Key_Up);
        QCOMPARE(g->currentRow(), 0);
        QCOMPARE(env.db.selectedDebtNo, a);
        QCOMPARE(column(w.repaymentGrid(), "hkje"), QStringList{"10"});

        // Deleting the listed repayment lowers its own debt, not the current one.
        env.prompter.answers = {true};
        // The answer is queued before the click, because the question is asked while the click is
        // handled.
        child<QPushButton>(&w, "spSkinButton8")->click();
        // The repayment of 10 is taken back, 90 + 10 = 100, while the other debt stays at 200 - 20
        // = 180.
        QCOMPARE(debtRow(env.db, a).whkje, 100.0);
        QCOMPARE(debtRow(env.db, b).whkje, 180.0);
        QCOMPARE(g->currentRecord().asString("zddh"), a);  // positioned on the clicked debt

        // Deleting the clicked debt empties the repayment list.
        g->setCurrentRow(1);
        env.prompter.answers = {true};
        child<QPushButton>(&w, "spSkinButton5")->click();
        // The question is still the last prompt, so no message followed the deletion.
        QCOMPARE(env.prompter.last(), "ask:您确定要删除自动单号为：" + a + "记录吗？");
        QCOMPARE(column(g, "zddh"), QStringList{b});
        QCOMPARE(w.repaymentGrid()->rowCount(), 0);
    }

    void changeDialogRoomAndSummaryPicks()
    {
        test::TestEnv env;
        // Saving these debts also fills x_zyb with the two phrases that the picker offers further
        // down.
        const QString no = newDebt(env, "张三", "500", "139", "房租");
        newDebt(env, "周四", "10", "", "房屋维修");  // zhou after zhang
        test::insertRow(env.db, "zf_fjb", {{"fjbh", "101"}, {"fjmc", "一零一"}});
        test::insertRow(env.db, "zf_fjb", {{"fjbh", "201"}, {"fjmc", "二零一"}});
        TFormkhqkcx w(env.ctx, nullptr);
        // The window runs its query on construction, and the first debt is current without a
        // click.
        QCOMPARE(w.debtGrid()->currentRecord().asString("zddh"), no);
        test::onModal([&](QDialog* d) {
            auto* dlg = qobject_cast<TFormqkdj*>(d);
            QVERIFY(dlg);
            QCOMPARE(child<QLineEdit>(dlg, "Edit5")->text(), QString("500"));
            QCOMPARE(child<QLineEdit>(dlg, "Edit6")->text(), QString("2024-06-30"));
            child<QLineEdit>(dlg, "Edit10")->setText("9");
            child<QPushButton>(dlg, "BitBtn5")->click();
            QCOMPARE(env.prompter.last(), QStringLiteral("message:没有您需要查询的数据！"));
            child<QLineEdit>(dlg, "Edit10")->setText("1");
            child<QPushButton>(dlg, "BitBtn5")->click();  // one room: no picker
            // Only 101 matches. 201 contains a 1 as well, so the typed text has to match from the
            // beginning of the room number.
            QCOMPARE(env.roomPicker.calls, 0);
            QCOMPARE(child<QLineEdit>(dlg, "Edit10")->text(), QStringLiteral("101"));
            QCOMPARE(child<QLineEdit>(dlg, "Edit11")->text(), QStringLiteral("一零一"));
            child<QLineEdit>(dlg, "Edit4")->setText("房");
            // This handler is set from within the outer one, since the phrase picker opens on top
            // of the debt dialog.
            test::onModal([&](QDialog* p) {
                auto* picker = qobject_cast<TFormdczyxx*>(p);
                QVERIFY(picker);
                // In pinyin order: fang wu comes before fang zu. Row 1 is therefore 房租.
                QCOMPARE(column(picker->grid(), "zymc"), (QStringList{"房屋维修", "房租"}));
                picker->grid()->setCurrentRow(1);
                child<QPushButton>(picker, "BitBtn1")->click();
            });
            child<QPushButton>(dlg, "BitBtn4")->click();
            QCOMPARE(child<QLineEdit>(dlg, "Edit4")->text(), QStringLiteral("房租"));
            child<QLineEdit>(dlg, "Edit5")->setText("650");
            // The last click of the handler: a change needs no separate button to leave the
            // dialog, unlike the entry of new debts, which stays open for the next one.
            child<QPushButton>(dlg, "spSkinButton3")->click();
        });
        child<QPushButton>(&w, "spSkinButton4")->click();
        QCOMPARE(env.prompter.last(), QStringLiteral("message:修改成功！"));
        QCOMPARE(env.count("x_khqkmxb"), 2);
        // The amount, the open sum and the picked room are all in the row of the same number, and
        // the count of 2 rules out an added debt.
        QCOMPARE(env.count("x_khqkmxb", "zddh = '" + no + "' and qkje = 650 and whkje = 650 and fjbh = '101'"), 1);
    }

    void phrasePicker()
    {
        test::TestEnv env;
        for (const char* p : {"房租", "押金"})
            test::insertRow(env.db, "x_zyb", {{"zymc", p}});
        // No phrase begins with this text, so the dialog starts with an empty grid.
        TFormdczyxx dlg(env.ctx, nullptr, "没有", phrasesStartingWith(env.db, "没有"));
        dlg.show();
        QTest::keyClick(dlg.grid(), Qt::Key_Return);  // empty grid: nothing
        // Accepting would hide the dialog, which is why it has to be shown for this check to mean
        // anything.
        QVERIFY(dlg.isVisible());
        child<QPushButton>(&dlg, "BitBtn3")->click();
        // The delete button has no current row to work on here and must leave both phrases alone.
        QCOMPARE(env.count("x_zyb"), 2);
        child<QPushButton>(&dlg, "spSkinButton1")->click();  // every phrase
        QCOMPARE(column(dlg.grid(), "zymc"), (QStringList{"房租", "押金"}));
        child<QPushButton>(&dlg, "BitBtn3")->click();
        // The first row was current after the list was filled, so 房租 is the phrase deleted.
        QCOMPARE(column(dlg.grid(), "zymc"), QStringList{"押金"});
        QTest::keyClick(dlg.grid(), Qt::Key_Return);
        // The same key that did nothing on the empty grid now accepts the dialog with the current
        // phrase.
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        QCOMPARE(dlg.chosenPhrase(), QStringLiteral("押金"));
    }
};

QTEST_MAIN(TstDebts)
#include "tst_debts.moc"
