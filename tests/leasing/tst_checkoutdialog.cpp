// The check-out dialog driven through its widgets: the deposit held, the
// amounts, the check-out lines, and the settle step that either frees the
// room at once or hands the lines to the charge window.
#include "leasing/leasingfixture.h"
#include "leasing/ui/tformftgl.h"
#include "leasing/ui/tformtzgl.h"
#include "charging/ui/tformfjsf.h"
#include "support/filesystem.h"
#include "support/modal.h"
#include "db/query.h"
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QScopeGuard>
#include <QtTest>

using namespace lk;
using namespace lk::test;

namespace {

// One let room 101, its tenant, a second tenant and an open check-out dialog. dlg is declared
// after env and is therefore destroyed first, while the context it was built on still exists. The
// charge hook captures this, so a fixture has to stay where it was constructed.
struct CheckOutFixture {
    TestEnv env;
    qint64 tenant = 0;
    std::unique_ptr<TFormtzgl> dlg;
    QList<ChargeHandover> charged;

    explicit CheckOutFixture(double deposit)
    {
        // Stands in for the charge window: it records the handover and returns true, so a test can
        // see if the settle step got that far, and with which room, without a second window to
        // drive.
        env.ctx.hooks.chargeWindow = [this](AppContext&, QWidget*, const ChargeHandover& h) {
            charged << h;
            return true;
        };
        tenant = addTenant(env, "张三", "13800000001", "是");
        // The second tenant exists only to own the 800 deposit line inserted further down.
        const qint64 other = addTenant(env, "李四", "13800000002", "否");
        // The lease end (2024-04-30) and the contract end (2024-12-31) differ on purpose, so a
        // field showing the wrong one of the two is noticed.
        addRoom(env, "101",
                {{"fjzt", "已租"},
                 {"fkiid", tenant},
                 {"fkxm", "张三"},
                 {"rs", 1},
                 {"ksrq", QDate(2024, 4, 1)},
                 {"dqrq", QDate(2024, 4, 30)},
                 {"yfsl", 1},
                 {"zqts", 30},
                 {"htdqrq", QDate(2024, 12, 31)},
                 {"htbhz", "HT2404010010001"},
                 {"yjje", deposit}});
        // With a deposit of 0 this tenant gets no deposit line, and the other tenant's 800 is the
        // only one for the room. A sum taken by room alone would then show 800 instead of 0, and
        // 2300 instead of 1500 in the opening test.
        if (deposit != 0)
            insertRow(env.db, "zf_fjsfmxb",
                      {{"zdlsh", "SF1"},
                       {"fjbh", "101"},
                       {"fymc", "押金"},
                       {"sflx", "押金"},
                       {"ssje", deposit},
                       {"fkiid", tenant}});
        // An earlier tenant's deposit is not this tenant's.
        insertRow(
            env.db, "zf_fjsfmxb",
            {{"zdlsh", "SF0"}, {"fjbh", "101"}, {"fymc", "押金"}, {"sflx", "押金"}, {"ssje", 800.0}, {"fkiid", other}});
        // The dialog comes after the rows it reads. fillFromLetRoom takes the current row of the
        // query, so the query has to be opened first.
        dlg = std::make_unique<TFormtzgl>(env.ctx);
        Query q(env.db, "select * from zf_fjb where fjbh = '101'");
        q.open();
        dlg->fillFromLetRoom(q.current());
        dlg->show();
        dlg->activateWindow();
        // A window that does not become active is only reported; the test goes on, and a later
        // failure over focus or typing can be read together with this warning.
        if (!QTest::qWaitForWindowActive(dlg.get()))
            qWarning("dialog not active");
        // The mode choice (by month for a monthly room) after the opening.
        QTRY_VERIFY(!dlg->modeTimer()->isActive());
    }
    // Widgets are found by object name, so renaming one in the dialog shows up when the tests run,
    // not when they compile.
    QLineEdit* edit(const char* name) { return child<QLineEdit>(dlg.get(), name); }
    QString text(const char* name) { return edit(name)->text(); }
    void click(const char* name) { QTest::mouseClick(child<QPushButton>(dlg.get(), name), Qt::LeftButton); }
    // Selecting everything first makes the typed text replace the old value instead of extending
    // it. The keys arrive one at a time, so the dialog also reacts to the states in between: "-10"
    // passes through "-" and "-1".
    void type(const char* name, const QString& t)
    {
        edit(name)->setFocus();
        edit(name)->selectAll();
        QTest::keyClicks(edit(name), t);
    }
    // Five days stayed over, by day at 50.
    void fiveDaysOwed()
    {
        // The mode goes first because the count is read in the unit of the mode: in the monthly
        // mode the dialog opens with, the same 5 would mean five months.
        QTest::mouseClick(child<QRadioButton>(dlg.get(), "rb2"), Qt::LeftButton);
        QComboBox* c = child<QComboBox>(dlg.get(), "ComboBox1");
        c->setFocus();
        c->lineEdit()->selectAll();
        QTest::keyClicks(c, "5");
        // Typing the count leaves the rent empty; this click computes it as 5 × 50 = 250.
        click("spSkinButton2");
    }
    // Reads the room row from the database, not from the dialog. The column name is pasted into
    // the SQL, so it has to be a plain column name.
    QString room(const QString& column) { return env.scalar("select " + column + " from zf_fjb where fjbh='101'"); }
};

}  // namespace

