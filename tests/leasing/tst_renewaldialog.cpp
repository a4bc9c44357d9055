// The renewal dialog driven through its widgets: the new period from the day
// after the current end, the save under the room's contract number and the
// settle step that leaves the dialog open.
#include "base/text.h"
#include "common/ui/datefield.h"
#include "leasing/leasingfixture.h"
#include "leasing/ui/tformftgl.h"
#include "leasing/ui/tformxzgl.h"
#include "support/filesystem.h"
#include "support/modal.h"
#include "charging/ui/tformfjsf.h"
#include "db/query.h"
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QToolButton>
#include <QtTest>
#include <sqlite3.h>

using namespace lk;
using namespace lk::test;

namespace {

// A let room with an open renewal dialog. Unlike a dialog that is ready at once, this one still
// has its mode choice to run when the constructor returns, so tests wait for Edit7 to show
// 2024-07-31 before they type or save. dlg is declared after env and is destroyed before the
// context it uses.
struct RenewalFixture {
    TestEnv env;
    qint64 tenant = 0;
    std::unique_ptr<TFormxzgl> dlg;
    QList<ChargeHandover> charged;

    RenewalFixture()
    {
        // Records the handover and reports success, so the settle step can be followed without
        // opening the real charge window.
        env.ctx.hooks.chargeWindow = [this](AppContext&, QWidget*, const ChargeHandover& h) {
            charged << h;
            return true;
        };
        // The tenant starts with "否", so the "是" found after saving was written by the renewal.
        tenant = addTenant(env, "张三", "13800000001", "否");
        // The contract end lies months after the lease end, which lets the tests tell the field
        // that must move from the one that must stay.
        addRoom(env, "101",
                {{"fjzt", "已租"},
                 {"fkiid", tenant},
                 {"fkxm", "张三"},
                 {"rs", 2},
                 {"ksrq", QDate(2024, 6, 1)},
                 {"dqrq", QDate(2024, 6, 30)},
                 {"htdqrq", QDate(2024, 12, 31)},
                 {"htbhz", "HT2406010010001"}});
        // The last paid readings of the room are proposed again.
        insertRow(env.db, "zf_fjsfmxb",
                  {{"zdlsh", "SF1"},
                   {"fjbh", "101"},
                   {"sflx", "电费"},
                   {"fymc", "电费"},
                   {"bcdbsl", 320.0},
                   {"nf", 2024},
                   {"yf", 6},
                   {"fkiid", tenant}});
        // The dialog is built once the room and its paid reading are stored, and is then filled
        // from the current row of the opened query.
        dlg = std::make_unique<TFormxzgl>(env.ctx);
        Query q(env.db, "select * from zf_fjb where fjbh = '101'");
        q.open();
        dlg->fillFromLetRoom(q.current());
        dlg->show();
        dlg->activateWindow();
        if (!QTest::qWaitForWindowActive(dlg.get()))
            qWarning("dialog not active");
    }
    QLineEdit* edit(const char* name) { return child<QLineEdit>(dlg.get(), name); }
    QString text(const char* name) { return edit(name)->text(); }
    QPushButton* button(const char* name) { return child<QPushButton>(dlg.get(), name); }
    // Replaces the count through the editable combo box. Selecting the old text first keeps a
    // typed 3 from becoming 13 or 31.
    void typeCount(const QString& n)
    {
        QComboBox* c = child<QComboBox>(dlg.get(), "ComboBox1");
        c->setFocus();
        c->lineEdit()->selectAll();
        QTest::keyClicks(c, n);
    }
};

// Acts on the next lease dialog once its mode choice has run; closes it
// when the act leaves it open.
void onLeaseDialog(std::function<void(QDialog*)> act)
{
    // act is captured by value because the handler runs later, after this function has returned.
    onModal([act](QDialog* d) {
        // A failing test macro inside act only leaves the handler. Without this guard the modal
        // dialog would then stay open and the click that opened it would not return.
        auto closing = qScopeGuard([d] {
            if (d->isVisible())
                d->reject();
        });
        // The cast is unchecked, so this helper is only for commands that open a lease dialog.
        QTRY_VERIFY(!static_cast<LeaseDialogBase*>(d)->modeTimer()->isActive());
        act(d);
    });
}

}  // namespace

