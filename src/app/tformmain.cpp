/*
 * Runs the main window from first show to exit. The first show arms a timer, the timer runs the
 * login dialog, the dialog's first paint starts the database open on a worker, and startUp()
 * collects the result in this thread. m_opened records that result, and login, failure and closing
 * all go by it. Menu and button clicks are looked up by object name in tables and mostly end in
 * openChild(), which tracks windows by class name in m_open. Operator rights live in the enabled
 * state of the menu actions, which the navigation buttons consult too. closeEvent() closes the
 * child windows, settles a started open, then closes the connection and makes the backup.
 */
#include "app/tformmain.h"
#include "app/application.h"
#include "app/databaseopening.h"
#include "db/exitbackup.h"
#include "base/menutree.h"
#include "base/rights.h"
#include "db/schema.h"
#include "db/pinyinorder.h"
#include "base/tglobal.h"
#include "app/tloginfm.h"
#include "common/hooks.h"
#include "base/paths.h"
#include "base/text.h"
#include "base/words.h"
#include "platform/smsmodem.h"
#include "register/duealarms.h"
#include "db/query.h"
#include "db/tdbhouse.h"
#include <QApplication>
#include <QCloseEvent>
#include <QDockWidget>
#include <QFile>
#include <QScrollArea>
#include <QScrollBar>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPainter>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <cstdio>
#include <functional>
#include <utility>