// Each slot builds its own environment, so no row, answer or dialog carries over to another. The
// amounts form a chain: rent due (Edit11) less Edit12 gives Edit13, and Edit13 less the deposit
// (Edit8) gives Edit9. A negative Edit9 means money goes back to the tenant.
class TestCheckOutDialog : public QObject {
    Q_OBJECT

private slots:
    void opening()
    {
        CheckOutFixture f(1500);
        QCOMPARE(f.dlg->windowTitle(), QString("房间退租管理"));
        // A check-out serial starts with XZ, where a renewal's starts with SF.
        QCOMPARE(f.text("Edit4"), QString("XZ24050100100001"));
        QCOMPARE(f.text("Edit8"), QString("1500"));
        // The deposit counts before there is a rent: nothing less 1500 gives -1500, while the rent
        // due itself stays empty and is not shown as 0.
        QCOMPARE(f.text("Edit9"), QString("-1500"));
        QCOMPARE(f.text("Edit3"), QString("张三"));
        QCOMPARE(f.text("Edit6"), QString("2024-04-01"));
        QCOMPARE(f.text("Edit20"), QString("2024-12-31"));
        QCOMPARE(f.text("Edit11"), QString());
        QStringList red;
        // The warning labels are recognised by their style sheet alone. red[0] depends on child
        // order, so a red bold label added in front of the first one breaks the text check below.
        for (QLabel* l : f.dlg->findChildren<QLabel*>())
            if (l->styleSheet().contains("red") && l->styleSheet().contains("bold"))
                red << l->text();
        QCOMPARE(red.size(), 3);
        QVERIFY(red[0].startsWith("提示：对于住户没有多租天数的或月份数的"));
        QVERIFY(f.dlg->findChild<QWidget*>("BitBtn7"));
        // Neither the count nor the day count computes the rent by itself.
        QTest::mouseClick(child<QRadioButton>(f.dlg.get(), "rb2"), Qt::LeftButton);
        QCOMPARE(f.text("Edit11"), QString());
    }

    // Neither a count nor a mode change computes the rent; only "计算租金金额" does.
    void rentOnlyByItsButton()
    {
        CheckOutFixture f(1000);
        QComboBox* count = child<QComboBox>(f.dlg.get(), "ComboBox1");
        count->setFocus();
        count->lineEdit()->selectAll();
        QTest::keyClicks(count, "3");
        // The new end is counted from the lease start: 2024-04-01 plus three months is 2024-07-01,
        // less one day 2024-06-30.
        QCOMPARE(f.text("Edit7"), QString("2024-06-30"));
        QCOMPARE(f.text("Edit11"), QString());
        QTest::mouseClick(child<QRadioButton>(f.dlg.get(), "rb2"), Qt::LeftButton);
        count->setFocus();
        count->lineEdit()->selectAll();
        QTest::keyClicks(count, "5");
        QCOMPARE(f.text("Edit14"), QString("5"));
        // Goes through the yearly mode and back, so that changes into and out of a mode are both
        // shown to leave the rent empty.
        QTest::mouseClick(child<QRadioButton>(f.dlg.get(), "rb3"), Qt::LeftButton);
        QTest::mouseClick(child<QRadioButton>(f.dlg.get(), "rb2"), Qt::LeftButton);
        count->setFocus();
        count->lineEdit()->selectAll();
        QTest::keyClicks(count, "4");
        QCOMPARE(f.text("Edit11"), QString());
        QCOMPARE(f.text("Edit13"), QString());
        f.click("spSkinButton2");
        // 4 days × 50 = 200, and 200 less the deposit of 1000 is -800. The 3 and the 5 typed
        // earlier leave no trace.
        QCOMPARE(f.text("Edit11"), QString("200"));
        QCOMPARE(f.text("Edit9"), QString("-800"));
    }

