/*
 * Exercises SMS reminders for rooms whose alarm is due: how many rows a batch covers, who receives
 * the message, the dialog, the failure panel and the main window's ways to the due list. A send
 * test on the due list hands the query over through env.db.qyj2, builds the window, queues an
 * answer for the modal dialog and only then clicks the button. That order matters, because the
 * click opens a dialog which the queued answer has to close. Results are read from the fake
 * modem's sent list, the prompter's log and the window's widgets.
 */
#include "app/tformmain.h"
#include "common/ui/gridview.h"
#include "common/hooks.h"
#include "common/ui/smsfailurepanel.h"
#include "register/duealarms.h"
#include "register/smssend.h"
#include "register/ui/tformfkcx.h"
#include "register/ui/tformdxts.h"
#include "register/ui/tformfjbjxx.h"
#include "support/fakes.h"
#include "support/fakesmsmodem.h"
#include "support/modal.h"
#include "db/resultrows.h"
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

using namespace lk;
using lk::test::child;

namespace {

// The order of the rooms is the row order the due-list tests count on: row 0 belongs to the second
// 张三, rows 1 and 4 to 李四, row 2 to 王五, who has no mobile, and row 3 carries tenant id 0. Changing
// a row here shifts the expected numbers below.
struct Fixture {
    test::TestEnv env;
    test::FakeSmsModem modem;
    qint64 zhang1 = 0, zhang2 = 0, li = 0, wang = 0;

    // ctx.sms keeps the address of the member modem, so a Fixture has to stay where it was built.
    Fixture()
    {
        env.ctx.sms = &modem;
        env.db.smsReady = true;
        env.settings->strdxnr = QStringLiteral("您的房租已到期");
        env.settings->strdxgg = QStringLiteral("【栖木物业】");
        // Two namesakes: the reminder must reach the one who rents the room.
        zhang1 = tenant("张三", "13800000001", "0755-1");
        zhang2 = tenant("张三", "13800000002", "0755-2");
        li = tenant("李四", "13900000003", "");
        wang = tenant("王五", "", "0755-5");  // no mobile number
        room("A1", zhang2, "张三");
        room("A2", li, "李四");
        room("A3", wang, "王五");
        room("A4", 0, "赵六");  // a name no tenant row carries
        room("A5", li, "李四");
    }
    qint64 tenant(const char* name, const QString& mobile, const QString& phone)
    {
        return test::insertRow(env.db, "zf_fkxxb",
                               {{"fkxm", QString::fromUtf8(name)}, {"sjhm", mobile}, {"dhhm", phone}});
    }
    // Tenant id and name are stored side by side, which lets the tests show which of the two
    // decides the recipient. The alarm date 2024-04-30 makes each room due on the fake clock's
    // day.
    void room(const QString& no, qint64 fkiid, const char* name)
    {
        test::insertRow(env.db, "zf_fjb",
                        {{"fjbh", no},
                         {"fjzt", QStringLiteral("已租")},
                         {"yjrq", "2024-04-30"},
                         {"dqrq", "2024-05-30"},
                         {"fkiid", fkiid},
                         {"fkxm", QString::fromUtf8(name)}});
    }
    // Numbers in sending order with repeats kept, so a tenant with two rooms can appear twice.
    QStringList sentTo() const
    {
        QStringList out;
        for (const auto& m : modem.sent)
            out << m.mobile;
        return out;
    }
};

// Notes the window's progress line at every message the modem is given.
struct ProgressModem : test::FakeSmsModem {
    // Has to be set before the first send, since Sms_Send dereferences it.
    QLabel* line = nullptr;
    QStringList seen;
    // The text is noted before the message is passed on, so it is the line as it stands while that
    // row is being sent.
    int Sms_Send(const QString& mobile, const QString& text) override
    {
        seen << line->text();
        return FakeSmsModem::Sms_Send(mobile, text);
    }
};

// Answers the SMS dialog: the text (null: keep the default), first N or all.
void answerSms(std::optional<QString> text, std::optional<QString> firstCount, bool accept = true,
               QString* recipientLine = nullptr)
{
    // The answer is queued before the click, because the click does not return until the dialog is
    // closed. Captures are copies and stay valid after answerSms returns, but recipientLine is
    // copied as a pointer, so the caller's string must outlive the dialog.
    test::onModal([=](QDialog* d) {
        auto* dlg = qobject_cast<TFormdxts*>(d);
        QVERIFY(dlg);
        if (recipientLine)
            *recipientLine = child<QLabel>(d, "lts")->text();
        if (text)
            child<QPlainTextEdit>(d, "Memo1")->setPlainText(*text);
        // The single-send dialog hides the batch group, and firstCount is then ignored. In a
        // batch, a missing firstCount means all rows, while an empty string is still a "first N"
        // answer with an empty box.
        if (dlg->batchGroup()->isVisible()) {
            if (firstCount) {
                QTest::mouseClick(child<QRadioButton>(d, "rbb1"), Qt::LeftButton);
                child<QLineEdit>(d, "Edit1")->setText(*firstCount);
            } else {
                QTest::mouseClick(child<QRadioButton>(d, "rbb2"), Qt::LeftButton);
                QVERIFY(!child<QLineEdit>(d, "Edit1")->isEnabled());
            }
        }
        QTest::mouseClick(child<QPushButton>(d, accept ? "BitBtn1" : "BitBtn2"), Qt::LeftButton);
    });
}

}  // namespace