namespace lk {

namespace {

// Start-up milestones on stderr when LK_TRACE_START is set: a test that runs
// the program itself learns when the login dialog is up.
void traceStart(const char* what)
{
    // The environment is read once, at the first call; a change made later in the same process has
    // no effect.
    static const bool on = qEnvironmentVariableIsSet("LK_TRACE_START");
    if (on)
        std::fprintf(stderr, "lodgekeel: %s\n", what);
}

// A navigation button drawn by itself: a style sheet would bring Qt's style
// sheet machinery into memory while the login dialog waits.
class NavButton : public QToolButton {
public:
    explicit NavButton(QWidget* parent) : QToolButton(parent)
    {
        QFont f = font();
        f.setPointSize(11);
        setFont(f);
        // Makes Qt repaint the button when the mouse enters or leaves; paintEvent() picks the face
        // colour from underMouse(), which would otherwise show late.
        setAttribute(Qt::WA_Hover);
    }
    QSize sizeHint() const override
    {
        const QSize text = fontMetrics().size(Qt::TextSingleLine, this->text());
        // Padding on both sides plus one pixel of outline per side: a caption 66 wide and 15 high
        // gives 66 + 8 + 2 = 76 by 15 + 8 + 2 = 25.
        return {text.width() + 2 * kPadding + 2, text.height() + 2 * kPadding + 2};
    }
    // Keeps a layout from squeezing the button below its caption; the panel's width in
    // buildNavigation() relies on this.
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor face = isDown() ? QColor(0xc4, 0xd6, 0xe8)
                            : underMouse() ? QColor(0xdb, 0xe8, 0xf5)
                                           : QColor(0xf4, 0xf8, 0xfc);
        p.setPen(QColor(0x9d, 0xb4, 0xcc));
        p.setBrush(face);
        // A one-pixel pen is centred on its path, so the half-pixel inset puts the outline on
        // whole pixels: for a width of 100 it runs from 0.5 to 99.5 and covers pixels 0 to 99.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
        p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
        p.drawText(rect(), Qt::AlignCenter, text());
        if (hasFocus()) {
            p.setRenderHint(QPainter::Antialiasing, false);
            p.setPen(QPen(QColor(0x4a, 0x6f, 0x96), 1, Qt::DotLine));
            p.setBrush(Qt::NoBrush);
            // drawRect() with whole numbers paints one pixel beyond the rectangle's width, hence 4
            // on the far sides: at width 100 the dots cover pixels 3 to 96, which leaves three
            // free on either side.
            p.drawRect(rect().adjusted(3, 3, -4, -4));
        }
    }

private:
    static constexpr int kPadding = 4;
};

// One button of the navigation panel. The button name is the key navigate() searches by, and the
// command names the menu action whose enabled state decides whether the click is allowed.
struct NavRow {
    const char* button;
    const char* caption;
    const char* command;    // "" : the button tests nothing
    const char* className;  // window opened
    bool visible = true;
};

// Table order is the order on the panel. The row with an empty class name is handled by navigate()
// before it would reach openChild(). Class names are given here and again in commandWindows(), so
// a window that is renamed must be changed in both.
const NavRow kNav[] = {
    {"spSkinButton13", "房屋信息管理", "s_fjxxgl", "TFormfjxx"},
    {"spSkinButton1", "出租续租管理", "s_czxzgl", "TFormftgl"},
    {"spSkinButton5", "租户信息登记", "s_fkxxdj", "TFormfkcx"},
    {"spSkinButton6", "收费名称设置", "s_sfmcsz", "TFormsfmcsz"},
    {"spSkinButton11", "租金报警信息", "s_bjxx", ""},
    {"spSkinButton12", "收费汇总查询", "s_sfhzcx", "TFormsfhzcx"},
    {"spSkinButton14", "收费明细查询", "s_sfmxcx", "TFormsfmxcx"},
    {"spSkinButton2", "房屋出租情况", "s_fjczqkcx", "TFormczqkcx"},
    {"spSkinButton3", "房屋出租历史", "s_fjczlscx", "TFormczlscx"},
    {"spSkinButton7", "水电费查询", "s_sdcx", "TFormsdcx", false},
    {"spSkinButton4", "财务收支管理", "N17", "TFormcwgl"},
    {"spSkinButton8", "合同到期信息", "", "TFormhtdqcx"},
    {"spSkinButton9", "欠费明细查询", "", "TFormqfcx"},
    {"spSkinButton10", "统一抄表管理", "N7", "TFormtycbgl"},
};

// Runs `then` (in the context's thread, while the context lives) once the
// watched widget has painted for the first time.
class AfterFirstPaint : public QObject {
public:
    // The watched widget owns the filter, so no one has to delete it; if the widget goes before it
    // ever paints, the callback never runs.
    AfterFirstPaint(QWidget* watched, QObject* context, std::function<void()> then)
        : QObject(watched), m_context(context), m_then(std::move(then))
    {
        watched->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* e) override
    {
        // The filter sees the event before the widget has drawn, so the callback is put off to the
        // next turn of the event loop. Exchanging m_then for an empty function makes later paints
        // pass without scheduling it again.
        if (e->type() == QEvent::Paint && m_then)
            QTimer::singleShot(0, m_context, std::exchange(m_then, {}));
        return false;
    }

private:
    QPointer<QObject> m_context;
    std::function<void()> m_then;
};

// Menu commands and the window each opens.
const QHash<QString, QString>& commandWindows()
{
    // The due-alarm command and N9 are absent because runCommand() handles them itself. A name
    // that is not here yields an empty class name, and runCommand() then opens nothing.
    static const QHash<QString, QString> map = {
        {"s_fjxxgl", "TFormfjxx"},     {"s_czxzgl", "TFormftgl"},     {"s_fkxxdj", "TFormfkcx"},
        {"s_sfmcsz", "TFormsfmcsz"},   {"s_sfhzcx", "TFormsfhzcx"},   {"s_sfmxcx", "TFormsfmxcx"},
        {"s_fjczqkcx", "TFormczqkcx"}, {"s_fjczlscx", "TFormczlscx"}, {"s_sdcx", "TFormsdcx"},
        {"N17", "TFormcwgl"},          {"N7", "TFormtycbgl"},         {"s_fjyd", "TFormfjyd"},
        {"N16", "TFormyzcx"},          {"s_qtcssz", "TFormqtcs"},     {"s_dyxxsz", "TFormdysz"},
        {"N3", "TFormkhqkcx"},         {"N5", "TFormqktj"},           {"N15", "TFormyjcx"},
        {"s_xtcsh", "TFormxtcsh"},     {"s_czygl", "Tuserfm"},        {"s_sqgl", "Tyhsqglfm"},
        {"s_sjbf", "TFormxtbf"},       {"N4", "TFormzxbz"},
    };
    return map;
}

}  // namespace