    void amountsAndTotal()
    {
        CheckOutFixture f(1000);
        f.fiveDaysOwed();
        QCOMPARE(f.text("Edit14"), QString("5"));
        QCOMPARE(f.text("Edit11"), QString("250"));
        QCOMPARE(f.text("Edit12"), QString("0"));
        QCOMPARE(f.text("Edit13"), QString("250"));
        QCOMPARE(f.text("Edit9"), QString("-750"));
        // Edit12 is a deduction and takes effect while typing, without a button: 250 - 50 = 200,
        // then 200 - 1000 = -800.
        f.type("Edit12", "50");
        QCOMPARE(f.text("Edit13"), QString("200"));
        QCOMPARE(f.text("Edit9"), QString("-800"));
        // A negative rent due waits for "计算合计实收金额".
        f.type("Edit11", "-10");
        QCOMPARE(f.text("Edit13"), QString("200"));
        // Until this click the total still holds the 200 from before. The click then takes the
        // negative rent into account: -10 - 50 = -60, and -60 - 1000 = -1060.
        f.click("spSkinButton5");
        QCOMPARE(f.text("Edit13"), QString("-60"));
        QCOMPARE(f.text("Edit9"), QString("-1060"));
    }

    void linesThenChargeWindow()
    {
        CheckOutFixture f(1000);
        f.fiveDaysOwed();
        f.type("Edit5", "T9");
        f.click("spSkinButton8");
        // Two lines under the XZ serial, both check-out lines.
        Query q(f.env.db, "select * from zf_fjsfmxlsb where fjbh='101' order by iid");
        q.open();
        // Ordering by iid gives the order of insertion, so the checks below expect the rent line
        // first and the deposit line second.
        QCOMPARE(q.recordCount(), 2);
        QCOMPARE(q.asString("zdlsh"), QString("XZ24050100100001"));
        QCOMPARE(q.asString("fymc"), QString("房租租金"));
        QCOMPARE(q.asFloat("ssje"), 250.0);
        QCOMPARE(q.asString("tzbz"), QString("1"));
        QCOMPARE(q.asString("sgdh"), QString("T9"));
        q.next();
        QCOMPARE(q.asString("fymc"), QString("押金"));
        // The deposit is paid back as a line with a positive price and a quantity of -1: 1000 × -1
        // = -1000. With the rent line of 250 the two add up to -750, the amount the dialog showed
        // in Edit9.
        QCOMPARE(q.asFloat("dj"), 1000.0);
        QCOMPARE(q.asFloat("sl"), -1.0);
        QCOMPARE(q.asFloat("ssje"), -1000.0);
        QCOMPARE(q.asString("tzbz"), QString("1"));
        // The tenant started with "是", so this "否" was written by the check-out itself, without
        // the charge window having done any work.
        QCOMPARE(f.env.scalar("select sfrz from zf_fkxxb where iid=" + QString::number(f.tenant)), QString("否"));
        // No question: straight to the charge window, the dialog stays open emptied.
        QVERIFY(!f.env.prompter.texts().join("|").contains("您确定还要退租吗"));
        QCOMPARE(f.charged.size(), 1);
        QCOMPARE(f.charged[0].fjbh, QString("101"));
        QVERIFY(f.dlg->isVisible());
        for (const char* name : {"Edit1", "Edit2", "Edit3", "Edit5"})
            QCOMPARE(f.text(name), QString());
        // With lines waiting to be charged the dialog does not free the room; the recording hook
        // does nothing about it either, so it is still let.
        QCOMPARE(f.room("fjzt"), QString("已租"));
    }

