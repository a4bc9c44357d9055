/*
 * Opens the finance windows on a test database, works them through clicks, typed text and keys,
 * and compares grids, totals, prompts, stored rows and printed PDF text with figures that can be
 * added up by hand. Each test builds its own TestEnv, seeds receipts, pending lines or rooms into
 * it, and then creates the window under test on env.ctx. Prompts are answered from a list filled
 * before the click, and dialogs by a handler registered before the click that opens them, because
 * the click returns only once they are closed. Since no data passes between tests, they can run
 * singly or in another order.
 */
#include "app/tformmain.h"
#include "base/text.h"
#include "charging/settlement.h"
#include "finance/book.h"
#include "finance/bookstats.h"
#include "common/hooks.h"
#include "common/ui/datefield.h"
#include "common/ui/gridview.h"
#include "finance/ui/tformczlscx.h"
#include "finance/ui/tformcwgl.h"
#include "finance/ui/tformczqkcx.h"
#include "finance/ui/tformfjjetj.h"
#include "finance/ui/tformkhqkcx.h"
#include "finance/ui/tformqfcx.h"
#include "finance/ui/tformqkdj.h"
#include "finance/ui/tformqktj.h"
#include "finance/ui/tformsfhzcx.h"
#include "finance/ui/tformsfmxcx.h"
#include "finance/ui/tformxzcw.h"
#include "finance/ui/tformyjcx.h"
#include "finance/ui/tformyzfycx.h"
#include "financefixture.h"
#include "support/modal.h"
#include "db/query.h"
#include "db/resultrows.h"
#include <QComboBox>
#include <QInputDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolButton>
#include <QWindow>
#include <QtTest>

using namespace lk;
using lk::test::addPending;
using lk::test::addReceipt;
using lk::test::addRoom;
using lk::test::child;

namespace {

// A receipt as the charge window settles it: the room's pending lines
// ticked, then the due amount, the discount and what was received.
void settleReceipt(test::TestEnv& env, const QString& fjbh, const QString& tenant,
                   const QList<QPair<QString, double>>& lines, const QString& discount, const QString& received)
{
    // The due amount is summed here from the same lines that are stored, so the settlement input
    // cannot disagree with the pending rows. For rent 800 and water 20.4 it becomes 820.4.
    double due = 0;
    for (const auto& [item, amount] : lines) {
        // The extra columns put the tenant's name on the line and set sfxz to 1, which is the tick
        // the settlement works from.
        addPending(env, "", fjbh, item, amount, {{"fkxm", tenant}, {"sfxz", 1}});
        due += amount;
    }
    // The order of these fields matters: due, discount, received, then date. With due 820.4 and
    // discount "0.4", the received text has to be "820". The date is the test clock's day, not the
    // machine's.
    charging::SettlementInput in{fmtNum(due), discount, received, QString(), fmtDate(env.clock.day)};
    charging::SettlementValues v;
    // Validation returns something that tests false when the input is accepted, and fills v for
    // settle(), so it has to come first. A failing QVERIFY leaves only this helper: the calling
    // test carries on, though it is already marked as failed.
    QVERIFY(!charging::validateSettlement(in, v));
    charging::settle(env.db, fjbh, v, env.clock.day);
}

// Makes every tab page on the way to w the current one.
void bringIntoView(QWidget* w)
{
    // The climb goes from the widget to its window and so handles tabs nested in tabs. A
    // QTabWidget keeps its pages in an inner QStackedWidget, so the page is the ancestor whose
    // parent is that stack.
    for (QWidget* p = w; p && p->parentWidget(); p = p->parentWidget())
        if (auto* stack = qobject_cast<QStackedWidget*>(p->parentWidget()))
            stack->setCurrentWidget(p);
}

}  // namespace

// Test class whose private slots QtTest runs one after another. A slot ending in _data supplies
// the rows for the slot of the same name without that ending. There are no fields, so whatever a
// test needs is a local of its own.
class TstFinanceWindows : public QObject {
    Q_OBJECT

private slots:
    // Pairs navigation buttons with the class name of the window each must open, then does the
    // same for one menu command. The last check covers all of these openings together: none may
    // have raised the missing-rights message.
    void menuAndButtonsOpenTheQueries()
    {
        test::TestEnv env;
        TFormmain w(env.ctx);
        // Rights are applied before the first navigation, as the test ends by checking that no
        // opening was refused for lack of them.
        w.ApplyRights();
        const QList<QPair<QString, QString>> buttons{{"spSkinButton12", "TFormsfhzcx"},
                                                     {"spSkinButton14", "TFormsfmxcx"},
                                                     {"spSkinButton2", "TFormczqkcx"},
                                                     {"spSkinButton3", "TFormczlscx"},
                                                     {"spSkinButton9", "TFormqfcx"}};
        for (const auto& [button, cls] : buttons) {
            w.navigate(button);
            // The window is looked up by class name after the navigation; a null result means that
            // the button opened nothing or something else.
            QWidget* opened = w.openWindow(cls);
            QVERIFY2(opened, qPrintable(cls));
            // beside the navigation panel of a 1024 wide screen
            QVERIFY2(opened->minimumSizeHint().width() <= 880, qPrintable(cls));
        }
        w.runCommand("N15");
        QVERIFY(w.openWindow("TFormyjcx"));
        QCOMPARE(w.openWindow("TFormyjcx")->windowTitle(), QStringLiteral("押金查询"));
        QVERIFY(!env.prompter.saw("您没有此操作权限"));
    }