class TestRenewalDialog : public QObject {
    Q_OBJECT

private slots:
    void opensOnTheDayAfterTheEnd()
    {
        RenewalFixture f;
        QCOMPARE(f.dlg->windowTitle(), QString("续租管理(续费管理)"));
        // The old lease ends on 2024-06-30, so the renewal proposes the next day as its start.
        QCOMPARE(f.text("Edit6"), QString("2024-07-01"));
        QCOMPARE(f.text("Edit3"), QString("张三"));
        QCOMPARE(f.text("Edit16"), QString("2"));
        QCOMPARE(f.text("Edit20"), QString("2024-12-31"));
        QCOMPARE(f.text("Edit17"), QString("A区"));
        QCOMPARE(f.text("Edit4"), QString("SF24050100100001"));
        // 320 is the paid electricity reading from the fixture. There is no water line for the
        // room, so the water reading starts at 0.
        QCOMPARE(f.text("Edit8"), QString("320"));
        QCOMPARE(f.text("Edit9"), QString("0"));
        QStringList labels;
        for (QLabel* l : f.dlg->findChildren<QLabel*>())
            labels << l->text();
        QVERIFY(labels.contains("当前电表度数") && labels.contains("当前水表度数"));
        // The mode choice after the opening: by month from the new start.
        QTRY_COMPARE(f.text("Edit7"), QString("2024-07-31"));
        // 1 to 31 July with both ends counted is 31 days.
        QCOMPARE(f.text("Edit14"), QString("31"));
        QVERIFY(child<QRadioButton>(f.dlg.get(), "rb1")->isChecked());
        // The opening shows the rent of the chosen mode; after it the rent
        // follows the count or "计算租金", never the day count alone.
        QCOMPARE(f.text("Edit11"), QString("1200"));
        QCOMPARE(f.text("Edit13"), QString("1200"));
        // Puts in a wrong rent first, so the 1200 checked next must have been computed by the
        // button and cannot be left over.
        f.edit("Edit11")->setText("0");
        QTest::mouseClick(f.button("spSkinButton2"), Qt::LeftButton);
        QCOMPARE(f.text("Edit11"), QString("1200"));
        QCOMPARE(f.text("Edit13"), QString("1200"));
        // Leaving the end does not carry it into the contract end.
        f.edit("Edit7")->setFocus();
        f.edit("Edit7")->setText("2024-08-15");
        // Moving the focus away is what makes the dialog take over the new end. 1 July to 15
        // August is 31 + 15 = 46 days, while the rent stays at one month's 1200.
        f.edit("Edit10")->setFocus();
        QCOMPARE(f.text("Edit14"), QString("46"));
        QCOMPARE(f.text("Edit11"), QString("1200"));
        QCOMPARE(f.text("Edit20"), QString("2024-12-31"));
    }