    // The disk fills between the save and the charge window: the window does
    // not open, and the dialog does not stay open emptied as after charging;
    // it closes, the check-out saved and its lines pending for the board's
    // charging, as the message says (not that nothing was done).
    void chargeWindowThatCannotOpen()
    {
        CheckOutFixture f(1000);
        const auto disk = databaseOnSmallDisk(f.env.db, "test-key");
        if (!disk)
            QSKIP("no tmpfs mount here");
        // Declared after disk, so it runs before disk is destroyed: the database is closed while
        // the disk under it still exists. The fixture, declared first, would close it too late.
        const auto closeFirst = qScopeGuard([&] { f.env.db.close(); });
        // Fills the disk only once the hook is reached and then calls the real charge window.
        // Filled any earlier, the disk would make the save fail instead.
        f.env.ctx.hooks.chargeWindow = [&](AppContext& ctx, QWidget* parent, const ChargeHandover& h) {
            disk->fill("filler");
            return openChargeWindow(ctx, parent, h);
        };
        f.fiveDaysOwed();
        StderrCapture err;
        f.click("spSkinButton8");
        QCOMPARE(f.env.prompter.log.size(), 1);
        const QString said = f.env.prompter.log[0];
        QVERIFY2(said.startsWith(QString("error:退租已经保存。“出租收费管理”没有打开：磁盘已满。"))
                     && said.endsWith(QString("收费记录仍待结算，可在“房间收费”中结算。")) && !said.contains("刚才的操作"),
                 qPrintable(said));
        QVERIFY(!f.dlg->isVisible());
        // Accepted although charging failed: the caller has to learn that the check-out was saved.
        QCOMPARE(f.dlg->result(), int(QDialog::Accepted));
        // The room number is still there, which tells this way out from the one after charging,
        // where the fields are emptied.
        QCOMPARE(f.text("Edit1"), QString("101"));
        QCOMPARE(f.env.count("zf_fjsfmxlsb", "fjbh='101' and sfsf='否' and tzbz='1'"), qint64(2));
        QCOMPARE(f.room("fjzt"), QString("已租"));
    }

    // Nothing owed, and the disk fills while the question is up: the room
    // cannot be freed. The message says the check-out stands and how to
    // finish it (not that nothing was done); the dialog closes, the room
    // still let, and a check-out opened again then frees it.
    void roomNotFreedSaysTheCheckOutStands()
    {
        CheckOutFixture f(0);
        const auto disk = databaseOnSmallDisk(f.env.db, "test-key");
        if (!disk)
            QSKIP("no tmpfs mount here");
        const auto closeFirst = qScopeGuard([&] { f.env.db.close(); });
        OnFirstAskPrompter prompter;
        // Filling the disk from inside the question leaves the opening and the input checks
        // undisturbed and makes the freeing of the room fail.
        prompter.then = [&] { disk->fill("filler"); };
        f.env.ctx.prompter = &prompter;
        // Turns the empty amounts into 0. Without it the save would be refused for an empty rent
        // due and the question would not come up.
        f.click("spSkinButton5");
        StderrCapture err;
        f.click("spSkinButton8");
        QCOMPARE(prompter.log.size(), 2);
        QCOMPARE(prompter.log[0], QString("ask:应收金额为0，您确定还要退租吗？"));
        const QString said = prompter.log[1];
        QVERIFY2(said.startsWith(QString("error:退租已经保存。房间没有改为空闲：磁盘已满。"))
                     && said.endsWith(QString("可以再点“退租管理”完成退租。")) && !said.contains("刚才的操作"),
                 qPrintable(said));
        QVERIFY(!f.dlg->isVisible());
        QCOMPARE(f.room("fjzt"), QString("已租"));

        QVERIFY(QFile::remove(QFileInfo(f.env.db.path()).absolutePath() + "/filler"));
        // Back to the fixture's prompter, which outlives the local one and holds the answer for
        // the second check-out.
        f.env.ctx.prompter = &f.env.prompter;
        f.env.prompter.answers = {true};
        // what the board's "退租管理" opens
        onModal([](QDialog* d) {
            // The cast is unchecked and holds because openCheckOut below opens a lease dialog. As
            // in the fixture, the clicks wait until the mode choice has run.
            QTRY_VERIFY(!static_cast<LeaseDialogBase*>(d)->modeTimer()->isActive());
            QTest::mouseClick(child<QPushButton>(d, "spSkinButton5"), Qt::LeftButton);
            QTest::mouseClick(child<QPushButton>(d, "spSkinButton8"), Qt::LeftButton);
        });
        // The dialog is modal and this call returns after it has closed, so the handler above has
        // to be registered beforehand.
        openCheckOut(f.env.ctx, nullptr, "101");
        QCOMPARE(f.env.prompter.last(), QString("message:退租成功"));
        QCOMPARE(f.room("fjzt"), QString("空闲"));
    }