// QTest runs the private slots as tests, and a slot with a _data companion once per data row. No
// state is kept between slots, so they can be run singly.
class TstSmsDue : public QObject {
    Q_OBJECT

private slots:
    // The typed count is capped by the rows listed: "40" over 5 rows gives 5, and a number too
    // long for an integer must do the same instead of falling to 0. An empty box stands for 1, but
    // over an empty list the cap still gives 0. Without firstRows the text is ignored, so "2"
    // gives all 5.
    void batchRowCount_data()
    {
        QTest::addColumn<bool>("firstRows");
        QTest::addColumn<QString>("count");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("expected");
        QTest::newRow("empty means one") << true << "" << 5 << 1;
        QTest::newRow("zero means none") << true << "0" << 5 << 0;
        QTest::newRow("three") << true << "3" << 5 << 3;
        QTest::newRow("more than listed") << true << "40" << 5 << 5;
        QTest::newRow("beyond any integer") << true << "99999999999999999999999" << 5 << 5;
        QTest::newRow("all") << false << "2" << 5 << 5;
        QTest::newRow("empty list") << true << "" << 0 << 0;
    }
    void batchRowCount()
    {
        QFETCH(bool, firstRows);
        QFETCH(QString, count);
        QFETCH(int, rows);
        QFETCH(int, expected);
        QCOMPARE(smssend::batchRowCount(firstRows, count, rows), expected);
    }

    void recipientsByTenantId()
    {
        Fixture f;
        const auto rs = queryDueAlarm(f.env.db, f.env.clock.day, true);
        QCOMPARE(rs->size(), 5);
        // Room A1 is linked to the second 张三 by id, so the namesake registered earlier must not be
        // chosen.
        QCOMPARE(smssend::roomRecipient(f.env.db, Record(rs, 0)).mobile, QString("13800000002"));
        // Without a tenant id the name decides, first registered first.
        QCOMPARE(smssend::tenantContact(f.env.db, 0, QStringLiteral("张三")).sjhm, QString("13800000001"));
        QCOMPARE(smssend::tenantContact(f.env.db, 0, QStringLiteral("赵六")).sjhm, QString());
        // Phone and mobile are joined by three blanks, which remain when both are empty.
        QCOMPARE(contactLine("联系方式:", smssend::tenantContact(f.env.db, 0, QStringLiteral("赵六"))),
                 QString("联系方式:   "));
        QCOMPARE(contactLine("联系方式:", smssend::tenantContact(f.env.db, f.zhang2, QStringLiteral("张三"))),
                 QString("联系方式:0755-2   13800000002"));
    }