    void summaryWindowListsReceiptsLinesAndPrintsItsTotal()
    {
        test::TestEnv env;  // today is 2024-05-01
        // SF1 and SF2 lie on the edges of the default range, 2024-04-01 to 2024-05-01, and SF3 one
        // day before it. SF2's time of 19:00 shows that the end date covers its whole day. SF1 is
        // 800 + 20.4 + 60.35 = 880.75, and with SF2's 900 the total is 1780.75.
        addReceipt(
            env, "SF1", "101", "2024-04-01 08:00:00",
            {{QStringLiteral("房租租金"), 800}, {QStringLiteral("水费"), 20.4}, {QStringLiteral("电费"), 60.35}});
        addReceipt(env, "SF2", "102", "2024-05-01 19:00:00", {{QStringLiteral("房租租金"), 900}});
        addReceipt(env, "SF3", "102", "2024-03-31", {{QStringLiteral("房租租金"), 700}});
        TFormsfhzcx w(env.ctx, nullptr);
        QCOMPARE(child<QLineEdit>(&w, "Edit2")->text(), QString("2024-04-01"));
        QCOMPARE(child<QLineEdit>(&w, "Edit3")->text(), QString("2024-05-01"));
        QCOMPARE(child<QComboBox>(&w, "ComboBox3")->currentText(), QStringLiteral("所有"));
        QCOMPARE(w.grid()->rowCount(), 0);  // nothing runs at opening

        child<QPushButton>(&w, "spSkinButton3")->click();
        QCOMPARE(w.grid()->rowCount(), 2);
        QCOMPARE(w.totalText(), QString("1780.75"));

        // the receipt of three lines
        w.grid()->setCurrentRow(0);
        // A count of -1 cannot come from a grid, so it would show that the dialog's handler never
        // ran.
        int shown = -1;
        QString caption;
        // The title and row count are copied out while the dialog is open, because the comparisons
        // run after it has closed.
        test::onModal([&](QDialog* d) {
            caption = d->windowTitle();
            shown = child<DataGrid>(d, "DBGrid2")->rowCount();
            child<QPushButton>(d, "spSkinButton2")->click();
        });
        child<QPushButton>(&w, "spSkinButton1")->click();
        QCOMPARE(caption, QStringLiteral("收费明细查询"));
        QCOMPARE(shown, 3);

        // the printout's sum is the window's total
        child<QPushButton>(&w, "spSkinButton4")->click();
        QCOMPARE(env.printer->calls, QStringList{QStringLiteral("preview:收费汇总报表")});
        const QString text = test::readablePdfText(env.printer->files.last());
        QVERIFY(text.contains(QStringLiteral("合计栏：")));
        QCOMPARE(text.count(w.totalText()), 2);  // due and received

        // a date that is no date: the list is emptied, the total stays
        child<QLineEdit>(&w, "Edit2")->setText("2024-02-30");
        child<QPushButton>(&w, "spSkinButton3")->click();
        QVERIFY(env.prompter.last().startsWith("error:"));
        QCOMPARE(w.grid()->rowCount(), 0);
        QCOMPARE(w.totalText(), QString("1780.75"));

        // a receipt whose lines are gone
        child<QLineEdit>(&w, "Edit2")->clear();
        child<QPushButton>(&w, "spSkinButton3")->click();
        // The lines are deleted after the query has run, so the grid still lists SF3's receipt
        // while its details no longer exist. Deleting them before the query would test a different
        // case.
        Query(env.db, "delete from zf_fjsfmxb where zdlsh='SF3'").exec();
        // SF3 is found by its serial, so the test does not depend on where the list sorts it.
        for (int i = 0; i < w.grid()->rowCount(); ++i)
            if (w.grid()->model()->record(i).asString("zdlsh") == "SF3")
                w.grid()->setCurrentRow(i);
        // With the log emptied, the message compared below can only come from the next click.
        env.prompter.clear();
        child<QPushButton>(&w, "spSkinButton1")->click();
        QCOMPARE(env.prompter.last(), QStringLiteral("message:没有您需要查询的数据！"));
    }