    void savesAndSettles_data()
    {
        QTest::addColumn<QString>("months");
        QTest::addColumn<QString>("end");
        QTest::addColumn<QString>("days");
        QTest::addColumn<QString>("rent");
        QTest::newRow("one month") << "1"
                                   << "2024-07-31"
                                   << "31"
                                   << "1200";
        // Three months from 2024-07-01 end on 2024-09-30: 31 + 31 + 30 = 92 days, and 3 × 1200 =
        // 3600.
        QTest::newRow("three months") << "3"
                                      << "2024-09-30"
                                      << "92"
                                      << "3600";
    }
    void savesAndSettles()
    {
        QFETCH(QString, months);
        RenewalFixture f;
        // The mode choice fills in the default period some time after the opening. Waiting for it
        // keeps it from landing on top of the count typed next.
        QTRY_COMPARE(f.text("Edit7"), QString("2024-07-31"));
        f.typeCount(months);
        QFETCH(QString, end);
        QFETCH(QString, days);
        QFETCH(QString, rent);
        QCOMPARE(f.text("Edit7"), end);
        QCOMPARE(f.text("Edit14"), days);
        QCOMPARE(f.text("Edit11"), rent);
        QTest::keyClicks(f.edit("Edit5"), "NO7");

        // The one question after saving is answered with yes, which leads on to the charge window.
        f.env.prompter.answers = {true};
        QTest::mouseClick(f.button("spSkinButton8"), Qt::LeftButton);
        QVERIFY(f.env.prompter.saw("数据录入成功,,您确定要结算和打印单据吗？"));
        QCOMPARE(f.charged.size(), 1);
        QCOMPARE(f.charged[0].fjbh, QString("101"));
        QCOMPARE(f.charged[0].fkiid, f.tenant);
        // Still open, emptied of room, tenant and slip.
        QVERIFY(f.dlg->isVisible());
        for (const char* name : {"Edit1", "Edit2", "Edit3", "Edit5"})
            QCOMPARE(f.text(name), QString());

        // The room now carries the new period; its old start of 2024-06-01 has been replaced.
        QCOMPARE(f.env.scalar("select ksrq from zf_fjb where fjbh='101'"), QString("2024-07-01"));
        QCOMPARE(f.env.scalar("select dqrq from zf_fjb where fjbh='101'"), end);
        // Five days before the new end: 2024-07-26 for one month, 2024-09-25 for three.
        QCOMPARE(f.env.scalar("select yjrq from zf_fjb where fjbh='101'"),
                 fmtDate(QDate::fromString(end, Qt::ISODate).addDays(-5)));
        QCOMPARE(f.env.scalar("select htbhz from zf_fjb where fjbh='101'"), QString("HT2406010010001"));
        // The proposed reading was not edited, so the 320 from the paid line has gone through the
        // dialog into the room.
        QCOMPARE(f.env.scalar("select dbds from zf_fjb where fjbh='101'"), QString("320"));
        QCOMPARE(f.env.scalar("select htbhz from zf_fjczbakb where fjbh='101'"), QString("HT2406010010001"));
        QCOMPARE(f.env.scalar("select ssje from zf_fjsfmxlsb where fjbh='101' and sfsf='否'"), rent);
        QCOMPARE(f.env.scalar("select sgdh from zf_fjsfmxlsb where fjbh='101'"), QString("NO7"));
        QCOMPARE(f.env.scalar("select sfrz from zf_fkxxb where iid=" + QString::number(f.tenant)), QString("是"));

        // "返回" closes it.
        QTest::mouseClick(f.button("spSkinButton1"), Qt::LeftButton);
        QVERIFY(!f.dlg->isVisible());
    }

