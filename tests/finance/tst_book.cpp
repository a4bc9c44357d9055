/*
 * Exercises the cash book from its query and save functions up to the windows built on them. Tests
 * that need rows put them in zf_cwb through entry(), by saving or by settling a charge, then
 * compare what the book functions or a form's grid and total give back. The query and save tests
 * are table driven, a _data slot supplying the cases for its namesake. The window tests find
 * widgets by object name and script the answers of prompts, file choice and room picker on the env
 * before the click that needs them, so the order of those lines matters.
 */
#include "app/tformmain.h"
#include "charging/settlement.h"
#include "base/errors.h"
#include "common/ui/gridview.h"
#include "base/text.h"
#include "finance/book.h"
#include "finance/bookstats.h"
#include "finance/ui/tformcwgl.h"
#include "finance/ui/tformfjjetj.h"
#include "finance/ui/tformxzcw.h"
#include "finance/ui/tformyzfycx.h"
#include "support/fakes.h"
#include "support/modal.h"
#include "base/words.h"
#include "db/query.h"
#include "db/resultrows.h"
#include "db/tdbhouse.h"
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QtTest>

using namespace lk;
using namespace lk::finance;
using lk::test::child;

namespace {

// Writes one row straight into zf_cwb, so the checks and the description list of saveIncome() and
// saveExpense() stay out of play. The room name is derived from the number, "101" giving "101室".
// The sign of je is taken as given, so an expense must be passed in negative. An empty yzxm is
// left out of the insert altogether instead of being stored as an empty text.
void entry(Tdbhouse& db, const QString& bz, const QString& sm, const QString& fjbh, double je, const QDate& rq,
           const QString& yzxm = QString())
{
    QVariantMap v{{"bz", bz}, {"sm", sm}, {"fjbh", fjbh},  {"fjmc", fjbh + "室"},
                  {"je", je}, {"rq", rq}, {"czy", "admin"}};
    if (!yzxm.isEmpty())
        v["yzxm"] = yzxm;
    test::insertRow(db, "zf_cwb", v);
}

// The book the query tests read.
void fillBook(Tdbhouse& db)
{
    // March is entered after April, so entry order and date order give different listings. The
    // amounts sum to 100 + 50 - 30 + 200 - 20.1 = 299.9, of which income is 350 and expense -50.1.
    // A changed row means new totals in query_data() and emptyBookAndKindSwitch().
    entry(db, "收入", "水费", "101", 100, QDate(2024, 4, 20));
    entry(db, "收入", "交水费", "A12", 50, QDate(2024, 4, 25));
    // 水费维修 starts with 水 while 交水费 only contains it; pairs like this let a test tell a match at
    // the start from a match anywhere.
    entry(db, "支出", "水费维修", "202", -30, QDate(2024, 4, 28), "王业主");
    entry(db, "收入", "房屋收费记录", "A12", 200, QDate(2024, 3, 1));
    entry(db, "支出", "修理", "", -20.1, QDate(2024, 5, 1), "李业主");
}

// "sm@fjbh" of every listed row, in order.
QString listed(const std::shared_ptr<const ResultSet>& rs)
{
    QStringList out;
    // A null result ends the loop at once and gives an empty text, the same as a result without
    // rows. The entry without a room comes out as "修理@".
    for (int i = 0; rs && i < rs->size(); ++i)
        out << Record(rs, i).asString("sm") + "@" + Record(rs, i).asString("fjbh");
    return out.join(' ');
}

// Reads the result set behind the grid, not the painted cells, so what is compared is the field
// text, such as "1200" for a whole amount.
QStringList column(DataGrid* g, const QString& field)
{
    QStringList out;
    for (int i = 0; i < g->rowCount(); ++i)
        out << Record(g->result(), i).asString(field);
    return out;
}

}  // namespace