    // By tenant name, then room; the total is what was received, so a
    // discount shows: the window, the printed summary line and the book agree.
    void summaryByTenantTotalsWhatWasReceived()
    {
        test::TestEnv env;
        // The receipts are settled in an order that matches neither sort key: D3, B2, C1, A9. 李四
        // has two rooms, entered B2 before A9, so the second key is tested as well. Received
        // amounts are 495 + 60.35 + 1000 + 820 = 2375.35, and the discounts 5.5 + 0.4 = 5.9.
        settleReceipt(env, "D3", QStringLiteral("王五"), {{QStringLiteral("房租租金"), 500.5}}, "5.5", "495");
        settleReceipt(env, "B2", QStringLiteral("李四"), {{QStringLiteral("电费"), 60.35}}, "0", "60.35");
        settleReceipt(env, "C1", QStringLiteral("张三"), {{QStringLiteral("房租租金"), 1000}}, "0", "1000");
        settleReceipt(env, "A9", QStringLiteral("李四"),
                      {{QStringLiteral("房租租金"), 800}, {QStringLiteral("水费"), 20.4}}, "0.4", "820");

        TFormsfhzcx w(env.ctx, nullptr);
        w.show();
        // The radio button is chosen before the query button is clicked, since the order is read
        // from the list that this query fills.
        QTest::mouseClick(child<QRadioButton>(&w, "rb3"), Qt::LeftButton);
        QTest::mouseClick(child<QPushButton>(&w, "spSkinButton3"), Qt::LeftButton);
        QStringList order;
        for (int i = 0; i < w.grid()->rowCount(); ++i) {
            const Record r = w.grid()->model()->record(i);
            order << r.asString("fkxm") + "/" + r.asString("fjbh");
        }
        // by pinyin: li, wang, zhang
        QCOMPARE(order, QStringList({QStringLiteral("李四/A9"), QStringLiteral("李四/B2"), QStringLiteral("王五/D3"),
                                     QStringLiteral("张三/C1")}));
        QCOMPARE(w.totalText(), QString("2375.35"));  // received; due 2381.25 less 5.9 discount
        // The third witness is the book table itself: its entries must add up to the received sum,
        // not to the 2381.25 due.
        QCOMPARE(env.scalar("select sum(je) from zf_cwb"), QString("2375.35"));

        QTest::mouseClick(child<QPushButton>(&w, "spSkinButton4"), Qt::LeftButton);
        const QString text = test::readablePdfText(env.printer->files.last());
        // The text is cut from the summary label onwards, so that amounts in the rows above cannot
        // satisfy the checks. The label is four characters long, hence the test for more than
        // four.
        const QString summary = text.mid(text.indexOf(QStringLiteral("合计栏：")));
        QVERIFY2(summary.size() > 4, qPrintable(text));
        for (const char* sum : {"2381.25", "5.9", "2375.35"})
            QVERIFY2(summary.contains(sum), qPrintable(summary));
    }

    // Twelve receipts of 999,999,999,999.99 total 11999999999999.88: every
    // total shown or printed keeps its cents, past 15 significant digits.
    void totalsPastFifteenDigitsKeepTheirCents()
    {
        test::TestEnv env;  // today is 2024-05-01
        // The day is padded to two digits, giving 2024-04-01 to 2024-04-12, all inside the
        // windows' opening ranges. A double of this size still resolves steps of about 0.002, so
        // the cents survive the addition; output limited to 15 significant digits would show
        // 11999999999999.9 instead.
        for (int i = 1; i <= 12; ++i)
            addReceipt(env, QString("SF%1").arg(i), "101", QString("2024-04-%1").arg(i, 2, 10, QChar('0')),
                       {{QStringLiteral("房租租金"), 999999999999.99}});
        const QString total = "11999999999999.88";

        TFormsfhzcx w(env.ctx, nullptr);
        w.show();
        QTest::mouseClick(child<QPushButton>(&w, "spSkinButton3"), Qt::LeftButton);
        QCOMPARE(w.grid()->rowCount(), 12);
        QCOMPARE(w.totalText(), total);
        QTest::mouseClick(child<QPushButton>(&w, "spSkinButton4"), Qt::LeftButton);
        const QString text = test::readablePdfText(env.printer->files.last());
        const QString summary = text.mid(text.indexOf(QStringLiteral("合计栏：")));
        QVERIFY2(summary.count(total) == 2, qPrintable(summary));  // due and received

        TFormsfmxcx d(env.ctx, nullptr);  // the last 31 days at opening
        // No query click is needed here, as this window has already run its query when the
        // constructor returns.
        QCOMPARE(d.totalText(), total);

        finance::BookFilter f;
        f.kind = finance::BookKind::All;  // 结余: the receipts' book entries
        QCOMPARE(fmtNum(finance::queryBook(env.db, f).total), total);
        // All twelve receipts belong to room 101, so the grouped result has one row and that row's
        // sum equals the grand total. Both are compared, because the row value and the total are
        // turned into text by different functions.
        const finance::StatsResult sums = finance::roomSums(env.db, "101", "", "");
        QCOMPARE(fmtNum(sums.total), total);
        QCOMPARE(sums.rows->size(), 1);
        QCOMPARE(valueToString(sums.rows->rows[0][sums.rows->column("expr1001")]), total);
    }