    // The due list's batch send, through the dialog, against the fake modem.
    void batchSendCounts_data()
    {
        QTest::addColumn<QVariant>("count");  // null: "发送全部"
        QTest::addColumn<QStringList>("sentTo");
        QTest::addColumn<QStringList>("failures");
        const QString head = SmsFailurePanel::heading();
        // Holds an empty string, not an empty QVariant. The test tells "first N" from "all" by
        // isNull(), and the two must lead to one row and to five.
        QTest::newRow("first, empty count") << QVariant(QString()) << QStringList{"13800000002"} << QStringList{head};
        QTest::newRow("first 0") << QVariant(QString("0")) << QStringList{} << QStringList{head};
        QTest::newRow("first 2") << QVariant(QString("2")) << QStringList{"13800000002", "13900000003"}
                                 << QStringList{head};
        // N counts rows, not messages: of rows 0 to 2 the last has no mobile, so two messages go
        // out and one failure is listed.
        QTest::newRow("first 3, one without mobile")
            << QVariant(QString("3")) << QStringList{"13800000002", "13900000003"}
            << QStringList{head, QString("王五;")};
        // 李四 is written to twice, for A2 and for A5: a batch does not merge equal numbers.
        QTest::newRow("all") << QVariant() << QStringList{"13800000002", "13900000003", "13900000003"}
                             << QStringList{head, QString("王五;"), QString("赵六;")};
    }
    void batchSendCounts()
    {
        QFETCH(QVariant, count);
        QFETCH(QStringList, sentTo);
        QFETCH(QStringList, failures);
        Fixture f;
        f.env.db.qyj2 = queryDueAlarm(f.env.db, f.env.clock.day, true);
        TFormfjbjxx w(f.env.ctx, nullptr);
        // The batch must start at the top, not at the current row. Starting from row 3, "first 2"
        // would reach A4 and A5 instead of A1 and A2.
        w.grid()->setCurrentRow(3);
        answerSms(std::nullopt, count.isNull() ? std::nullopt : std::optional<QString>(count.toString()));
        QTest::mouseClick(child<QPushButton>(&w, "spSkinButton4"), Qt::LeftButton);
        QCOMPARE(f.sentTo(), sentTo);
        for (const auto& m : f.modem.sent)
            QCOMPARE(m.text, QString("您的房租已到期【栖木物业】"));
        QCOMPARE(w.smsFailures()->lines(), failures);
        // The heading is always the first line, so the panel shows only when something follows it.
        QCOMPARE(w.smsFailures()->isVisibleTo(&w), failures.size() > 1);
        QCOMPARE(f.env.prompter.last(), QString("message:发送完成！"));
        QCOMPARE(w.grid()->currentRow(), 0);
        QVERIFY(w.progressLine()->text().isEmpty());
    }

