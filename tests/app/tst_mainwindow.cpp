#include "db/exitbackup.h"
#include "admin/operators.h"
#include "db/operators.h"
#include "base/rights.h"
#include "app/tformmain.h"
#include "app/tloginfm.h"
#include "common/hooks.h"
#include "base/paths.h"
#include "support/screen.h"
#include "support/fakes.h"
#include "register/duealarms.h"
#include "support/fakesmsmodem.h"
#include "support/modal.h"
#include "support/filesystem.h"
#include "admin/ui/passworddialogs.h"
#include "charging/ui/templatedesigner.h"
#include "charging/ui/tformfjsf.h"
#include "charging/ui/tformjsgl.h"
#include "charging/ui/tformxzcb.h"
#include "common/ui/pagepreview.h"
#include "common/ui/printservice.h"
#include "common/ui/tbrdateform.h"
#include "finance/ui/tformdczyxx.h"
#include "finance/ui/tformfjjetj.h"
#include "finance/ui/tformqkdj.h"
#include "finance/ui/tformsfhzcx.h"
#include "finance/ui/tformxzcw.h"
#include "finance/ui/tformxzhk.h"
#include "finance/ui/tformyzfycx.h"
#include "leasing/ui/tformczxzgl.h"
#include "leasing/ui/tformtzgl.h"
#include "leasing/ui/tformxzgl.h"
#include "register/ui/pickerdialogs.h"
#include "register/ui/roomdialogs.h"
#include "register/ui/tenantdialogs.h"
#include "register/ui/tformdxts.h"
#include "register/ui/tformhtfjgl.h"
#include "register/ui/tformsfmcsz.h"
#include "register/ui/tformyzcx.h"
#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QPageLayout>
#include <QScreen>
#include <QTabWidget>
#include <QAction>
#include <QDockWidget>
#include <QCalendarWidget>
#include "app/application.h"
#include "app/databaseopening.h"
#include "db/collation.h"
#include "db/pinyinorder.h"
#include "db/query.h"
#include "db/schema.h"
#include "db/sqlfunctions.h"
#include "db/resultrows.h"
#include "db/tdbhouse.h"
#include <QScopeGuard>
#include <QSemaphore>
#include <QStandardPaths>
#include <sqlite3.h>
#include <QThread>
#include <atomic>
#include <thread>
#include "base/instancelock.h"
#include <QCryptographicHash>
#include <QDirIterator>
#include <QProcess>
#include <QRegularExpression>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <unistd.h>
#include <sys/fsuid.h>
#include <QElapsedTimer>
#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

using namespace lk;

namespace {
// Records whether the main window was visible when each message came.
struct MainShownPrompter : test::FakePrompter {
    QWidget* main = nullptr;
    QList<bool> mainShown;
    void message(const QString& text) override
    {
        mainShown << (main && main->isVisible());
        test::FakePrompter::message(text);
    }
};

// A stand-in business window, to see windows open and close.
class ProbeWindow : public QWidget {
public:
    ProbeWindow(AppContext&, QWidget* p) : QWidget(p) { setWindowTitle("probe"); }
};

// Buttons a clerk cannot get at: squeezed below their caption, or cut off
// by the dialog's edge or by a parent that does not scroll (a scroll area's
// contents are reached by scrolling).
QStringList unreachableButtons(QWidget* top)
{
    QStringList out;
    for (QAbstractButton* b : top->findChildren<QAbstractButton*>()) {
        if (!b->isVisibleTo(top))
            continue;
        const auto* tool = qobject_cast<QToolButton*>(b);
        const bool iconOnly = tool && tool->toolButtonStyle() == Qt::ToolButtonIconOnly && !tool->icon().isNull();
        if (!iconOnly && b->width() < b->fontMetrics().horizontalAdvance(b->text()) + 8) {
            out << QString("%1 \"%2\" squeezed").arg(b->objectName(), b->text());
            continue;
        }
        QRect r = b->rect();
        for (QWidget* w = b; w != top; w = w->parentWidget()) {
            QWidget* p = w->parentWidget();
            r.translate(w->pos());
            auto* area = qobject_cast<QAbstractScrollArea*>(p->parentWidget());
            if (area && area->viewport() == p) {
                r = p->rect();  // scrolled into view when needed
                continue;
            }
            if (!p->rect().contains(r)) {
                out << QString("%1 \"%2\"").arg(b->objectName(), b->text());
                break;
            }
        }
    }
    return out;
}

// What keeps a dialog from fitting its screen, empty when it fits: the
// window outside the screen's free area, or buttons out of reach on any tab.
// The title bar a window manager puts above a window; offscreen draws none.
constexpr int kTitleBar = 30;

QString misfit(QDialog* d)
{
    d->show();
    QCoreApplication::processEvents();
    const QRect screen = d->screen()->availableGeometry();
    QString out;
    if (!screen.contains(d->frameGeometry()) || d->frameGeometry().height() + kTitleBar > screen.height())
        out += QString("%1x%2 at %3,%4 and a title bar on a %5x%6 screen; ")
                   .arg(d->frameGeometry().width())
                   .arg(d->frameGeometry().height())
                   .arg(d->frameGeometry().x())
                   .arg(d->frameGeometry().y())
                   .arg(screen.width())
                   .arg(screen.height());
    QStringList buttons = unreachableButtons(d);
    for (QTabWidget* tabs : d->findChildren<QTabWidget*>()) {
        for (int i = 0; i < tabs->count(); ++i) {
            tabs->setCurrentIndex(i);
            QCoreApplication::processEvents();
            buttons << unreachableButtons(d);
        }
    }
    buttons.removeDuplicates();
    if (!buttons.isEmpty())
        out += "out of reach: " + buttons.join(", ");
    return out;
}

// The program as built beside the tests.
QString program()
{
    // ctest names the build folder; run by hand, the test sits in its tests/.
    const QString dir = qEnvironmentVariable("LK_BINARY_DIR", QCoreApplication::applicationDirPath() + "/..");
    const QString exe = dir + "/lodgekeel";
    if (!QFileInfo(exe).isExecutable())
        qFatal("the program is not built: %s", qPrintable(exe));
    return exe;
}

// The environment of a run of the program with tests/app/startshim.cpp
// preloaded, recording into `log`, with `extra` set.
QProcessEnvironment shimmed(const QString& log, const QMap<QString, QString>& extra = {})
{
    const QString dir = qEnvironmentVariable("LK_BINARY_DIR", QCoreApplication::applicationDirPath() + "/..");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("LD_PRELOAD", dir + "/tests/lkstartshim.so");
    env.insert("ASAN_OPTIONS", "verify_asan_link_order=0:" + env.value("ASAN_OPTIONS"));
    env.insert("LKSHIM_LOG", log);
    for (auto it = extra.begin(); it != extra.end(); ++it)
        env.insert(it.key(), it.value());
    return env;
}

// What a run of the program (the shim preloaded) did, left to end by itself.
struct ShimmedRun {
    bool ended = false;  // by itself within the time given, without a crash
    int exitCode = -1;
    QList<QByteArray> lines;  // its own stderr lines ("lodgekeel: ...")
    QStringList shown;        // the texts of its message boxes, in order
};

// With a file-size limit, the program runs under it as an office's
// `prlimit --fsize` (or `ulimit -f`) has it: prlimit sets the limit and runs
// env, which preloads the shim for the program alone.
ShimmedRun runShimmed(const QString& home, const QMap<QString, QString>& extra = {}, qint64 fileSizeLimit = 0)
{
    QTemporaryDir logs;
    const QString log = logs.filePath("shim.log");
    QProcess p;
    QProcessEnvironment env = shimmed(log, extra);
    if (fileSizeLimit > 0) {
        QStringList args{QStringLiteral("--fsize=%1").arg(fileSizeLimit), "env"};
        for (const char* name : {"LD_PRELOAD", "ASAN_OPTIONS"}) {
            args << QString::fromLatin1(name) + "=" + env.value(QString::fromLatin1(name));
            env.remove(QString::fromLatin1(name));
        }
        p.setProcessEnvironment(env);
        p.start(QStandardPaths::findExecutable("prlimit"), args + QStringList{program(), "--home", home});
    } else {
        p.setProcessEnvironment(env);
        p.start(program(), {"--home", home});
    }
    ShimmedRun run;
    run.ended = p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit;
    if (p.state() != QProcess::NotRunning) {
        p.kill();
        p.waitForFinished();
    }
    run.exitCode = p.exitCode();
    for (const QByteArray& line : p.readAllStandardError().split('\n'))
        if (line.startsWith("lodgekeel:"))
            run.lines << line;
    for (const QString& line : QString::fromUtf8(test::fileBytes(log)).split('\n'))
        if (line.startsWith("message ") || line.startsWith("error "))
            run.shown << line.section(' ', 1).replace("\\n", "\n");
    return run;
}

// Every file and folder below `dir`, with its mode and its bytes' hash.
QMap<QString, QByteArray> snapshot(const QString& dir)
{
    QMap<QString, QByteArray> out;
    QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QByteArray mode = QByteArray::number(int(it.fileInfo().permissions()), 16) + ' ';
        out.insert(path.mid(dir.size() + 1),
                   mode + (it.fileInfo().isDir()
                               ? QByteArray("folder")
                               : QCryptographicHash::hash(test::fileBytes(path), QCryptographicHash::Sha256)));
    }
    return out;
}

// Reads the program's stderr until `what` shows or 20 s have passed.
bool saidOnStderr(QProcess& p, QByteArray& err, const QByteArray& what)
{
    return QTest::qWaitFor([&] { return (err += p.readAllStandardError()).contains(what); }, 20000);
}