    void detailWindowRunsAtOpeningAndDeletesTheWholeReceipt()
    {
        test::TestEnv env;
        // Inside the opening range are SF1's three lines and SF2's one: 800 + 1000 + 60 + 900 =
        // 2760. SF0 is from 1 March and must stay out.
        addReceipt(env, "SF1", "101", "2024-04-20",
                   {{QStringLiteral("房租租金"), 800}, {QStringLiteral("押金"), 1000}, {QStringLiteral("电费"), 60}});
        addReceipt(env, "SF2", "102", "2024-04-21", {{QStringLiteral("房租租金"), 900}});
        addReceipt(env, "SF0", "103", "2024-03-01", {{QStringLiteral("房租租金"), 100}});
        TFormsfmxcx w(env.ctx, nullptr);
        QCOMPARE(w.grid()->rowCount(), 4);  // the last 31 days, at once
        QCOMPARE(w.totalText(), QString("2760"));

        // only rent listed; deleting it removes the unlisted deposit line too
        child<QComboBox>(&w, "ComboBox1")->setEditText(QStringLiteral("房租租金"));
        child<QPushButton>(&w, "spSkinButton3")->click();
        QCOMPARE(w.grid()->rowCount(), 2);
        w.grid()->setCurrentRow(0);
        QCOMPARE(w.grid()->currentRecord().asString("zdlsh"), QString("SF1"));
        // The first answer declines, and all three lines of SF1 must survive. The second accepts,
        // so both outcomes of the question are covered on the same row.
        env.prompter.answers = {false};
        child<QPushButton>(&w, "spSkinButton4")->click();
        QCOMPARE(env.count("zf_fjsfmxb", "zdlsh='SF1'"), 3);
        env.prompter.answers = {true};
        child<QPushButton>(&w, "spSkinButton4")->click();
        QCOMPARE(env.prompter.last(), QStringLiteral("ask:您确定要删除您选择的这张单据记录吗？"));
        // A receipt is spread over three tables: its lines, its summary row and its book entry.
        // All three must lose SF1, or the totals of different windows would drift apart.
        QCOMPARE(env.count("zf_fjsfmxb", "zdlsh='SF1'"), 0);
        QCOMPARE(env.count("zf_fjsfhzb", "zdlsh='SF1'"), 0);
        QCOMPARE(env.count("zf_cwb", "zdlsh='SF1'"), 0);
        // The list is refreshed with the rent filter still on, so only SF2's 900 is left.
        QCOMPARE(w.grid()->rowCount(), 1);
        QCOMPARE(w.totalText(), QString("900"));

        child<QPushButton>(&w, "spSkinButton1")->click();
        const QString text = test::readablePdfText(env.printer->files.last());
        QVERIFY(text.contains(QStringLiteral("收费明细报表")));
        // The word boundaries stop 900 from matching inside a longer number such as 1900.
        QCOMPARE(text.count(QRegularExpression("\\b900\\b")), 3);  // price, amount, sum
    }