    // The progress line counts the rows during a batch, those without a
    // mobile number too, and is empty again afterwards.
    void progressLineDuringABatch_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QStringList>("seen");
        // The numbers are 1-based row positions, not messages sent. The third and fourth rows have
        // no mobile and never reach the modem, so the third message is sent under number 5.
        QTest::newRow("due list") << "TFormfjbjxx" << QStringList({"发送第1条", "发送第2条", "发送第5条"});
        QTest::newRow("tenant list") << "TFormfkcx"
                                     << QStringList({"正在发送第1条", "正在发送第2条", "正在发送第3条"});
    }
    void progressLineDuringABatch()
    {
        QFETCH(QString, window);
        QFETCH(QStringList, seen);
        Fixture f;
        // Declared after the fixture and before the window: locals are destroyed in reverse order,
        // so the window goes first and never outlives its modem.
        ProgressModem modem;
        f.env.ctx.sms = &modem;
        f.env.db.qyj2 = queryDueAlarm(f.env.db, f.env.clock.day, true);
        std::unique_ptr<QWidget> w;
        QLabel* line = nullptr;
        // The label is fetched through the concrete type, because the QWidget pointer that takes
        // ownership has no progressLine().
        if (window == "TFormfjbjxx") {
            auto* due = new TFormfjbjxx(f.env.ctx, nullptr);
            line = due->progressLine();
            w.reset(due);
        } else {
            auto* tenants = new TFormfkcx(f.env.ctx, nullptr);
            line = tenants->progressLine();
            w.reset(tenants);
        }
        modem.line = line;
        answerSms(std::nullopt, std::nullopt);
        QTest::mouseClick(child<QPushButton>(w.get(), window == "TFormfjbjxx" ? "spSkinButton4" : "spSkinButton10"),
                          Qt::LeftButton);
        QCOMPARE(modem.seen, seen);
        QCOMPARE(f.env.prompter.last(), QString("message:发送完成！"));
        QCOMPARE(line->text(), QString());
    }

    // One window serves all steps, so each starts from the panel, modem and current row the step
    // before has left.
    void singleSendAndRefusals()
    {
        Fixture f;
        f.env.db.qyj2 = queryDueAlarm(f.env.db, f.env.clock.day, true);
        TFormfjbjxx w(f.env.ctx, nullptr);
        auto* one = child<QPushButton>(&w, "spSkinButton3");

        // The typed text, then the signature, to the room's own tenant.
        QString line;
        answerSms(QStringLiteral("请续租"), std::nullopt, true, &line);
        QTest::mouseClick(one, Qt::LeftButton);
        QCOMPARE(line, QString("要发送给:13800000002;张三"));
        QCOMPARE(f.modem.sent.size(), 1);
        QCOMPARE(f.modem.sent[0].text, QString("请续租【栖木物业】"));
        QCOMPARE(f.env.prompter.last(), QString("message:发送成功！"));

        // "取消" and an emptied text send nothing and say nothing.
        f.env.prompter.clear();
        answerSms(std::nullopt, std::nullopt, false);
        QTest::mouseClick(one, Qt::LeftButton);
        // Two blanks count as an emptied text.
        answerSms(QString("  "), std::nullopt);
        QTest::mouseClick(one, Qt::LeftButton);
        QCOMPARE(f.modem.sent.size(), 1);
        QVERIFY(f.env.prompter.log.isEmpty());

        // A failed send is listed with name and number.
        f.modem.defaultSendResult = 0;
        // With a result of 0 the send counts as failed. It goes back to 1 for the next step, so
        // that 王五's failure can only come from the missing number.
        answerSms(std::nullopt, std::nullopt);
        QTest::mouseClick(one, Qt::LeftButton);
        QCOMPARE(w.smsFailures()->lines(), QStringList({SmsFailurePanel::heading(), "张三;13800000002"}));
        QVERIFY(w.smsFailures()->isVisibleTo(&w));
        QTest::mouseClick(w.smsFailures()->hideButton(), Qt::LeftButton);
        QVERIFY(!w.smsFailures()->isVisibleTo(&w));

        // A row without a mobile number is a failure, never sent.
        f.modem.defaultSendResult = 1;
        w.grid()->setCurrentRow(2);
        // Taken afresh, so the check does not depend on whether the fake records a failed attempt.
        const int before = f.modem.sent.size();
        answerSms(std::nullopt, std::nullopt);
        QTest::mouseClick(one, Qt::LeftButton);
        QCOMPARE(f.modem.sent.size(), before);
        QCOMPARE(w.smsFailures()->lines(), QStringList({SmsFailurePanel::heading(), "王五;"}));

        // Modem not connected: the message, no dialog.
        f.env.db.smsReady = false;
        // No answer is queued, because the connection is checked before a dialog is opened.
        QTest::mouseClick(child<QPushButton>(&w, "spSkinButton4"), Qt::LeftButton);
        QCOMPARE(f.env.prompter.last(), QString("message:发短信设备没有正确连接，请先检查设备,退出软件再进入！"));
        QCOMPARE(f.modem.sent.size(), before);
    }

    // Text is cut to 600 characters, and the count box accepts digits only: typing "1x-2." leaves
    // "12".
    void dialogCapsTextAndCount()
    {
        TFormdxts d;
        d.setText(QString(700, QLatin1Char('a')));
        QCOMPARE(d.text().size(), 600);
        d.setBatch(true);
        d.show();
        QTest::keyClicks(d.countBox(), "1x-2.");
        QCOMPARE(d.countText(), QString("12"));
    }

    // This list goes by tenant, not by room: both 张三 are written to, and 李四 once despite two
    // rooms.
    void tenantListSendsItsRows()
    {
        Fixture f;
        TFormfkcx w(f.env.ctx, nullptr);
        answerSms(std::nullopt, std::nullopt);
        QTest::mouseClick(child<QPushButton>(&w, "spSkinButton10"), Qt::LeftButton);
        QCOMPARE(f.sentTo(), QStringList({"13800000001", "13800000002", "13900000003"}));
        QCOMPARE(w.smsFailures()->lines(), QStringList({SmsFailurePanel::heading(), "王五;"}));
    }

    void dueListContactLineFollowsClicksAndKeys()
    {
        Fixture f;
        f.env.db.qyj2 = queryDueAlarm(f.env.db, f.env.clock.day, true);
        TFormfjbjxx w(f.env.ctx, nullptr);
        w.resize(1000, 600);
        w.show();
        // The cell rectangles used below need a window that is laid out and on screen.
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const QRect cell = w.grid()->visualRect(w.grid()->model()->index(0, 2));
        // Item views take mouse events on their viewport, and visualRect() gives coordinates in
        // that same viewport.
        QTest::mouseClick(w.grid()->viewport(), Qt::LeftButton, {}, cell.center());
        QCOMPARE(w.contactLabel()->text(), QString("联系方式:0755-2   13800000002"));
        QTest::mouseClick(w.grid()->viewport(), Qt::LeftButton, {},
                          w.grid()->visualRect(w.grid()->model()->index(3, 2)).center());
        QCOMPARE(w.contactLabel()->text(), QString("联系方式:   "));
        // the arrow keys move it as well
        QTest::keyClick(w.grid(), Qt::Key_Up);
        QCOMPARE(w.contactLabel()->text(), QString("联系方式:0755-5   "));
        QTest::keyClick(w.grid(), Qt::Key_Down);
        // The second Down passes row 3 and reaches A5, whose tenant has a mobile but no phone.
        QTest::keyClick(w.grid(), Qt::Key_Down);
        QCOMPARE(w.contactLabel()->text(), QString("联系方式:   13900000003"));
    }

    void mainWindowOpensRefreshesNeverDoubles()
    {
        test::TestEnv env;
        TFormmain w(env.ctx);
        // Nothing due: no list, whatever command.
        w.oneTimeDueCheck();
        QVERIFY(!w.openWindow("TFormfjbjxx"));
        // A lease ended without an alarm date: the list would be empty, so it stays shut.
        test::insertRow(env.db, "zf_fjb", {{"fjbh", "B1"}, {"fjzt", QStringLiteral("已租")}, {"dqrq", "2024-04-01"}});
        w.dueAlarmCommand();
        QVERIFY(!w.openWindow("TFormfjbjxx"));
        QCOMPARE(env.prompter.last(), QString("message:没有查到有报警或预警信息！"));

        // Only B2 has an alarm date, so the list opens with one row although B1 is still in the
        // table.
        test::insertRow(env.db, "zf_fjb", {{"fjbh", "B2"}, {"fjzt", QStringLiteral("已租")}, {"yjrq", "2024-05-01"}});
        env.prompter.clear();
        w.dueAlarmButton();
        auto* list = qobject_cast<TFormfjbjxx*>(w.openWindow("TFormfjbjxx"));
        QVERIFY(list);
        QCOMPARE(list->grid()->rowCount(), 1);
        QVERIFY(env.prompter.log.isEmpty());

        test::insertRow(env.db, "zf_fjb", {{"fjbh", "B3"}, {"fjzt", QStringLiteral("已租")}, {"yjrq", "2024-04-01"}});
        w.dueAlarmButton();
        w.dueAlarmCommand();
        // Asking again must reuse the open window and reload it: same pointer, one subwindow, and
        // B3 as the second row.
        QCOMPARE(w.openWindow("TFormfjbjxx"), list);
        QCOMPARE(w.mdiArea()->subWindowList().size(), 1);
        QCOMPARE(list->grid()->rowCount(), 2);

        // Closing the list closes both hand-overs.
        w.CloseChildForms();
        // No event loop runs here, so objects given to deleteLater() are destroyed only when their
        // events are sent by hand. Without this the hand-over pointers could be checked before the
        // list is gone.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!env.db.qyj2 && !env.db.qydq);
    }
};

// A Q_OBJECT class defined in a .cpp needs its moc output included in that same file, after the
// class.
QTEST_MAIN(TstSmsDue)
#include "tst_smsdue.moc"