// The program folder's database key file.
void writeKey(const QByteArray& text)
{
    QFile key(databaseKeyFile());
    QVERIFY(key.open(QIODevice::WriteOnly | QIODevice::Truncate, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    key.write(text);
}

std::shared_ptr<const ResultSet> rows(Tdbhouse& db, const QString& sql)
{
    Query q(db, sql);
    q.open();
    return q.result();
}

Record firstRow(Tdbhouse& db, const QString& sql)
{
    return Record(rows(db, sql), 0);
}

// Every dialog a window opens, made as its opener makes it.
using DialogMaker = std::function<QDialog*(test::TestEnv&, QWidget* parent)>;

// A dialog made from the program's services and its opener alone.
template <class Dialog> DialogMaker made()
{
    return [](test::TestEnv& e, QWidget* p) -> QDialog* { return new Dialog(e.ctx, p); };
}

const QMap<QString, DialogMaker>& dialogMakers()
{
    using Env = test::TestEnv;
    static const QMap<QString, DialogMaker> makers = {
        {"TemplateDesigner",
         [](Env& e, QWidget* p) -> QDialog* { return new TemplateDesigner(e.ctx, e.path("report/sdg.rmf"), {}, p); }},
        {"ReportPageSetupDialog", [](Env&, QWidget* p) -> QDialog* { return new ReportPageSetupDialog({}, p); }},
        {"TFormfjsf",
         [](Env& e, QWidget* p) -> QDialog* {
             ChargeHandover h;
             h.fjbh = "A101";
             h.fjmc = "阳光公寓";
             return new TFormfjsf(e.ctx, h, p);
         }},
        {"TFormjsgl", made<TFormjsgl>()},
        {"TFormxzcb", made<TFormxzcb>()},
        {"TFormxzcw", made<TFormxzcw>()},
        {"TFormyzfycx", made<TFormyzfycx>()},
        {"TFormqkdj", made<TFormqkdj>()},
        {"TFormxzhk", made<TFormxzhk>()},
        {"TFormfjjetj", made<TFormfjjetj>()},
        {"TFormdczyxx",
         [](Env& e, QWidget* p) -> QDialog* {
             return new TFormdczyxx(e.ctx, p, QString(), rows(e.db, "select * from x_zyb"));
         }},
        {"TFormdcmx",
         [](Env& e, QWidget* p) -> QDialog* { return new TFormdcmx(rows(e.db, "select * from zf_fjsfmxb"), p); }},
        {"TFormxzddwj", made<TFormxzddwj>()},
        {"TFormhtfjgl", made<TFormhtfjgl>()},
        {"TFormxgdj", [](Env&, QWidget* p) -> QDialog* { return new TFormxgdj(p, "8"); }},
        {"TFormdxts", [](Env&, QWidget* p) -> QDialog* { return new TFormdxts(p); }},
        {"TFormfkxx", made<TFormfkxx>()},
        {"Tformxgfk",
         [](Env& e, QWidget* p) -> QDialog* {
             return new Tformxgfk(e.ctx, p, firstRow(e.db, "select * from zf_fkxxb"));
         }},
        {"TFormdcfjxx",
         [](Env& e, QWidget* p) -> QDialog* { return new TFormdcfjxx(e.ctx, p, rows(e.db, "select * from zf_fjb")); }},
        {"TFormdcfkxx",
         [](Env& e, QWidget* p) -> QDialog* {
             return new TFormdcfkxx(e.ctx, p, rows(e.db, "select * from zf_fkxxb"));
         }},
        {"TFormxzfjxx", made<TFormxzfjxx>()},
        {"TFormxgfjxx",
         [](Env& e, QWidget* p) -> QDialog* {
             return new TFormxgfjxx(e.ctx, p, firstRow(e.db, "select * from zf_fjb"));
         }},
        {"TFormxgyz",
         [](Env& e, QWidget* p) -> QDialog* { return new TFormxgyz(p, firstRow(e.db, "select * from zf_yzb")); }},
        {"TBrDateForm", [](Env&, QWidget* p) -> QDialog* { return new TBrDateForm(p, QDate(2024, 5, 1)); }},
        {"TFormczxzgl", made<TFormczxzgl>()},
        {"TFormxzgl", made<TFormxzgl>()},
        {"TFormtzgl", made<TFormtzgl>()},
        {"TDialogfm", made<TDialogfm>()},
        {"Tmmlr1_fm", made<Tmmlr1_fm>()},
        {"Tloginfm", made<Tloginfm>()},
    };
    return makers;
}

}  // namespace
LK_REGISTER_WINDOW(ProbeWindow);

class TstMainWindow : public QObject {
    Q_OBJECT

public:
    static void initMain() { test::useSmallScreen(); }

private:
    void addRoom(test::TestEnv& env, const QString& no, const QString& state, const QString& yjrq, const QString& dqrq)
    {
        Query q(env.db, "insert into zf_fjb (fjbh, fjzt, yjrq, dqrq) values (:a, :b, :c, :d)");
        q.bind("a", no).bind("b", state);
        yjrq.isEmpty() ? q.bindNull("c") : q.bind("c", yjrq, fieldtext::Stored::Exact);
        dqrq.isEmpty() ? q.bindNull("d") : q.bind("d", dqrq, fieldtext::Stored::Exact);
        q.exec();
    }
    QStringList rooms(const std::shared_ptr<const ResultSet>& rs)
    {
        QStringList out;
        for (const auto& r : rs->rows)
            out << r[rs->column("fjbh")].toString();
        return out;
    }

private slots:
    void dueQueries()
    {
        test::TestEnv env;
        env.clock.day = QDate(2024, 5, 1);
        addRoom(env, "A1", "已租", "2024-05-01", "2024-05-31");  // let, due today
        addRoom(env, "A2", "空闲", "2024-01-01", "");            // vacant with an old alarm date
        addRoom(env, "A3", "已租", "", "2024-04-01");            // lease ended, no alarm date
        addRoom(env, "A4", "已租", "2024-05-02", "2024-06-01");  // not yet
        QCOMPARE(rooms(queryDueAlarm(env.db, env.clock.day, true)), QStringList({"A1"}));
        QCOMPARE(rooms(queryDueAlarm(env.db, env.clock.day, false)), QStringList({"A1", "A2"}));
        QCOMPARE(rooms(queryLeaseEnded(env.db, env.clock.day)), QStringList({"A3"}));
    }

    void dueCommandsAndMessages()
    {
        test::TestEnv env;
        TFormmain w(env.ctx);
        w.timer1()->start();
        w.dueAlarmButton();
        QVERIFY(!w.timer1()->isActive());  // any due command cancels the one-time check
        QCOMPARE(env.prompter.last(), QString("message:没有查到有报警或预警信息！"));
        env.prompter.clear();
        w.oneTimeDueCheck();
        QVERIFY(env.prompter.log.isEmpty());  // the one-time check says nothing
        addRoom(env, "A3", "已租", "", "2024-04-01");
        env.prompter.clear();
        w.dueAlarmCommand();  // lease ended only: the list would be empty, so it stays shut
        QCOMPARE(env.prompter.last(), QString("message:没有查到有报警或预警信息！"));
        QCOMPARE(env.db.qydq->size(), 1);
        QCOMPARE(env.db.qyj2->size(), 0);
        w.dueAlarmButton();  // the button needs a let room with an alarm date
        QCOMPARE(env.prompter.last(), QString("message:没有查到有报警或预警信息！"));
    }

    void rightsTable()
    {
        auto designed = [] {
            QVector<MenuState> m;
            m.push_back({"m_a", true, {{"s_a1", false}, {"N1x", true}}});
            m.push_back({"m_b", true, {{"s_b1", false}}});
            return m;
        };
        auto none = designed();
        applyRightsTo(none, {});
        QCOMPARE(none[0].commands[1].enabled, true);
        QCOMPARE(none[0].commands[0].enabled, false);

        auto one = designed();
        applyRightsTo(one, {"s_b1"});
        QCOMPARE(one[0].commands[0].enabled, false);
        QCOMPARE(one[0].commands[1].enabled, false);  // designed-enabled, now off
        QCOMPARE(one[1].commands[0].enabled, true);
        QVERIFY(one[0].enabled && one[1].enabled);
    }

    void menuFollowsRightsAndButtonsTestThem()
    {
        test::TestEnv env;
        TFormmain w(env.ctx);
        QVERIFY(!w.command("s_fjxxgl")->isEnabled());  // designed disabled
        QVERIFY(w.command("N16")->isEnabled());

        // admin holds every right in a new database
        w.ApplyRights();
        QVERIFY(w.command("s_fjxxgl")->isEnabled());

        // an operator with one right
        Query(env.db, "insert into userk (dm, pd, userid) values ('zhang', '1', '002')").exec();
        Query(env.db, "insert into yhqxb (loginuser, funcename, funccname) values ('zhang', 's_sfmcsz', 'x')").exec();
        env.db.currentOperatorCode = "zhang";
        TFormmain z(env.ctx);
        z.ApplyRights();
        QVERIFY(z.command("s_sfmcsz")->isEnabled());
        QVERIFY(!z.command("N16")->isEnabled());
        QVERIFY(z.command("N9")->isEnabled());  // help is never touched
        QVERIFY(z.menuNamed("m_xtwh")->isEnabled());
        z.navigate("spSkinButton13");
        QCOMPARE(env.prompter.last(), QString("message:您没有此操作权限"));
        env.prompter.clear();
        z.navigate("spSkinButton8");  // 合同到期信息: never refused
        z.navigate("spSkinButton9");  // 欠费明细查询: never refused
        QVERIFY(!env.prompter.saw("您没有此操作权限"));
    }

    void navigationPanelFitsAndStays()
    {
        test::TestEnv env;
        TFormmain w(env.ctx);
        w.loginRunner = [] {};
        w.quitProgram = [] {};
        w.resize(1024, 768);
        w.show();
        QVERIFY(w.startUp());  // the open of the first show has ended
        auto* dock = w.findChild<QDockWidget*>("ExPanel1");
        QVERIFY(dock);
        QVERIFY(!(dock->features() & QDockWidget::DockWidgetClosable));
        QVERIFY(dock->isVisible());
        // Every caption shows whole, inside the panel.
        const QRect panel(dock->mapTo(&w, QPoint(0, 0)), dock->size());
        for (QToolButton* b : dock->findChildren<QToolButton*>()) {
            if (!b->isVisible())
                continue;
            QVERIFY2(b->width() >= b->fontMetrics().horizontalAdvance(b->text()) + 8, qPrintable(b->text()));
            QVERIFY2(panel.contains(QRect(b->mapTo(&w, QPoint(0, 0)), b->size())), qPrintable(b->text()));
        }
        QVERIFY2(w.minimumSizeHint().width() <= 1024 && w.minimumSizeHint().height() <= 768,
                 qPrintable(QString("%1x%2").arg(w.minimumSizeHint().width()).arg(w.minimumSizeHint().height())));
    }

    void everyWindowFitsTheScreen()
    {
        test::TestEnv env;
        TFormmain w(env.ctx);
        w.loginRunner = [] {};
        w.quitProgram = [] {};
        w.resize(1024, 768);
        w.show();
        QVERIFY(w.startUp());  // the open of the first show has ended
        const QSize room = w.mdiArea()->viewport()->size();
        QStringList tooLarge;
        for (const QString& name : registeredWindows()) {
            QWidget* win = w.openChild(name, true);
            QVERIFY2(win, qPrintable(name));
            QCoreApplication::processEvents();
            // After the window has adapted its layout to the space it got.
            const QSize need = win->minimumSizeHint().expandedTo(win->minimumSize());
            if (need.width() > room.width() || need.height() > room.height())
                tooLarge << QString("%1 %2x%3").arg(name).arg(need.width()).arg(need.height());
            w.CloseChildForms();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        QVERIFY2(tooLarge.isEmpty(),
                 qPrintable(QString("MDI area %1x%2: ").arg(room.width()).arg(room.height()) + tooLarge.join(", ")));
    }

    void everyDialogFitsTheScreen_data()
    {
        QTest::addColumn<QString>("dialog");
        for (const QString& name : dialogMakers().keys())
            QTest::newRow(qPrintable(name)) << name;
        QTest::newRow("print preview") << "QPrintPreviewDialog";
        QTest::newRow("paged print preview") << "PagePreviewDialog";
    }
    void everyDialogFitsTheScreen()
    {
        QFETCH(QString, dialog);
        QCOMPARE(QGuiApplication::primaryScreen()->availableGeometry().size(), QSize(1024, 768));
        test::TestEnv env;
        Query(env.db, "insert into zf_fjb (fjbh, fjmc, fjzt) values ('A101', '阳光公寓', '已租')").exec();
        Query(env.db, "insert into zf_fkxxb (fkxm, sfrz) values ('张三', '是')").exec();
        Query(env.db, "insert into zf_yzb (yzxm) values ('王五')").exec();
        QWidget opener;  // a window of the program, over the whole screen
        opener.resize(1024, 768);
        opener.show();
        QCoreApplication::processEvents();
        QString wrong;
        if (dialog == "QPrintPreviewDialog") {
            // Opened and closed inside the print service.
            test::onModal([&](QDialog* d) {
                wrong = misfit(d);
                d->reject();
            });
            const QPageLayout a5(QPageSize(QPageSize::A5), QPageLayout::Landscape, QMarginsF(10, 10, 10, 10));
            QtPrintService().preview(&opener, a5, "收费收据", [](QPagedPaintDevice&) {});
        } else if (dialog == "PagePreviewDialog") {
            struct Blank : PageSource {
                int pageCount() const override { return 500; }
                void paintPage(QPainter&, int) const override {}
            } blank;
            test::FakeProgressService progress;
            const QPageLayout a4(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(10, 10, 10, 10));
            PagePreviewDialog d(a4, "收费汇总报表", blank, progress, &opener);
            wrong = misfit(&d);
        } else {
            std::unique_ptr<QDialog> d(dialogMakers().value(dialog)(env, &opener));
            wrong = misfit(d.get());
        }
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    }

    void openingAWindowClosesTheOthers()
    {
        test::TestEnv env;
        registerWindow("TFormfjxx", windowFactory("ProbeWindow"));
        registerWindow("TFormyzcx", windowFactory("ProbeWindow"));
        TFormmain w(env.ctx);
        w.runCommand("s_fjxxgl");
        QPointer<QWidget> first = w.openWindow("TFormfjxx");
        QVERIFY(first);
        w.runCommand("N16");
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!first);
        QVERIFY(w.openWindow("TFormyzcx"));
        QCOMPARE(w.mdiArea()->subWindowList().size(), 1);
        QPointer<QWidget> second = w.openWindow("TFormyzcx");
        w.runCommand("N16");  // the same window again: a fresh instance
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!second);
        QVERIFY(w.openWindow("TFormyzcx"));
    }

    // Each window, once painted, has the next window's frame built ahead;
    // the frame waits hidden, out of the workspace's list, until a window
    // takes it, and goes with the window it framed.
    void nextWindowTakesTheFrameBuiltAhead()
    {
        test::TestEnv env;
        registerWindow("TFormfjxx", windowFactory("ProbeWindow"));
        registerWindow("TFormyzcx", windowFactory("ProbeWindow"));
        TFormmain w(env.ctx);
        w.resize(1024, 768);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        auto spares = [&w] {
            QList<QMdiSubWindow*> out;
            for (auto* f : w.findChildren<QMdiSubWindow*>(Qt::FindDirectChildrenOnly))
                if (!w.mdiArea()->subWindowList().contains(f))
                    out << f;
            return out;
        };
        w.runCommand("s_fjxxgl");
        QPointer<QMdiSubWindow> firstFrame = qobject_cast<QMdiSubWindow*>(w.openWindow("TFormfjxx")->parentWidget());
        QVERIFY(firstFrame);
        QTRY_COMPARE(spares().size(), 1);
        QPointer<QMdiSubWindow> ahead = spares().first();
        QVERIFY(ahead->isHidden());

        w.runCommand("N16");
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!firstFrame);
        QWidget* second = w.openWindow("TFormyzcx");
        QVERIFY(second);
        QCOMPARE(second->parentWidget(), ahead.data());
        QCOMPARE(w.mdiArea()->subWindowList(), QList<QMdiSubWindow*>{ahead.data()});
        QVERIFY(ahead->isVisible());
        QCOMPARE(ahead->windowTitle(), second->windowTitle());
        QTRY_COMPARE(spares().size(), 1);
        QVERIFY(spares().first() != ahead);

        w.CloseChildForms();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!ahead);
        QVERIFY(w.mdiArea()->subWindowList().isEmpty());
        QCOMPARE(spares().size(), 1);
    }

    void startUpDefaultsBackupFolderAndFeeItem()
    {
        test::TestEnv env;
        Query(env.db, "delete from zf_sfxmb").exec();
        env.db.close();
        // the program's own key file decides; give it the test key
        writeKey("test-key\n");
        TFormmain w(env.ctx);
        bool quit = false;
        w.quitProgram = [&] { quit = true; };
        QVERIFY(w.startUp());
        QVERIFY(!quit);
        QCOMPARE(env.settings->strautopath, programFolder() + "/backup");
        QCOMPARE(env.scalar("select dj from zf_sfxmb where sfmc='物业管理费'"), QString("8"));
        QVERIFY(w.panel(4)->text().isEmpty());  // SMS off
    }

    // A disk full at start-up keeps the fee item out: said as what did not
    // happen, with the cause (the clerk has done nothing that could be
    // undone); the start goes on and the backup folder is still saved.
    void feeItemNotAddedOnAFullDisk()
    {
        test::TestEnv env;
        Query(env.db, "delete from zf_sfxmb").exec();
        const QString file = env.db.path();
        env.db.close();
        const auto disk = test::SmallDisk::holding(file, 64 * 1024);
        if (!disk->ok())
            QSKIP("no tmpfs mount here");
        const auto closeFirst = qScopeGuard([&] { env.db.close(); });
        disk->fill("filler");
        writeKey("test-key\n");
        TFormmain w(env.ctx);
        bool quit = false;
        w.quitProgram = [&] { quit = true; };
        test::StderrCapture err;
        QVERIFY(w.startUp());
        QVERIFY(!quit);
        QCOMPARE(env.prompter.log.size(), 1);
        QVERIFY2(env.prompter.log[0].startsWith(QStringLiteral("error:收费项目“物业管理费”没有添加：磁盘已满。"))
                     && !env.prompter.log[0].contains(QStringLiteral("刚才的操作")),
                 qPrintable(env.prompter.log[0]));
        QCOMPARE(env.count("zf_sfxmb"), qint64(0));
        QCOMPARE(TGlobal(settingsFile()).strautopath, programFolder() + "/backup");
    }

    void smsModemAtStartUp_data()
    {
        QTest::addColumn<QString>("icom");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("panel");
        QTest::addColumn<bool>("ready");
        QTest::newRow("connected") << "3" << 1 << "短信设备连接成功,芯片为:FAKE-GSM!" << true;
        QTest::newRow("refused") << "3" << 0 << "短信设备连接失败!" << false;
        QTest::newRow("port not a number") << "COM3" << 1 << "" << false;
    }
    void smsModemAtStartUp()
    {
        QFETCH(QString, icom);
        QFETCH(int, result);
        QFETCH(QString, panel);
        QFETCH(bool, ready);
        test::TestEnv env;
        env.db.close();
        writeKey("test-key");
        test::FakeSmsModem sms;
        sms.connectResult = result;
        env.ctx.sms = &sms;
        env.settings->strfdxr = "Y";
        env.settings->icom = icom;
        TFormmain w(env.ctx);
        QVERIFY(w.startUp());
        QCOMPARE(w.panel(4)->text(), panel);
        QCOMPARE(env.db.smsReady, ready);
        if (icom == "3") {
            QCOMPARE(sms.connections.size(), 1);
            QCOMPARE(sms.connections[0].port, 3);
            QCOMPARE(sms.connections[0].baud, 115200);
        } else {
            QVERIFY(sms.connections.isEmpty());
        }
    }

    void wrongDatabaseKeyIsDataError()
    {
        test::TestEnv env;
        env.db.close();
        writeKey("not-the-key\n");
        TFormmain w(env.ctx);
        bool quit = false;
        w.quitProgram = [&] { quit = true; };
        QVERIFY(!w.startUp());
        QVERIFY(quit);
        QCOMPARE(env.prompter.last(), QString("message:data error"));
    }

    void chineseWhateverTheMachineSays()
    {
        QLocale::setDefault(QLocale::c());
        useChineseLocale();
        QCOMPARE(QLocale().language(), QLocale::Chinese);
        QCalendarWidget calendar;
        QCOMPARE(calendar.locale().dayName(1, QLocale::ShortFormat), QString("周一"));
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QString("取消"));
    }

    void zeroByteDatabaseIsDataError()
    {
        test::TestEnv env;
        const QString file = env.db.path();
        env.db.close();
        QFile::resize(file, 0);
        writeKey("test-key\n");
        TFormmain w(env.ctx);
        bool quit = false;
        w.quitProgram = [&] { quit = true; };
        QVERIFY(!w.startUp());
        QVERIFY(quit);
        QCOMPARE(env.prompter.log, QStringList{"message:data error"});
        QCOMPARE(QFileInfo(file).size(), 0);
        QVERIFY(!env.db.isOpen());
    }

    // A database whose key file is gone: no default key is written beside it,
    // the message and one line on stderr name the missing file, and no empty
    // main window stays behind the message.
    void missingKeyBesideTheDatabase()
    {
        MainShownPrompter prompter;
        test::TestEnv env;
        env.ctx.prompter = &prompter;
        const QString file = env.db.path();
        env.db.close();
        QVERIFY(!QFile::exists(databaseKeyFile()));
        QFile db(file);
        QVERIFY(db.open(QIODevice::ReadOnly));
        const QByteArray before = db.readAll();
        db.close();

        test::StderrCapture err;
        TFormmain w(env.ctx);
        prompter.main = &w;
        int quits = 0;
        w.quitProgram = [&] { ++quits; };
        w.show();
        QTRY_VERIFY_WITH_TIMEOUT(quits > 0, 10000);
        const QList<QByteArray> lines = err.lines();

        QCOMPARE(quits, 1);
        QCOMPARE(prompter.log.size(), 1);
        QVERIFY2(prompter.log[0].contains("lodgekeel.key") && prompter.log[0].contains("不存在"),
                 qPrintable(prompter.log[0]));
        QCOMPARE(prompter.mainShown, QList<bool>{false});
        QVERIFY(!QFile::exists(databaseKeyFile()));
        QVERIFY(db.open(QIODevice::ReadOnly));
        QVERIFY(db.readAll() == before);
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines[0].contains("lodgekeel.key") && lines[0].contains("missing"), lines[0].constData());
        QVERIFY(!env.db.isOpen());
    }

    // One running copy per program folder. A second start is refused before
    // it reads or writes anything there; the lock ends with its holder.
    void secondCopyOnOneFolderIsRefused()
    {
        test::TestEnv env;
        test::FakePrompter first, second;
        auto held = holdProgramFolder(first);
        QVERIFY(held);
        QVERIFY(first.log.isEmpty());
        QVERIFY(!holdProgramFolder(second));
        QCOMPARE(second.log, QStringList{"message:程序已经在运行，不能同时打开两次！"});
        held.reset();
        QVERIFY(holdProgramFolder(second));

        // The program itself, on a folder this test holds the way a running
        // copy does: it says so and makes nothing there.
        QTemporaryDir home;
        InstanceLock running(home.path());
        QVERIFY(running.isLocked());
        QProcess p;
        p.start(program(), {"--home", home.path()});
        QVERIFY(p.waitForStarted());
        QByteArray err;
        QTRY_VERIFY_WITH_TIMEOUT((err += p.readAllStandardError()).contains("another copy is running"), 10000);
        // (its message box waits for a click no one can give offscreen)
        p.kill();
        p.waitForFinished();
        QCOMPARE(QDir(home.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
                 QStringList{"lodgekeel.lock"});
    }

    // A copy killed outright leaves its lock file, never its lock.
    void killedCopyNeverBlocks()
    {
        QTemporaryDir home;
        QProcess p;
        p.start(program(), {"--home", home.path()});
        QVERIFY(p.waitForStarted());
        // The key file is written after the lock is taken; probing the lock
        // itself earlier could make the program's own try fail.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(home.path() + "/lodgekeel.key"), 10000);
        QVERIFY(!InstanceLock(home.path()).isLocked());
        ::kill(pid_t(p.processId()), SIGKILL);
        QVERIFY(p.waitForFinished());
        QVERIFY(QFile::exists(home.path() + "/lodgekeel.lock"));
        QVERIFY(InstanceLock(home.path()).isLocked());
    }

    // Only a lock another copy holds means "already running": a lock file
    // that cannot be opened or locked is named with its cause, on stderr
    // too, and the start ends before anything else of the folder is used.
    void unusableLockFileIsNamed_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("cause");
        QTest::newRow("a folder of that name") << "folder" << QStringLiteral("同名的是一个文件夹");
        QTest::newRow("another user's lock file") << "other user" << QStringLiteral("没有权限");
        QTest::newRow("read-only program folder")
            << "read-only" << (geteuid() == 0 ? QStringLiteral("文件系统是只读的") : QStringLiteral("没有权限"));
    }

    void unusableLockFileIsNamed()
    {
        QFETCH(QString, fault);
        QFETCH(QString, cause);
        QTemporaryDir home;
        setProgramFolder(home.path());
        const QString lockFile = home.path() + "/lodgekeel.lock";
        std::unique_ptr<test::ReadOnlyPath> readOnly;
        bool otherUser = false;
        if (fault == "folder") {
            QVERIFY(QDir().mkdir(lockFile));
        } else if (fault == "read-only") {
            readOnly = std::make_unique<test::ReadOnlyPath>(home.path());
            if (!readOnly->ok())
                QSKIP("no read-only bind mount here");
        } else {
            QVERIFY(InstanceLock(home.path()).isLocked());  // made, then let go
            QFile::setPermissions(home.path(), QFileDevice::Permissions(0x7755));
            if (geteuid() == 0)
                otherUser = true;  // checked as "nobody" sees the files
            else
                QFile::setPermissions(lockFile, {});
        }
        test::FakePrompter prompter;
        test::StderrCapture err;
        if (otherUser)
            ::setfsuid(65534);
        const auto held = holdProgramFolder(prompter);
        if (otherUser)
            ::setfsuid(0);
        const QList<QByteArray> lines = err.lines();
        QVERIFY(!held);
        QCOMPARE(prompter.log.size(), 1);
        QVERIFY2(prompter.log[0].startsWith("message:无法使用锁文件“" + lockFile + "”：" + cause),
                 qPrintable(prompter.log[0]));
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines[0].startsWith("lodgekeel: cannot lock " + QFile::encodeName(lockFile)), lines[0].constData());
        QFile::setPermissions(lockFile, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }

    // The program itself on a folder whose lock file is a folder: it says so
    // and makes nothing there (no key, no settings, no database).
    void programEndsOnAnUnusableLockFile()
    {
        QTemporaryDir home;
        QVERIFY(QDir(home.path()).mkdir("lodgekeel.lock"));
        QProcess p;
        p.start(program(), {"--home", home.path()});
        QVERIFY(p.waitForStarted());
        QByteArray err;
        QTRY_VERIFY_WITH_TIMEOUT((err += p.readAllStandardError()).contains("cannot lock"), 10000);
        QVERIFY2(!err.contains("another copy"), err.constData());
        p.kill();  // its message box waits for a click no one can give offscreen
        p.waitForFinished();
        QCOMPARE(QDir(home.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{"lodgekeel.lock"});
    }

    // A start that is refused (another copy on the folder, a lock, key,
    // data folder or database it cannot use, an upgrade it may not do) says
    // why in one message and one stderr line, makes, changes and removes
    // nothing in the folder but its lock file (no shipped folders made, no
    // leftover of a killed save or copy swept, no mode changed: a key file
    // others may read, a folder where the key goes) and ends with a failure.
    void refusedStartEndsWithAFailure_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("said");
        QTest::addColumn<QByteArray>("logged");
        const QString noLocks = QStringLiteral("”：文件系统不支持文件锁。程序不能启动。");
        QTest::newRow("another copy on the folder")
            << "held" << QStringLiteral("程序已经在运行，不能同时打开两次！") << QByteArray("another copy is running");
        QTest::newRow("a file system without locks (ENOLCK)") << "ENOLCK" << noLocks << QByteArray(": No locks available");
        QTest::newRow("a file system without locks (EINVAL)") << "EINVAL" << noLocks << QByteArray(": No locks available");
        QTest::newRow("wrong key") << "wrong key" << QStringLiteral("data error")
                                   << QByteArray("does not open with the key");
        QTest::newRow("key missing beside the database")
            << "no key" << QStringLiteral("lodgekeel.key”不存在") << QByteArray("is missing");
        QTest::newRow("a folder where the key goes")
            << "key folder" << QStringLiteral("lodgekeel.key”无法读取：同名的是一个文件夹")
            << QByteArray("cannot be read: Is a directory");
        QTest::newRow("a file where the data folder goes")
            << "dat a file" << QStringLiteral("/dat”不能写入：路径中有同名的文件")
            << QByteArray("cannot be written: Not a directory");
        QTest::newRow("operator codes made one by the upgrade")
            << "clash" << QStringLiteral("用户代号：“op1”、“op1〈制表符〉”") << QByteArray("was not upgraded");
        QTest::newRow("a newer database") << "newer" << QStringLiteral("比本程序新") << QByteArray("was not upgraded");
    }
    void refusedStartEndsWithAFailure()
    {
        QFETCH(QString, fault);
        QFETCH(QString, said);
        QFETCH(QByteArray, logged);
        test::TestEnv env;  // a program folder with its database
        const QString home = env.dir.path();
        if (fault == "clash") {
            for (const char* sql : {"drop table zf_pxbb", "insert into userk (dm, loginuser, userid) values ('op1', 'x', '002')",
                                    "insert into userk (dm, loginuser, userid) values ('op1' || char(9), 'y', '003')",
                                    "PRAGMA user_version=6"})
                env.db.execRaw(sql);
        } else if (fault == "newer") {
            env.db.execRaw(QStringLiteral("PRAGMA user_version=%1").arg(schema::kVersion + 1));
        }
        env.db.close();
        if (fault == "key folder") {
            QVERIFY(QDir(home).mkdir("lodgekeel.key"));
        } else if (fault != "no key") {
            writeKey(fault == "wrong key" ? "another-key\n" : "test-key\n");
            // as an office may have left it: readable by others
            QVERIFY(QFile::setPermissions(databaseKeyFile(), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                                  | QFileDevice::ReadGroup | QFileDevice::ReadOther));
        }
        if (fault == "dat a file") {
            QVERIFY(QDir(home + "/dat").removeRecursively());
            QFile dat(home + "/dat");
            QVERIFY(dat.open(QIODevice::WriteOnly));
        }
        std::unique_ptr<InstanceLock> held;
        if (fault == "held")
            held = std::make_unique<InstanceLock>(home);
        QMap<QString, QString> extra;
        if (fault == "ENOLCK" || fault == "EINVAL")
            extra.insert("LKSHIM_FLOCK_ERRNO", QString::number(fault == "ENOLCK" ? ENOLCK : EINVAL));
        // What a save and a backup cut off by a kill left.
        QVERIFY(QDir(home).mkpath("backup"));
        for (const char* name : {".lodgekeel.AbCdEf.tmp", "backup/2024050117qmtdemo.db.part"}) {
            QFile left(home + "/" + QString::fromUtf8(name));
            QVERIFY(left.open(QIODevice::WriteOnly));
        }
        auto before = snapshot(home);
        const ShimmedRun run = runShimmed(home, extra);
        QVERIFY(run.ended);
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.shown.size(), 1);
        QVERIFY2(run.shown[0].contains(said), qPrintable(run.shown[0]));
        QCOMPARE(run.lines.size(), 1);
        QVERIFY2(run.lines[0].contains(logged), run.lines[0].constData());
        auto after = snapshot(home);
        before.remove("lodgekeel.lock");
        after.remove("lodgekeel.lock");
        QCOMPARE(after.keys(), before.keys());
        QVERIFY(after == before);
    }

    // Under a file-size limit below what its open must write (an upgrade
    // of an office of version 8; a file of old 1 KB pages, converted in a
    // copy) the program is not killed: it says the cause in one message and
    // one stderr line, ends with a failure and leaves the database byte for
    // byte, with no journal a later open would play back into it.
    void fileSizeLimitAtTheOpen_data()
    {
        QTest::addColumn<bool>("oldPages");
        QTest::newRow("an upgrade") << false;
        QTest::newRow("old pages converted") << true;
    }
    void fileSizeLimitAtTheOpen()
    {
        QFETCH(bool, oldPages);
        if (QStandardPaths::findExecutable("prlimit").isEmpty())
            QSKIP("no prlimit here");
        test::TestEnv env;
        const QString home = env.dir.path(), file = env.db.path();
        // Notes ending in a blank, which the upgrade from version 8 drops
        // from every one of them: some 150 pages to write.
        env.db.execRaw("with recursive n(i) as (select 1 union all select i + 1 from n where i < 3000)"
                       " insert into zf_fjb (fjbh, bzsm) select 'R' || i, printf('%.200c', 'x') || ' ' from n");
        env.db.execRaw("PRAGMA user_version=8");
        env.db.close();
        if (oldPages) {
            sqlite3* raw = nullptr;
            sqlite3_open(QFile::encodeName(file).constData(), &raw);
            sqlite3_key(raw, "test-key", 8);
            defineSqlFunctions(raw);
            const QByteArray copy = QFile::encodeName(file + ".old");
            const QByteArray sql = "PRAGMA cipher_page_size=4096; ATTACH DATABASE '" + copy
                                   + "' AS old KEY 'test-key'; PRAGMA old.cipher_page_size=1024;"
                                     " SELECT sqlcipher_export('old'); PRAGMA old.user_version=8;"
                                     " DETACH DATABASE old;";
            QCOMPARE(sqlite3_exec(raw, sql.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
            sqlite3_close(raw);
            QVERIFY(QFile::remove(file) && QFile::rename(file + ".old", file));
        }
        writeKey("test-key\n");
        const QByteArray data = test::fileBytes(file);
        QVERIFY(data.size() > 600 * 1024);
        const QStringList files = QDir(QFileInfo(file).absolutePath()).entryList(QDir::Files | QDir::Hidden);

        const ShimmedRun run = runShimmed(home, {}, 128 * 1024);
        QVERIFY2(run.ended, "killed, or still running");
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.shown.size(), 1);
        QVERIFY2(run.shown[0].contains(QStringLiteral("（文件超过了允许的大小）")) && !run.shown[0].contains("刚才"),
                 qPrintable(run.shown[0]));
        QCOMPARE(run.lines.size(), 1);
        QVERIFY2(run.lines[0].contains("(File too large)"), run.lines[0].constData());
        QVERIFY(test::fileBytes(file) == data);
        // no journal, nor the conversion's copy
        QCOMPARE(QDir(QFileInfo(file).absolutePath()).entryList(QDir::Files | QDir::Hidden), files);

        // Without the limit the same office opens (converted) and is brought up to date.
        env.db.open(file, "test-key");
        QCOMPARE(env.scalar("PRAGMA user_version").toInt(), schema::kVersion);
        QCOMPARE(env.count("zf_fjb", "bzsm like '% '"), qint64(0));
    }

    // A first start makes its database under another name, flushes it to
    // the disk, renames it into place and flushes the folder, in that order;
    // the templates, pictures and manual are there once the database opened.
    void firstStartSyncsItsDatabaseBeforeTheRename()
    {
        QTemporaryDir home, logs;
        const QString log = logs.filePath("shim.log");
        QProcess p;
        p.setProcessEnvironment(shimmed(log, {{"LK_TRACE_START", "1"}}));
        p.start(program(), {"--home", home.path()});
        QByteArray err;
        const bool opened = saidOnStderr(p, err, "database open");
        p.kill();
        p.waitForFinished();
        QVERIFY2(opened, err.constData());
        for (const char* shipped : {"pic", "report", "操作说明"})
            QVERIFY2(QFileInfo(home.path() + "/" + QString::fromUtf8(shipped)).isDir(), shipped);
        const QString dat = home.path() + "/dat", made = dat + "/qmtdemo.db.new";
        QStringList events;  // those of the new file, its rename and its folder
        for (QString line : QString::fromUtf8(test::fileBytes(log)).split('\n')) {
            const QString path = line.section(' ', 1, 1);
            if (path == made || path == dat + "/qmtdemo.db" || path == dat)
                events << line.replace(home.path(), "~");
        }
        const int at = events.indexOf("rename ~/dat/qmtdemo.db.new ~/dat/qmtdemo.db");
        QVERIFY2(at > 0 && at + 1 < events.size(), qPrintable(events.join('\n')));
        QCOMPARE(events[at - 1], QString("fsync ~/dat/qmtdemo.db.new"));
        QCOMPARE(events[at + 1], QString("fsync ~/dat"));
    }

    // What a copy killed while it saved its settings left beside them (the
    // save's hidden temporary file) is removed by the next start that opens
    // the database, and nothing else: the copies the office keeps beside the
    // settings stay, whatever their suffix; a copy refused at the lock
    // removes nothing.
    void killedSaveIsSweptAtTheNextStart()
    {
        test::TestEnv env;
        const QString home = env.dir.path();
        env.db.close();
        writeKey("test-key\n");
        const QStringList kept{".other.AbCdEf.tmp", "lodgekeel.ini.202612", "lodgekeel.ini.AbCdEf",
                               "lodgekeel.ini.backup", "lodgekeel.ini.bak"};
        for (const QString& name : kept) {
            QFile f(home + "/" + name);
            QVERIFY(f.open(QIODevice::WriteOnly) && f.write("[Judge]\n") == 8);
        }
        const auto left = [&] {
            QStringList names = QDir(home).entryList({"lodgekeel.ini.*", ".lodgekeel.*", ".other.*"},
                                                     QDir::Files | QDir::Hidden);
            names.sort();
            return names;
        };
        {
            QTemporaryDir logs;
            const QString log = logs.filePath("shim.log");
            QProcess p;
            p.setProcessEnvironment(shimmed(log, {{"LKSHIM_STALL_RENAME", ".lodgekeel."}}));
            p.start(program(), {"--home", home});
            const bool stalled = QTest::qWaitFor([&] { return test::fileBytes(log).contains("stalled "); }, 20000);
            ::kill(pid_t(p.processId()), SIGKILL);
            p.waitForFinished();
            QVERIFY(stalled);
        }
        const QStringList killed = left();
        QCOMPARE(killed.size(), kept.size() + 1);
        const QStringList saves = killed.filter(QRegularExpression("^\\.lodgekeel\\.[A-Za-z0-9]{6}\\.tmp$"));
        QCOMPARE(saves.size(), 1);
        QVERIFY(test::fileBytes(home + "/" + saves[0]).startsWith("[Judge]\n"));
        {
            InstanceLock held(home);
            QCOMPARE(runShimmed(home).exitCode, 1);
        }
        QCOMPARE(left(), killed);

        QProcessEnvironment traced = QProcessEnvironment::systemEnvironment();
        traced.insert("LK_TRACE_START", "1");
        QProcess next;
        next.setProcessEnvironment(traced);
        next.start(program(), {"--home", home});
        QByteArray err;
        const bool opened = saidOnStderr(next, err, "database open");
        next.kill();
        next.waitForFinished();
        QVERIFY2(opened, err.constData());
        // (killed in its turn, maybe while it saved its own settings)
        QVERIFY(!QFile::exists(home + "/" + saves[0]));
        for (const QString& name : kept)
            QVERIFY2(QFile::exists(home + "/" + name), qPrintable(name));
    }

    // A first start killed while its login dialog is up (the key and the
    // database being made behind it), at moments from the dialog's first
    // paint to after the database is made: the next start always opens.
    void firstStartCutOffStartsAgain()
    {
        QProcessEnvironment traced = QProcessEnvironment::systemEnvironment();
        traced.insert("LK_TRACE_START", "1");
        // Reads the program's output until one of `stops` shows or it ends.
        const auto until = [](QProcess& p, QByteArray& out, const QList<QByteArray>& stops) {
            QElapsedTimer t;
            t.start();
            while (t.elapsed() < 30000) {
                out += p.readAll();
                for (const QByteArray& s : stops)
                    if (out.contains(s))
                        return s;
                if (p.state() == QProcess::NotRunning)
                    return QByteArray();
                p.waitForReadyRead(50);
            }
            return QByteArray();
        };
        for (int delayMs : {0, 0, 20, 100, 200, 260, 320, 400, 700}) {
            QTemporaryDir home;
            QProcess first;
            first.setProcessEnvironment(traced);
            first.setProcessChannelMode(QProcess::MergedChannels);
            first.start(program(), {"--home", home.path()});
            QByteArray out;
            QCOMPARE(until(first, out, {"login dialog shown"}), QByteArray("login dialog shown"));
            if (delayMs)
                QThread::msleep(delayMs);
            ::kill(pid_t(first.processId()), SIGKILL);
            first.waitForFinished();

            QProcess next;
            next.setProcessEnvironment(traced);
            next.setProcessChannelMode(QProcess::MergedChannels);
            next.start(program(), {"--home", home.path()});
            QByteArray said;
            const QByteArray end = until(next, said, {"database open", "data error", "cannot be written"});
            next.kill();
            next.waitForFinished();
            QVERIFY2(end == "database open" && said.contains("login dialog shown"),
                     qPrintable(QString("killed %1 ms after the dialog showed; the next start said: %2")
                                    .arg(delayMs)
                                    .arg(QString::fromUtf8(said))));
            QVERIFY(!QFile::exists(home.path() + "/dat/qmtdemo.db.new"));
            QVERIFY(!QFile::exists(home.path() + "/lodgekeel.key.new"));
        }
    }

    // A refused start (the key missing or wrong, a data folder it cannot
    // write or make, an upgrade it may not do or that fails, a file another
    // program holds) says why (and not that the clerk's operation was not
    // done: there was none) once, on stderr once with its real cause,
    // shows no empty main window and leaves the settings file, the key and
    // the database as they were.
    void refusedStartWritesNothing_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("said");       // in the message
        QTest::addColumn<QByteArray>("logged");  // in the stderr line
        QTest::newRow("key missing") << "no key" << QStringLiteral("lodgekeel.key”不存在") << QByteArray("missing");
        QTest::newRow("wrong key") << "wrong key" << QStringLiteral("data error")
                                   << QByteArray("does not open with the key");
        QTest::newRow("data folder read-only")
            << "read-only" << QStringLiteral("”不能写入：") << QByteArray("cannot be written");
        QTest::newRow("a file where the data folder goes")
            << "dat a file" << QStringLiteral("/dat”不能写入：路径中有同名的文件")
            << QByteArray("/dat cannot be written: Not a directory");
        QTest::newRow("names made one by the upgrade")
            << "clash" << QStringLiteral("数据库升级失败") << QByteArray("was not upgraded and is as it was");
        QTest::newRow("a newer database") << "newer" << QStringLiteral("比本程序新")
                                          << QByteArray("was not upgraded and is as it was");
        QTest::newRow("an upgrade step that fails")
            << "failed step" << QStringLiteral("data error\n数据库错误：kept as it is")
            << QByteArray("database error 1811: kept as it is; statement: update");
        QTest::newRow("a file another program holds")
            << "busy" << QStringLiteral("”正被另一个程序使用") << QByteArray("database error 5: database is locked");
        QTest::newRow("an index damaged, met by its rebuild")
            << "damaged index" << QStringLiteral("data error\n数据库错误：")
            << QByteArray("; statement: REINDEX PINYIN");
    }

    void refusedStartWritesNothing()
    {
        QFETCH(QString, fault);
        QFETCH(QString, said);
        QFETCH(QByteArray, logged);
        MainShownPrompter prompter;
        test::TestEnv env;
        env.ctx.prompter = &prompter;
        const QString file = env.db.path();
        if (fault == "clash") {
            for (const char* sql : {"drop table zf_pxbb", "insert into zf_fjb (fjbh) values ('A1')",
                                    "insert into zf_fjb (fjbh) values ('A1' || char(8203))", "PRAGMA user_version=6"})
                env.db.execRaw(sql);
        } else if (fault == "newer") {
            env.db.execRaw(QStringLiteral("PRAGMA user_version=%1").arg(schema::kVersion + 1));
        } else if (fault == "damaged index") {
            // recorded in another order: the open builds the indexes in PINYIN again
            env.db.execRaw("update zf_pxbb set kbb = 'ICU 71.1.0.0/1', pxbb = '141.0.0.0/1'");
        } else if (fault == "failed step") {
            // an office's own trigger refuses the cleaning of version 8
            for (const char* sql : {"insert into zf_fjb (fjbh, fjmc) values ('A1', 'a' || char(9) || 'b')",
                                    "create trigger kept before update on zf_fjb"
                                    " begin select raise(abort, 'kept as it is'); end",
                                    "PRAGMA user_version=7"})
                env.db.execRaw(sql);
        }
        const qint64 indexPage = env.scalar("select rootpage from sqlite_master where name = 'ix_zf_fjsfhzb_tenant'").toLongLong();
        env.db.close();
        if (fault == "damaged index") {
            QFile f(file);
            QVERIFY(f.open(QIODevice::ReadWrite) && f.seek((indexPage - 1) * 4096 + 512));
            QVERIFY(f.write(QByteArray(64, '\x5a')) == 64);
        }
        if (fault == "dat a file") {
            QVERIFY(QDir(QFileInfo(file).absolutePath()).removeRecursively());
            QFile dat(QFileInfo(file).absolutePath());
            QVERIFY(dat.open(QIODevice::WriteOnly));
        }
        // Another program holds the file throughout (the sqlcipher shell
        // in a transaction, say).
        sqlite3* holder = nullptr;
        const auto release = qScopeGuard([&] { sqlite3_close(holder); });
        if (fault == "busy") {
            sqlite3_open(QFile::encodeName(file).constData(), &holder);
            sqlite3_key(holder, "test-key", 8);
            QCOMPARE(sqlite3_exec(holder, "PRAGMA cipher_page_size=4096; BEGIN EXCLUSIVE", nullptr, nullptr, nullptr),
                     SQLITE_OK);
        }
        // A settings file as an office has it: strautopath empty, which a
        // start that went through would fill.
        {
            QFile ini(settingsFile());
            QVERIFY(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
            ini.write("[Judge]\r\nstrjczy=zs\r\nstrautopath=\r\n");
        }
        env.settings->LoadSettings();
        std::unique_ptr<test::ReadOnlyPath> readOnly;
        if (fault != "no key")
            writeKey(fault == "wrong key" ? "another-key\n" : "test-key\n");
        if (fault == "read-only") {
            readOnly = std::make_unique<test::ReadOnlyPath>(QFileInfo(file).absolutePath());
            if (!readOnly->ok())
                QSKIP("no read-only bind mount here");
        }
        const QByteArray ini = test::fileBytes(settingsFile()), key = test::fileBytes(databaseKeyFile()),
                         data = test::fileBytes(file);
        test::StderrCapture err;
        {
            TFormmain w(env.ctx);
            prompter.main = &w;
            int quits = 0;
            w.quitProgram = [&] { ++quits; };
            // The login dialog shows when the open takes its time (a held
            // file is waited for five seconds); the refusal closes it.
            test::onModal([](QDialog* d) { QTRY_VERIFY_WITH_TIMEOUT(!d->isVisible(), 15000); }, test::ModalShows::Maybe);
            w.show();
            QTRY_VERIFY_WITH_TIMEOUT(quits > 0, 15000);
            QCOMPARE(quits, 1);
            QVERIFY(w.startRefused());
        }
        env.settings.reset();  // as at the program's end
        const QList<QByteArray> lines = err.lines();
        QCOMPARE(prompter.log.size(), 1);
        QVERIFY2(prompter.log[0].contains(said), qPrintable(prompter.log[0]));
        // The clerk has done nothing yet: no operation is said as undone.
        QVERIFY2(!prompter.log[0].contains(QStringLiteral("刚才的操作")), qPrintable(prompter.log[0]));
        QCOMPARE(prompter.mainShown, QList<bool>{false});
        QVERIFY2(lines.size() == 1, lines.join('\n').constData());
        QVERIFY2(lines[0].startsWith("lodgekeel: ") && lines[0].contains(logged), lines[0].constData());
        QCOMPARE(test::fileBytes(settingsFile()), ini);
        QCOMPARE(test::fileBytes(databaseKeyFile()), key);
        QCOMPARE(test::fileBytes(file), data);
        QVERIFY(!env.db.isOpen());
    }

    // A save on a full disk, or into a data folder that went read-only,
    // shows a clear message naming the folder and no SQL (that goes to
    // stderr); nothing is saved, and once the fault is gone the same save
    // goes through.
    void saveOnAFullOrReadOnlyDisk_data()
    {
        QTest::addColumn<bool>("full");
        QTest::addColumn<QString>("said");
        QTest::newRow("full disk") << true << QStringLiteral("error:磁盘已满，刚才的操作没有完成。请在数据文件夹“%1”");
        QTest::newRow("read-only data folder")
            << false << QStringLiteral("error:数据文件夹“%1”不能写入，刚才的操作没有完成。");
    }

    void saveOnAFullOrReadOnlyDisk()
    {
        QFETCH(bool, full);
        QFETCH(QString, said);
        test::TestEnv env;
        const QString file = env.db.path(), dat = QFileInfo(file).absolutePath();
        std::unique_ptr<test::SmallDisk> disk;
        std::unique_ptr<test::ReadOnlyPath> readOnly;
        if (full) {
            env.db.close();
            disk = test::SmallDisk::holding(file, 256 * 1024);
            if (!disk->ok())
                QSKIP("no tmpfs mount here");
            env.db.open(file, "test-key");
            disk->fill("filler");
        } else {
            readOnly = std::make_unique<test::ReadOnlyPath>(dat);
            if (!readOnly->ok())
                QSKIP("no read-only bind mount here");
        }
        const qint64 before = env.count("zf_sfxmb");
        TFormsfmcsz w(env.ctx, nullptr);
        w.show();
        w.nameEdit()->setText(QStringLiteral("卫生费"));
        w.priceEdit()->setText("12.5");
        test::StderrCapture err;
        QTest::mouseClick(test::child<QPushButton>(&w, "spSkinButton13"), Qt::LeftButton);
        const QList<QByteArray> lines = err.lines();
        QCOMPARE(env.prompter.log.size(), 1);
        const QString shown = env.prompter.log[0];
        QVERIFY2(shown.startsWith(said.arg(QDir::toNativeSeparators(dat))), qPrintable(shown));
        QVERIFY2(!shown.contains("zf_sfxmb") && !shown.contains("insert", Qt::CaseInsensitive), qPrintable(shown));
        QCOMPARE(lines.size(), 1);  // one failure, one line
        QVERIFY2(lines[0].startsWith("lodgekeel: database error") && lines[0].contains("zf_sfxmb"),
                 lines[0].constData());
        QCOMPARE(env.count("zf_sfxmb"), before);

        if (full)
            QVERIFY(QFile::remove(dat + "/filler"));
        readOnly.reset();
        env.prompter.clear();
        w.nameEdit()->setText(QStringLiteral("卫生费"));
        w.priceEdit()->setText("12.5");
        QTest::mouseClick(test::child<QPushButton>(&w, "spSkinButton13"), Qt::LeftButton);
        QCOMPARE(env.prompter.log, QStringList());
        QCOMPARE(env.count("zf_sfxmb"), before + 1);
        env.db.close();  // before the small disk goes
    }

    void pastedLinesNeverReachTheSettings()
    {
        test::TestEnv env;
        QFile ini(programPath("lodgekeel.ini"));
        const auto iniText = [&] {
            ini.open(QIODevice::ReadOnly);
            const QByteArray b = ini.readAll();
            ini.close();
            return b;
        };
        const QByteArray before = iniText();
        Tloginfm dlg(env.ctx);
        dlg.show();
        dlg.Edit1->clear();
        // A code keeps what was copied, and the login refuses a line break inside.
        QApplication::clipboard()->setText("admin\r\nInitialOperatorPassword=1");
        dlg.Edit1->paste();
        QCOMPARE(dlg.Edit1->text(), QString("admin\r\nInitialOperatorPassword=1"));
        dlg.Edit2->setText("888888");
        dlg.login();
        QCOMPARE(env.prompter.last(), QString("message:用户代码不能含有换行或控制字符！"));
        QVERIFY(!env.db.loginOk);
        QCOMPARE(iniText(), before);
    }

    // At start the menus and the navigation panel are built once the login
    // dialog has painted, while it waits; the login then applies the rights.
    void partsFollowTheLoginDialog()
    {
        test::TestEnv env;
        TFormmain w(env.ctx, nullptr, TFormmain::Parts::AfterLoginShows);
        bool quit = false;
        w.quitProgram = [&] { quit = true; };
        QVERIFY(!w.command("s_czxzgl") && !w.findChild<QDockWidget*>("ExPanel1"));
        bool builtWhileShown = false;
        test::onModal([&](QDialog* d) {
            builtWhileShown = QTest::qWaitFor([&] { return w.findChild<QDockWidget*>("ExPanel1") != nullptr; }, 5000)
                              && d->isVisible() && w.command("s_czxzgl");
            test::child<QLineEdit>(d, "Edit1")->clear();
            QTest::keyClicks(test::child<QLineEdit>(d, "Edit1"), "admin");
            QTest::keyClicks(test::child<QLineEdit>(d, "Edit2"), "888888");
            QTest::mouseClick(test::child<QPushButton>(d, "spSkinButton3"), Qt::LeftButton);
        });
        w.loginTrigger();
        QVERIFY(builtWhileShown);
        QVERIFY(env.db.loginOk && !quit);
        QVERIFY(w.command("s_czxzgl")->isEnabled());  // admin's rights applied to the built menu
        QCOMPARE(w.panel(1)->text(), QString("admin"));
    }

    // An open started before the main window is handed to its start-up as if
    // opened there: with the key of the time it started, failure included.
    void earlyOpenIsCollectedByStartUp()
    {
        test::TestEnv env;
        env.db.close();
        writeKey("test-key\n");
        auto* early = new DatabaseOpening(databaseOpener(env.db, *env.settings));
        early->start();
        writeKey("another-key\n");
        TFormmain w(env.ctx);
        w.setDatabaseOpening(early);
        QVERIFY(w.startUp());
        QVERIFY(env.db.isOpen());
        QCOMPARE(env.scalar("select dm from userk where dm = 'admin'"), QString("admin"));
        env.db.close();

        auto* wrong = new DatabaseOpening(databaseOpener(env.db, *env.settings));
        wrong->start();
        writeKey("test-key\n");
        TFormmain z(env.ctx);
        z.setDatabaseOpening(wrong);
        bool quit = false;
        z.quitProgram = [&] { quit = true; };
        QVERIFY(!z.startUp());
        QVERIFY(quit && !env.db.isOpen());
        QCOMPARE(env.prompter.last(), QString("message:data error"));
    }

    // A file whose indexes are in another pinyin order (version 6) has them
    // built again by the open on its worker, the steps shown whether the
    // login's event loop runs or start-up waits for the open; without ICU's
    // collator the program says so and ends, the file unchanged, also when
    // the file's order is this program's (it would list in another order).
    void pinyinOrderAtStartUp_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("shown while the login dialog waits") << "events";
        QTest::newRow("shown while start-up waits") << "wait";
        QTest::newRow("no collator") << "none";
        QTest::newRow("no collator, the file in this order") << "none, in order";
    }
    void pinyinOrderAtStartUp()
    {
        QFETCH(QString, how);
        test::TestEnv env;
        if (how != "none, in order") {
            env.db.execRaw("drop table zf_pxbb");
            env.db.execRaw("PRAGMA user_version=6");
        }
        env.db.close();
        writeKey("test-key\n");
        const auto restore = qScopeGuard([] { setPinyinCollatorLocale("zh"); });
        if (how.startsWith("none"))
            setPinyinCollatorLocale("xx");
        const auto fileBytes = [&] {
            QFile f(databaseFile());
            f.open(QIODevice::ReadOnly);
            return f.readAll();
        };
        const QByteArray before = fileBytes();
        TFormmain w(env.ctx);
        bool quit = false;
        w.quitProgram = [&] { quit = true; };
        auto* opening = new DatabaseOpening(databaseOpener(env.db, *env.settings));
        w.setDatabaseOpening(opening);
        opening->start();
        if (how == "events")
            QTRY_VERIFY_WITH_TIMEOUT(!env.progress.tasks.empty() && env.progress.lastTask().closed, 20000);
        QCOMPARE(w.startUp(), !how.startsWith("none"));
        if (how.startsWith("none")) {
            QVERIFY(quit && !env.db.isOpen());
            QCOMPARE(env.prompter.last(), "message:" + pinyinorder::Missing().message());
            QVERIFY(env.progress.tasks.empty());
            QCOMPARE(fileBytes(), before);
            return;
        }
        QCOMPARE(env.progress.tasks.size(), size_t(1));
        const auto& task = env.progress.lastTask();
        QCOMPARE(task.title, QString("数据库升级"));
        QCOMPARE(task.labels.first(), QString("正在按新的拼音顺序重建索引…"));
        QCOMPARE(task.last, qint64(pinyinorder::kOrderSteps));
        QVERIFY(task.closed);
        QCOMPARE(env.scalar("PRAGMA user_version"), QString::number(schema::kVersion));
        QCOMPARE(env.scalar("PRAGMA integrity_check"), QString("ok"));
    }

    // The first start of a new office makes its database in this program's
    // order: nothing to build again, no steps shown over the login.
    void newOfficeBuildsNothingAgain()
    {
        test::TestEnv env;
        const QString file = env.db.path();
        env.db.close();
        QVERIFY(QFile::remove(file));
        TFormmain w(env.ctx);
        w.quitProgram = [] {};
        auto* opening = new DatabaseOpening(databaseOpener(env.db, *env.settings));
        w.setDatabaseOpening(opening);
        opening->start();
        QVERIFY(w.startUp());
        QVERIFY(QFile::exists(file));
        QCOMPARE(env.progress.tasks.size(), size_t(0));
        QVERIFY(env.prompter.log.isEmpty());
    }

    // The login dialog shows while the database is still opening (held here
    // until the test lets it go); the login waits for the open, and the steps
    // that follow the open run once, before the code is checked. A failed
    // open closes the dialog, says "data error" and ends the program.
    void loginWhileTheDatabaseOpens_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("openFails");
        QTest::newRow("登录 waits for the open") << "click" << false;
        QTest::newRow("Enter waits for the open") << "enter" << false;
        QTest::newRow("the open ends first, then the hint shows") << "wait" << false;
        QTest::newRow("the open fails while the dialog waits") << "wait" << true;
        QTest::newRow("the open fails while 登录 waits") << "click" << true;
    }
    void loginWhileTheDatabaseOpens()
    {
        QFETCH(QString, action);
        QFETCH(bool, openFails);
        // Records whether the login dialog was still up when a message came.
        struct OrderPrompter : test::FakePrompter {
            QStringList dialogs;
            QWidget* main = nullptr;
            QList<bool> mainShown;
            void message(const QString& text) override
            {
                auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
                dialogs << (d && d->isVisible() ? d->objectName() : QString());
                mainShown << (main && main->isVisible());
                test::FakePrompter::message(text);
            }
        } prompter;
        struct Modem : test::FakeSmsModem {
            std::function<void()> connecting;
            int Sms_Connection(int port, int baud, QString* chip) override
            {
                connecting();
                return test::FakeSmsModem::Sms_Connection(port, baud, chip);
            }
        } sms;
        test::TestEnv env;
        env.ctx.prompter = &prompter;
        env.ctx.sms = &sms;
        env.settings->strfdxr = "Y";
        env.settings->icom = "3";
        env.settings->strjczy = "zs";  // the login writes "admin" here
        Query(env.db, "delete from zf_sfxmb").exec();
        env.db.close();
        writeKey(openFails ? "another-key\n" : "test-key\n");
        bool loginCheckedBeforeConnect = true;
        sms.connecting = [&] { loginCheckedBeforeConnect = env.db.loginOk || env.settings->strjczy != "zs"; };

        QSemaphore gate;
        std::atomic<bool> ended = false;
        TFormmain w(env.ctx);
        prompter.main = &w;
        int quits = 0;
        w.quitProgram = [&] { ++quits; };
        w.setDatabaseOpening(new DatabaseOpening([&gate, &ended, open = databaseOpener(env.db, *env.settings)] {
            gate.tryAcquire(1, 5000);  // five seconds at most, should the dialog never show
            const auto end = qScopeGuard([&] { ended = true; });
            open();
        }));
        test::child<QTimer>(&w, "Timer2")->setInterval(0);  // the designed second is not waited for here

        bool shownWhileOpening = false, hintWhileOpening = true, heldAtLogin = false, followUpsWaited = false;
        std::thread later;
        test::onModal([&](QDialog* d) {
            shownWhileOpening = !ended;
            hintWhileOpening = test::child<QLabel>(d, "lts")->isVisible();
            followUpsWaited = env.settings->strautopath.isEmpty() && sms.connections.isEmpty();
            auto* code = test::child<QLineEdit>(d, "Edit1");
            auto* password = test::child<QLineEdit>(d, "Edit2");
            code->clear();
            QTest::keyClicks(code, "admin");
            QTest::keyClicks(password, "888888");
            if (action == "wait") {
                gate.release();
                if (openFails) {
                    QTRY_VERIFY(!d->isVisible());
                    return;
                }
                QTRY_VERIFY(test::child<QLabel>(d, "lts")->isVisible());  // admin's password is the initial one
            } else {
                later = std::thread([&gate] {
                    QThread::msleep(100);
                    gate.release();
                });
                heldAtLogin = !ended;
            }
            if (action == "enter")
                QTest::keyClick(password, Qt::Key_Return);
            else
                QTest::mouseClick(test::child<QPushButton>(d, "spSkinButton3"), Qt::LeftButton);
        });
        w.show();
        QTRY_VERIFY_WITH_TIMEOUT(quits > 0 || w.timer1()->isActive(), 10000);
        if (later.joinable())
            later.join();
        QVERIFY(shownWhileOpening);
        QVERIFY(!hintWhileOpening);
        QVERIFY(followUpsWaited);
        if (action != "wait")
            QVERIFY(heldAtLogin);
        if (openFails) {
            QCOMPARE(prompter.log, QStringList{"message:data error"});
            QCOMPARE(prompter.dialogs, QStringList{QString()});  // the dialog went first
            QCOMPARE(prompter.mainShown, QList<bool>{false});      // and the main window too
            QCOMPARE(quits, 1);
            QVERIFY(!env.db.loginOk && !w.timer1()->isActive());
            QVERIFY(sms.connections.isEmpty());
            QVERIFY(env.settings->strautopath.isEmpty());
            QCOMPARE(env.settings->strjczy, QString("zs"));  // no code was checked
            return;
        }
        QVERIFY2(prompter.log.isEmpty(), qPrintable(prompter.log.join("; ")));
        QCOMPARE(quits, 0);
        QVERIFY(env.db.loginOk);
        QCOMPARE(w.panel(1)->text(), QString("admin"));
        QCOMPARE(sms.connections.size(), 1);
        QVERIFY(!loginCheckedBeforeConnect);
        QCOMPARE(w.panel(4)->text(), QString("短信设备连接成功,芯片为:FAKE-GSM!"));
        QCOMPARE(env.settings->strautopath, programFolder() + "/backup");
        QCOMPARE(env.scalar("select count(*) from zf_sfxmb where sfmc = '物业管理费'"), QString("1"));
        QCOMPARE(env.scalar("select dj from zf_sfxmb where sfmc = '物业管理费'"), QString("8"));
    }

    void loginSequences_data()
    {
        QTest::addColumn<QStringList>("passwords");
        QTest::addColumn<bool>("loggedIn");
        QTest::addColumn<bool>("closed");
        QTest::newRow("two wrong then right") << QStringList{"1", "2", "888888"} << true << true;
        QTest::newRow("three wrong") << QStringList{"1", "2", "3"} << false << true;
        QTest::newRow("non-numeric never counts") << QStringList{"a", "b", "c", "1", "2"} << false << false;
    }
    void loginSequences()
    {
        QFETCH(QStringList, passwords);
        QFETCH(bool, loggedIn);
        QFETCH(bool, closed);
        test::TestEnv env;
        Tloginfm dlg(env.ctx);
        bool rights = false;
        dlg.onSuccess = [&] { rights = true; };
        dlg.show();
        QVERIFY(dlg.lts->isVisible());  // initial password still in use
        QCOMPARE(dlg.Edit1->text(), QString("admin"));
        env.settings->strjczy = "stale";  // so that only the login can put "admin" back
        for (const QString& p : passwords) {
            dlg.Edit2->setText(p);
            dlg.login();
        }
        QCOMPARE(env.db.loginOk, loggedIn);
        QCOMPARE(rights, loggedIn);
        QCOMPARE(!dlg.isVisible(), closed);
        if (loggedIn)
            QCOMPARE(env.db.currentOperatorId, QString("001"));
        // the code of the last checked attempt is kept for the next start
        QCOMPARE(env.settings->strjczy, QString("admin"));
        if (!passwords.contains("a"))
            return;
        QVERIFY(env.prompter.log.contains("info:提示:密码必须为数字值！"));
    }

    // The hint comes from a flag kept where passwords are stored, not from
    // hashing the initial password before the dialog appears.
    void initialPasswordHintFollowsTheStoredFlag()
    {
        test::TestEnv env;
        QCOMPARE(operators::changePassword(env.db, "admin", "888888", "123456"), operators::ChangeResult::Changed);
        {
            Tloginfm dlg(env.ctx);
            dlg.show();
            QVERIFY(!dlg.lts->isVisible());
            dlg.Edit2->setText("123456");
            dlg.login();
            QVERIFY(env.db.loginOk);
        }
        // the office made 123456 its initial password: the next login notices
        env.settings->initialOperatorPassword = "123456";
        {
            Tloginfm dlg(env.ctx);
            dlg.show();
            QVERIFY(!dlg.lts->isVisible());
            dlg.Edit2->setText("123456");
            dlg.login();
            QVERIFY(env.db.loginOk);
        }
        Tloginfm again(env.ctx);
        again.show();
        QVERIFY(again.lts->isVisible());
        // no hash is read for the hint: an unreadable stored password still shows it
        Query(env.db, "update userk set pd = 'x' where dm = 'admin'").exec();
        Tloginfm third(env.ctx);
        third.show();
        QVERIFY(third.lts->isVisible());
    }

    void loginMessages()
    {
        test::TestEnv env;
        Tloginfm dlg(env.ctx);
        dlg.show();
        dlg.Edit1->setText("nobody");
        dlg.Edit2->setText("1");
        dlg.login();
        QCOMPARE(env.prompter.last(), QString("message:用户或密码输入不对！"));
        QCOMPARE(env.settings->strjczy, QString("nobody"));
        dlg.Edit1->setText("admin");
        dlg.Edit2->setText("2");
        dlg.login();
        QCOMPARE(env.prompter.last(), QString("message:口令错误!,请核对后重新输入！"));
        dlg.Edit2->clear();
        dlg.login();
        QCOMPARE(env.prompter.last(), QString("message:请输和用户名和密码"));
        QCOMPARE(dlg.loginFailures, 2);
    }

    void exitBackupOnePerHour()
    {
        QTemporaryDir d;
        const QString db = d.path() + "/qmtdemo.db";
        const QByteArray key = "test-key";
        const auto rows = [&](const QString& file) {
            Tdbhouse h;
            h.open(file, key);
            return Query(h, "select count(*) as expr1000 from zf_fjb").open().asInt("expr1000");
        };
        {
            Tdbhouse h;
            h.open(db, key);
        }
        const QString folder = d.path() + "/backup";
        QCOMPARE(exitBackup(db, folder, QDateTime(QDate(2024, 5, 1), QTime(17, 45)), key),
                 folder + "/2024050117qmtdemo.db");
        {
            Tdbhouse h;
            h.open(db, key);
            Query(h, "insert into zf_fjb (fjbh) values ('A101')").exec();
        }
        exitBackup(db, folder, QDateTime(QDate(2024, 5, 1), QTime(17, 59)), key);
        exitBackup(db, folder, QDateTime(QDate(2024, 5, 1), QTime(18, 1)), key);
        QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList({"2024050117qmtdemo.db", "2024050118qmtdemo.db"}));
        QCOMPARE(rows(folder + "/2024050117qmtdemo.db"), 1);
        // a copy that cannot be made leaves the hour's good copy alone
        QCOMPARE(exitBackup(d.path() + "/missing.db", folder, QDateTime(QDate(2024, 5, 1), QTime(17, 0)), key),
                 QString());
        QCOMPARE(exitBackup(db, d.path() + "/no/such/deep", QDateTime::currentDateTime(), key), QString());
        // nor does a file that does not open with the key or is damaged
        const QDateTime five(QDate(2024, 5, 1), QTime(17, 30));
        QCOMPARE(exitBackup(db, folder, five, "wrong-key"), QString());
        QFile f(db);
        QVERIFY(f.open(QIODevice::ReadWrite));
        f.seek(f.size() / 2);
        f.write(QByteArray(4096, '\x5a'));
        f.close();
        QCOMPARE(exitBackup(db, folder, five, key), QString());
        QFile::resize(db, 0);
        QCOMPARE(exitBackup(db, folder, five, key), QString());
        QCOMPARE(rows(folder + "/2024050117qmtdemo.db"), 1);
        QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList({"2024050117qmtdemo.db", "2024050118qmtdemo.db"}));
    }

    // A backup folder set without its full path lies in the program folder,
    // wherever the program was started from.
    void exitBackupFolderWithoutFullPath()
    {
        QTemporaryDir home, elsewhere;
        setProgramFolder(home.path());
        const QString saved = QDir::currentPath();
        QVERIFY(QDir::setCurrent(elsewhere.path()));
        const QString db = home.path() + "/qmtdemo.db";
        {
            Tdbhouse h;
            h.open(db, "test-key");
        }
        const QString written = exitBackup(db, "autobak", QDateTime(QDate(2024, 5, 1), QTime(9, 0)), "test-key");
        QDir::setCurrent(saved);
        QCOMPARE(written, home.path() + "/autobak/2024050109qmtdemo.db");
        QVERIFY(QFile::exists(written));
        QVERIFY(QDir(elsewhere.path()).isEmpty());
    }
};

QTEST_MAIN(TstMainWindow)
#include "tst_mainwindow.moc"