    // Deleting the last row of the list leaves the new last row current, so
    // that the next 删除 acts on it; the list's only row leaves none, and
    // 删除 then asks nothing.
    void deletingTheLastRowKeepsARowCurrent()
    {
        test::TestEnv env;
        addReceipt(env, "SF1", "101", "2024-04-20", {{QStringLiteral("房租租金"), 800}});
        addReceipt(env, "SF2", "102", "2024-04-21", {{QStringLiteral("房租租金"), 900}, {QStringLiteral("押金"), 50}});
        addReceipt(env, "SF3", "103", "2024-04-22", {{QStringLiteral("房租租金"), 700}});
        TFormsfmxcx w(env.ctx, nullptr);
        w.resize(1000, 600);
        w.show();
        // The click below is aimed at a cell's rectangle, so the window has to be laid out and on
        // the screen first.
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        DataGrid* g = w.grid();
        auto* del = child<QPushButton>(&w, "spSkinButton4");
        const QString question = QStringLiteral("ask:您确定要删除您选择的这张单据记录吗？");
        QCOMPARE(g->rowCount(), 4);
        // Clears the log and supplies one yes, then requires that the question is the only entry
        // logged. An extra message or a second question would fail the comparison. It acts on
        // whichever row is current, which the caller checks around it.
        const auto deleteCurrent = [&] {
            env.prompter.clear();
            env.prompter.answers = {true};
            QTest::mouseClick(del, Qt::LeftButton);
            QCOMPARE(env.prompter.log, QStringList{question});
        };

        // A click on the second row followed by Ctrl+End moves to the end of the list as a user
        // would, leaving row 3 of 0 to 3 current.
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->visualRect(g->model()->index(1, 1)).center());
        QCOMPARE(g->currentRow(), 1);
        QTest::keyClick(g, Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(g->currentRow(), 3);
        QCOMPARE(g->currentRecord().asString("zdlsh"), QString("SF3"));
        deleteCurrent();
        QCOMPARE(env.count("zf_fjsfmxb", "zdlsh='SF3'"), 0);
        QCOMPARE(g->rowCount(), 3);
        // Row 3 has gone, so the current row must step back to 2, the second line of SF2.
        QCOMPARE(g->currentRow(), 2);
        QCOMPARE(g->currentRecord().asString("zdlsh"), QString("SF2"));

        // The next 删除 takes the receipt now last, both its lines.
        deleteCurrent();
        QCOMPARE(env.count("zf_fjsfmxb", "zdlsh='SF2'"), 0);
        QCOMPARE(env.count("zf_fjsfmxb"), 1);
        QCOMPARE(g->rowCount(), 1);
        // Rows 1 and 2 both belonged to SF2 and go together, so the current row falls from 2 to 0
        // and not to 1.
        QCOMPARE(g->currentRow(), 0);
        QCOMPARE(w.totalText(), QString("800"));

        QCOMPARE(g->currentRecord().asString("zdlsh"), QString("SF1"));
        deleteCurrent();
        QCOMPARE(env.count("zf_fjsfmxb"), 0);
        QCOMPARE(g->rowCount(), 0);
        // An empty list has no current row, which reads as -1. The click that follows must then
        // leave the log empty.
        QCOMPARE(g->currentRow(), -1);
        env.prompter.clear();
        QTest::mouseClick(del, Qt::LeftButton);
        QCOMPARE(env.prompter.log, QStringList());
    }