    void nothingOwedAsksThenFreesTheRoom()
    {
        CheckOutFixture f(0);
        QCOMPARE(f.text("Edit8"), QString("0"));
        f.click("spSkinButton5");  // empty amounts become 0
        QCOMPARE(f.text("Edit13"), QString("0"));
        f.env.prompter.answers = {false};
        f.click("spSkinButton8");
        QCOMPARE(f.env.prompter.last(), QString("ask:应收金额为0，您确定还要退租吗？"));
        // Answering no writes no line and keeps the dialog open with its amounts, so the second
        // click below can submit the same check-out again.
        QCOMPARE(f.env.count("zf_fjsfmxlsb"), qint64(0));
        QVERIFY(f.dlg->isVisible());
        QCOMPARE(f.room("fjzt"), QString("已租"));

        f.env.prompter.answers = {true};
        f.click("spSkinButton8");
        QCOMPARE(f.env.prompter.last(), QString("message:退租成功"));
        QVERIFY(!f.dlg->isVisible());
        QVERIFY(f.charged.isEmpty());
        QCOMPARE(f.room("fjzt"), QString("空闲"));
        // A freed room loses its tenant, period, contract number and deposit: names and dates
        // become empty, while the tenant id and the deposit become 0.
        QCOMPARE(f.room("fjydzt"), QString("空闲"));
        QCOMPARE(f.room("fkxm"), QString());
        QCOMPARE(f.room("fkiid"), QString("0"));
        QCOMPARE(f.room("ksrq"), QString());
        QCOMPARE(f.room("htbhz"), QString());
        QCOMPARE(f.room("yjje"), QString("0"));
    }

    void refusesBeforeWriting()
    {
        CheckOutFixture f(1000);
        f.click("spSkinButton8");
        QCOMPARE(f.env.prompter.last(), QString("message:应收金额不能为空,可以填0！"));
        QCOMPARE(f.dlg->focusWidget(), f.edit("Edit11"));
        // Typing 0 satisfies the rent check, so the next refusal comes from the deposit field.
        f.type("Edit11", "0");
        f.type("Edit8", "abc");
        f.click("spSkinButton8");
        QCOMPARE(f.env.prompter.last(), QString("message:应退还押金必须是数字！"));
        QCOMPARE(f.env.count("zf_fjsfmxlsb"), qint64(0));
        // The lease end is unchanged, so neither refusal touched the room row.
        QCOMPARE(f.room("dqrq"), QString("2024-04-30"));
    }

    void theBoardsCheckOutCommandOpensIt()
    {
        TestEnv env;
        const qint64 tenant = addTenant(env, "张三", "13800000001");
        addRoom(env, "101",
                {{"fjzt", "已租"},
                 {"fkiid", tenant},
                 {"fkxm", "张三"},
                 {"ksrq", QDate(2024, 4, 1)},
                 {"dqrq", QDate(2024, 4, 30)}});
        TFormftgl board(env.ctx);
        board.show();
        board.chooseCell(0);
        QString caption, serial;
        // Registered before the click, because the click does not return until the dialog closes.
        // The texts are copied out here, while the dialog is sure to exist, and reject() lets the
        // click return.
        onModal([&](QDialog* d) {
            caption = d->windowTitle();
            serial = d->findChild<QLineEdit*>("Edit4")->text();
            d->reject();
        });
        QTest::mouseClick(child<QToolButton>(&board, "spSkinButton4"), Qt::LeftButton);
        QCOMPARE(caption, QString("房间退租管理"));
        QVERIFY(serial.startsWith("XZ"));
    }
};

QTEST_MAIN(TestCheckOutDialog)
#include "tst_checkoutdialog.moc"
