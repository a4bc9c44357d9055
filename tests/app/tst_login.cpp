// The login dialog at start, as the clerk meets it: keys typed from its first
// paint land in the fields they were typed for while the database is still
// opening, the steps of a long open leave the fields in sight, and a missing
// SMS modem holds nothing back.
#include "app/application.h"
#include "app/databaseopening.h"
#include "app/tformmain.h"
#include "app/tloginfm.h"
#include "base/paths.h"
#include "common/ui/progressdialogs.h"
#include "db/query.h"
#include "platform/serialsmsmodem.h"
#include "support/fakes.h"
#include "support/filesystem.h"
#include "support/modal.h"
#include "support/ptymodem.h"
#include <QClipboard>
#include <QDeadlineTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <QSemaphore>
#include <QTimer>
#include <QtTest>

using namespace lk;
using lk::test::child;

namespace {

void writeKey()
{
    QFile key(databaseKeyFile());
    QVERIFY(key.open(QIODevice::WriteOnly | QIODevice::Truncate, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    key.write("test-key\n");
}

QRect onScreen(const QWidget* w)
{
    return QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
}

// Keys as the keyboard gives them: to whatever has the focus.
void type(QWidget* window, const QString& text)
{
    for (const QChar c : text)
        QTest::keyClick(window->windowHandle(), c.toLatin1());
}

// Where the login dialog and its fields were when it first painted.
struct FirstPaint : QObject {
    QRect dialog, code, password;
    bool seen = false;
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (!seen && e->type() == QEvent::Paint && o->objectName() == QLatin1String("loginfm")) {
            auto* d = static_cast<QWidget*>(o);
            seen = true;
            dialog = d->frameGeometry();
            code = onScreen(child<QLineEdit>(d, "Edit1"));
            password = onScreen(child<QLineEdit>(d, "Edit2"));
        }
        return false;
    }
};

// Reads the merged output of p into out until it holds `what`; false when
// the program ended first or a minute passed (a fault: a sound run never
// waits that long).
bool outputShows(QProcess& p, QByteArray& out, const QByteArray& what)
{
    const QDeadlineTimer deadline(60000);
    for (;;) {
        out += p.readAll();
        if (out.contains(what))
            return true;
        if (p.state() == QProcess::NotRunning || deadline.hasExpired())
            return false;
        p.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())));
    }
}

// A real X server of its own, without a window manager.
struct XServer {
    QProcess process;
    QString display;  // ":N"
    bool start()
    {
        // -displayfd: the server picks a free display and names it when ready.
        process.start(QStandardPaths::findExecutable("Xvfb"),
                      {"-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp"});
        QByteArray out;
        if (!outputShows(process, out, "\n"))
            return false;
        display = ":" + QString::fromLatin1(out.trimmed());
        return true;
    }
    ~XServer()
    {
        process.terminate();
        process.waitForFinished();
    }
};

}  // namespace