    void arrearsWindowTabsAndTheSuperOperatorsDelete()
    {
        test::TestEnv env;
        addRoom(env, "101");
        // Six lines in all, shared out between two tabs. Utilities hold electricity, 10 + 15 = 25,
        // and water, 5; the other tab holds 800 + 30 + 100 = 930. SF7 has lines on both tabs,
        // which matters for the deletion further down.
        addPending(env, "SF7", "101", QStringLiteral("电费"), 10);
        addPending(env, "SF7", "101", QStringLiteral("电费2"), 15);
        addPending(env, "SF8", "101", QStringLiteral("水费"), 5);
        addPending(env, "SF7", "101", QStringLiteral("房租租金"), 800, {{"jzrq", "2024-04-25"}});
        // lines of an older database, without serial
        addPending(env, "", "101", QStringLiteral("物业管理费"), 30, {{"jzrq", "2024-04-26"}});
        // This serial is NULL, while the line above has an empty one; both must count as having no
        // serial.
        addPending(env, "", "101", QStringLiteral("押金"), 100, {{"jzrq", "2024-04-26"}, {"zdlsh", QVariant()}});
        TFormqfcx w(env.ctx, nullptr);
        QCOMPARE(child<QLineEdit>(&w, "Edit1")->text(), QString("2024-04-01"));
        QCOMPARE(child<QComboBox>(&w, "ComboBox3")->count(), 1);

        child<QPushButton>(&w, "spSkinButton1")->click();
        QCOMPARE(child<QComboBox>(&w, "ComboBox1")->currentText(), QString("0"));
        QCOMPARE(w.utilityGrid()->rowCount(), 2);
        QCOMPARE(w.utilityTotal(), QString("25"));
        child<QRadioButton>(&w, "rb2")->click();  // water: the list closes until asked again
        QCOMPARE(w.utilityGrid()->rowCount(), 0);
        QCOMPARE(w.utilityTotal(), QString());
        child<QPushButton>(&w, "spSkinButton1")->click();
        QCOMPARE(w.utilityTotal(), QString("5"));

        // Changing the tab also empties the utility list, so each tab has to be queried again with
        // its own button.
        w.tabs()->setCurrentIndex(1);
        QCOMPARE(w.utilityGrid()->rowCount(), 0);
        child<QPushButton>(&w, "spSkinButton4")->click();
        QCOMPARE(w.otherGrid()->rowCount(), 3);
        QCOMPARE(w.otherTotal(), QString("930"));

        // The right to delete hangs on the current operator's code. For another operator the
        // message must appear and all six lines remain.
        env.db.currentOperatorCode = "zhang";
        child<QPushButton>(&w, "spSkinButton8")->click();
        QCOMPARE(env.prompter.last(), QStringLiteral("message:您不是ADMIN用户，不能使用本功能！"));
        QCOMPARE(env.count("zf_fjsfmxlsb"), 6);

        env.db.currentOperatorCode = "admin";
        env.prompter.answers = {true};
        child<QPushButton>(&w, "spSkinButton8")->click();
        QVERIFY(env.prompter.saw(QStringLiteral("您确定要删除房间号为101名称为 101房;自动流水号 SF7的记录吗？")));
        QCOMPARE(env.prompter.last(), QStringLiteral("message:整张收费单据已删除成功！"));
        // SF7 had two electricity lines and the rent, so 6 - 3 = 3 are left, although only the
        // rent was visible on this tab. The tab's total drops by that rent alone: 930 - 800 = 130.
        QCOMPARE(env.count("zf_fjsfmxlsb"), 3);  // the serial's lines of this room; SF8 stays
        QCOMPARE(w.otherGrid()->rowCount(), 2);
        QCOMPARE(w.otherTotal(), QString("130"));

        // a line without serial goes alone, the other one stays
        w.otherGrid()->setCurrentRow(0);
        // Without a serial there is nothing to group by, so the question names the charge instead
        // and one line goes: 130 - 30 = 100.
        env.prompter.answers = {true};
        child<QPushButton>(&w, "spSkinButton8")->click();
        QVERIFY(env.prompter.saw(QStringLiteral("您确定要删除房间号为101名称为 101房;费用名称 物业管理费的记录吗？")));
        QCOMPARE(env.prompter.last(), QStringLiteral("message:这条欠费记录已删除成功！"));
        QCOMPARE(env.count("zf_fjsfmxlsb"), 2);
        QCOMPARE(w.otherGrid()->rowCount(), 1);
        QCOMPARE(w.otherTotal(), QString("100"));
    }

    void roomStatusRenameThroughTheInputBoxAndLandscapeReport()
    {
        test::TestEnv env;
        // Two tenants share the name 王伟, and the room points to the first through fkiid. The
        // rename must follow that id: the count of one below would be two if it went by name.
        const qint64 t = test::insertRow(env.db, "zf_fkxxb",
                                         {{"fkxm", QStringLiteral("王伟")}, {"dhhm", "010-1"}, {"sjhm", "139"}});
        test::insertRow(env.db, "zf_fkxxb", {{"fkxm", QStringLiteral("王伟")}});
        addRoom(env, "101",
                {{"fjzt", QStringLiteral("已租")},
                 {"fkxm", QStringLiteral("王伟")},
                 {"fkiid", t},
                 {"ksrq", "2024-04-01"},
                 {"dqrq", "2024-04-30"},
                 {"yzjg", 1200.0}});
        addRoom(env, "102", {{"fjydzt", QStringLiteral("预订")}});
        TFormczqkcx w(env.ctx, nullptr);
        w.show();
        QCOMPARE(child<QComboBox>(&w, "ComboBox1")->currentText(), QStringLiteral("空闲"));
        child<QComboBox>(&w, "ComboBox1")->setCurrentText(QStringLiteral("已租"));
        child<QPushButton>(&w, "spSkinButton3")->click();
        QCOMPARE(w.countText(), QString("1"));

        // The contact line is filled by a real click on a cell, so the position is taken from the
        // grid's own geometry.
        const QRect cell = w.grid()->visualRect(w.grid()->model()->index(0, 2));
        QTest::mouseClick(w.grid()->viewport(), Qt::LeftButton, {}, cell.center());
        QCOMPARE(w.contactText(), QStringLiteral("用户联系方式:010-1   139"));
        // a new run of the query has no clicked row yet
        child<QPushButton>(&w, "spSkinButton3")->click();
        QCOMPARE(w.contactText(), QStringLiteral("用户联系方式:"));

        QString title, prompt;
        // The handler is set before the rename button is clicked, because the input box blocks
        // until it is accepted. It types the new name and keeps the box's texts for the
        // comparisons afterwards.
        test::onModal([&](QDialog* d) {
            auto* in = qobject_cast<QInputDialog*>(d);
            title = d->windowTitle();
            prompt = in->labelText();
            in->setTextValue(QStringLiteral("王卫"));
            in->accept();
        });
        child<QPushButton>(&w, "spSkinButton5")->click();
        QCOMPARE(title, QStringLiteral("输入(输入姓名)"));
        QCOMPARE(prompt, QStringLiteral("提示(输入姓名)"));
        QCOMPARE(env.prompter.last(), QStringLiteral("message:修改成功！"));
        QCOMPARE(env.count("zf_fkxxb", "fkxm='王卫'"), 1);
        QCOMPARE(w.grid()->currentRecord().asString("fkxm"), QStringLiteral("王卫"));

        child<QPushButton>(&w, "spSkinButton2")->click();
        const QString text = test::readablePdfText(env.printer->files.last());
        QVERIFY(text.contains(QStringLiteral("房间出租情况报表")));
        QVERIFY(text.contains("1200"));
        QProcess info;
        // The page size is read by the external pdfinfo tool, which must be on the path; without
        // it the output is empty and the check fails.
        info.start("pdfinfo", {env.printer->files.last()});
        info.waitForFinished();
        QVERIFY(QString::fromUtf8(info.readAllStandardOutput()).contains("842 x 595"));  // A4 landscape

        // The entry 预定 switches to the second grid and hides the print button. It must find room
        // 102, whose fjydzt holds the other spelling, 预订.
        child<QComboBox>(&w, "ComboBox1")->setCurrentText(QStringLiteral("预定"));
        QVERIFY(child<QPushButton>(&w, "spSkinButton2")->isHidden());
        QVERIFY(w.grid()->isHidden() && !w.reservedGrid()->isHidden());
        child<QPushButton>(&w, "spSkinButton3")->click();
        QCOMPARE(w.reservedGrid()->currentRecord().asString("fjbh"), QString("102"));
    }