// With Parts::AfterLoginShows the action and menu tables stay empty until buildParts() runs, so
// command() and menuNamed() return null until then.
TFormmain::TFormmain(AppContext& ctx, QWidget* parent, Parts parts) : QMainWindow(parent), m_ctx(ctx)
{
    setObjectName(QStringLiteral("Formmain"));
    setWindowTitle(QStringLiteral("栖木物业房屋出租管理系统软件"));
    m_mdi = new QMdiArea(this);
    m_mdi->setObjectName(QStringLiteral("Image1"));
    QLinearGradient g(0, 0, 0, 900);
    g.setColorAt(0, QColor(0xe8, 0xf0, 0xf8));
    g.setColorAt(1, QColor(0xc4, 0xd6, 0xe8));
    m_mdi->setBackground(QBrush(g));
    setCentralWidget(m_mdi);
    if (parts == Parts::Now)
        buildParts();
    // Built at once even when the menus are put off: afterOpen() and afterLogin() write to the
    // panels by index.
    buildStatusBar();

    m_timer1 = new QTimer(this);
    m_timer1->setObjectName(QStringLiteral("Timer1"));
    m_timer1->setInterval(1500);
    m_timer1->setSingleShot(true);
    // Armed by afterLogin(). The due-alarm button and command stop it, so a clerk who asks within
    // the 1.5 seconds does not get the automatic check as well.
    connect(m_timer1, &QTimer::timeout, this, [this] { guarded(m_ctx.prompter, [this] { oneTimeDueCheck(); }); });
    m_timer2 = new QTimer(this);
    m_timer2->setObjectName(QStringLiteral("Timer2"));
    m_timer2->setInterval(1000);
    m_timer2->setSingleShot(true);
    connect(m_timer2, &QTimer::timeout, this, [this] { loginTrigger(); });

    // The default goes through closeEvent(), which closes the connection and ends the event loop.
    // A replacement has to be set after construction, or this line overwrites it.
    quitProgram = [this] { close(); };
}

TFormmain::~TFormmain()
{
    // Deleted by hand because Qt would delete this child only after the members, m_login among
    // them, are gone, and the progress callback still reads them.
    delete m_opening;  // waits for its worker, which may show steps over this window
    // The callback captures this window, so it must not stay in the data module. It is cleared
    // only after the worker has ended, since the worker may be calling it until then.
    m_ctx.db->openProgress = nullptr;
}

void TFormmain::buildParts()
{
    // Reached from the constructor, the login dialog's first paint, loginTrigger() and
    // ApplyRights(); whichever comes first builds, and the rest find the work done.
    if (m_partsBuilt)
        return;
    m_partsBuilt = true;
    buildMenu();
    buildNavigation();
}

void TFormmain::buildMenu()
{
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu1"));
    // Maps a command to the object names of the separators placed just before it: N7 gets one
    // separator, named N2. Commands without an entry get none.
    const QHash<QString, QStringList> separatorsBefore = {
        {"s_qtcssz", {"N12"}},  {"s_dyxxsz", {"N14"}}, {"N7", {"N2"}},  {"N3", {"N11"}},
        {"s_fjczqkcx", {"N6"}}, {"s_sdcx", {"N8"}},    {"N15", {"N13"}}};
    for (const MenuGroup& g : businessMenus()) {
        QMenu* menu = bar->addMenu(QString::fromUtf8(g.caption));
        menu->setObjectName(QString::fromUtf8(g.name));
        m_menus.insert(menu->objectName(), menu);
        for (const MenuCommand& c : g.commands) {
            const QString name = QString::fromUtf8(c.name);
            for (const QString& sep : separatorsBefore.value(name))
                menu->addSeparator()->setObjectName(sep);
            QAction* a = menu->addAction(QString::fromUtf8(c.caption));
            a->setObjectName(name);
            // This is also the starting state that ApplyRights() reads back and hands to
            // applyRightsTo().
            a->setEnabled(!c.disabledByDesign);
            m_actions.insert(name, a);
            connect(a, &QAction::triggered, this, [this, name] { runCommand(name); });
        }
    }
    QMenu* help = bar->addMenu(QStringLiteral("帮助"));
    help->setObjectName(QStringLiteral("About"));
    m_menus.insert(help->objectName(), help);
    QAction* n9 = help->addAction(QStringLiteral("帮助"));
    n9->setObjectName(QStringLiteral("N9"));
    n9->setShortcut(Qt::Key_F1);
    QAction* n4 = help->addAction(QStringLiteral("在线帮助"));
    n4->setObjectName(QStringLiteral("N4"));
    help->addSeparator()->setObjectName(QStringLiteral("N1"));
    QAction* quit = help->addAction(QStringLiteral("退出"));
    quit->setObjectName(QStringLiteral("mExit"));
    for (QAction* a : {n9, n4}) {
        m_actions.insert(a->objectName(), a);
        const QString name = a->objectName();
        connect(a, &QAction::triggered, this, [this, name] { runCommand(name); });
    }
    // Connected straight to close() and left out of m_actions, so runCommand() never sees it.
    connect(quit, &QAction::triggered, this, &QWidget::close);
}