// Qt Test finds the private slots through the meta-object. The class has no fields, so nothing
// passes through it from one slot to the next.
class TstBook : public QObject {
    Q_OBJECT

private slots:
    // Each case gives the filter first and then the expected listing, label and total. Values are
    // matched to columns by position, so those streamed into newRow() must follow the order and
    // the types of the addColumn() calls. Empty description, dates and room mean no condition.
    void query_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("room");
        QTest::addColumn<int>("order");
        QTest::addColumn<QString>("rows");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("total");
        // The enums travel as plain int, which Qt Test can hold in a column without a registered
        // metatype; query() casts them back.
        const int in = int(BookKind::Income), out = int(BookKind::Expense), all = int(BookKind::All);
        const int entryOrder = int(BookOrder::Entry), byRoom = int(BookOrder::Room), byDate = int(BookOrder::Date);
        QTest::newRow("all, no condition: profit")
            << all << ""
            << ""
            << ""
            << "" << entryOrder << "水费@101 交水费@A12 水费维修@202 房屋收费记录@A12 修理@"
            << "结余(利润)"
            << "299.9";
        // 交水费 contains 水 but does not start with it, so one row of 100 remains.
        QTest::newRow("description from the start only") << in << "水"
                                                         << ""
                                                         << ""
                                                         << "" << entryOrder << "水费@101"
                                                         << "收入合计"
                                                         << "100";
        // Unlike the description, the room matches anywhere: 1 is found in 101 and in A12, giving
        // 100 + 50 + 200 = 350.
        QTest::newRow("room anywhere in the number") << in << ""
                                                     << ""
                                                     << ""
                                                     << "1" << entryOrder << "水费@101 交水费@A12 房屋收费记录@A12"
                                                     << "收入合计"
                                                     << "350";
        QTest::newRow("income by date") << in << ""
                                        << ""
                                        << ""
                                        << "" << byDate << "房屋收费记录@A12 水费@101 交水费@A12"
                                        << "收入合计"
                                        << "350";
        // As text 101 sorts before A12, and the two A12 rows keep their order of entry.
        QTest::newRow("income by room") << in << ""
                                        << ""
                                        << ""
                                        << "" << byRoom << "水费@101 交水费@A12 房屋收费记录@A12"
                                        << "收入合计"
                                        << "350";
        QTest::newRow("expenses, description filter") << out << "水"
                                                      << ""
                                                      << ""
                                                      << "" << entryOrder << "水费维修@202"
                                                      << "支出合计"
                                                      << "-30";
        QTest::newRow("expenses") << out << ""
                                  << ""
                                  << ""
                                  << "" << entryOrder << "水费维修@202 修理@"
                                  << "支出合计"
                                  << "-50.1";
        // The rows of March 1 and May 1 drop out, leaving 100 + 50 - 30 = 120. The from date lacks
        // its leading zeros to show that the short form is understood too.
        QTest::newRow("all ignores the order") << all << ""
                                               << "2024-4-1"
                                               << "2024-04-30"
                                               << "" << byDate << "水费@101 交水费@A12 水费维修@202"
                                               << "结余(利润)"
                                               << "120";
        // With both ends on May 1 the range is a single day, and the entry of that day still
        // counts.
        QTest::newRow("to date is inclusive") << all << ""
                                              << "2024-05-01"
                                              << "2024-05-01"
                                              << "" << entryOrder << "修理@"
                                              << "结余(利润)"
                                              << "-20.1";
        // No match yields an empty listing and the total "0", while the label still follows the
        // kind.
        QTest::newRow("nothing matches") << in << "电"
                                         << ""
                                         << ""
                                         << "" << entryOrder << ""
                                         << "收入合计"
                                         << "0";
    }
    void query()
    {
        QFETCH(int, kind);
        QFETCH(QString, description);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, room);
        QFETCH(int, order);
        test::TestEnv env;
        fillBook(env.db);
        BookFilter f{BookKind(kind), description, from, to, room, BookOrder(order)};
        const BookResult r = queryBook(env.db, f);
        // QTEST compares with the named column of the current case. The total is compared as
        // fmtNum() text, which keeps float noise in sums such as 350 - 50.1 out of the comparison.
        QTEST(listed(r.rows), "rows");
        QTEST(r.totalLabel, "label");
        QTEST(fmtNum(r.total), "total");
    }

    void badDateRefusedBeforeAnyStatement()
    {
        test::TestEnv env;
        BookFilter f;
        // February 2024 has 29 days, so the text has the right shape but names no day.
        f.from = "2024-02-30";
        try {
            queryBook(env.db, f);
            // Reached when queryBook() returns normally. QFAIL records the failure and leaves the
            // slot, so a missing exception cannot pass unnoticed.
            QFAIL("no error");
        } catch (const AppError& e) {
            QCOMPARE(e.message(), QStringLiteral("“2024-02-30”不是有效的日期！"));
        }
    }

    // Cases for both save functions. A refused case carries a filler of 0.0 in the stored column,
    // which saveChecks() never compares because it returns before looking at the saved row.
    void saveChecks_data()
    {
        QTest::addColumn<bool>("expense");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("message");  // empty: saved
        QTest::addColumn<double>("stored");
        QTest::newRow("income, no amount") << false << ""
                                           << "2024-05-01"
                                           << "金额不能为空！" << 0.0;
        // A date of one blank counts as empty, not as badly formed.
        QTest::newRow("income, no date") << false << "5"
                                         << " "
                                         << "日期不能为空！" << 0.0;
        QTest::newRow("income, bad date") << false << "5"
                                          << "2024-13-01"
                                          << "日期格式不对！" << 0.0;
        QTest::newRow("income, no number") << false << "5a"
                                           << "2024-05-01"
                                           << "“5a”不是有效的数字！" << 0.0;
        // 1e12 is a valid way to write a number, so it passes the number check and is stopped by
        // the size limit; one trillion itself is already too much.
        QTest::newRow("income, too large") << false << "1e12"
                                           << "2024-05-01"
                                           << "金额“1e12”太大，不能超过一万亿！" << 0.0;
        // Income may be zero or negative; the sign rule binds expenses alone.
        QTest::newRow("income 0") << false << "0"
                                  << "2024-05-01"
                                  << "" << 0.0;
        QTest::newRow("income -5") << false << "-5"
                                   << "2024-5-1"
                                   << "" << -5.0;
        // Amounts are rounded to the cent before they are stored, here with the half cent going
        // up.
        QTest::newRow("income to the cent") << false << "10.005"
                                            << "2024-05-01"
                                            << "" << 10.01;
        QTest::newRow("expense 0") << true << "0"
                                   << "2024-05-01"
                                   << "支出金额应小于0" << 0.0;
        QTest::newRow("expense 5") << true << "5"
                                   << "2024-05-01"
                                   << "支出金额应小于0" << 0.0;
        // -0.001 is below zero as typed but 0 once rounded to the cent, and it is refused: the
        // sign is judged on the rounded amount.
        QTest::newRow("expense rounds to 0") << true << "-0.001"
                                             << "2024-05-01"
                                             << "支出金额应小于0" << 0.0;
        QTest::newRow("expense, no number") << true << "-"
                                            << "2024-05-01"
                                            << "“-”不是有效的数字！" << 0.0;
        QTest::newRow("expense, no date") << true << "-5"
                                          << ""
                                          << "日期不能为空！" << 0.0;
        QTest::newRow("expense -5") << true << "-5"
                                    << "2024-05-01"
                                    << "" << -5.0;
    }
    void saveChecks()
    {
        QFETCH(bool, expense);
        QFETCH(QString, amount);
        QFETCH(QString, date);
        QFETCH(QString, message);
        QFETCH(double, stored);
        test::TestEnv env;
        env.db.currentOperatorCode = "zhang";
        // The same input, owner and phone included, goes to either save function, so a difference
        // in the stored row comes from the function and not from the data.
        EntryInput in{"房租", amount, date, "101", "一零一", "备注", "王业主", "139"};
        const auto r = expense ? saveExpense(env.db, in) : saveIncome(env.db, in);
        QCOMPARE(r ? r->message : QString(), message);
        if (!message.isEmpty()) {
            // A refusal leaves neither an entry nor a new description behind.
            QCOMPARE(env.count("zf_cwb"), 0);
            QCOMPARE(env.count("zf_cwsmb"), 0);
            return;
        }
        Query q(env.db, "select * from zf_cwb");
        q.open();
        QCOMPARE(q.recordCount(), 1);
        QCOMPARE(q.asFloat("je"), stored);
        QCOMPARE(q.asString("bz"), expense ? words::kExpense : words::kIncome);
        QCOMPARE(q.asString("rq"), QString("2024-05-01"));
        QCOMPARE(q.asString("czy"), QString("zhang"));
        QVERIFY(!q.isNull("zdlsh"));
        // Only an expense keeps the owner. For income the column must be null, and since
        // asString() gives an empty text for null as well, isNull() is checked separately.
        QCOMPARE(q.asString("yzxm"), expense ? QStringLiteral("王业主") : QString());
        QCOMPARE(q.isNull("yzxm"), !expense);
    }

    void descriptionLists()
    {
        test::TestEnv env;
        EntryInput in;
        in.description = "停车费";
        in.amount = "5";
        in.date = "2024-05-01";
        // Saving the same description twice adds two book entries but a single line to the income
        // list.
        QVERIFY(!saveIncome(env.db, in));
        QVERIFY(!saveIncome(env.db, in));
        in.amount = "-5";
        QVERIFY(!saveExpense(env.db, in));
        QCOMPARE(descriptions(env.db, words::kIncome), QStringList{"停车费"});
        QCOMPARE(descriptions(env.db, words::kExpense), QStringList{"停车费"});
        // An empty description removes nothing: the income line and the expense line of the same
        // text are both still there.
        removeDescription(env.db, words::kIncome, "");
        QCOMPARE(env.count("zf_cwsmb"), 2);
        // Removal touches the list of one kind. The other kind's list and the three saved entries
        // stay.
        removeDescription(env.db, words::kIncome, "停车费");
        QVERIFY(descriptions(env.db, words::kIncome).isEmpty());
        QCOMPARE(descriptions(env.db, words::kExpense), QStringList{"停车费"});
        QCOMPARE(env.count("zf_cwb", "sm = '停车费'"), 3);
    }

    // Settle a charge, find its income entry in the book, add an expense
    // through the dialog, see the profit.
    void settlementEntryAndProfitInTheWindow()
    {
        test::TestEnv env;
        env.clock.day = QDate(2024, 5, 20);
        test::insertRow(env.db, "zf_fjb", {{"fjbh", "A101"}, {"fjmc", "阳光101"}, {"fjzt", "已租"}});
        // The pending line that settle() works on. Its amount equals the due and received values
        // below, and its room is the one passed to settle().
        test::insertRow(env.db, "zf_fjsfmxlsb",
                        {{"zdlsh", "SF24052000100001"},
                         {"fjbh", "A101"},
                         {"fjmc", "阳光101"},
                         {"fymc", "房租租金"},
                         {"ssje", 1200.0},
                         {"sfxz", 1},
                         {"nf", 2024},
                         {"yf", 5}});
        charging::SettlementValues v;
        v.due = v.received = 1200;
        v.chargeDate = QDateTime(env.clock.day, QTime(0, 0));
        charging::settle(env.db, "A101", v, env.clock.day);

        TFormcwgl w(env.ctx, nullptr);
        w.show();
        QCOMPARE(column(w.grid(), "sm"), QStringList{"房屋收费记录"});
        QCOMPARE(column(w.grid(), "je"), QStringList{"1200"});
        QCOMPARE(w.totalLabel(), QStringLiteral("结余(利润)"));
        QCOMPARE(w.totalText(), QString("1200"));

        // The handler must be registered before the click that opens the dialog, because that
        // click does not return until the dialog is closed. The handler's own last click closes
        // it.
        test::onModal([&](QDialog* d) {
            auto* dlg = qobject_cast<TFormxzcw*>(d);
            QVERIFY(dlg);
            child<QComboBox>(dlg, "ComboBox2")->setEditText("维修费");
            child<QLineEdit>(dlg, "Edit3")->setText("350.5");
            child<QPushButton>(dlg, "spSkinButton1")->click();
            // The positive amount is refused with one prompt. The whole list is compared, so this
            // also shows that no earlier step prompted.
            QCOMPARE(env.prompter.texts(), QStringList{"支出金额应小于0"});
            child<QLineEdit>(dlg, "Edit3")->setText("-350.5");
            child<QPushButton>(dlg, "spSkinButton1")->click();
            QCOMPARE(child<QComboBox>(dlg, "ComboBox2")->currentText(), QString());
            QCOMPARE(child<QLineEdit>(dlg, "Edit3")->text(), QString("-350.5"));  // the amount stays
            QCOMPARE(child<QComboBox>(dlg, "ComboBox2")->findText("维修费"), 0);
            child<QPushButton>(dlg, "spSkinButton2")->click();
        });
        child<QPushButton>(&w, "spSkinButton2")->click();
        // Closing the dialog brings in the new row but leaves the total alone; the search button
        // then recomputes it to 1200 - 350.5 = 849.5.
        QCOMPARE(column(w.grid(), "sm"), (QStringList{"房屋收费记录", "维修费"}));
        QCOMPARE(w.totalText(), QString("1200"));  // until the next query
        child<QPushButton>(&w, "spSkinButton3")->click();
        QCOMPARE(w.totalText(), QString("849.5"));

        // Export: an .xlsx with the listed rows, opened for the user.
        const QString xlsx = env.path("book.xlsx");
        env.files.results = {xlsx};
        child<QPushButton>(&w, "spSkinButton1")->click();
        QCOMPARE(env.desktop.opened, QStringList{xlsx});
        QVERIFY(QFileInfo(xlsx).size() > 0);
        QFile zip(xlsx);
        QVERIFY(zip.open(QIODevice::ReadOnly));
        // An .xlsx is a zip package, and a zip file starts with the letters PK.
        QVERIFY(zip.read(2) == "PK");

        // Deleting the settlement entry leaves its receipt.
        w.grid()->setCurrentRow(0);
        // Row 0 is the settlement entry. The yes is queued first, since the click asks for
        // confirmation before anything is deleted.
        env.prompter.answers = {true};
        child<QPushButton>(&w, "spSkinButton5")->click();
        QCOMPARE(env.prompter.last(), QStringLiteral("ask:您确定要删除此条记录吗？"));
        QCOMPARE(column(w.grid(), "sm"), QStringList{"维修费"});
        QCOMPARE(env.count("zf_fjsfhzb"), 1);
    }

    void emptyBookAndKindSwitch()
    {
        test::TestEnv env;
        TFormcwgl w(env.ctx, nullptr);
        QCOMPARE(w.totalLabel(), QStringLiteral("结余(利润)"));
        QCOMPARE(w.totalText(), QString("0"));
        QCOMPARE(child<QLineEdit>(&w, "Edit1")->text(), QString("2024-04-01"));
        QCOMPARE(child<QLineEdit>(&w, "Edit2")->text(), QString("2024-05-01"));

        fillBook(env.db);
        // The default range starts on April 1 and would hide the March 1 income of 200, which the
        // total of 350 further down needs.
        child<QLineEdit>(&w, "Edit1")->clear();
        auto* incomeText = child<QComboBox>(&w, "ComboBox1");
        auto* expenseText = child<QComboBox>(&w, "ComboBox2");
        QVERIFY(incomeText->isEnabled() && !expenseText->isEnabled());
        // Choosing the kind runs the query by itself: the expense total appears without a click on
        // the search button.
        child<QRadioButton>(&w, "rb2")->click();
        QVERIFY(!incomeText->isEnabled() && expenseText->isEnabled());
        QCOMPARE(w.totalLabel(), QStringLiteral("支出合计"));
        QCOMPARE(w.totalText(), QString("-50.1"));
        expenseText->setEditText("修");
        child<QPushButton>(&w, "spSkinButton3")->click();
        QCOMPARE(column(w.grid(), "sm"), QStringList{"修理"});
        // Switching kind empties the description boxes before the query runs.
        incomeText->setEditText("水");
        child<QRadioButton>(&w, "rb1")->click();
        QCOMPARE(incomeText->currentText(), QString());
        // With 水 still in force a single income row would be left, so three rows prove that the
        // box was emptied in time.
        QCOMPARE(w.grid()->rowCount(), 3);
        QCOMPARE(w.totalText(), QString("350"));
        // A bad date is reported as an error, and the last good listing stays on screen.
        child<QLineEdit>(&w, "Edit1")->setText("abc");
        child<QPushButton>(&w, "spSkinButton3")->click();
        QCOMPARE(env.prompter.last(), QStringLiteral("error:“abc”不是有效的日期！"));
        QCOMPARE(w.grid()->rowCount(), 3);
    }

    void entryDialogKeysAndRoomPick()
    {
        test::TestEnv env;
        TFormxzcw dlg(env.ctx, nullptr);
        dlg.show();
        // Focus goes to widgets of a window that is really on screen, so the focus checks wait
        // until it is exposed.
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        auto* text = child<QComboBox>(&dlg, "ComboBox1");
        auto* amount = child<QLineEdit>(&dlg, "Edit1");
        text->setFocus();
        QTest::keyClick(text, Qt::Key_Return);
        QVERIFY(amount->hasFocus());
        // The letter is dropped as it is typed while the sign and the decimal point are accepted.
        QTest::keyClicks(amount, "-1a2.5");
        QCOMPARE(amount->text(), QString("-12.5"));
        QTest::keyClick(amount, Qt::Key_Return);
        QVERIFY(child<QLineEdit>(&dlg, "Edit2")->hasFocus());
        auto* expenseText = child<QComboBox>(&dlg, "ComboBox2");
        expenseText->setFocus();
        // Key_Enter is the key on the number pad, Key_Return the main one; each has to move on to
        // the amount.
        QTest::keyClick(expenseText, Qt::Key_Enter);
        QVERIFY(child<QLineEdit>(&dlg, "Edit3")->hasFocus());

        // No room on file, then exactly one: taken without the picker.
        child<QPushButton>(&dlg, "BitBtn5")->click();
        QCOMPARE(env.prompter.last(), QStringLiteral("message:没有您需要查询的数据！"));
        QVERIFY(child<QLineEdit>(&dlg, "Edit6")->hasFocus());
        test::insertRow(env.db, "zf_fjb", {{"fjbh", "301"}, {"fjmc", "三零一"}});
        child<QPushButton>(&dlg, "BitBtn6")->click();
        QCOMPARE(env.roomPicker.calls, 0);
        QCOMPARE(child<QLineEdit>(&dlg, "Edit8")->text(), QString("301"));
        QCOMPARE(child<QLineEdit>(&dlg, "Edit9")->text(), QStringLiteral("三零一"));
        // Two rooms: the picker; leaving it without a choice changes nothing.
        test::insertRow(env.db, "zf_fjb", {{"fjbh", "302"}, {"fjmc", "三零二"}});
        // The fake picker has no choice set yet and acts as a cancelled one: it is called, and 301
        // stays.
        child<QPushButton>(&dlg, "BitBtn6")->click();
        QCOMPARE(env.roomPicker.calls, 1);
        QCOMPARE(child<QLineEdit>(&dlg, "Edit8")->text(), QString("301"));
        env.roomPicker.chooseWhere("fjbh", "302");
        child<QPushButton>(&dlg, "BitBtn6")->click();
        QCOMPARE(child<QLineEdit>(&dlg, "Edit8")->text(), QString("302"));

        // The owner's phone follows the owner box.
        test::insertRow(env.db, "zf_yzb", {{"yzxm", "王业主"}, {"dh", "13900001111"}});
        TFormxzcw dlg2(env.ctx, nullptr);
        auto* owner = child<QComboBox>(&dlg2, "ComboBox3");
        owner->setCurrentIndex(0);
        QCOMPARE(child<QLineEdit>(&dlg2, "Edit11")->text(), QString("13900001111"));
        // A name that is not on file clears the phone, so the previous owner's number does not
        // linger beside it.
        owner->setEditText("无此人");
        QCOMPARE(child<QLineEdit>(&dlg2, "Edit11")->text(), QString());
    }

    void roomStatistics()
    {
        test::TestEnv env;
        // The rooms are picked for the filter text 10: the first three start with it, A10 only
        // contains it.
        for (const char* room : {"10", "101", "10A", "A10"})
            entry(env.db, "收入", "房租", room, 100, QDate(2024, 4, 20));
        entry(env.db, "支出", "修理", "101", -30, QDate(2024, 4, 21));
        // The same room number under another room name. It is inserted directly because entry()
        // would derive the name 101室.
        test::insertRow(
            env.db, "zf_cwb",
            {{"bz", "收入"}, {"sm", "x"}, {"fjbh", "101"}, {"fjmc", "别名"}, {"je", 5.0}, {"rq", QDate(2024, 4, 22)}});
        TFormfjjetj w(env.ctx, nullptr);
        child<QLineEdit>(&w, "Edit5")->setText("10");
        child<QPushButton>(&w, "BitBtn1")->click();
        // Sorted by room number as text, with the three entries of 101 together: 100 + (100 - 30 +
        // 5) + 100 = 275.
        QCOMPARE(column(w.entryGrid(), "fjbh"), (QStringList{"10", "101", "101", "101", "10A"}));
        QCOMPARE(w.entryTotal(), QString("275"));
        // Empty room box and dates: every entry with a room number.
        child<QLineEdit>(&w, "Edit3")->clear();
        child<QLineEdit>(&w, "Edit4")->clear();
        child<QPushButton>(&w, "BitBtn4")->click();
        // Sums are grouped by room number and room name together, so 101 has one line of 100 - 30
        // = 70 and another of 5.
        QCOMPARE(column(w.sumGrid(), "fjbh"), (QStringList{"10", "101", "101", "10A", "A10"}));
        QCOMPARE(column(w.sumGrid(), "expr1001"), (QStringList{"100", "70", "5", "100", "100"}));
        QCOMPARE(w.sumTotal(), QString("375"));
    }

    void ownerStatistics()
    {
        test::TestEnv env;
        test::insertRow(env.db, "zf_yzb", {{"yzxm", "王业主"}});
        entry(env.db, "支出", "付业主", "101", -300, QDate(2024, 4, 20), "王业主");
        entry(env.db, "收入", "业主退款", "101", 50, QDate(2024, 4, 22), "王业主");
        // This income has no owner. The entry list under 所有 includes it, but the sums by owner
        // leave it out, hence the two totals: -300 + 50 + 800 = 550 against -250.
        entry(env.db, "收入", "房屋收费记录", "102", 800, QDate(2024, 4, 23));
        TFormyzfycx w(env.ctx, nullptr);
        QCOMPARE(child<QComboBox>(&w, "ComboBox1")->currentText(), QStringLiteral("所有"));
        child<QPushButton>(&w, "BitBtn1")->click();
        QCOMPARE(w.entryGrid()->rowCount(), 3);  // settlement income included
        QCOMPARE(w.entryTotal(), QString("550"));
        child<QPushButton>(&w, "BitBtn4")->click();
        QCOMPARE(column(w.sumGrid(), "yzxm"), QStringList{"王业主"});
        QCOMPARE(column(w.sumGrid(), "expr1001"), QStringList{"-250"});
        QCOMPARE(w.sumTotal(), QString("-250"));
        child<QComboBox>(&w, "ComboBox1")->setEditText("没有的人");
        child<QPushButton>(&w, "BitBtn1")->click();
        QCOMPARE(w.entryGrid()->rowCount(), 0);
        QCOMPARE(w.entryTotal(), QString("0"));
        // Empty dates: the same message on both tabs, and nothing runs.
        child<QLineEdit>(&w, "Edit1")->clear();
        child<QPushButton>(&w, "BitBtn1")->click();
        QCOMPARE(env.prompter.log, QStringList{"message:日期不能为空！"});
        child<QLineEdit>(&w, "Edit4")->clear();
        child<QPushButton>(&w, "BitBtn4")->click();
        QCOMPARE(env.prompter.log, (QStringList{"message:日期不能为空！", "message:日期不能为空！"}));
        // The old sum still stands, which shows that the refused click ran no query.
        QCOMPARE(w.sumTotal(), QString("-250"));
        // The function checks the dates itself and does not rely on the form to do so.
        QVERIFY_THROWS_EXCEPTION(AppError, ownerSums(env.db, words::kAll, "", "2024-05-01"));
    }

    void menuAndButtonOpenTheBook()
    {
        test::TestEnv env;
        TFormmain w(env.ctx);
        w.ApplyRights();
        w.navigate("spSkinButton4");
        QVERIFY(qobject_cast<TFormcwgl*>(w.openWindow("TFormcwgl")));
        w.runCommand("N3");
        QVERIFY(w.openWindow("TFormkhqkcx"));
        w.runCommand("N5");
        QVERIFY(w.openWindow("TFormqktj"));
        w.runCommand("N17");
        QVERIFY(w.openWindow("TFormcwgl"));
    }
};

// QTEST_MAIN creates the application object the widgets need. The .moc include follows because the
// Q_OBJECT class is declared in a .cpp.
QTEST_MAIN(TstBook)
#include "tst_book.moc"