    void historyAndDepositWindows()
    {
        test::TestEnv env;
        test::insertRow(env.db, "zf_fjczbakb",
                        {{"fjbh", "101"}, {"fkxm", QStringLiteral("王伟")}, {"ksrq", "2024-01-01"}, {"htbhz", "HT1"}});
        test::insertRow(env.db, "zf_fjczbakb",
                        {{"fjbh", "102"}, {"fkxm", QStringLiteral("李娜")}, {"ksrq", "2024-02-01"}});
        addRoom(env, "101", {{"fjzt", QStringLiteral("已租")}, {"yjje", 500.0}});
        addRoom(env, "102", {{"fjzt", QStringLiteral("已租")}, {"yjje", 300.5}});
        addRoom(env, "103", {{"yjje", 999.0}});

        TFormczlscx h(env.ctx, nullptr);
        QCOMPARE(h.grid()->rowCount(), 0);  // empty until asked
        child<QPushButton>(&h, "spSkinButton3")->click();
        QCOMPARE(h.grid()->rowCount(), 2);
        bool hooked = false;
        QString contract;
        // The hook stands in for the attachments window and records the contract number at the
        // moment of the call, proving that it is set from the current row beforehand.
        env.ctx.hooks.attachments = [&](AppContext& c, QWidget*) {
            hooked = true;
            contract = c.db->currentContractNo;
        };
        child<QPushButton>(&h, "spSkinButton5")->click();
        // The hook refers to local variables, so it is removed as soon as the click is done.
        env.ctx.hooks.attachments = nullptr;
        QVERIFY(hooked);
        QCOMPARE(contract, QString("HT1"));
        env.prompter.answers = {true};
        h.findChild<QAction*>("N1")->trigger();
        QCOMPARE(env.prompter.last(), QStringLiteral("ask:您确定要删除你选择的这条记录吗？"));
        QCOMPARE(h.grid()->rowCount(), 1);
        QCOMPARE(env.count("zf_fjb"), 3);  // the rooms stay

        // Only let rooms count: 500 + 300.5 = 800.5. Room 103 has a deposit of 999 but is not let,
        // so including it would show at once in both figures.
        TFormyjcx d(env.ctx, nullptr);  // runs at opening
        QCOMPARE(d.countText(), QString("2"));
        QCOMPARE(d.totalText(), QString("800.5"));
        // The rooms listed are let, and their state column says so (their
        // reservation state would read "空闲").
        const QAbstractItemModel* m = d.grid()->model();
        // The column is found by its heading, so the check holds if columns are moved; -1 means
        // that no such heading exists.
        int state = -1;
        for (int c = 0; c < m->columnCount(); ++c)
            if (m->headerData(c, Qt::Horizontal).toString() == QStringLiteral("房屋状态"))
                state = c;
        QVERIFY(state >= 0);
        QCOMPARE(m->index(0, state).data().toString(), QStringLiteral("已租"));
    }

