// Parameters window and print information: lead days, lookup lists, switches,
// the SMS test send and the company lines.
#include "admin/parameters.h"
#include "admin/ui/tformdysz.h"
#include "admin/ui/tformqtcs.h"
#include "app/tformmain.h"
#include "common/ui/realservices.h"
#include "support/fakes.h"
#include "support/fakesmsmodem.h"
#include "support/modal.h"
#include "support/ptymodem.h"
#include "platform/serialsmsmodem.h"
#include "base/errors.h"
#include "db/query.h"
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QPushButton>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <utility>
#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>

using namespace lk;
using lk::test::child;

namespace {

// Puts one room into zf_fjb, with the number doubling as its name. bjts is fixed at 3, so a test
// can count "bjts=3" to tell untouched rooms from rewritten ones. A null QVariant leaves the date
// null.
void addRoom(test::TestEnv& env, const QString& fjbh, const QString& state, const QVariant& dqrq, const QVariant& yjrq)
{
    test::insertRow(env.db, "zf_fjb",
                    {{"fjbh", fjbh}, {"fjmc", fjbh}, {"fjzt", state}, {"dqrq", dqrq}, {"yjrq", yjrq}, {"bjts", 3}});
}

// Writes the program folder's smsports.conf with the pty as port 1; false
// when the file cannot be made.
bool namePtyAsPortOne(const test::TestEnv& env, const test::PtyModem& pty)
{
    // The file is closed, and so written out, when this local goes out of scope; the line is on
    // disk by the time the caller has its answer.
    QFile conf(env.path("smsports.conf"));
    if (!conf.open(QIODevice::WriteOnly))
        return false;
    conf.write("1=" + pty.devicePath().toLocal8Bit() + "\n");
    return true;
}

// The close box of a window pressed as a window manager presses it: the
// message WM_DELETE_WINDOW from the X server.
bool pressCloseBox(WId window)
{
    // A connection of its own, apart from Qt's, to the display named by DISPLAY. xcb_connect does
    // not return null on failure: the error has to be asked for, and even a failed connection must
    // be disconnected to free it.
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return false;
    }
    // The 0 (only_if_exists) makes the server create a name it does not know yet. The reply is
    // allocated with malloc and belongs to the caller; it may be null, which free accepts.
    const auto atom = [c](const char* name) {
        xcb_intern_atom_reply_t* r =
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(r);
        return a;
    };
    xcb_client_message_event_t e{};
    e.response_type = XCB_CLIENT_MESSAGE;
    // Format 32 makes the payload 32-bit words: word 0 names the protocol, word 1 carries the
    // time.
    e.format = 32;
    e.window = xcb_window_t(window);
    e.type = atom("WM_PROTOCOLS");
    e.data.data32[0] = atom("WM_DELETE_WINDOW");
    e.data.data32[1] = XCB_CURRENT_TIME;
    // With an empty event mask the X server hands the event to the client that created the window,
    // which is the program under test, whatever that client has selected.
    xcb_send_event(c, 0, e.window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&e));
    // The event is only queued until the flush, and disconnecting would drop it. True means the
    // request was written out, not that the window has received it, so the caller has to watch for
    // the close itself.
    const bool ok = xcb_flush(c) > 0;
    xcb_disconnect(c);
    return ok;
}

// Tells the child process from the normal run. closeBoxDuringTestSendEndsTheProgram sets the
// variable for the child it starts and skips itself when it is set, so the child cannot start
// another child; the probe skips itself when it is not set.
bool isCloseBoxProbe()
{
    return qEnvironmentVariableIsSet("LK_CLOSE_BOX_PROBE");
}

}  // namespace