class TstLogin : public QObject {
    Q_OBJECT

private slots:
    // The open is held back until the keys are in, so the hint for the
    // initial password comes late; the dialog keeps its layout, and its
    // focus reset, coming after the first keys, leaves the focus where the
    // clerk put it.
    void keysLandWhereTheyWereTyped()
    {
        test::TestEnv env;
        env.settings->strjczy = "admin";
        env.db.close();
        writeKey();
        QSemaphore gate;
        TFormmain w(env.ctx);
        int quits = 0;
        w.quitProgram = [&] { ++quits; };
        w.setDatabaseOpening(new DatabaseOpening([&gate, open = databaseOpener(env.db, *env.settings)] {
            gate.tryAcquire(1, 10000);  // ten seconds at most, should the dialog never show
            open();
        }));
        child<QTimer>(&w, "Timer2")->setInterval(0);
        FirstPaint first;
        qApp->installEventFilter(&first);

        QString code, password;
        QRect dialog, codeField, passwordField;
        bool hintLate = false;
        test::onModal([&](QDialog* d) {
            QTRY_VERIFY(first.seen);
            d->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(d));
            auto* hint = child<QLabel>(d, "lts");
            hintLate = !hint->isVisible();
            // The focus reset is due after the first keys, as on a slow start.
            auto* reset = child<QTimer>(d, "Timer1");
            reset->start();
            QTest::keyClick(d->windowHandle(), Qt::Key_Return);  // the code shown is right: on to the password
            type(d, "888");
            QTRY_VERIFY(!reset->isActive());
            type(d, "888");
            gate.release();
            QTRY_VERIFY(hint->isVisible());
            code = child<QLineEdit>(d, "Edit1")->text();
            password = child<QLineEdit>(d, "Edit2")->text();
            dialog = d->frameGeometry();
            codeField = onScreen(child<QLineEdit>(d, "Edit1"));
            passwordField = onScreen(child<QLineEdit>(d, "Edit2"));
            QTest::keyClick(d->windowHandle(), Qt::Key_Return);
        });
        w.show();
        QTRY_VERIFY_WITH_TIMEOUT(quits > 0 || w.timer1()->isActive(), 15000);
        qApp->removeEventFilter(&first);
        QVERIFY(hintLate);
        QCOMPARE(code, QString("admin"));
        QCOMPARE(password, QString("888888"));
        QCOMPARE(dialog, first.dialog);
        QCOMPARE(codeField, first.code);
        QCOMPARE(passwordField, first.password);
        QVERIFY(env.db.loginOk);
        QCOMPARE(quits, 0);
    }

    // A click into 口令 before the focus reset half a second in keeps the
    // focus there, as a key typed there does.
    void aClickBeforeTheFocusResetKeepsTheFocus()
    {
        test::TestEnv env;
        Tloginfm dlg(env.ctx);
        auto* reset = child<QTimer>(&dlg, "Timer1");
        reset->stop();  // held until the click is in, however slow the start
        dlg.show();
        QVERIFY(QTest::qWaitForWindowActive(&dlg));
        QVERIFY(dlg.Edit1->hasFocus());
        QTest::mouseClick(dlg.Edit2, Qt::LeftButton);
        QVERIFY(dlg.Edit2->hasFocus());
        reset->start(0);
        QTRY_VERIFY(!reset->isActive());
        QVERIFY(dlg.Edit2->hasFocus());
    }

    // A password keeps what was copied: one with a copied cell's line break
    // is no whole number, said so and not counted. A code pasted so is taken
    // as an operator code is, its ends dropped.
    void pastedPasswordAndCode()
    {
        test::TestEnv env;
        Tloginfm dlg(env.ctx);
        dlg.show();
        QVERIFY(QTest::qWaitForWindowActive(&dlg));
        const auto paste = [](QLineEdit* field, const QString& copied) {
            QApplication::clipboard()->setText(copied);
            field->setFocus();
            field->selectAll();
            QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
            QCOMPARE(field->text(), copied);
        };
        paste(dlg.Edit1, "admin");
        paste(dlg.Edit2, "888888\n");
        QTest::keyClick(dlg.Edit2, Qt::Key_Return);
        QCOMPARE(env.prompter.log, QStringList{"info:提示:密码必须为数字值！"});
        QCOMPARE(dlg.loginFailures, 0);
        QVERIFY(!env.db.loginOk && dlg.isVisible());

        paste(dlg.Edit1, "admin\r\n");
        paste(dlg.Edit2, "888888");
        QTest::keyClick(dlg.Edit2, Qt::Key_Return);
        QCOMPARE(env.prompter.log.size(), 1);
        QVERIFY(env.db.loginOk);
        QCOMPARE(env.db.currentOperatorCode, QString("admin"));
        QCOMPARE(env.settings->strjczy, QString("admin"));
    }

    // A file whose pinyin indexes are built again at the open shows the
    // steps in a box of its own over the login dialog: it sits clear of the
    // fields, on the screen.
    void stepsOfTheOpenLeaveTheFieldsInSight()
    {
        test::TestEnv env;
        env.db.execRaw("drop table zf_pxbb");
        env.db.execRaw("PRAGMA user_version=6");
        env.db.close();
        writeKey();
        QtProgressService progress;
        env.ctx.progress = &progress;
        TFormmain w(env.ctx);
        int quits = 0;
        w.quitProgram = [&] { ++quits; };
        w.setDatabaseOpening(new DatabaseOpening(databaseOpener(env.db, *env.settings)));
        child<QTimer>(&w, "Timer2")->setInterval(0);
        struct Boxes : QObject {
            QList<QRect> painted;
            bool eventFilter(QObject* o, QEvent* e) override
            {
                if (e->type() == QEvent::Paint && qobject_cast<QProgressDialog*>(o))
                    painted << static_cast<QWidget*>(o)->frameGeometry();
                return false;
            }
        } boxes;
        qApp->installEventFilter(&boxes);

        QRect code, password, screen;
        test::onModal([&](QDialog* d) {
            QTRY_VERIFY_WITH_TIMEOUT(!boxes.painted.isEmpty(), 20000);
            code = onScreen(child<QLineEdit>(d, "Edit1"));
            password = onScreen(child<QLineEdit>(d, "Edit2"));
            screen = d->screen()->availableGeometry();
            QTest::mouseClick(child<QPushButton>(d, "spSkinButton1"), Qt::LeftButton);  // 退出
        });
        w.show();
        QTRY_VERIFY_WITH_TIMEOUT(quits > 0, 20000);
        qApp->removeEventFilter(&boxes);
        QVERIFY(!boxes.painted.isEmpty());
        for (const QRect& box : std::as_const(boxes.painted)) {
            const QString where = QString("box %1,%2 %3x%4")
                                      .arg(box.x())
                                      .arg(box.y())
                                      .arg(box.width())
                                      .arg(box.height());
            QVERIFY2(!box.intersects(code) && !box.intersects(password), qPrintable(where));
            QVERIFY2(screen.contains(box), qPrintable(where));
        }
    }

    // The real program on a real X server without a window manager, on an
    // office whose open upgrades it and builds its pinyin indexes again,
    // showing the steps in a box over the login: the keys of a login typed
    // as the login dialog first paints land in its fields, ten times out of
    // ten.
    void keysTypedAsTheLoginShowsWhileTheOfficeUpgrades()
    {
        if (QStandardPaths::findExecutable("Xvfb").isEmpty() || QStandardPaths::findExecutable("xdotool").isEmpty())
            QFAIL("Xvfb and xdotool are needed: scripts/install-deps.sh installs them");
        const QString binaries = qEnvironmentVariable("LK_BINARY_DIR", QCoreApplication::applicationDirPath() + "/..");
        const QString program = binaries + "/lodgekeel";
        QVERIFY2(QFileInfo(program).isExecutable(), qPrintable("the program is not built: " + program));

        // A version 6 office, without the record of its pinyin order; the
        // code field empty, for the clerk to type.
        QTemporaryDir office;
        {
            test::TestEnv env;
            env.db.execRaw("drop table zf_pxbb");
            env.db.execRaw("PRAGMA user_version=6");
            env.db.close();
            env.settings->strjczy.clear();
            env.settings->SaveSettings();
            writeKey();
            QVERIFY(QDir(office.path()).mkpath("dat"));
            for (const char* file : {"dat/qmtdemo.db", "lodgekeel.key", "lodgekeel.ini"})
                QVERIFY(QFile::copy(env.path(file), office.filePath(file)));
        }

        XServer x;
        QVERIFY2(x.start(), "Xvfb did not start");
        for (int run = 1; run <= 10; ++run) {
            QTemporaryDir home;
            QVERIFY(QDir(home.path()).mkpath("dat"));
            for (const char* file : {"dat/qmtdemo.db", "lodgekeel.key", "lodgekeel.ini"})
                QVERIFY(QFile::copy(office.filePath(file), home.filePath(file)));
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert("DISPLAY", x.display);
            env.insert("QT_QPA_PLATFORM", "xcb");
            env.insert("LK_TRACE_START", "1");
            // Message boxes answered at once, their texts recorded.
            env.insert("LD_PRELOAD", binaries + "/tests/lkstartshim.so");
            env.insert("ASAN_OPTIONS", "verify_asan_link_order=0:" + env.value("ASAN_OPTIONS"));
            env.insert("LKSHIM_LOG", home.filePath("shim.log"));
            QProcess p;
            p.setProcessEnvironment(env);
            p.setProcessChannelMode(QProcess::MergedChannels);
            p.start(program, {"--home", home.path()});
            QByteArray out;
            const bool shown = outputShows(p, out, "lodgekeel: login dialog shown");
            if (shown) {
                QProcess keys;  // without the program's preloaded shim
                QProcessEnvironment keysEnv = QProcessEnvironment::systemEnvironment();
                keysEnv.insert("DISPLAY", x.display);
                keys.setProcessEnvironment(keysEnv);
                keys.start("xdotool", {"key", "--delay", "12", "a", "d", "m", "i", "n", "Tab", "8", "8", "8", "8",
                                       "8", "8", "Return"});
                QVERIFY(keys.waitForFinished(60000) && keys.exitCode() == 0);
            }
            const bool loggedIn = shown && outputShows(p, out, "lodgekeel: logged in");
            p.kill();
            p.waitForFinished();
            QStringList boxes;
            for (const QString& line : QString::fromUtf8(test::fileBytes(home.filePath("shim.log"))).split('\n'))
                if (line.startsWith("message ") || line.startsWith("error "))
                    boxes << line;
            QVERIFY2(loggedIn, qPrintable(QString("run %1 of 10 did not log in; the program said:\n%2\nits boxes: %3")
                                              .arg(run)
                                              .arg(QString::fromUtf8(out + p.readAll()), boxes.join("; "))));
        }
    }

    // SMS switched on and a port where no modem answers: the login and the
    // due-alarm list come while the modem is still being asked, and the
    // status bar says how it went once it has answered.
    void missingModemHoldsNothingBack()
    {
        test::PtyModem pty;
        if (!pty.start())
            QSKIP(qPrintable(pty.errorString()));
        pty.setSilent(true);
        auto serial = std::make_unique<SerialSmsModem>([&pty](int) { return pty.devicePath(); });
        SerialSmsModem::Timeouts slow;
        slow.commandMs = 10000;  // only the pulled plug ends the wait
        serial->setTimeouts(slow);
        BackgroundSmsModem modem(std::move(serial));

        test::TestEnv env;
        env.ctx.sms = &modem;
        env.settings->strfdxr = "Y";
        env.settings->icom = "1";
        Query(env.db, "insert into zf_fjb (fjbh, fjzt, yjrq, dqrq) values ('A1', '已租', '2024-05-01', '2024-05-31')")
            .exec();
        env.db.close();
        writeKey();
        TFormmain w(env.ctx);
        int quits = 0;
        w.quitProgram = [&] { ++quits; };
        w.setDatabaseOpening(new DatabaseOpening(databaseOpener(env.db, *env.settings)));
        child<QTimer>(&w, "Timer2")->setInterval(0);
        w.timer1()->setInterval(0);
        test::onModal([&](QDialog* d) {
            auto* code = child<QLineEdit>(d, "Edit1");
            code->clear();
            QTest::keyClicks(code, "admin");
            QTest::keyClicks(child<QLineEdit>(d, "Edit2"), "888888");
            QTest::mouseClick(child<QPushButton>(d, "spSkinButton3"), Qt::LeftButton);
        });
        w.show();
        QTRY_VERIFY_WITH_TIMEOUT(w.openWindow("TFormfjbjxx") || quits > 0, 8000);
        QCOMPARE(w.panel(4)->text(), QString());
        QVERIFY(!env.db.smsReady);
        QTRY_VERIFY(pty.commands().contains("AT"));  // being asked meanwhile

        pty.hangUp();
        QTRY_COMPARE_WITH_TIMEOUT(w.panel(4)->text(), QString("短信设备连接失败!"), 8000);
        QVERIFY(!env.db.smsReady);
        QCOMPARE(quits, 0);
    }
};

QTEST_MAIN(TstLogin)
#include "tst_login.moc"