    // The charge window cannot open after the renewal was saved: the disk
    // fills as it opens, or another program holds the file on the way to
    // it. The message says the renewal stands and the lines wait for the
    // board's charging (not that nothing was done, which would bring a
    // second renewal); the dialog closes, the lease extended once.
    void chargeWindowThatCannotOpen_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("cause");
        // The expected text stops before the folder path, which differs from run to run; the next
        // row's text starts after a path for the same reason.
        QTest::newRow("disk full as it opens") << "full" << QStringLiteral("磁盘已满。请在数据文件夹“");
        QTest::newRow("file held on the way")
            << "held" << QStringLiteral("”正被另一个程序使用，现在不能读写。请关闭使用它的程序后再试。");
    }
    void chargeWindowThatCannotOpen()
    {
        QFETCH(QString, fault);
        QFETCH(QString, cause);
        RenewalFixture f;
        const QString file = f.env.db.path();
        const auto disk = databaseOnSmallDisk(f.env.db, "test-key");
        // Only the full-disk case needs the small disk. The held case also runs where it cannot be
        // mounted.
        if (!disk && fault == "full")
            QSKIP("no tmpfs mount here");
        // Declared after disk, so the database is closed before the disk it lies on goes away.
        const auto closeFirst = qScopeGuard([&] { f.env.db.close(); });
        // The renewal has been saved by the time this hook runs. In the full-disk case the space
        // goes now, and in both cases the real charge window is tried. disk may be empty in the
        // held case and is not touched there.
        f.env.ctx.hooks.chargeWindow = [&](AppContext& ctx, QWidget* parent, const ChargeHandover& h) {
            if (fault == "full")
                disk->fill("filler");
            return openChargeWindow(ctx, parent, h);
        };
        sqlite3* holder = nullptr;
        // In the full-disk case holder stays null, which sqlite3_close accepts as nothing to do.
        const auto release = qScopeGuard([&] { sqlite3_close(holder); });
        // Answers and logs like the base class, then runs then. The lock is therefore taken after
        // the question has come up and before the charge window is tried.
        struct HoldOnAsk : FakePrompter {
            std::function<void()> then;
            bool ask(const QString& text) override
            {
                const bool yes = FakePrompter::ask(text);
                if (then)
                    then();
                return yes;
            }
        } prompter;
        prompter.answers = {true};
        if (fault == "held")
            prompter.then = [&] {
                // A second connection plays the other program. It needs the same key (8 is the
                // length of "test-key") and the page size set before its first access, or it could
                // not read the encrypted file and would get no lock. BEGIN EXCLUSIVE then holds
                // the file until the COMMIT after the click.
                sqlite3_open(QFile::encodeName(file).constData(), &holder);
                sqlite3_key(holder, "test-key", 8);
                sqlite3_exec(holder, "PRAGMA cipher_page_size=4096; BEGIN EXCLUSIVE", nullptr, nullptr, nullptr);
            };
        f.env.ctx.prompter = &prompter;
        QTRY_COMPARE(f.text("Edit7"), QString("2024-07-31"));
        StderrCapture err;
        QTest::mouseClick(f.button("spSkinButton8"), Qt::LeftButton);
        // Gives up the lock, so the checks below can read the database again.
        sqlite3_exec(holder, "COMMIT", nullptr, nullptr, nullptr);
        // Exactly two entries: the question after saving, then the error. A message reporting
        // success would make it three.
        QCOMPARE(prompter.log.size(), 2);
        const QString said = prompter.log[1];
        QVERIFY2(said.startsWith(QString("error:续租已经保存。“出租收费管理”没有打开：")) && said.contains(cause)
                     && said.endsWith(QString("收费记录仍待结算，可在“房间收费”中结算。")) && !said.contains("刚才的操作"),
                 qPrintable(said));
        QVERIFY(!f.dlg->isVisible());
        QCOMPARE(f.dlg->result(), int(QDialog::Accepted));
        // The held case writes no filler, so only the full-disk case has one to remove.
        if (fault == "full")
            QVERIFY(QFile::remove(QFileInfo(file).absolutePath() + "/filler"));
        QCOMPARE(f.env.scalar("select dqrq from zf_fjb where fjbh='101'"), QString("2024-07-31"));
        // One history row and one pending line show that the renewal was saved once, neither lost
        // nor repeated by the failure.
        QCOMPARE(f.env.count("zf_fjczbakb"), qint64(1));
        QCOMPARE(f.env.count("zf_fjsfmxlsb", "fjbh='101' and sfsf='否'"), qint64(1));
    }

    void answeringNoCloses()
    {
        RenewalFixture f;
        QTRY_COMPARE(f.text("Edit7"), QString("2024-07-31"));
        QTest::mouseClick(f.button("spSkinButton2"), Qt::LeftButton);
        f.env.prompter.answers = {false};
        QTest::mouseClick(f.button("spSkinButton8"), Qt::LeftButton);
        QVERIFY(f.charged.isEmpty());
        QVERIFY(!f.dlg->isVisible());
        // No declines only the settling. The renewal is already saved, so the dialog closes as
        // accepted and the history row below exists.
        QCOMPARE(f.dlg->result(), int(QDialog::Accepted));
        QCOMPARE(f.env.count("zf_fjczbakb"), qint64(1));
    }

    void refusesBeforeWriting()
    {
        RenewalFixture f;
        QTRY_COMPARE(f.text("Edit7"), QString("2024-07-31"));
        // The rent due emptied: refused, nothing written, focus on the rent due.
        f.edit("Edit11")->clear();
        QTest::mouseClick(f.button("spSkinButton8"), Qt::LeftButton);
        QCOMPARE(f.env.prompter.last(), QString("message:应收金额不能为空！"));
        QCOMPARE(f.env.count("zf_fjsfmxlsb"), qint64(0));
        // The lease end is still the old one, so the refusal came before the room was written.
        QCOMPARE(f.env.scalar("select dqrq from zf_fjb where fjbh='101'"), QString("2024-06-30"));
        QVERIFY(f.dlg->isVisible());

        // Opening readings follow the meter rules.
        f.edit("Edit11")->setText("100");
        f.edit("Edit8")->setText("-5");
        QTest::mouseClick(f.button("spSkinButton8"), Qt::LeftButton);
        QCOMPARE(f.env.prompter.last(), QString("message:开租时电表度数不能是负数！"));
        // A valid electricity reading again, so that the next refusal is about the water reading.
        f.edit("Edit8")->setText("0");
        // 1e308 is still a finite number and so not rejected as text; it is the upper limit for
        // readings that refuses it.
        f.edit("Edit9")->setText("1e308");
        QTest::mouseClick(f.button("spSkinButton8"), Qt::LeftButton);
        QCOMPARE(f.env.prompter.last(), QString("message:开租时水表度数太大，必须小于1000000000000！"));
        QCOMPARE(f.env.count("zf_fjsfmxlsb"), qint64(0));
        QCOMPARE(f.env.scalar("select dqrq from zf_fjb where fjbh='101'"), QString("2024-06-30"));

        // A room no longer let is refused too.
        Query(f.env.db, "update zf_fjb set fjzt='空闲' where fjbh='101'").exec();
        QTest::mouseClick(f.button("spSkinButton2"), Qt::LeftButton);
        QTest::mouseClick(f.button("spSkinButton8"), Qt::LeftButton);
        QVERIFY(!f.env.prompter.last().contains("数据录入成功"));
        QCOMPARE(f.env.count("zf_fjsfmxlsb"), qint64(0));
    }

    // A room let through the board's rent-out keeps the contract end that
    // dialog proposed (the lease end); the renewal from the board starts the
    // day after it and still saves, keeping that contract end.
    void renewsARoomLetThroughTheBoard_data()
    {
        QTest::addColumn<QString>("months");
        QTest::addColumn<QString>("end");
        QTest::addColumn<QString>("rent");
        // The rent-out before it ends on 2024-05-31, so one more month runs from 1 to 30 June, and
        // three months run to 2024-08-31.
        QTest::newRow("one month") << "1"
                                   << "2024-06-30"
                                   << "1200";
        QTest::newRow("three months") << "3"
                                      << "2024-08-31"
                                      << "3600";
    }
    void renewsARoomLetThroughTheBoard()
    {
        QFETCH(QString, months);
        QFETCH(QString, end);
        QFETCH(QString, rent);
        TestEnv env;
        addTenant(env, "张三", "13800000001");
        addRoom(env, "101");
        env.ctx.hooks.chargeWindow = [](AppContext&, QWidget*, const ChargeHandover&) { return true; };
        env.tenantPicker.chooseWhere("fkxm", "张三");
        // The answers are used up in order, one by the rent-out and one by the renewal.
        env.prompter.answers = {false, false};  // no settling after either save
        TFormftgl board(env.ctx);
        board.show();

        QString rentOutContractEnd;
        // Set up before the board's button is clicked, because that click returns only when the
        // dialog has closed.
        onLeaseDialog([&](QDialog* d) {
            child<QLineEdit>(d, "Edit3")->setFocus();
            QTest::mouseClick(child<QToolButton>(d, "BitBtn1"), Qt::LeftButton);
            // Read before saving, while the field still shows what the dialog proposed.
            rentOutContractEnd = child<QLineEdit>(d, "Edit20")->text();
            QTest::mouseClick(child<QPushButton>(d, "spSkinButton8"), Qt::LeftButton);
        });
        board.chooseCell(0);
        QTest::mouseClick(child<QToolButton>(&board, "ToolButton1"), Qt::LeftButton);
        QCOMPARE(rentOutContractEnd, QString("2024-05-31"));
        // The contract now ends with the lease, so the renewal starting on 2024-06-01 begins one
        // day after the contract end. This is the case the renewal must accept.
        QCOMPARE(env.scalar("select htdqrq from zf_fjb where fjbh='101'"), QString("2024-05-31"));

        onLeaseDialog([&](QDialog* d) {
            QCOMPARE(child<QLineEdit>(d, "Edit6")->text(), QString("2024-06-01"));
            QCOMPARE(child<QLineEdit>(d, "Edit20")->text(), QString("2024-05-31"));
            // The default period saves as it opened; another count computes
            // its own rent.
            if (months != "1") {
                QComboBox* count = child<QComboBox>(d, "ComboBox1");
                count->setFocus();
                count->lineEdit()->selectAll();
                QTest::keyClicks(count, months);
            }
            QTest::mouseClick(child<QPushButton>(d, "spSkinButton8"), Qt::LeftButton);
        });
        board.chooseCell(0);
        QTest::mouseClick(child<QToolButton>(&board, "spSkinButton3"), Qt::LeftButton);

        // A check of the contract end against the start would refuse here, since 2024-05-31 is
        // before 2024-06-01.
        QVERIFY(!env.prompter.saw("合同到期日不能早于租赁起始日期！"));
        // Counted twice, once for each save, so a renewal that was quietly refused cannot pass.
        QCOMPARE(env.prompter.texts().count("数据录入成功,,您确定要结算和打印单据吗？"), 2);
        QCOMPARE(env.scalar("select dqrq from zf_fjb where fjbh='101'"), end);
        QCOMPARE(env.scalar("select htdqrq from zf_fjb where fjbh='101'"), QString("2024-05-31"));
        QCOMPARE(env.count("zf_fjsfmxlsb", "fjbh='101'"), 2);
        // The room has two lines by now; the highest iid picks the renewal's line and not the
        // rent-out's.
        QCOMPARE(env.scalar("select ssje from zf_fjsfmxlsb where fjbh='101' order by iid desc limit 1"), rent);
        QCOMPARE(env.scalar("select bzsm from zf_fjsfmxlsb where fjbh='101' order by iid desc limit 1"),
                 "2024-06-01 到" + end);
        QCOMPARE(env.count("zf_fjczbakb", "fjbh='101'"), 2);
        QCOMPARE(env.scalar("select ksrq || ' ' || dqrq from zf_fjczbakb order by iid desc limit 1"),
                 "2024-06-01 " + end);
        // Both history rows carry the room's present contract number, so the renewal did not issue
        // a new one.
        QCOMPARE(env.count("zf_fjczbakb", "htbhz=(select htbhz from zf_fjb where fjbh='101')"), 2);
    }

    void theBoardsRenewalCommandOpensIt()
    {
        TestEnv env;
        const qint64 tenant = addTenant(env, "张三", "13800000001");
        addRoom(env, "101", {{"fjzt", "已租"}, {"fkiid", tenant}, {"fkxm", "张三"}, {"dqrq", QDate(2024, 6, 30)}});
        TFormftgl board(env.ctx);
        board.show();
        board.chooseCell(0);
        QString caption, start;
        // The dialog is read and closed inside the handler, since the click below waits for it.
        // The lease end of 2024-06-30 gives the expected start of 2024-07-01.
        onModal([&](QDialog* d) {
            caption = d->windowTitle();
            start = d->findChild<QLineEdit*>("Edit6")->text();
            d->reject();
        });
        QTest::mouseClick(child<QToolButton>(&board, "spSkinButton3"), Qt::LeftButton);
        QCOMPARE(caption, QString("续租管理(续费管理)"));
        QCOMPARE(start, QString("2024-07-01"));
    }
};

QTEST_MAIN(TestRenewalDialog)
#include "tst_renewaldialog.moc"