// The slots share no fields: one that needs a database, settings or a prompter makes its own
// TestEnv, so any slot can run alone, as the close box probe does. A slot with a _data twin runs
// once for each row of it.
class TstParameters : public QObject {
    Q_OBJECT

private slots:
    // The rows mark the edges of the accepted range, 0 to 3650, with blanks around the number
    // allowed and empty text standing for 5.
    void leadDays_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<int>("days");
        QTest::newRow("empty is 5") << "" << true << 5;
        QTest::newRow("zero") << "0" << true << 0;
        QTest::newRow("ten") << " 10 " << true << 10;
        QTest::newRow("highest") << "3650" << true << 3650;
        // In refused rows the last column is only a filler: leadDays returns before it would
        // compare the days.
        QTest::newRow("one above") << "3651" << false << 0;
        QTest::newRow("fraction") << "2.5" << false << 0;
        QTest::newRow("negative") << "-1" << false << 0;
        QTest::newRow("word") << QStringLiteral("五") << false << 0;
        QTest::newRow("too many") << "99999" << false << 0;
    }
    // Through the window: a refused value writes neither the rooms nor the
    // setting; an accepted one rewrites bjts of all rooms and yjrq of the let ones.
    void leadDays()
    {
        QFETCH(QString, typed);
        QFETCH(bool, accepted);
        QFETCH(int, days);
        test::TestEnv env;
        // The same 3 that addRoom stores in bjts. No accepted row uses 3, so a save that wrote
        // nothing cannot pass for a good one.
        env.settings->ss_zjts = "3";
        // A let room with an end date, a let room without one and a free room: three cases that
        // the save has to treat differently. A1 starts out consistent, 2024-06-30 less 3 days
        // being 2024-06-27.
        addRoom(env, "A1", QStringLiteral("已租"), "2024-06-30", "2024-06-27");
        addRoom(env, "A2", QStringLiteral("已租"), QVariant(), "2024-01-01");
        addRoom(env, "A3", QStringLiteral("空闲"), "2024-06-30", "2024-06-27");
        TFormqtcs w(env.ctx, nullptr);
        auto* edit = child<QLineEdit>(&w, "Edit6");
        QCOMPARE(edit->text(), QString("3"));
        edit->setText(typed);
        child<QPushButton>(&w, "spSkinButton6")->click();
        if (!accepted) {
            // Comparing the whole list also shows that the refusal is told once and no success
            // message follows it.
            QCOMPARE(env.prompter.texts(), QStringList{parameters::kLeadDaysRule});
            QCOMPARE(env.count("zf_fjb", "bjts=3"), 3);
            QCOMPARE(env.scalar("select yjrq from zf_fjb where fjbh='A1'"), QString("2024-06-27"));
            QCOMPARE(env.settings->ss_zjts, QString("3"));
            return;
        }
        QCOMPARE(env.prompter.texts(), QStringList{QStringLiteral("保存成功！")});
        QCOMPARE(env.count("zf_fjb", "bjts=" + QString::number(days)), 3);
        // yjrq is the end date less the lead days: 10 days give 2024-06-20, 0 days give 2024-06-30
        // itself.
        QCOMPARE(env.scalar("select yjrq from zf_fjb where fjbh='A1'"),
                 QDate(2024, 6, 30).addDays(-days).toString("yyyy-MM-dd"));
        // Without an end date there is nothing to count back from, so the old 2024-01-01 must be
        // cleared rather than kept.
        QCOMPARE(env.scalar("select yjrq is null from zf_fjb where fjbh='A2'"), QString("1"));
        QCOMPARE(env.scalar("select yjrq from zf_fjb where fjbh='A3'"), QString("2024-06-27"));  // not let
        QCOMPARE(env.settings->ss_zjts, QString::number(days));
        // A second TGlobal on the same file shows that the value was written to disk and not just
        // changed in memory.
        TGlobal reread(env.settings->iniFileName);
        QCOMPARE(reread.ss_zjts, QString::number(days));
    }

    void leadDaysAllOrNothing()
    {
        test::TestEnv env;
        env.settings->ss_zjts = "3";
        addRoom(env, "A1", QStringLiteral("已租"), "2024-06-30", "2024-06-27");
        // Makes any update that names bjts fail inside the database, so the save breaks off while
        // the rooms are being rewritten.
        env.db.execRaw("create trigger stop before update of bjts on zf_fjb begin select raise(abort, 'stop'); end");
        // Called directly rather than through the window, so that the exception reaches the test.
        // Afterwards neither yjrq nor the setting may have moved to 7 days: a half-done save would
        // leave rooms and setting disagreeing.
        QVERIFY_THROWS_EXCEPTION(AppError, parameters::saveLeadDays(env.db, *env.settings, 7));
        QCOMPARE(env.scalar("select yjrq from zf_fjb where fjbh='A1'"), QString("2024-06-27"));
        QCOMPARE(env.settings->ss_zjts, QString("3"));
    }

    // Each setting the window shows, from the file into its control and back
    // through the control's own save: nothing turns into its opposite.
    void settingsRoundTrip_data()
    {
        // The switches store their state in different words (是/否, 1/0, Y/N). Each has a row for
        // both states, because a control that reads or writes its value inverted could go
        // unnoticed with one row.
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("shown");  // "ticked", "unticked" or the field's text
        QTest::addColumn<QString>("save");   // button, or empty: the box saves on each click
        QTest::newRow("strmj 是") << "strmj" << QStringLiteral("是") << "cb1" << "ticked" << "spSkinButton3";
        QTest::newRow("strmj 否") << "strmj" << QStringLiteral("否") << "cb1" << "unticked" << "spSkinButton3";
        QTest::newRow("strdysd 1") << "strdysd" << "1" << "cb2" << "ticked" << "spSkinButton3";
        QTest::newRow("strdysd 0") << "strdysd" << "0" << "cb2" << "unticked" << "spSkinButton3";
        QTest::newRow("strfdxr Y") << "strfdxr" << "Y" << "cbb2" << "ticked" << "";
        QTest::newRow("strfdxr N") << "strfdxr" << "N" << "cbb2" << "unticked" << "";
        QTest::newRow("icom") << "icom" << "3" << "Edit43" << "3" << "BitBtn41";
        QTest::newRow("strdxgg") << "strdxgg" << QStringLiteral("【栖木物业】") << "Edit51" << QStringLiteral("【栖木物业】")
                                 << "BitBtn44";
        QTest::newRow("ss_zjts") << "ss_zjts" << "7" << "Edit6" << "7" << "spSkinButton6";
    }
    void settingsRoundTrip()
    {
        QFETCH(QString, key);
        QFETCH(QString, stored);
        QFETCH(QString, control);
        QFETCH(QString, shown);
        QFETCH(QString, save);
        test::TestEnv env;
        const QString file = env.settings->iniFileName;
        // Picks the TGlobal member that belongs to the row's key. The two lists run in the same
        // order and must be extended together: "icom" is at index 3 in keys and &TGlobal::icom at
        // index 3 in fields. A key used in the data rows has to appear in both.
        auto fieldOf = [&key](TGlobal& g) -> QString& {
            QString TGlobal::*const fields[] = {&TGlobal::strmj, &TGlobal::strdysd, &TGlobal::strfdxr,
                                                &TGlobal::icom, &TGlobal::strdxgg, &TGlobal::ss_zjts};
            const QStringList keys{"strmj", "strdysd", "strfdxr", "icom", "strdxgg", "ss_zjts"};
            return g.*fields[keys.indexOf(key)];
        };
        fieldOf(*env.settings) = stored;
        env.settings->SaveSettings();
        // Assigning destroys the old settings object, so the pointer in ctx has to be set anew
        // before a window is built on it.
        env.settings = std::make_unique<TGlobal>(file);  // as the program reads it at start
        env.ctx.settings = env.settings.get();
        QCOMPARE(fieldOf(*env.settings), stored);

        TFormqtcs w(env.ctx, nullptr);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // One test body serves both kinds of control: if no check box has this name, the control
        // is taken as a line edit and its text is compared.
        if (auto* box = w.findChild<QCheckBox*>(control)) {
            QCOMPARE(box->isChecked() ? "ticked" : "unticked", shown);
            // Two clicks bring the box back to its first state while saving twice: a stored "Y"
            // goes to "N" and back to "Y". The click lands 6 pixels from the left edge, on the
            // tick square, since a box wider than its label ignores clicks on the empty part.
            if (save.isEmpty())
                for (int i = 0; i < 2; ++i)
                    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
        } else {
            QCOMPARE(child<QLineEdit>(&w, control.toLatin1())->text(), shown);
        }
        if (!save.isEmpty())
            QTest::mouseClick(child<QPushButton>(&w, save.toLatin1()), Qt::LeftButton);
        // Needed because a save that failed would leave the stored value in the file, and the
        // comparison below would still pass.
        QVERIFY2(!env.prompter.log.join("").contains("error:"), qPrintable(env.prompter.log.join("; ")));
        TGlobal reread(file);
        QCOMPARE(fieldOf(reread), stored);
    }

    void lookupsAndSwitches()
    {
        test::TestEnv env;
        TFormqtcs w(env.ctx, nullptr);
        auto* kind = child<QComboBox>(&w, "ComboBox1");
        auto* value = child<QLineEdit>(&w, "Edit1");
        auto* add = child<QPushButton>(&w, "spSkinButton4");
        // Counts are taken relative to this number, so rows the fresh database already holds do
        // not matter.
        const qint64 before = env.count("zf_fjfzszb");
        kind->setEditText(QStringLiteral("所属区域"));
        for (int i = 0; i < 2; ++i) {  // the second time the pair exists
            value->setText(QStringLiteral("东区"));
            add->click();
        }
        QCOMPARE(env.count("zf_fjfzszb"), before + 1);
        // The field is emptied after the repeated pair too, although that added no row.
        QVERIFY(value->text().isEmpty());
        value->clear();
        add->click();  // no value: refused
        QCOMPARE(env.count("zf_fjfzszb"), before + 1);
        // Queues a "no" for the question that comes with this button; the row just added must
        // survive it.
        env.prompter.answers = {false};
        child<QPushButton>(&w, "spSkinButton1")->click();
        QCOMPARE(env.count("zf_fjfzszb"), before + 1);

        // Gives both columns a value other than zero, 3.5 in sum, so that the 0 read after the
        // save can only come from the save with cb2 unticked.
        Query(env.db, "update zf_sdfdjb set dfdj=1.5, sfdj=2").exec();
        child<QCheckBox>(&w, "cb1")->setChecked(true);
        child<QCheckBox>(&w, "cb2")->setChecked(false);
        child<QPushButton>(&w, "spSkinButton3")->click();
        QCOMPARE(env.settings->strmj, QStringLiteral("是"));
        QCOMPARE(env.settings->strdysd, QString("0"));
        QCOMPARE(env.scalar("select dfdj + sfdj from zf_sdfdjb"), QString("0"));
        QCOMPARE(env.prompter.last(), QStringLiteral("message:数据保存成功！"));
    }

    // A lookup word is offered to a room field: one that the field would
    // refuse is refused here, with its message, and nothing is added.
    void lookupWordsAreFields_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("refused");  // empty: added
        // The width allowed depends on the kind: 50 characters for 房间类型, 255 for 房间备注. Each limit
        // is tried at its last accepted length and one character above it. The kind itself may
        // have 50.
        QTest::newRow("as wide as a name") << "房间类型" << QString(50, QChar(u'阁')) << "";
        QTest::newRow("wider than a name") << "房间类型" << QString(51, QChar(u'阁')) << "参数内容不能超过50个字符！";
        QTest::newRow("as wide as a note") << "房间备注" << QString(255, QChar(u'朝')) << "";
        QTest::newRow("wider than a note") << "房间备注" << QString(256, QChar(u'朝')) << "参数内容不能超过255个字符！";
        QTest::newRow("line break") << "房间类型"
                                    << "阁\n楼"
                                    << "参数内容不能含有换行或控制字符！";
        QTest::newRow("kind wider than a name") << QString(51, QChar(u'类')) << "阁楼"
                                                << "参数标题不能超过50个字符！";
    }
    // Sends each pair through the window's add button. Success is silent here, so an empty
    // prompter log is part of the check.
    void lookupWordsAreFields()
    {
        QFETCH(QString, kind);
        QFETCH(QString, value);
        QFETCH(QString, refused);
        test::TestEnv env;
        TFormqtcs w(env.ctx, nullptr);
        const qint64 before = env.count("zf_fjfzszb");
        child<QComboBox>(&w, "ComboBox1")->setEditText(kind);
        child<QLineEdit>(&w, "Edit1")->setText(value);
        child<QPushButton>(&w, "spSkinButton4")->click();
        if (refused.isEmpty()) {
            QCOMPARE(env.count("zf_fjfzszb"), before + 1);
            QVERIFY(env.prompter.log.isEmpty());
        } else {
            QCOMPARE(env.prompter.last(), "message:" + refused);
            QCOMPARE(env.count("zf_fjfzszb"), before);
            // A refused word stays in the field, where the user can correct it; an accepted one is
            // cleared, as lookupsAndSwitches shows.
            QCOMPARE(child<QLineEdit>(&w, "Edit1")->text(), value);
        }
    }

    // The SMS switch, port and signature go to the settings file at once.
    void smsSettingsReachTheFile()
    {
        test::TestEnv env;
        TFormqtcs w(env.ctx, nullptr);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        auto* sms = child<QCheckBox>(&w, "cbb2");
        auto* port = child<QLineEdit>(&w, "Edit43");
        // Reads the file afresh on each call, so every check below sees what has reached the disk
        // and not the settings object in memory.
        auto reread = [&] { return std::make_unique<TGlobal>(env.settings->iniFileName); };
        // The first click turns the switch on and saves it without any button; the click at the
        // end turns it off again.
        QTest::mouseClick(sms, Qt::LeftButton, {}, QPoint(6, sms->height() / 2));
        QCOMPARE(reread()->strfdxr, QString("Y"));
        port->clear();
        QTest::mouseClick(child<QPushButton>(&w, "BitBtn41"), Qt::LeftButton);
        QCOMPARE(env.prompter.last(), QStringLiteral("message:串口不能为空！"));
        // The refused empty port leaves the earlier value, "1", in the file.
        QCOMPARE(reread()->icom, QString("1"));
        QTest::keyClicks(port, "3");
        QTest::mouseClick(child<QPushButton>(&w, "BitBtn41"), Qt::LeftButton);
        QCOMPARE(env.prompter.last(), QStringLiteral("message:设置成功！"));
        QCOMPARE(reread()->icom, QString("3"));
        child<QLineEdit>(&w, "Edit51")->setText(QStringLiteral("【栖木物业】"));
        QTest::mouseClick(child<QPushButton>(&w, "BitBtn44"), Qt::LeftButton);
        QCOMPARE(reread()->strdxgg, QStringLiteral("【栖木物业】"));
        QTest::mouseClick(sms, Qt::LeftButton, {}, QPoint(6, sms->height() / 2));
        // One reading for all three values: switching off must not undo the port and the signature
        // saved before it.
        const auto file = reread();
        QCOMPARE(file->strfdxr, QString("N"));
        QCOMPARE(file->icom, QString("3"));
        QCOMPARE(file->strdxgg, QStringLiteral("【栖木物业】"));
    }

    void smsTestSend()
    {
        test::TestEnv env;
        test::FakeSmsModem modem;
        // The fake has to be in ctx before the window is built on it.
        env.ctx.sms = &modem;
        TFormqtcs w(env.ctx, nullptr);
        auto* send = child<QPushButton>(&w, "BitBtn1");
        send->click();
        QCOMPARE(env.prompter.last(), QStringLiteral("message:手机号不能为空！"));
        // Digits followed by other characters: a number is refused if anything in it is not a
        // digit.
        child<QLineEdit>(&w, "Edit5")->setText("1380013; AT");
        send->click();
        QCOMPARE(env.prompter.last(), QStringLiteral("message:手机号只能是数字！"));
        child<QLineEdit>(&w, "Edit5")->setText("13800138000");
        // The port is typed but not saved with BitBtn41, so the port 2 seen by the modem below
        // shows that the test send uses the field and not the stored setting.
        child<QLineEdit>(&w, "Edit43")->setText("2");
        env.prompter.clear();
        send->click();
        QCOMPARE(env.prompter.texts(), (QStringList{"打开串口成功", "发送成功！"}));
        // One message in total: the two refused clicks above sent nothing.
        QCOMPARE(modem.sent.size(), 1);
        QCOMPARE(modem.sent.first().text, QStringLiteral("测试发短信"));
        QCOMPARE(modem.connections.first().port, 2);
        QCOMPARE(modem.connections.first().baud, 115200);
        // A successful test send leaves smsReady in the database object false.
        QVERIFY(!env.db.smsReady);
    }

    // 测试发送 with a port where no modem answers: the program's modem waits
    // out its time-outs (some four seconds) off the window's thread, under
    // the busy cursor. A repaint asked for on a 20 ms timer is done while the
    // first "AT" waits for its answer and again while the second does; the
    // longest the timer went unheard is only reported.
    void smsTestSendWithoutAModemKeepsPainting()
    {
        test::PtyModem pty;
        if (!pty.start())
            QSKIP(qPrintable(pty.errorString()));
        // Silent means that the pty takes the commands and records them but gives no answer.
        pty.setSilent(true);
        test::TestEnv env;
        QVERIFY(namePtyAsPortOne(env, pty));
        // Declared after the pty and the environment and before the window, so the window goes
        // first on the way out, then the modem, and the pty last.
        const std::unique_ptr<SmsModem> modem = programSmsModem(env.dir.path());
        env.ctx.sms = modem.get();
        TFormqtcs w(env.ctx, nullptr);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        child<QLineEdit>(&w, "Edit5")->setText("13800138000");
        child<QLineEdit>(&w, "Edit43")->setText("1");

        // Counts the paint events that reach the window; returning false lets each one go on to be
        // painted.
        struct Paints : QObject {
            int count = 0;
            bool eventFilter(QObject*, QEvent* e) override
            {
                if (e->type() == QEvent::Paint)
                    ++count;
                return false;
            }
        } paints;
        w.installEventFilter(&paints);
        QSet<qsizetype> paintedWhileAsking;  // how many "AT" the modem had been sent
        bool busy = false, exchanging = false;
        int paintsSeen = 0;
        qint64 longestGap = 0;
        QElapsedTimer sinceTick;
        QTimer tick;
        tick.setInterval(20);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            // The timer already runs before the click, and ticks from that time must not count as
            // painting during the exchange.
            if (!exchanging)
                return;
            longestGap = std::max(longestGap, sinceTick.restart());
            // A higher count means that the update() asked for on an earlier tick has been carried
            // out. It is booked under the number of "AT" sent so far: a paint during the first
            // wait inserts 1, one during the second inserts 2.
            if (paints.count > paintsSeen)
                paintedWhileAsking.insert(pty.commands().count("AT"));
            paintsSeen = paints.count;
            const QCursor* c = QGuiApplication::overrideCursor();
            // Stays true once seen, because the cursor is taken away again before the test gets to
            // look.
            busy = busy || (c && c->shape() == Qt::BusyCursor);
            w.update();
        });
        tick.start();
        exchanging = true;
        sinceTick.start();
        // The click returns only when the exchange is over. Meanwhile the timer above fires from
        // inside the click, which it could not do if the window's thread were blocked.
        QTest::mouseClick(child<QPushButton>(&w, "BitBtn1"), Qt::LeftButton);  // 测试发送
        exchanging = false;
        qInfo("longest wait between timer ticks during the exchange: %lld ms", longestGap);
        QCOMPARE(env.prompter.log, QStringList{"message:打开串口不对！"});
        QCOMPARE(pty.commands(), (QStringList{"AT", "AT"}));
        QVERIFY2(paintedWhileAsking.contains(1) && paintedWhileAsking.contains(2),
                 qPrintable(QString::number(paintedWhileAsking.size())));
        QVERIFY(busy);
        // The busy cursor must be taken off again after a failed send too.
        QVERIFY(!QGuiApplication::overrideCursor());
    }

    // The main window's close box pressed while 测试发送 waits for a modem
    // that does not answer, on an X server of the test's own: the program
    // ends once the modem's answer (none) has come, where the close used to
    // be lost under the box that tells it.
    void closeBoxDuringTestSendEndsTheProgram()
    {
        if (isCloseBoxProbe())
            QSKIP("probe run");
        const QString xvfb = QStandardPaths::findExecutable("Xvfb");
        if (xvfb.isEmpty())
            QSKIP("Xvfb is not installed");
        QProcess server;
        // With -displayfd the server picks a free display number itself and writes it, followed by
        // a newline, to descriptor 1 once it is ready. No number has to be guessed, and runs side
        // by side do not collide.
        server.start(xvfb, {"-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp"});
        // A failed check returns from the middle of this function; the guard still stops the
        // server then, before the QProcess object is destroyed.
        const auto stop = qScopeGuard([&] {
            server.kill();
            server.waitForFinished(10000);
        });
        QByteArray display;
        // The number may arrive in pieces, so reading goes on up to the newline. If nothing comes
        // for 30 seconds, or the server ends, the loop stops and the check below fails.
        while (!display.endsWith('\n') && server.waitForReadyRead(30000))
            display += server.readAllStandardOutput();
        QVERIFY2(display.endsWith('\n'), "Xvfb gave no display");

        QProcess probe;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("LK_CLOSE_BOX_PROBE", "1");
        env.insert("QT_QPA_PLATFORM", "xcb");
        // For example "99\n" becomes ":99".
        env.insert("DISPLAY", ":" + QString::fromLatin1(display.trimmed()));
        // Under the address sanitizer: the D-Bus library that Qt's X platform
        // loads keeps a buffer to the end.
        QTemporaryFile leaks;
        // The file has a name only once it is open, the flush makes its line visible to the child,
        // and the object must outlive the child because its destructor deletes the file.
        QVERIFY(leaks.open());
        leaks.write("leak:libdbus-1.so\n");
        leaks.flush();
        env.insert("LSAN_OPTIONS", "suppressions=" + leaks.fileName());
        probe.setProcessEnvironment(env);
        probe.setProcessChannelMode(QProcess::MergedChannels);
        // The same test program again, told by its argument to run this one function.
        probe.start(QCoreApplication::applicationFilePath(), {"probeCloseBoxDuringTestSend"});
        // Longer than the 120 seconds after which the probe quits by itself, so that its own
        // message about what went wrong normally gets through.
        if (!probe.waitForFinished(300000))
            probe.kill();
        const QByteArray out = probe.readAll();
        QVERIFY2(probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0, out.constData());
        // An exit code of 0 is not enough, since a skipped probe ends with 0 as well; the PASS
        // line shows that it really ran.
        QVERIFY2(out.contains("PASS   : TstParameters::probeCloseBoxDuringTestSend()"), out.constData());
    }
    // Opens the main window with the Parameters window in it, starts the test send from the event
    // loop and presses the close box once "AT" is out. The close event releases the modem's ERROR,
    // and the main window must then close by itself.
    void probeCloseBoxDuringTestSend()
    {
        if (!isCloseBoxProbe())
            QSKIP("run by closeBoxDuringTestSendEndsTheProgram");
        test::PtyModem pty;
        QVERIFY2(pty.start(), qPrintable(pty.errorString()));
        pty.setSilent(true);
        test::TestEnv env;
        QVERIFY(namePtyAsPortOne(env, pty));
        QFile key(env.path("lodgekeel.key"));  // read by the exit backup
        QVERIFY(key.open(QIODevice::WriteOnly));
        key.write("test-key\n");
        key.close();
        // The modem stays silent, and the program keeps waiting for it,
        // until the close has reached the program: then it answers ERROR and
        // the wait ends. However slow the machine, the close lands inside.
        auto serial = std::make_unique<SerialSmsModem>(env.dir.path());
        SerialSmsModem::Timeouts timeouts;
        // Ten minutes, beyond both the 120 seconds of the probe and the 300 of its parent: the
        // wait cannot run out, and only the pty's answer ends it.
        timeouts.commandMs = 600000;
        serial->setTimeouts(timeouts);
        // Takes over the serial modem, which is why the time-outs are set before this line; serial
        // is null afterwards.
        const auto modem = std::make_unique<BackgroundSmsModem>(std::move(serial));
        env.ctx.sms = modem.get();
        MessageBoxPrompter boxes;  // the answer is told in a real box
        env.ctx.prompter = &boxes;
        TFormmain w(env.ctx);
        // Stands in for the login dialog and reports a successful login, so nobody has to type
        // one.
        w.loginRunner = [&] { env.db.loginOk = true; };
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QWidget* params = w.openChild("TFormqtcs", true);
        QVERIFY(params);
        child<QLineEdit>(params, "Edit5")->setText("13800138000");
        child<QLineEdit>(params, "Edit43")->setText("1");

        // Sees the close box's event before the program does, once the wait
        // is under way (the filter installed last is asked first).
        struct CloseArrives : QObject {
            std::function<void()> f;
            bool eventFilter(QObject* receiver, QEvent* e) override
            {
                // spontaneous() picks out a close that comes from the window system, and the
                // QWindow test leaves out the close events sent to widgets. f is emptied before it
                // is called, so it runs once, and an empty f tells the presser that the close has
                // arrived.
                if (e->type() == QEvent::Close && e->spontaneous() && qobject_cast<QWindow*>(receiver) && f)
                    std::exchange(f, nullptr)();
                return false;
            }
        } closeArrives;
        bool answered = false, closedAfterTheAnswer = false;
        closeArrives.f = [&] {
            // Puts the answer off to a later turn of the event loop. Given right here, it would go
            // out before the program had been handed the close event.
            QTimer::singleShot(0, [&] {
                answered = true;
                pty.answer("\r\nERROR\r\n");
            });
        };
        // Pressed again until it has come: on an idle X server without a
        // window manager, Qt now and then leaves a lone client message
        // unread until some other event comes.
        int asked = -1;
        bool pressed = false;
        QElapsedTimer sincePress;
        QTimer presser;
        QObject::connect(&presser, &QTimer::timeout, [&] {
            // No press before the first command is out, as it would not fall into the wait; none
            // after the close has arrived; otherwise one every 200 ms at most.
            if (pty.commands().isEmpty() || !closeArrives.f || (pressed && sincePress.elapsed() < 200))
                return;
            if (!pressed)
                qApp->installEventFilter(&closeArrives);
            // The call stands first so that it is made each time: with pressed in front, the ||
            // would skip every press after the first. One successful press is enough to keep
            // pressed true.
            pressed = pressCloseBox(w.winId()) || pressed;
            sincePress.start();
        });
        struct OnClose : QObject {
            std::function<void()> f;
            bool eventFilter(QObject*, QEvent* e) override
            {
                if (e->type() == QEvent::Close)
                    f();
                return false;
            }
        } onClose;
        onClose.f = [&] {
            // Only the first close event of the main window counts; later ones must not overwrite
            // what was noted.
            if (asked < 0) {
                asked = int(pty.commands().size());
                closedAfterTheAnswer = answered;
            }
        };
        w.installEventFilter(&onClose);
        presser.start(20);
        // Queued so that the click happens inside exec(). It stays in its handler until the modem
        // has answered, while the presser's timer goes on firing.
        QTimer::singleShot(0, [&] { child<QPushButton>(params, "BitBtn1")->click(); });  // 测试发送
        QTimer::singleShot(120000, &QCoreApplication::quit);  // a lost close leaves the program open
        QCoreApplication::exec();
        // The filter is a local object, and the checks below may leave the function early.
        qApp->removeEventFilter(&closeArrives);
        QVERIFY(pressed);
        QVERIFY2(!closeArrives.f, "the close box never reached the program");
        QVERIFY2(!w.isVisible(), "the close box pressed during the wait was lost");
        QVERIFY2(closedAfterTheAnswer, "the window closed before the modem's answer");
        // One command at the time of the close, and still one at the end: after ERROR the modem is
        // not asked a second time.
        QCOMPARE(asked, 1);
        QCOMPARE(pty.commands(), QStringList{"AT"});
    }

    void printInformation()
    {
        test::TestEnv env;
        // Removes the row the window works on, to show that opening the window creates it again.
        Query(env.db, "delete from zf_dyszb").exec();
        TFormdysz w(env.ctx, nullptr);  // the row comes back
        QCOMPARE(env.count("zf_dyszb"), 1);
        child<QLineEdit>(&w, "Edit1")->setText(QStringLiteral("栖木物业公司"));
        auto* margin = child<QLineEdit>(&w, "Edit5");
        // The field holds "2" at first, so the typed digits 1 and 5 make "215"; the letter and the
        // minus sign are dropped.
        QTest::keyClicks(margin, "a1-5");  // only digits get through
        QCOMPARE(margin->text(), QString("215"));
        // setText goes past the check on typed keys, so the save has to test the margin itself.
        // Its refusal must hold back the whole row: the company name typed above is not stored
        // either.
        margin->setText("x");  // pasted
        child<QPushButton>(&w, "spSkinButton4")->click();
        QVERIFY(!env.prompter.saw(QStringLiteral("设置成功！")));
        QCOMPARE(env.scalar("select gsmc from zf_dyszb"), QString());
        // An empty margin is not refused but saved as 2, and the field then shows that 2.
        margin->clear();
        child<QPushButton>(&w, "spSkinButton4")->click();
        QCOMPARE(env.prompter.last(), QStringLiteral("message:设置成功！"));
        QCOMPARE(margin->text(), QString("2"));
        QCOMPARE(env.scalar("select gsmc || '/' || zleft from zf_dyszb"), QStringLiteral("栖木物业公司/2"));
    }

    // Any print line stored longer than its field takes (公司名称 and 公司电话
    // hold 50 characters, the others 255) stays as stored and does not
    // block saving another line.
    void aLongStoredPrintLineDoesNotBlockTheOthers_data()
    {
        // One row for each text line: its column, the field that shows it and its limit, so every
        // line takes a turn as the one that is too long.
        QTest::addColumn<QString>("column");
        QTest::addColumn<QByteArray>("field");
        QTest::addColumn<int>("width");
        QTest::newRow("公司名称") << "gsmc" << QByteArray("Edit1") << 50;
        QTest::newRow("公司电话") << "gsdh" << QByteArray("Edit2") << 50;
        QTest::newRow("公司地址") << "gsdz" << QByteArray("Edit3") << 255;
        QTest::newRow("其它说明") << "gsqt" << QByteArray("Edit4") << 255;
    }
    void aLongStoredPrintLineDoesNotBlockTheOthers()
    {
        QFETCH(QString, column);
        QFETCH(QByteArray, field);
        QFETCH(int, width);
        test::TestEnv env;
        // Ten characters above the limit: 60 for the name and the phone, 265 for the other two.
        const QString old(width + 10, QChar(u'栖'));
        // A column name cannot be bound as a parameter, so it is put into the text; it comes from
        // the fixed rows above, while the value is bound.
        Query(env.db, QStringLiteral("update zf_dyszb set %1 = :t").arg(column)).bind("t", old).exec();
        TFormdysz w(env.ctx, nullptr);
        QCOMPARE(child<QLineEdit>(&w, field.constData())->text(), old);
        // Any line other than the one under test will do: Edit4, unless Edit4 is the one being
        // tested.
        const char* other = field == "Edit4" ? "Edit3" : "Edit4";
        child<QLineEdit>(&w, other)->setText(QStringLiteral("新的一行"));
        child<QPushButton>(&w, "spSkinButton4")->click();
        QCOMPARE(env.prompter.last(), QStringLiteral("message:设置成功！"));
        QCOMPARE(env.scalar(QStringLiteral("select %1 from zf_dyszb").arg(column)), old);
        // typed longer, it is refused
        child<QLineEdit>(&w, field.constData())->setText(old + "。");
        child<QPushButton>(&w, "spSkinButton4")->click();
        // The exemption is for the unchanged text only: 60 stored characters pass, the same text
        // with one more is held to the limit of 50.
        QVERIFY(env.prompter.last().endsWith(QStringLiteral("不能超过%1个字符！").arg(width)));
        QCOMPARE(env.scalar(QStringLiteral("select %1 from zf_dyszb").arg(column)), old);
    }

    // The company lines are fields of a printout; a line stored before
    // that is longer does not block saving the others.
    void printLinesAreFields()
    {
        test::TestEnv env;
        // 300 characters where the field takes 255, stored directly and so past the window's
        // checks.
        const QString old(300, QChar(u'说'));
        Query(env.db, "update zf_dyszb set gsqt = :t").bind("t", old).exec();
        TFormdysz w(env.ctx, nullptr);
        auto* save = child<QPushButton>(&w, "spSkinButton4");
        auto* phone = child<QLineEdit>(&w, "Edit2");
        auto* address = child<QLineEdit>(&w, "Edit3");
        auto* other = child<QLineEdit>(&w, "Edit4");
        phone->setText(QString(51, QChar(u'8')));
        save->click();
        QCOMPARE(env.prompter.last(), QStringLiteral("message:公司电话不能超过50个字符！"));
        phone->setText("0371-1234567");
        address->setText("郑州\t路");  // pasted
        save->click();
        QCOMPARE(env.prompter.last(), QStringLiteral("message:公司地址不能含有换行或控制字符！"));
        // By now the phone is valid, but the refused address keeps it from being stored as well.
        // The bare "|" also shows that both columns hold empty text: a null in either would make
        // the whole expression null.
        QCOMPARE(env.scalar("select gsdh || '|' || gsdz from zf_dyszb"), QString("|"));
        // Exactly at the limit, and counted in characters, as length() does in SQLite, not in
        // bytes.
        address->setText(QString(255, QChar(u'路')));
        save->click();
        QCOMPARE(env.prompter.last(), QStringLiteral("message:设置成功！"));
        QCOMPARE(env.scalar("select gsdh || '|' || length(gsdz) || '|' || gsqt from zf_dyszb"),
                 "0371-1234567|255|" + old);
        // The stored 300 characters got through the save above because nobody had touched them;
        // with one added, the text counts as new and is refused.
        other->setText(old + "。");
        save->click();
        QCOMPARE(env.prompter.last(), QStringLiteral("message:其它说明不能超过255个字符！"));
        QCOMPARE(env.scalar("select gsqt from zf_dyszb"), old);
    }
};

// Creates the application object and hands the command line to the test runner, which is how the
// child process can be told to run one function by name.
QTEST_MAIN(TstParameters)
#include "tst_parameters.moc"