void TFormmain::buildNavigation()
{
    auto* dock = new QDockWidget(QStringLiteral("导航向导"), this);
    dock->setObjectName(QStringLiteral("ExPanel1"));
    // No close box: a closed panel could not be brought back.
    dock->setFeatures(QDockWidget::NoDockWidgetFeatures);
    auto* panel = new QWidget(dock);
    panel->setObjectName(QStringLiteral("Pcssz"));
    auto* v = new QVBoxLayout(panel);
    v->setSpacing(4);
    for (const NavRow& row : kNav) {
        auto* b = new NavButton(panel);
        b->setObjectName(QString::fromLatin1(row.button));
        b->setText(QString::fromUtf8(row.caption));
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        b->setMinimumHeight(34);
        b->setVisible(row.visible);
        const QString name = b->objectName();
        // Only the name is passed on; navigate() finds the row again by it, so object names must
        // be unique within kNav.
        connect(b, &QToolButton::clicked, this, [this, name] { navigate(name); });
        v->addWidget(b);
    }
    v->addStretch();
    // On a low screen the buttons scroll instead of being cut; the panel is
    // always as wide as its longest caption.
    auto* scroll = new QScrollArea(dock);
    scroll->setObjectName(QStringLiteral("ExPanel1Scroll"));
    scroll->setWidget(panel);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The horizontal bar is off, so room for the vertical one is reserved in advance: a panel of
    // 130 and a bar of 15 give 145. Without it the bar would cover the ends of the captions on a
    // low screen.
    scroll->setMinimumWidth(panel->sizeHint().width() + scroll->verticalScrollBar()->sizeHint().width());
    dock->setWidget(scroll);
    addDockWidget(Qt::LeftDockWidgetArea, dock);
}

void TFormmain::buildStatusBar()
{
    QStatusBar* sb = statusBar();
    sb->setObjectName(QStringLiteral("sb1"));
    // Panels in order: operator label, operator code, date label, date, SMS device state. Other
    // methods address them by these indexes, 0 to 4.
    const int widths[] = {160, 160, 160, 160, 190};
    for (int i = 0; i < 5; ++i) {
        auto* l = new QLabel(this);
        l->setMinimumWidth(widths[i]);
        l->setFrameShape(QFrame::Panel);
        l->setFrameShadow(QFrame::Sunken);
        if (i == 0 || i == 2)
            l->setAlignment(Qt::AlignCenter);
        sb->addWidget(l);
        m_panels << l;
    }
    m_panels[0]->setText(QStringLiteral("当前操作员："));
    m_panels[2]->setText(QStringLiteral("日期："));
}

void TFormmain::setDatabaseOpening(DatabaseOpening* opening)
{
    // Takes ownership of the new object, which must not be null. Deleting an earlier one blocks
    // until its worker has ended.
    delete m_opening;
    m_opening = opening;
    m_opening->setParent(this);
    // The login may have called startUp() before this signal arrives; the second call then just
    // returns the recorded result.
    connect(m_opening, &DatabaseOpening::finished, this, [this] { startUp(); });
    // A long open (the indexes built again in a new pinyin order) shows its
    // steps over the login dialog, from the worker too, in a box that leaves
    // the login the keys typed meanwhile.
    const DatabaseOpening::ShowProgress show = [this](const QString& label, qint64 total) {
        // The parent is chosen when the box is made, not when the callback is set: the login
        // dialog while it is up, otherwise this window.
        return startProgressBeside(m_ctx, m_login ? static_cast<QWidget*>(m_login) : this,
                                   QStringLiteral("数据库升级"), label, total);
    };
    m_opening->setShowProgress(show);
    // The same callback serves both threads: on the worker it is reached through workerProgress(),
    // in the window's thread it is called directly.
    m_ctx.db->openProgress = openProgressFor(show, m_opening);
}