    // ">>>" shows only while its date field has the focus; a click on it
    // still opens the picker. The debt dialog's "选择" buttons stay in view.
    void dateButtonsShowWithTheFocus_data()
    {
        // One row per window class, with the flag telling whether its date buttons stay visible
        // without the focus. A name added here also needs an entry in the map of the test below,
        // as at() throws for an unknown one.
        QTest::addColumn<QString>("window");
        QTest::addColumn<bool>("alwaysVisible");
        for (const char* w : {"TFormsfhzcx", "TFormsfmxcx", "TFormcwgl", "TFormxzcw", "TFormfjjetj", "TFormyzfycx",
                              "TFormkhqkcx", "TFormqktj", "TFormqfcx"})
            QTest::newRow(w) << w << false;
        QTest::newRow("TFormqkdj") << "TFormqkdj" << true;
    }
    void dateButtonsShowWithTheFocus()
    {
        QFETCH(QString, window);
        QFETCH(bool, alwaysVisible);
        test::TestEnv env;
        // The map holds functions, not windows, so only the window named by the current row is
        // built.
        const std::map<QString, std::function<QWidget*()>> make{
            {"TFormsfhzcx", [&] { return new TFormsfhzcx(env.ctx, nullptr); }},
            {"TFormsfmxcx", [&] { return new TFormsfmxcx(env.ctx, nullptr); }},
            {"TFormcwgl", [&] { return new TFormcwgl(env.ctx, nullptr); }},
            {"TFormxzcw", [&] { return new TFormxzcw(env.ctx, nullptr); }},
            {"TFormfjjetj", [&] { return new TFormfjjetj(env.ctx, nullptr); }},
            {"TFormyzfycx", [&] { return new TFormyzfycx(env.ctx, nullptr); }},
            {"TFormkhqkcx", [&] { return new TFormkhqkcx(env.ctx, nullptr); }},
            {"TFormqktj", [&] { return new TFormqktj(env.ctx, nullptr); }},
            {"TFormqfcx", [&] { return new TFormqfcx(env.ctx, nullptr); }},
            {"TFormqkdj", [&] { return new TFormqkdj(env.ctx, nullptr); }}};
        // Declared after env, the window is destroyed before it and never outlives the context it
        // was given.
        std::unique_ptr<QWidget> w(make.at(window)());
        w->show();
        // Keyboard focus is given only within the active window, and the checks below depend on
        // it.
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        const QList<DateField*> fields = w->findChildren<DateField*>();
        QVERIFY(!fields.isEmpty());
        // Counts across all fields of the window, because the date picker's own count keeps
        // running: the third field expects three calls.
        int picks = 0;
        for (DateField* d : fields) {
            // A field on a tab that is not current is invisible, and so is its button, whatever
            // has the focus.
            bringIntoView(d);
            const QString name = d->edit()->objectName();
            // The window may open with the focus already in one of its date fields, so the
            // expected state is worked out from the focus instead of being taken as hidden.
            QVERIFY2(d->button()->isVisible() == (alwaysVisible || d->edit()->hasFocus()), qPrintable(name));
            QTest::mouseClick(d->edit(), Qt::LeftButton);
            QTRY_VERIFY2(d->edit()->hasFocus(), qPrintable(name));
            QVERIFY2(d->button()->isVisible(), qPrintable(name));

            // Clicked where it shows on the screen, as a hand would.
            env.datePicker.results = {QDate(2024, 3, 9)};
            // The click goes to the native window at the button's position, and Qt passes it to
            // the widget found there. Sent to the button directly, it would also arrive if the
            // button were covered or had vanished when the focus moved.
            QWindow* screen = w->windowHandle();
            const QPoint at = d->button()->mapTo(w.get(), d->button()->rect().center());
            QTest::mouseClick(screen, Qt::LeftButton, {}, at);
            QCOMPARE(env.datePicker.calls, ++picks);
            QCOMPARE(d->text(), QString("2024-03-09"));

            // Leaving the field by Tab hides its button.
            QTest::mouseClick(d->edit(), Qt::LeftButton);
            QTRY_VERIFY2(d->edit()->hasFocus(), qPrintable(name));
            QTest::keyClick(d->edit(), Qt::Key_Tab);
            QTRY_VERIFY2(!d->edit()->hasFocus(), qPrintable(name));
            QVERIFY2(d->button()->isVisible() == alwaysVisible, qPrintable(name));
        }
    }
};

// Supplies main() with a GUI application object and runs the class. The moc output is included
// after it because a class with Q_OBJECT that is declared in a source file needs its generated
// code in the same file.
QTEST_MAIN(TstFinanceWindows)
#include "tst_financewindows.moc"