DatabaseOpening* TFormmain::databaseOpening()
{
    // Created on first need, so showEvent(), the login dialog and startUp() share one object, and
    // one handed in through setDatabaseOpening() is kept.
    if (!m_opening) {
        // A data module that is open already is used as it is.
        std::function<void()> open = [] {};
        if (!m_ctx.db->isOpen())
            open = databaseOpener(*m_ctx.db, *m_ctx.settings);
        setDatabaseOpening(new DatabaseOpening(std::move(open)));
    }
    return m_opening;
}

void TFormmain::showEvent(QShowEvent* e)
{
    QMainWindow::showEvent(e);
    // Show events come again whenever the window is hidden and shown; only the first may arm the
    // login.
    if (m_started)
        return;
    m_started = true;
    // The login dialog is due in a second; the open starts once it is up
    // (the database and its cipher are not needed to show it, and the process
    // stays small until then) and startUp() follows when it ends.
    databaseOpening();
    m_timer2->start();
}

bool TFormmain::startUp()
{
    // The steps run once. Later calls, from the finished signal, the login or closing, only report
    // the outcome: true after Done, false after Failed.
    if (m_opened != Open::Pending)
        return m_opened == Open::Done;
    DatabaseOpening* opening = databaseOpening();
    // wait() rethrows the worker's error in this thread, where openedOrEnded() can turn it into a
    // message and end the program.
    if (!openedOrEnded([opening] { opening->wait(); }))
        return false;
    // Set before afterOpen(), so a call that arrives while those steps run returns true instead of
    // running them twice.
    m_opened = Open::Done;
    traceStart("database open");
    afterOpen();
    // The dialog is up only when the open ended during the login; with loginRunner, or before the
    // dialog has been made, there is nothing to tell.
    if (m_login)
        m_login->showInitialPasswordHint();
    return true;
}

bool TFormmain::openedOrEnded(const std::function<void()>& open)
{
    const QByteArray file = QFile::encodeName(databaseFile());
    // For errors whose cause has not been written to stderr yet. simplified() folds line breaks
    // into spaces, so the cause takes a single line there while the message box keeps its own
    // form.
    const auto cannotOpen = [&](const QString& cause) {
        std::fprintf(stderr, "lodgekeel: the database %s cannot be opened: %s\n", file.constData(),
                     cause.simplified().toUtf8().constData());
        return openFailed(QStringLiteral("data error\n") + cause);
    };
    // Handlers are tried from top to bottom, so a specific type has to stay above any base class
    // of it, and std::exception and the catch-all come last. Moving AppError up could swallow the
    // cases that have a wording of their own.
    try {
        open();
        return true;
    } catch (const NotOurDatabase& e) {
        std::fprintf(
            stderr, "lodgekeel: data error: %s does not open with the key in %s or is not a database of this program\n",
            file.constData(), QFile::encodeName(databaseKeyFile()).constData());
        return openFailed(e.message());
    } catch (const schema::UpgradeRefused& e) {
        std::fprintf(stderr, "lodgekeel: the database %s was not upgraded and is as it was: %s\n", file.constData(),
                     e.message().simplified().toUtf8().constData());
        return openFailed(e.message());
    } catch (const pinyinorder::Missing& e) {
        std::fprintf(stderr, "%s\n", pinyinorder::kMissingLine);
        return openFailed(e.message());
    } catch (const StatementError& e) {
        // Its line (the statement and SQLite's own words) is written.
        return openFailed(QStringLiteral("data error\n") + e.message());
    } catch (const StorageError& e) {
        // Its line is written. The clerk has done nothing yet: the cause alone.
        return openFailed(e.cause());
    } catch (const ReportedError& e) {
        return openFailed(e.message());  // its line is written where it was found
    } catch (const AppError& e) {
        return cannotOpen(e.message());
    } catch (const std::exception& e) {
        return cannotOpen(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        return cannotOpen(QStringLiteral("未知错误"));
    }
}

bool TFormmain::openFailed(const QString& message)
{
    // Recorded first: rejecting the dialog and showing the message below let other code run, and
    // startUp(), loginTrigger() and closeEvent() must already see the failure.
    m_opened = Open::Failed;
    // A refused start leaves the settings file as it found it.
    m_ctx.settings->saveWhenFreed = false;
    // If the open failed before the login was due, the dialog must not come up after the message.
    m_timer2->stop();
    if (m_login)
        m_login->reject();
    // The program ends here: no empty main window stays behind the message.
    hide();
    m_ctx.prompter->message(message);
    // During closeEvent() the window is closing already and quits by itself, so a second close is
    // not asked for.
    if (!m_closing)
        quitProgram();
    return false;
}

// Each step has its own guard, so a failure in one is reported and the next still runs.
void TFormmain::afterOpen()
{
    // Nothing the clerk did is undone here: only what did not happen is said.
    guarded(m_ctx.prompter, QStringLiteral("收费项目“物业管理费”没有添加："),
            [this] { schema::ensurePropertyFeeItem(*m_ctx.db); });
    guarded(m_ctx.prompter, [this] {
        // Filled in before SaveSettings(), so the default folder is written to the settings and
        // closeEvent() has a place for the exit backup.
        if (m_ctx.settings->strautopath.isEmpty())
            m_ctx.settings->strautopath = programFolder() + QStringLiteral("/backup");
        m_ctx.settings->SaveSettings();
    });
    if (m_ctx.settings->strfdxr == words::kSmsOn) {
        m_ctx.db->smsReady = false;
        bool portOk = false;
        // Only a bare number counts: " 3 " gives port 3, while "COM3" or an empty setting leaves
        // portOk false and no connection is tried.
        const int port = m_ctx.settings->icom.trimmed().toInt(&portOk);
        if (portOk && m_ctx.sms) {
            // A missing modem answers only after its time-outs: the login
            // and the due-alarm list do not wait for it.
            m_ctx.sms->connectInBackground(port, 115200, this, [this](int result, const QString& chip) {
                // Until this answer arrives smsReady keeps the false set above, so SMS counts as
                // not ready during the login.
                m_ctx.db->smsReady = result != 0;
                m_panels[4]->setText(result != 0
                                         ? QStringLiteral("短信设备连接成功,芯片为:") + chip + QStringLiteral("!")
                                         : QStringLiteral("短信设备连接失败!"));
            });
        }
    }
}

void TFormmain::loginTrigger()
{
    m_timer2->stop();
    if (m_opened == Open::Failed)
        return;
    // A replacement runner gets everything finished beforehand: the database is open and the menus
    // exist before it is called, with no work left in the background.
    if (loginRunner) {
        if (!startUp())
            return;
        buildParts();
        loginRunner();
    } else {
        Tloginfm dlg(m_ctx, this);
        // exec() below runs its own event loop, so the finished signal and openFailed() can arrive
        // while this method is still waiting. They reach the dialog through m_login, which is
        // cleared once exec() returns.
        m_login = &dlg;
        // Until the open has ended the dialog leaves the data module alone.
        dlg.hintAfterOpen = m_opened == Open::Pending;
        new AfterFirstPaint(&dlg, this, [this] {
            // The open starts before the menus are built, so the worker already runs while this
            // thread is busy with them.
            databaseOpening()->start();
            traceStart("login dialog shown");
            buildParts();
        });
        dlg.onSuccess = [this] { ApplyRights(); };
        // The login waits for the open of start-up; the connection then
        // serves it (opening again would derive the key again for nothing).
        dlg.databaseReady = [this] {
            if (!startUp())
                return false;
            // Normally the connection of start-up is still open and true is returned at once. If
            // it has been closed since, it is opened again here, in this thread, with the same
            // handling of failures.
            return m_ctx.db->isOpen() || openedOrEnded([this] { openDatabase(*m_ctx.db, *m_ctx.settings); });
        };
        dlg.exec();
        m_login = nullptr;
        // openFailed() has shown the message and ended the program already; going on would call
        // quitProgram() a second time.
        if (m_opened == Open::Failed)
            return;
    }
    // Also covers a dialog that was cancelled: without a successful login the program ends.
    if (!m_ctx.db->loginOk) {
        quitProgram();
        return;
    }
    afterLogin();
}

void TFormmain::afterLogin()
{
    traceStart("logged in");
    QApplication::restoreOverrideCursor();
    m_timer1->start();
    m_panels[1]->setText(m_ctx.db->currentOperatorCode);
    m_panels[3]->setText(fmtDate(m_ctx.clock->today()));
}

void TFormmain::ApplyRights()
{
    // The lookups below use menus and actions without a null test, so these must exist even if the
    // login succeeds before the dialog's first-paint callback has run.
    buildParts();
    Query q(*m_ctx.db);
    q.add("select * from yhqxb where loginuser=:tjq1").bind("tjq1", m_ctx.db->currentOperatorCode).open();
    QStringList rights;
    for (q.first(); !q.eof(); q.next())
        rights << q.asString("funcename");

    // The rights are worked out on a copy of the enabled states and written back afterwards, which
    // keeps applyRightsTo() free of widgets.
    QVector<MenuState> menus;
    for (const MenuGroup& g : businessMenus()) {
        MenuState m{QString::fromUtf8(g.name), m_menus.value(QString::fromUtf8(g.name))->isEnabled(), {}};
        for (const MenuCommand& c : g.commands)
            m.commands.push_back({QString::fromUtf8(c.name), m_actions.value(QString::fromUtf8(c.name))->isEnabled()});
        menus.push_back(m);
    }
    applyRightsTo(menus, rights);
    for (const MenuState& m : menus) {
        m_menus.value(m.name)->setEnabled(m.enabled);
        m_menus.value(m.name)->menuAction()->setEnabled(m.enabled);
        for (const MenuCommandState& c : m.commands)
            m_actions.value(c.name)->setEnabled(c.enabled);
    }
}

void TFormmain::CloseChildForms()
{
    // subWindowList() returns a list of its own, so closing windows does not disturb the loop.
    for (QMdiSubWindow* w : m_mdi->subWindowList())
        w->close();
    // A closed window is deleted only later by the event loop, so its pointer is not null yet.
    // Erasing the entries keeps openChild() from returning a window that is about to vanish.
    for (auto it = m_open.begin(); it != m_open.end();) {
        if (it.value())
            it.value()->close();
        it = m_open.erase(it);
    }
}

QWidget* TFormmain::openChild(const QString& className, bool closeOthers)
{
    // Looked up before anything is closed: an unknown class name leaves the open windows alone and
    // returns null.
    WindowFactory f = windowFactory(className);
    if (!f)
        return nullptr;
    if (closeOthers)
        CloseChildForms();
    // With closeOthers the table has just been emptied, so the window is built anew; an open one
    // is returned only when the others were to stay.
    if (QWidget* w = m_open.value(className))
        return w;
    // Built without a parent; setWidget() below hands it to the frame, which owns it from then on.
    QWidget* w = f(m_ctx, nullptr);
    if (!w)
        return nullptr;
    w->setAttribute(Qt::WA_DeleteOnClose);
    QMdiSubWindow* sub = takeFrame();
    sub->setWidget(w);
    m_mdi->addSubWindow(sub);
    sub->setWindowTitle(w->windowTitle());
    sub->move(0, 0);
    m_open.insert(className, w);
    // A window asks for full size by setting this property; where it is not set, toBool() gives
    // false and the window keeps its own size.
    if (w->property("lkMaximized").toBool())
        sub->showMaximized();
    else
        sub->show();
    new AfterFirstPaint(sub, this, [this] { prepareFrame(); });
    return w;
}

QMdiSubWindow* TFormmain::takeFrame()
{
    QMdiSubWindow* sub = m_spareFrame ? m_spareFrame.data() : nullptr;
    // The spare belongs to one window only. With the pointer cleared, prepareFrame() builds the
    // next one after this window has painted.
    m_spareFrame = nullptr;
    if (!sub)
        sub = new QMdiSubWindow(this);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    return sub;
}

void TFormmain::prepareFrame()
{
    // At most one spare exists at a time, and none is made once closing has begun.
    if (!m_spareFrame && !m_closing) {
        m_spareFrame = new QMdiSubWindow(this);
        m_spareFrame->hide();
    }
}

void TFormmain::navigate(const QString& buttonName)
{
    guarded(m_ctx.prompter, [&] {
        for (const NavRow& row : kNav) {
            if (buttonName != QLatin1String(row.button))
                continue;
            const QString cmd = QString::fromLatin1(row.command);
            if (!cmd.isEmpty()) {
                QAction* a = m_actions.value(cmd);
                // Only an existing, disabled action refuses the click. A row without a command, or
                // with one that has no action, goes through without a rights test.
                if (a && !a->isEnabled()) {
                    m_ctx.prompter->message(QStringLiteral("您没有此操作权限"));
                    return;
                }
            }
            // Comes after the rights test, so the alarm button obeys its command's right, and
            // before openChild(), for which this row has no class name.
            if (buttonName == QLatin1String("spSkinButton11")) {
                dueAlarmButton();
                return;
            }
            openChild(QString::fromLatin1(row.className), true);
            return;
        }
    });
}

void TFormmain::runCommand(const QString& name)
{
    // No rights test is needed for menu clicks: a disabled action does not emit triggered().
    guarded(m_ctx.prompter, [&] {
        if (name == QLatin1String("s_bjxx")) {
            dueAlarmCommand();
        } else if (name == QLatin1String("N9")) {
            m_ctx.desktop->open(programPath(QStringLiteral("操作说明")));
        } else {
            const QString cls = commandWindows().value(name);
            if (!cls.isEmpty())
                openChild(cls, true);
        }
    });
}

void TFormmain::openDueAlarmList()
{
    // The list shows the hand-over rows: an open list takes the new rows,
    // and a list with nothing to show is not opened.
    if (QWidget* open = m_open.value(QStringLiteral("TFormfjbjxx"))) {
        // Called by name, so this file needs no header of the list window; the method there must
        // stay a slot or be invokable under exactly this name.
        QMetaObject::invokeMethod(open, "reloadHandOver");
        return;
    }
    // The other windows stay open, because the list may come up by itself while the clerk is
    // working.
    if (m_ctx.db->qyj2 && m_ctx.db->qyj2->size() > 0)
        openChild(QStringLiteral("TFormfjbjxx"), false);
}

void TFormmain::oneTimeDueCheck()
{
    m_timer1->stop();
    // Stored in the data module before the list is opened or reloaded, since the list takes its
    // rows from there. An empty result of this automatic check is passed over in silence.
    m_ctx.db->qyj2 = queryDueAlarm(*m_ctx.db, m_ctx.clock->today(), true);
    openDueAlarmList();
}

void TFormmain::dueAlarmButton()
{
    m_timer1->stop();
    m_ctx.db->qyj2 = queryDueAlarm(*m_ctx.db, m_ctx.clock->today(), true);
    openDueAlarmList();
    // Unlike the timed check, the clerk has asked here, so an empty result is answered with a
    // message.
    if (m_ctx.db->qyj2->size() == 0)
        m_ctx.prompter->message(QStringLiteral("没有查到有报警或预警信息！"));
}

void TFormmain::dueAlarmCommand()
{
    m_timer1->stop();
    // The lease-end rows are kept for the list's lifetime but never shown: a
    // list that would only show them stays shut.
    m_ctx.db->qydq = queryLeaseEnded(*m_ctx.db, m_ctx.clock->today());
    // Passes false where the button and the timed check pass true, so the menu command and the
    // button may list different rows.
    m_ctx.db->qyj2 = queryDueAlarm(*m_ctx.db, m_ctx.clock->today(), false);
    openDueAlarmList();
    if (m_ctx.db->qyj2->size() == 0)
        m_ctx.prompter->message(QStringLiteral("没有查到有报警或预警信息！"));
}

void TFormmain::closeEvent(QCloseEvent* e)
{
    if (m_closing) {
        e->accept();
        return;
    }
    // Set before the steps below, which can come back here: a nested close is accepted at once,
    // openFailed() does not quit again and no spare frame is built.
    m_closing = true;
    // Child windows go while the connection is still open, since closing one may still need it.
    CloseChildForms();
    // An open still running is waited for before the connection is closed.
    if (m_opening && m_opening->isStarted())
        startUp();
    try {
        const bool hadDb = m_opened == Open::Done;
        // The path is read before close(); the backup then works on the file with the connection
        // shut.
        const QString file = m_ctx.db->isOpen() ? m_ctx.db->path() : databaseFile();
        m_ctx.db->close();
        // Made only if start-up succeeded: after a refused open, hadDb is false and the existing
        // backups are left alone. An exception from here or from close() is swallowed, so the
        // program still ends.
        if (hadDb)
            exitBackup(file, m_ctx.settings->strautopath, m_ctx.clock->now(), databaseKey());
    } catch (...) {
    }
    e->accept();
    QApplication::quit();
}

}  // namespace lk
