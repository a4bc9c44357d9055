/*
 * Times the program's real windows from the click to the painted rows, beside a bare Qt view fed
 * with the same SQL through SQLite's C API. A table of cases names the button, the window, the
 * grid and the fields to fill in. Each case first runs under a recorder, and its statements and
 * grid shape are loaded into the bare side, which has none of its own; then one cold run and
 * several warm runs of each side follow in turn. BenchApp must be armed before the click and
 * disarmed after the waits, since it holds the times of the current run. The export of a long list
 * is timed in the same way.
 */
#include "windows.h"
#include "office.h"
#include "paintclock.h"
#include "app/application.h"
#include "app/tformmain.h"
#include "base/paths.h"
#include "base/tglobal.h"
#include "base/words.h"
#include "common/ui/gridview.h"
#include "common/ui/filedialogs.h"
#include "common/ui/printservice.h"
#include "common/ui/realservices.h"
#include "common/ui/tbrdateform.h"
#include "leasing/roomboard.h"
#include "platform/idcardreader.h"
#include "register/ui/pickerdialogs.h"
#include "db/query.h"
#include "db/resultrows.h"
#include "db/tdbhouse.h"
#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QFileInfo>
#include <QListView>
#include <QMdiArea>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QElapsedTimer>
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <sqlite3.h>
#include <utility>
#include <xlsxwriter.h>

using namespace lk;

namespace lkbench {

namespace {

// Messages go to stderr (a saved file's notice is not one); questions are
// answered No, or shown in the program's own box when the figure times one.
class QuietPrompter : public Prompter {
public:
    void message(const QString& t) override { std::fprintf(stderr, "message: %s\n", qPrintable(t)); }
    void information(const QString& t, const QString&) override
    {
        if (!t.startsWith(QStringLiteral("文件已保存到")))
            message(t);
    }
    bool ask(const QString& t) override
    {
        // The text is noted even when the answer is No, because the bare side later shows the same
        // question. With showQuestions off the real box is never opened, so nothing waits for a
        // person.
        lastQuestion = t;
        return showQuestions && real.ask(t);
    }
    // Refused without being noted, so lastQuestion holds only what came through ask().
    bool askTitled(const QString&, const QString&) override { return false; }
    SaveAnswer askToSave(const QString&) override { return SaveAnswer::Cancel; }
    void error(const QString& t) override { std::fprintf(stderr, "error: %s\n", qPrintable(t)); }
    bool showQuestions = false;
    QString lastQuestion;
    MessageBoxPrompter real;
};

// The save dialog answers with the file the figure names (the clerk's
// typing is not timed); other dialogs are the real ones.
class ScriptedFiles : public QtFileDialogs {
public:
    std::optional<QString> saveFile(QWidget* parent, const QString& caption, const QString& startPath,
                                    const QString& filter) override
    {
        // Handing the name over also empties next, so one saveAs() answers one dialog and the
        // following dialog is a real one again.
        if (!next.isEmpty())
            return std::exchange(next, QString());
        return QtFileDialogs::saveFile(parent, caption, startPath, filter);
    }
    QString next;
};

// Nothing is opened with the desktop's programs; what would be is noted.
class NotedDesktop : public DesktopOpener {
public:
    bool open(const QString& pathOrUrl) override
    {
        // Success is reported, so the caller goes on as if the file had been opened. programRun
        // reads the list to see that an export came to its end.
        opened << pathOrUrl;
        return true;
    }
    QStringList opened;
};

// Exit code 2 stands for a run that could not measure. A missed target goes to miss() instead and
// does not stop the run.
[[noreturn]] void die(const QString& what)
{
    std::fprintf(stderr, "%s\n", qPrintable(what));
    std::exit(2);
}

}  // namespace

void settle()
{
    // Handling an event may post others, hence several passes, each limited to 50 ms. Deferred
    // deletes are sent by hand because processEvents() leaves them to an event loop; the call
    // after the loop catches those the last pass asked for.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// ---- the program ----------------------------------------------------------------

struct Program::Parts {
    // Members are built in the order of their declaration, so clock and ctx exist before the
    // pickers that are given them, and progress before the printer. The context is handed over
    // here before its pointers are set, which the Program constructor does next.
    explicit Parts(Tdbhouse& d) : db(d), settings(settingsFile()), datePicker(&clock), roomPicker(ctx), tenantPicker(ctx)
    {
    }
    Tdbhouse& db;
    TGlobal settings;
    SystemClock clock;
    QuietPrompter prompter;
    ScriptedFiles files;
    NotedDesktop desktop;
    QtProgressService progress;
    QtPrintService printer{&progress};
    QtBeeper beeper;
    NoIdCardReader idCard;
    AppContext ctx;
    CalendarDatePicker datePicker;
    DialogRoomPicker roomPicker;
    DialogTenantPicker tenantPicker;
    // Declared last and so destroyed first, while the services the main window works with are
    // still alive.
    std::unique_ptr<TFormmain> main;
};

Program::Program(Tdbhouse& db) : d(std::make_unique<Parts>(db))
{
    // The context must be complete and the dialog hooks installed before the main window is made
    // from it.
    AppContext& ctx = d->ctx;
    ctx.db = &db;
    ctx.settings = &d->settings;
    ctx.clock = &d->clock;
    ctx.prompter = &d->prompter;
    ctx.files = &d->files;
    ctx.desktop = &d->desktop;
    ctx.printer = &d->printer;
    ctx.progress = &d->progress;
    ctx.beeper = &d->beeper;
    ctx.idCard = &d->idCard;
    ctx.datePicker = &d->datePicker;
    ctx.roomPicker = &d->roomPicker;
    ctx.tenantPicker = &d->tenantPicker;
    installDialogHooks(ctx);
    d->main = std::make_unique<TFormmain>(ctx);
    TFormmain& m = *d->main;
    // The login dialog is not what is timed here: the operator is admin.
    m.loginRunner = [this] {
        d->db.loginOk = true;
        d->db.currentOperatorCode = QStringLiteral("admin");
        d->main->ApplyRights();
    };
    // If the program quits by itself the report is cut short, so this ends the run with an error
    // rather than letting it look finished.
    m.quitProgram = [] { die(QStringLiteral("the program ended itself")); };
    // Start-up would otherwise include this timer's wait; a window without such a timer is
    // accepted.
    if (auto* wait = m.findChild<QTimer*>(QStringLiteral("Timer2")))
        wait->setInterval(0);
    m.resize(1280, 900);
    m.show();
    QElapsedTimer t;
    t.start();
    // The active timer1 is the sign that start-up is over. The loop must process events, or the
    // main window's own timers could not fire; after 120 s the run is given up.
    while (!m.timer1()->isActive() && t.elapsed() < 120000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    if (!m.timer1()->isActive())
        die(QStringLiteral("the main window did not get past its start-up"));
    m.timer1()->stop();  // the due list is timed as a window of its own
    // Rights are not what is timed: every command is available.
    for (const char* name : {"N7", "N17", "N3", "N5", "N15", "N16"})
        if (QAction* a = m.command(QString::fromLatin1(name)))
            a->setEnabled(true);
    settle();
}

// Defined here, where Parts is a complete type, as unique_ptr needs that to delete it.
Program::~Program() = default;

TFormmain& Program::main()
{
    return *d->main;
}

Tdbhouse& Program::db()
{
    return d->db;
}

void Program::showQuestions(bool show)
{
    d->prompter.showQuestions = show;
}

QString Program::lastQuestion() const
{
    return d->prompter.lastQuestion;
}

// Good for one save dialog, so call it just before the click that leads to it.
void Program::saveAs(const QString& file)
{
    d->files.next = file;
}

QStringList Program::opened() const
{
    return d->desktop.opened;
}

// Windows are closed first, as they may still hold queries on the old connection. The Tdbhouse
// object stays the same, so pointers to it remain good, but its sqlite3 handle is a new one and a
// copy of the old must not be used.
void Program::reconnect()
{
    closeWindows();
    d->db.close();
    openDatabase(d->db, d->settings);
}

void Program::closeWindows()
{
    d->main->CloseChildForms();
    // Lets the closed windows really be deleted here, so that this work does not fall into the
    // next timed run.
    settle();
}

namespace {

// ---- what is timed ------------------------------------------------------------------

struct Case {
    QString name;
    const char* opener;  // navigation button or menu command
    const char* window;  // class of the window it opens
    const char* view;    // the view that shows the rows
    const char* total;   // the label with the total or count; nullptr: none
    const char* button;  // clicked in the open window (the timed action); nullptr: the opening is timed
    // Called once the window is open and before the clock starts. A case that times the opening
    // does not use it, since its window does not exist yet.
    std::function<void(QWidget*)> setup = {};
    // The view is then a QListView without columns, and the bare side paints cells on a BareBoard
    // instead of filling a table.
    bool board = false;
    bool confirm = false;  // the button asks first: its box is shown and answered Yes by a click
    bool ctrlEnd = false;  // timed: Ctrl+End pressed as soon as the rows showed, to the last row painted
    // Clicked as soon as the rows showed, with the file its save dialog
    // gives: the export timed, to the file saved.
    const char* exportButton = nullptr;
    QString exportTo = {};
};

// Answers the first question box that shows with a click on its Yes button,
// once the box has painted: the clerk's answer, as the clerk gives it.
class BoxAnswerer : public QObject {
public:
    // A filter on the application sees the events of all objects in the main thread, so the box is
    // found without knowing who shows it. The destructor takes the filter off again.
    BoxAnswerer() { qApp->installEventFilter(this); }
    ~BoxAnswerer() override { qApp->removeEventFilter(this); }
    bool answered() const { return m_answered; }

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        // Events are only watched: false is returned on each path, so none is swallowed. After the
        // first box nothing more is looked at.
        if (e->type() != QEvent::Paint || m_seen)
            return false;
        auto* w = qobject_cast<QWidget*>(o);
        // The first paint may belong to a child of the box, such as its text or a button; window()
        // leads from there to the box.
        QPointer<QMessageBox> box = w ? qobject_cast<QMessageBox*>(w->window()) : nullptr;
        if (!box || !box->isVisible())
            return false;
        // Set before the click, since further paints arrive until the timer fires and each would
        // queue another answer.
        m_seen = true;
        // After the frame that paints it, from the box's own event loop.
        QTimer::singleShot(0, box, [this, box] {
            // When the box has no Yes button m_answered stays false, which the callers treat as a
            // failed run.
            if (QAbstractButton* yes = box ? box->button(QMessageBox::Yes) : nullptr) {
                QTest::mouseClick(yes, Qt::LeftButton);
                m_answered = true;
            }
        });
        return false;
    }

private:
    bool m_seen = false;
    bool m_answered = false;
};

// A column the view shows: the first may be hidden.
int firstShownColumn(QAbstractItemView* view)
{
    // A view that is no table gives 0. If all columns are hidden the result equals the column
    // count, which makes no valid index.
    int column = 0;
    if (auto* t = qobject_cast<QTableView*>(view))
        while (column < view->model()->columnCount() && t->isColumnHidden(column))
            ++column;
    return column;
}

// A paint of the view's viewport that shows its model's last row.
std::function<int(QObject*)> lastRowPainted(QAbstractItemView* v)
{
    // The view may be deleted while the watch is still armed; the QPointer then turns null and the
    // test answers 0.
    QPointer<QAbstractItemView> view = v;
    return [view](QObject* o) {
        if (!view || o != view->viewport() || !view->model())
            return 0;
        const int n = view->model()->rowCount();
        const QRect r = view->visualRect(view->model()->index(n - 1, firstShownColumn(view)));
        // Gives the row count, or 0 for not yet. The last row must lie wholly inside: in a
        // viewport 600 high a row from 576 to 599 counts, one from 590 to 613 does not. An empty
        // model never counts.
        return n > 0 && r.isValid() && r.bottom() <= view->viewport()->height() && r.top() >= 0 ? n : 0;
    };
}

void setField(QWidget* w, const char* name, const QString& text)
{
    // A combo box that cannot be edited keeps its old choice when no item has this text. A field
    // that is not found ends the run, as the query would otherwise be timed with the wrong filter.
    if (auto* c = w->findChild<QComboBox*>(QString::fromLatin1(name)))
        c->setCurrentText(text);
    else if (auto* e = w->findChild<QLineEdit*>(QString::fromLatin1(name)))
        e->setText(text);
    else
        die(QStringLiteral("no field %1 in %2").arg(QLatin1String(name), w->objectName()));
}

std::function<void(QWidget*)> fields(std::vector<std::pair<const char*, QString>> values)
{
    // The values are captured by copy, because the returned function is called long after this one
    // has ended.
    return [values](QWidget* w) {
        for (const auto& [name, text] : values)
            setField(w, name, text);
    };
}

std::vector<Case> cases(Tdbhouse& db, const QDate& today)
{
    // Taken from the oldest receipt, so the queries by tenant find at least that one.
    Query who(db, QStringLiteral("select fkxm from zf_fjsfhzb order by iid limit 1"));
    who.open();
    const QString tenant = who.asString(QStringLiteral("fkxm"));
    const QString area = areaCode(1) + QStringLiteral("区");
    const QString building = QStringLiteral("2幢");
    // One year back and a day on makes the span to today a full year with both ends counted: on 10
    // March it starts on 11 March of the year before.
    const QString yearAgo = today.addYears(-1).addDays(1).toString(QStringLiteral("yyyy-MM-dd"));
    // Put into the date fields of the "no dates" cases, which would otherwise keep whatever the
    // window filled in when it opened.
    const QString none;
    // Goes over the turn of the year: in January it gives December of the year before, so the year
    // and month fields still fit together.
    const QDate lastMonth = today.addMonths(-1);
    // The values stand in the order of the fields of Case. With a null button the opening is
    // timed; otherwise the window is opened and filled first and only the click on the button
    // counts. The place of a case in this list also numbers its screenshots.
    return {
        {QStringLiteral("room board opens (click → cells painted)"), "spSkinButton1", "TFormftgl", "ImageEnMView1",
         nullptr, nullptr, {}, true},
        {QStringLiteral("room board reload (刷新房间)"), "spSkinButton1", "TFormftgl", "ImageEnMView1", nullptr,
         "ToolButton5", {}, true},
        {QStringLiteral("收费汇总 查询, 31 days"), "spSkinButton12", "TFormsfhzcx", "DBGrid1", "sb1value",
         "spSkinButton3"},
        {QStringLiteral("收费汇总 查询, 12 months"), "spSkinButton12", "TFormsfhzcx", "DBGrid1", "sb1value",
         "spSkinButton3", fields({{"Edit2", yearAgo}})},
        {QStringLiteral("收费汇总 by tenant, no dates"), "spSkinButton12", "TFormsfhzcx", "DBGrid1", "sb1value",
         "spSkinButton3", fields({{"Edit4", tenant}, {"Edit2", none}, {"Edit3", none}})},
        {QStringLiteral("收费汇总 by area, no dates"), "spSkinButton12", "TFormsfhzcx", "DBGrid1", "sb1value",
         "spSkinButton3", fields({{"ComboBox1", area}, {"Edit2", none}, {"Edit3", none}})},
        {QStringLiteral("收费汇总 by building, no dates"), "spSkinButton12", "TFormsfhzcx", "DBGrid1", "sb1value",
         "spSkinButton3", fields({{"ComboBox3", building}, {"Edit2", none}, {"Edit3", none}})},
        {QStringLiteral("收费明细 opens (31 days)"), "spSkinButton14", "TFormsfmxcx", "DBGrid2", "sb1value", nullptr},
        {QStringLiteral("收费明细 by tenant, no dates"), "spSkinButton14", "TFormsfmxcx", "DBGrid2", "sb1value",
         "spSkinButton3", fields({{"Edit4", tenant}, {"Edit2", none}, {"Edit3", none}})},
        {QStringLiteral("收费明细 by area, no dates"), "spSkinButton14", "TFormsfmxcx", "DBGrid2", "sb1value",
         "spSkinButton3", fields({{"ComboBox2", area}, {"Edit2", none}, {"Edit3", none}})},
        {QStringLiteral("收费明细 by building, no dates"), "spSkinButton14", "TFormsfmxcx", "DBGrid2", "sb1value",
         "spSkinButton3", fields({{"ComboBox4", building}, {"Edit2", none}, {"Edit3", none}})},
        {QStringLiteral("收费明细 by a building late in the index, no dates"), "spSkinButton14", "TFormsfmxcx",
         "DBGrid2", "sb1value", "spSkinButton3",
         fields({{"ComboBox4", lateBuilding(2)}, {"Edit2", none}, {"Edit3", none}})},
        {QStringLiteral("收费汇总 by a building late in the index, no dates"), "spSkinButton12", "TFormsfhzcx",
         "DBGrid1", "sb1value", "spSkinButton3",
         fields({{"ComboBox3", lateBuilding(2)}, {"Edit2", none}, {"Edit3", none}})},
        {QStringLiteral("收费明细 删除 a receipt, then its query again (31 days)"), "spSkinButton14", "TFormsfmxcx",
         "DBGrid2", "sb1value", "spSkinButton4", {}, false, true},
        {QStringLiteral("收费明细 by building, Ctrl+End right after 查询 (click → last row painted)"),
         "spSkinButton14", "TFormsfmxcx", "DBGrid2", nullptr, "spSkinButton3",
         fields({{"ComboBox4", building}, {"Edit2", none}, {"Edit3", none}}), false, false, true},
        {QStringLiteral("欠费 electricity"), "spSkinButton9", "TFormqfcx", "DBGrid3", "sb1value", "spSkinButton1"},
        {QStringLiteral("欠费 other charges (30 days)"), "spSkinButton9", "TFormqfcx", "DBGrid2", "sb2value",
         "spSkinButton4",
         [](QWidget* w) { w->findChild<QTabWidget*>(QStringLiteral("PageControl1"))->setCurrentIndex(1); }},
        {QStringLiteral("出租情况 let rooms"), "spSkinButton2", "TFormczqkcx", "DBGrid1", "sb1value", "spSkinButton3",
         fields({{"ComboBox1", words::kLet}})},
        {QStringLiteral("出租历史 all"), "spSkinButton3", "TFormczlscx", "DBGrid1", nullptr, "spSkinButton3"},
        {QStringLiteral("出租历史 by room prefix"), "spSkinButton3", "TFormczlscx", "DBGrid1", nullptr,
         "spSkinButton3", fields({{"Edit1", QStringLiteral("C-12")}})},
        {QStringLiteral("押金 opens"), "N15", "TFormyjcx", "DBGrid2", "sb1value", nullptr},
        {QStringLiteral("合同到期 within 366 days"), "spSkinButton8", "TFormhtdqcx", "DBGrid2", nullptr,
         "spSkinButton2", fields({{"cb1", QStringLiteral("366")}})},
        {QStringLiteral("到期报警 list"), "s_bjxx", "TFormfjbjxx", "DBGrid2", nullptr, nullptr},
        {QStringLiteral("房屋信息 opens"), "spSkinButton13", "TFormfjxx", "DBGrid1", nullptr, nullptr},
        {QStringLiteral("租户信息 opens"), "spSkinButton5", "TFormfkcx", "DBGrid1", nullptr, nullptr},
        {QStringLiteral("收费名称 opens"), "spSkinButton6", "TFormsfmcsz", "DBGrid1", nullptr, nullptr},
        {QStringLiteral("财务收支 opens"), "spSkinButton4", "TFormcwgl", "DBGrid1", "sb1value", nullptr},
        {QStringLiteral("统一抄表 opens"), "spSkinButton10", "TFormtycbgl", "DBGrid3", nullptr, nullptr},
        {QStringLiteral("水电收费 查询, last month"), "s_sdcx", "TFormsdcx", "DBGrid4", "sb1total", "spSkinButton3",
         fields({{"Edit2", QString::number(lastMonth.year())}, {"Edit3", QString::number(lastMonth.month())}})},
        {QStringLiteral("房屋预租 opens"), "s_fjyd", "TFormfjyd", "DBGrid1", nullptr, nullptr},
        {QStringLiteral("业主信息 opens"), "N16", "TFormyzcx", "DBGrid1", nullptr, nullptr},
        {QStringLiteral("欠款还款 opens"), "N3", "TFormkhqkcx", "DBGrid1", nullptr, nullptr},
        {QStringLiteral("欠款统计 opens"), "N5", "TFormqktj", "DBGrid1", nullptr, nullptr},
    };
}

// Times are in milliseconds. -1 means not measured or never painted, so a negative figure must be
// kept out of a median.
struct Timing {
    double rows = -1, total = -1, idle = -1, longest = -1;
    bool paged = false;  // the grid's first paint had rows still to come
    int shown = 0;
    // The export: from its click to the file saved, and the longest the
    // thread went without turning its event loop meanwhile.
    double exportMs = -1, exportFreeze = -1;
};

// ---- the program's side -----------------------------------------------------------

void openFrom(TFormmain& m, const char* opener)
{
    const QString name = QString::fromLatin1(opener);
    QWidget* nav = m.findChild<QWidget*>(QStringLiteral("Pcssz"));
    auto* button = nav ? nav->findChild<QToolButton*>(name) : nullptr;
    // A button that exists but is hidden is not clicked; its name is then tried as a menu command,
    // like the names that have no button at all.
    if (button && button->isVisible()) {
        QTest::mouseClick(button, Qt::LeftButton);
    } else if (QAction* a = m.command(name)) {
        a->trigger();
    } else {
        die(QStringLiteral("nothing opens %1").arg(name));
    }
}

struct ProgramRun {
    Timing t;
    Script script;
    QAbstractItemView* view = nullptr;  // the grid, while its window stays open
};

// Makes one measured run of a case. record keeps the statements, cold starts on a new connection,
// and dropCache has an effect only together with cold. The window is left open on return, so the
// caller can still read its grid or take a picture of it.
ProgramRun programRun(Program& p, const Case& c, bool record, bool cold, bool dropCache)
{
    TFormmain& m = p.main();
    // Comes before the window is opened, since reconnect() closes all windows.
    if (cold)
        p.reconnect();
    QWidget* w = nullptr;
    if (c.button) {
        openFrom(m, c.opener);
        // Lets the window finish its opening work before its fields are set, so that this work
        // neither overwrites them nor falls into the timed part.
        settle();
        w = m.openWindow(QString::fromLatin1(c.window));
        if (!w)
            die(QStringLiteral("%1 did not open").arg(QLatin1String(c.window)));
        if (c.setup)
            c.setup(w);
        if (c.total)
            if (auto* l = w->findChild<QLabel*>(QString::fromLatin1(c.total)))
                l->clear();  // a repeat shows as a change
        settle();
    }
    // A window timed by a button ran its opening statements on the fresh
    // connection: its pages go, as the bare side's do when it reconnects.
    if (cold && c.button)
        sqlite3_db_release_memory(p.db().handle());
    // The last step before the timed part: opening the window may have read parts of the file back
    // into the cache.
    if (cold && dropCache)
        dropFileCache();
    // Made after the window is open and filled, so for a case with a button only the statements
    // caused by the click are recorded.
    std::unique_ptr<Recorder> rec;
    if (record)
        rec = std::make_unique<Recorder>(p.db().handle(), true);
    const QString window = QString::fromLatin1(c.window);
    BenchApp::Watch watch;
    // The window is looked up anew on each call, because a case that times the opening has no
    // window yet when the watch is armed.
    watch.root = [&m, window] { return m.openWindow(window); };
    watch.view = QString::fromLatin1(c.view);
    watch.label = c.total ? QString::fromLatin1(c.total) : QString();
    // Splits the recording at the first paint: what ran up to here is what the bare side must do
    // before its own paint. The lambda refers to rec, so the watch has to be disarmed before this
    // function returns.
    if (rec)
        watch.onRows = [&rec] { rec->markPaint(); };
    QAbstractButton* button = c.button ? w->findChild<QAbstractButton*>(QString::fromLatin1(c.button)) : nullptr;
    if (c.button && !button)
        die(QStringLiteral("no button %1 in %2").arg(QLatin1String(c.button), window));
    BenchApp* app = BenchApp::instance();
    // Must precede the click, since the rows may be painted before the click call returns. The
    // times are counted from here.
    app->arm(watch);
    std::unique_ptr<BoxAnswerer> answerer;
    // Must be in place before the click: the box runs its own event loop, so the click call does
    // not return until someone has answered.
    if (c.confirm)
        answerer = std::make_unique<BoxAnswerer>();
    p.showQuestions(c.confirm);
    if (button)
        QTest::mouseClick(button, Qt::LeftButton);
    else
        openFrom(m, c.opener);
    ProgramRun out;
    // A timeout is reported but does not end the run; the caller sees a negative time and counts
    // the run as unpainted.
    if (!app->waitPainted(60000))
        std::fprintf(stderr, "%s: %s\n", qPrintable(c.name),
                     app->rowsMs() < 0 ? "no rows painted" : "no new total painted");
    // Off again, so that a question asked outside the timed part is answered No at once.
    p.showQuestions(false);
    if (answerer && !answerer->answered())
        die(QStringLiteral("%1: no question box was shown and answered").arg(c.name));
    answerer.reset();
    // Read now, because arming again for Ctrl+End begins a new measurement.
    out.t.total = app->labelMs();
    if (c.exportButton) {
        // Right after the first rows: the rest of the list is still to come.
        QWidget* win = m.openWindow(window);
        auto* xls = win ? win->findChild<QAbstractButton*>(QString::fromLatin1(c.exportButton)) : nullptr;
        if (!xls)
            die(QStringLiteral("no button %1 in %2").arg(QLatin1String(c.exportButton), window));
        // A file left by the run before would pass the size test below even if this export wrote
        // nothing.
        QFile::remove(c.exportTo);
        p.saveAs(c.exportTo);
        const int openedBefore = int(p.opened().size());
        FreezeClock freeze;
        QElapsedTimer clock;
        freeze.start();
        clock.start();
        QTest::mouseClick(xls, Qt::LeftButton);
        // The click call returns when its handler has ended, so this covers the whole export, from
        // the answered save dialog to the note that the file would be opened.
        out.t.exportMs = clock.nsecsElapsed() / 1e6;
        out.t.exportFreeze = freeze.stop();
        // Three things must hold: exactly one more file was noted for opening, it is the one asked
        // for, and it is not empty.
        if (int(p.opened().size()) != openedBefore + 1 || p.opened().last() != c.exportTo
            || QFileInfo(c.exportTo).size() == 0)
            die(QStringLiteral("%1: the export saved no file").arg(c.name));
    }
    if (c.ctrlEnd) {
        DataGrid* g = nullptr;
        if (QWidget* win = m.openWindow(window))
            for (auto* v : win->findChildren<DataGrid*>(watch.view))
                g = v;
        if (!g)
            die(QStringLiteral("no grid %1 in %2").arg(watch.view, window));
        // The same watch without the label and the recorder's mark: from now on only a paint of
        // the last row counts.
        BenchApp::Watch end = watch;
        end.label.clear();
        end.onRows = {};
        end.painted = lastRowPainted(g);
        // Read before arm(), which starts the times again. 40 ms to the first screen and 25 ms
        // more to the last row are reported as 65 ms.
        const double first = app->rowsMs();
        app->arm(end);
        QTest::keyClick(g, Qt::Key_End, Qt::ControlModifier);
        if (!app->waitPainted(60000))
            std::fprintf(stderr, "%s: the last row was not painted\n", qPrintable(c.name));
        // From the click: the first screen, then the last row.
        out.t.rows = app->rowsMs() < 0 ? -1 : first + app->rowsMs();
    } else {
        out.t.rows = app->rowsMs();
    }
    out.t.shown = app->rowsShown();
    // A paged list is whole when its grid has every row, which may come
    // from a worker thread while no event waits.
    DataGrid* grid = nullptr;
    if (QWidget* win = m.openWindow(window))
        for (auto* g : win->findChildren<DataGrid*>(watch.view))
            grid = g;
    // Taken before the loop below, after which a list has normally all its rows and would no
    // longer look paged.
    out.t.paged = grid && !grid->hasAllRows();
    QElapsedTimer wait;
    wait.start();
    // The 60 s limit keeps a grid that never gets all its rows from hanging the run.
    while (grid && !grid->hasAllRows() && wait.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    out.t.idle = app->waitIdle(60000);
    out.t.longest = app->longestEventMs();
    app->disarm();
    // Taken only now that the list is whole, so the script also holds the statements that read its
    // later rows.
    if (rec)
        out.script = rec->take();
    if (QWidget* win = m.openWindow(window))
        for (auto* v : win->findChildren<QAbstractItemView*>(watch.view))
            out.view = v;
    return out;
}

// ---- the bare side ----------------------------------------------------------------------

// The columns, sizes and titles of the program's grid.
struct GridShape {
    QSize size;
    QStringList titles, fields;
    std::vector<int> widths;
    std::vector<bool> hidden;
    int rowHeight = 0;
    bool rowHeader = false;
};

// Copies all it needs, so the shape stays usable after the program's window has been closed, which
// happens before the bare side runs.
GridShape shapeOf(QAbstractItemView* v)
{
    GridShape s;
    auto* t = qobject_cast<QTableView*>(v);
    if (!t)
        die(QStringLiteral("%1 is no table").arg(v->objectName()));
    s.size = t->size();
    auto* grid = qobject_cast<DataGrid*>(t);
    for (int c = 0; c < t->model()->columnCount(); ++c) {
        s.titles << t->model()->headerData(c, Qt::Horizontal).toString();
        // Where the table is no DataGrid the title serves as the field name. Both lists grow
        // together, so one index fits all the lists of the shape.
        s.fields << (grid ? grid->model()->fieldAt(c) : s.titles.last());
        s.widths.push_back(t->columnWidth(c));
        s.hidden.push_back(t->isColumnHidden(c));
    }
    s.rowHeight = t->verticalHeader()->defaultSectionSize();
    s.rowHeader = t->verticalHeader()->isVisible();
    return s;
}

// The board's cells as a bare widget draws them: picture, frame, caption.
class BareBoard : public QWidget {
public:
    // picture is an index into pictures() and must be 0 to 3.
    struct Cell {
        QString caption;
        int picture;
    };
    explicit BareBoard(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("bareBoard"));
        // Qt then skips erasing the background, so paintEvent has to fill the whole widget itself.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    static const std::array<QPixmap, 4>& pictures()
    {
        // Loaded and scaled once, at the first paint, and shared by all boards after that. A
        // picture that cannot be loaded is replaced by a 70 by 70 pixmap, so each cell still has
        // one to draw.
        static std::array<QPixmap, 4> p = [] {
            std::array<QPixmap, 4> out;
            for (int i = 0; i < 4; ++i) {
                QPixmap pm(programPath(leasing::pictureFile(leasing::RoomPicture(i))));
                out[size_t(i)] = pm.isNull() ? QPixmap(70, 70) : pm.scaled(70, 70, Qt::KeepAspectRatio);
            }
            return out;
        }();
        return p;
    }
    void setCells(std::vector<Cell> cells)
    {
        m_cells = std::move(cells);
        // Lets the paint test in run() tell a paint with new cells from a late one with the old
        // cells.
        ++m_generation;
        update();
    }
    int generation() const { return m_generation; }
    int cells() const { return int(m_cells.size()); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor(240, 202, 166));
        // A cell takes 100 by 112 pixels, and at least one fits a row, so perRow is never zero. A
        // board 1280 wide and 600 high has 12 a row and 600 / 112 + 1 = 6 rows, the last partly
        // seen, so at most 72 cells are drawn.
        const int perRow = std::max(1, width() / 100);
        const int rows = height() / 112 + 1;
        const auto& pics = pictures();
        for (int i = 0; i < std::min(int(m_cells.size()), perRow * rows); ++i) {
            const Cell& c = m_cells[size_t(i)];
            // With 12 a row, cell 13 is in column 1 of row 1 and starts at 100, 112. The margin of
            // 3 leaves it 94 wide, so the picture of 70 is centred with 12 on each side.
            const QRect r = QRect(i % perRow * 100, i / perRow * 112, 100, 112).adjusted(3, 3, -3, -3);
            const QRect thumb(r.left() + (r.width() - 70) / 2, r.top() + 4, 70, 70);
            p.fillRect(r, QColor(255, 250, 240));
            p.drawPixmap(thumb, pics[size_t(c.picture)]);
            // drawRect() draws one pixel beyond the width and height of its rectangle, hence the
            // -1.
            p.drawRect(thumb.adjusted(0, 0, -1, -1));
            const QRect text(r.left() + 2, thumb.bottom() + 3, r.width() - 4, r.bottom() - thumb.bottom() - 4);
            p.drawText(text, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWrapAnywhere, c.caption);
        }
    }

private:
    std::vector<Cell> m_cells;
    int m_generation = 0;
};

// A bare connection, a window to show the bare grids in, and per window the
// recorded statements kept prepared.
class Bare {
public:
    Bare(const QString& file, const QByteArray& key, int cache, QSize size) : m_file(file), m_key(key), m_cache(cache)
    {
        // A second connection to the same file, with the key and cache size it is given, so it
        // does not profit from pages the program's connection has read.
        m_h = openBare(file, key, cache);
        m_host.resize(size);
        m_host.setWindowTitle(QStringLiteral("bare"));
        m_host.show();
        // The host window is shown and painted once here, so its own first appearance is in no
        // figure.
        settle();
    }
    ~Bare()
    {
        // The kept statements belong to the connection, which SQLite cannot fully close while
        // prepared statements remain.
        m_kept.clear();
        closeBare(m_h);
    }
    sqlite3* handle() const { return m_h; }
    QWidget* host() { return &m_host; }

    // Takes the statements of one window: bound values read back, the grid's
    // statement picked by its columns.
    void load(Script& script, const GridShape* shape, bool board)
    {
        // The kept statements go first, as they were given pointers into m_script, which is
        // replaced below. Deleting the widgets turns their QPointers null, so prepareView() sees
        // that there is no view.
        m_kept.clear();
        delete m_view;
        delete m_board;
        // Empties the caller's script; takeScript() gives it back later.
        m_script = std::move(script);
        m_writes = 0;
        // Writes are replayed too, with the values the program bound: a
        // window that writes before it shows does that work on both sides.
        for (Recorded& r : m_script) {
            bindValues(m_h, r);
            m_kept.emplace_back(&r);
            m_writes += !r.readOnly;
        }
        m_grid = -1;
        int bestScore = -1;
        for (size_t i = 0; i < m_kept.size(); ++i) {
            Kept& k = m_kept[i];
            k.prepare(m_h);
            const QStringList names = k.columnNames();
            int score = 0;
            if (board)
                score = names.contains(QStringLiteral("due")) && names.contains(QStringLiteral("fjzt")) ? 1 : 0;
            else
                for (const QString& f : shape->fields)
                    score += names.contains(f, Qt::CaseInsensitive);
            // Matching columns outweigh any number of rows, and rows only settle ties. Eight
            // matches and 500 rows make 8,000,500 and beat seven matches with 20,000 rows at
            // 7,020,000. For a board the first part is 1 or 0: both of its columns are there or
            // not.
            score = score * 1000000 + int(std::min<qint64>(k.recorded().rows, 999999));
            // Only a statement begun before the paint can have filled the first screen. A board
            // needs at least 1,000,000, which means both its columns; a table takes the best there
            // is. Of equal scores the earlier statement stays.
            if (k.recorded().rowsBeforePaint >= 0 && score > bestScore && (board ? score >= 1000000 : true)) {
                bestScore = score;
                m_grid = int(i);
            }
        }
        // Past this point m_grid is a valid index, on which run(), sameFirstRows() and exportAll()
        // rely.
        if (m_grid < 0)
            die(QStringLiteral("no statement of the window shows its rows"));
        if (board) {
            const QStringList names = m_kept[size_t(m_grid)].columnNames();
            m_boardColumns = {int(names.indexOf(QStringLiteral("fjbh"))), int(names.indexOf(QStringLiteral("fjyt"))),
                              int(names.indexOf(QStringLiteral("fjzt"))), int(names.indexOf(QStringLiteral("due")))};
        }
        if (shape) {
            m_shape = *shape;
            const QStringList names = m_kept[size_t(m_grid)].columnNames();
            m_columnOf.clear();
            for (const QString& f : m_shape.fields) {
                // -2 marks a grid column the statement does not deliver. An empty field name is
                // the grid's row number, which comes from no column. Where two columns share a
                // name the later one is taken.
                int at = -2;
                for (int c = 0; c < names.size(); ++c)
                    if (names[c].compare(f, Qt::CaseInsensitive) == 0)
                        at = c;
                m_columnOf.push_back(f.isEmpty() ? BareTableModel::kRowNumber : at);
            }
        }
    }
    int statements() const { return int(m_kept.size()); }

    // Whether the bare grid's first rows are the program's, in its order.
    bool sameFirstRows(const ResultSet& shown, int count)
    {
        Kept& k = m_kept[size_t(m_grid)];
        BareRows rows;
        k.prepare(m_h);
        k.step(count, &rows);
        rows.setWidth(k.width());
        // Ends the read; a statement left part of the way through would keep its read transaction
        // open.
        k.reset();
        const QStringList names = k.columnNames();
        // With a count of 50 and 30 rows in the program's result, the bare side must give exactly
        // 30.
        if (rows.size() != std::min(count, shown.size()))
            return false;
        for (int c = 0; c < names.size(); ++c) {
            // A column the program's result does not have is left out of the comparison. Values
            // are compared as text, so the number 5 and the text 5 are equal.
            const int at = shown.column(names[c]);
            for (int r = 0; at >= 0 && r < rows.size(); ++r)
                if (rows.value(r, c).toString() != shown.rows.value(r, at).toString())
                    return false;
        }
        return true;
    }
    int writes() const { return m_writes; }
    Script takeScript()
    {
        // Cleared first, because the entries were given pointers into the script that now leaves.
        // Another run needs another load().
        m_kept.clear();
        return std::move(m_script);
    }

    void reconnect()
    {
        // Statements are finalized before their connection closes, but the entries stay in the
        // list: run() and exportAll() prepare them again on the new handle.
        for (Kept& k : m_kept)
            k.finalize();
        closeBare(m_h);
        m_h = openBare(m_file, m_key, m_cache);
    }

    // A new view (or board) for a window that opens; the same one, given new
    // rows, for a window that queries again.
    void prepareView(bool opening, bool board, QSize boardSize)
    {
        // A window that queries again keeps the view it has. For one that opens, the old view is
        // deleted here and the new one is built inside run(), so that its making is timed as the
        // program's is.
        if (!opening && (m_view || m_board))
            return;
        delete m_view;
        delete m_board;
        m_view = nullptr;
        m_board = nullptr;
        m_boardSize = boardSize;
        if (!opening) {
            if (board)
                makeBoard();
            else
                makeView({});
            // Has the empty view painted before the clock starts, so only the new rows are left to
            // time.
            settle();
        }
    }

    // question: the program asked it first, in a box answered Yes by a
    // click; the bare side shows one and has it answered the same way.
    Timing run(bool board, bool ctrlEnd = false, const QString& question = QString())
    {
        BenchApp* app = BenchApp::instance();
        BenchApp::Watch watch;
        watch.root = [this] { return &m_host; };
        watch.view = QStringLiteral("bare");
        // A window that opens has no board yet, and 0 is right for it: a new board starts at 0 and
        // its first setCells() makes it 1.
        const int generation = m_board ? m_board->generation() : 0;
        if (board)
            watch.painted = [this, generation](QObject* o) {
                return o == m_board && m_board->generation() != generation ? m_board->cells() : 0;
            };
        // The clock starts before the question, so showing and answering the box counts on this
        // side as it does on the program's.
        app->arm(watch);
        if (!question.isEmpty()) {
            BoxAnswerer answerer;
            // Blocks in the box's own event loop until the answerer clicks. No is the default
            // button, so a Yes shows that the click arrived.
            const auto yes = QMessageBox::question(&m_host, QStringLiteral("询问"), question,
                                                   QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
            if (yes != QMessageBox::Yes || !answerer.answered())
                die(QStringLiteral("the bare question box was not answered Yes"));
        }
        // Before the paint: the statements the program ran before its paint,
        // as far as it had stepped them.
        BareRows rows, scratch;
        for (size_t i = 0; i < m_kept.size(); ++i) {
            Kept& k = m_kept[i];
            const Recorded& r = k.recorded();
            // Below 0 the program ran the statement only after its paint, so it is left to the
            // loop further down.
            if (r.rowsBeforePaint < 0)
                continue;
            k.prepare(m_h);
            // If the program had read 300 of 5000 rows by its paint, 300 are read here. If it had
            // read 40 of 40 the limit is -1, and the statement is stepped to its end as the
            // program's was.
            const qint64 limit = r.rowsBeforePaint < r.rows ? r.rowsBeforePaint : -1;
            if (int(i) == m_grid) {
                k.step(limit, &rows);
                rows.setWidth(k.width());
            } else {
                // Rows of the other statements are kept while being read and then thrown away: the
                // program paid for them too, but the grid does not show them.
                scratch.clear();
                k.step(limit, &scratch);
            }
        }
        if (board) {
            std::vector<BareBoard::Cell> cells;
            cells.reserve(size_t(rows.size()));
            const QString vacant = words::kVacant, reserved = words::kReserved;
            const auto [no, use, stateAt, due] = m_boardColumns;
            for (int r = 0; r < rows.size(); ++r) {
                const QString state = rows.value(r, stateAt).toString();
                // Picture 0 is vacant and 1 is reserved. Any other state gives 3 when the due
                // column is not zero, and 2 when it is.
                const int picture = state == vacant     ? 0
                                    : state == reserved ? 1
                                    : rows.value(r, due).toLongLong() ? 3
                                                                      : 2;
                cells.push_back({rows.value(r, no).toString().trimmed() + QLatin1Char(' ')
                                     + rows.value(r, use).toString().trimmed(),
                                 picture});
            }
            // A window that opens gets its board here, and its table a few lines below, within the
            // timed part.
            if (!m_board)
                makeBoard();
            m_board->setCells(std::move(cells));
        } else if (m_view) {
            static_cast<BareTableModel*>(m_view->model())->setRows(std::move(rows));
        } else {
            makeView(std::move(rows));
        }
        Timing t;
        // The answer is not needed: if nothing was painted in 60 s the time stays negative, and
        // runWindows counts the run as unpainted.
        app->waitPainted(60000);
        t.rows = app->rowsMs();
        t.shown = app->rowsShown();
        if (ctrlEnd && m_view) {
            // Bare, the last row comes by reading the whole list (the
            // longest statement of the same width) and jumping to its end.
            BareRows whole;
            Kept* longest = nullptr;
            // width() is asked of a prepared statement, so all are prepared first; none of this is
            // timed, as the clock starts with arm() below.
            for (Kept& k : m_kept)
                k.prepare(m_h);
            // The statement with the grid's number of columns and the most recorded rows is taken
            // for the full list. The grid's own statement always fits, so longest is never null.
            for (Kept& k : m_kept)
                if (k.width() == m_kept[size_t(m_grid)].width()
                    && (!longest || k.recorded().rows > longest->recorded().rows))
                    longest = &k;
            BenchApp::Watch end = watch;
            end.painted = lastRowPainted(m_view);
            const double first = t.rows;
            app->arm(end);
            longest->prepare(m_h);
            // Back to the first row, since the pass before the paint may have left the statement
            // part of the way through.
            longest->reset();
            longest->step(-1, &whole);
            whole.setWidth(longest->width());
            static_cast<BareTableModel*>(m_view->model())->setRows(std::move(whole));
            // A table with no current row takes its first Ctrl+End to row 0.
            m_view->setCurrentIndex(m_view->model()->index(0, firstShownColumn(m_view)));
            QTest::keyClick(m_view, Qt::Key_End, Qt::ControlModifier);
            app->waitPainted(60000);
            t.rows = app->rowsMs() < 0 ? -1 : first + app->rowsMs();
            t.shown = app->rowsShown();
        }
        // After it: the rest, as the program read it after its paint.
        for (Kept& k : m_kept) {
            k.prepare(m_h);
            // Two kinds are left to do: statements the program began only after its paint, and
            // those it had read in part by then. One that was read to its end is done already.
            if (k.recorded().rowsBeforePaint < 0 || k.recorded().rowsBeforePaint < k.recorded().rows) {
                scratch.clear();
                k.step(-1, &scratch);
            }
        }
        t.idle = app->waitIdle(60000);
        t.longest = app->longestEventMs();
        app->disarm();
        return t;
    }

    // The bare export: the whole list read (the longest statement of the
    // grid's width, as for Ctrl+End) and the grid's shown columns but its
    // row numbers written as text with the same library, on this thread,
    // straight into the file.
    Timing exportAll(const QString& file)
    {
        Timing t;
        FreezeClock freeze;
        QElapsedTimer clock;
        freeze.start();
        clock.start();
        // The clock is already running, so preparing counts in the export, unlike in the search
        // for the longest statement after Ctrl+End.
        for (Kept& k : m_kept)
            k.prepare(m_h);
        Kept* longest = nullptr;
        for (Kept& k : m_kept)
            if (k.width() == m_kept[size_t(m_grid)].width() && (!longest || k.recorded().rows > longest->recorded().rows))
                longest = &k;
        BareRows rows;
        longest->reset();
        longest->step(-1, &rows);
        rows.setWidth(longest->width());

        const QByteArray path = QFile::encodeName(file);
        lxw_workbook_options opt{};
        // The library then writes finished rows out instead of holding the sheet in memory. Cells
        // must therefore be written row by row and from left to right, as the loops below do.
        opt.constant_memory = LXW_TRUE;
        lxw_workbook* wb = workbook_new_opt(path.constData(), &opt);
        lxw_worksheet* ws = workbook_add_worksheet(wb, nullptr);
        lxw_format* text = workbook_add_format(wb);
        // Format 49 is the built-in text format of workbooks, so a cell of digits is not shown as
        // a number.
        format_set_num_format_index(text, 49);
        std::vector<std::pair<int, QByteArray>> columns;  // statement column, title
        // Starts at 1 to leave out the row numbers. Hidden columns go too, and so do those without
        // a column in the statement, whose entry is negative.
        for (int g = 1; g < int(m_shape.titles.size()); ++g)
            if (!m_shape.hidden[size_t(g)] && m_columnOf[size_t(g)] >= 0)
                columns.emplace_back(m_columnOf[size_t(g)], m_shape.titles[g].toUtf8());
        for (int i = 0; i < int(columns.size()); ++i)
            worksheet_write_string(ws, 0, lxw_col_t(i), columns[size_t(i)].second.constData(), text);
        QByteArray cell;
        for (int r = 0; r < rows.size(); ++r)
            for (int i = 0; i < int(columns.size()); ++i) {
                const int c = columns[size_t(i)].first;
                // All kinds end up as text in the one buffer. Fifteen significant digits print 0.1
                // as 0.1, without the noise of its binary form.
                switch (rows.kind(r, c)) {
                case Value::Int:
                    cell.setNum(rows.integer(r, c));
                    break;
                case Value::Float:
                    cell.setNum(rows.real(r, c), 'g', 15);
                    break;
                case Value::Text:
                case Value::Blob: {
                    const QByteArrayView b = rows.bytes(r, c);
                    // The bytes are copied because the view need not end in a zero, while the
                    // library wants a C string; a QByteArray keeps a zero after its data.
                    cell.resize(b.size());
                    std::memcpy(cell.data(), b.data(), size_t(b.size()));
                    break;
                }
                case Value::Null:
                    cell.clear();
                    break;
                }
                // Null and empty text both become blank cells that still carry the text format.
                // Row 0 holds the titles, so data row r goes to r + 1.
                if (cell.isEmpty())
                    worksheet_write_blank(ws, lxw_row_t(r + 1), lxw_col_t(i), text);
                else
                    worksheet_write_string(ws, lxw_row_t(r + 1), lxw_col_t(i), cell.constData(), text);
            }
        // Closing is what writes and packs the file, so it belongs inside the clock, and a path
        // that cannot be written is reported here.
        if (workbook_close(wb) != LXW_NO_ERROR)
            die(QStringLiteral("the bare export could not save %1").arg(file));
        t.exportMs = clock.nsecsElapsed() / 1e6;
        t.exportFreeze = freeze.stop();
        t.shown = rows.size();
        return t;
    }

private:
    void makeBoard()
    {
        m_board = new BareBoard(&m_host);
        // The size of the board's viewport in the program, so both sides paint the same number of
        // cells.
        m_board->setGeometry(QRect(QPoint(0, 0), m_boardSize));
        m_board->show();
    }
    void makeView(BareRows rows)
    {
        auto* model = new BareTableModel(m_shape.titles, m_columnOf);
        model->setRows(std::move(rows));
        m_view = new QTableView(&m_host);
        m_view->setObjectName(QStringLiteral("bare"));
        m_view->setModel(model);
        // A view does not own its model; as a child of the view the model is deleted along with
        // it.
        model->setParent(m_view);
        m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
        m_view->verticalHeader()->setVisible(m_shape.rowHeader);
        m_view->verticalHeader()->setDefaultSectionSize(m_shape.rowHeight);
        // The program's widths and hidden columns, with the row height set above, so one screen
        // holds the same cells on both sides.
        for (int c = 0; c < int(m_shape.widths.size()); ++c) {
            m_view->setColumnWidth(c, m_shape.widths[size_t(c)]);
            m_view->setColumnHidden(c, m_shape.hidden[size_t(c)]);
        }
        m_view->setGeometry(QRect(QPoint(0, 0), m_shape.size));
        m_view->show();
    }

    QString m_file;
    QByteArray m_key;
    int m_cache;
    sqlite3* m_h = nullptr;
    QWidget m_host;
    Script m_script;
    // Given pointers into m_script and declared after it, so the statements are destroyed before
    // the records they lead to.
    std::vector<Kept> m_kept;
    // Index in m_kept of the statement that feeds the grid or board; load() must have set it
    // before run() or exportAll().
    int m_grid = -1;
    int m_writes = 0;
    GridShape m_shape;
    // For each grid column the statement's column, or a negative mark where there is none.
    std::vector<int> m_columnOf;
    std::array<int, 4> m_boardColumns{};  // number, use, state, due
    QPointer<QTableView> m_view;
    QPointer<BareBoard> m_board;
    QSize m_boardSize;
};

int pragmaInt(Tdbhouse& db, const char* pragma)
{
    Query q(db, QStringLiteral("PRAGMA %1").arg(QLatin1String(pragma)));
    q.open();
    return int(q.result()->rows.integer(0, 0));
}

}  // namespace

std::vector<WindowScript> recordWindows(Program& p, const Options& o)
{
    std::vector<WindowScript> out;
    for (const Case& c : cases(p.db(), QDate::currentDate()))
        if (o.only.match(c.name).hasMatch()) {
            out.push_back({c.name, programRun(p, c, true, false, false).script});
            // Values are read back while the recorded connection is still open. Only reads are
            // done, since runWindowStatements leaves writes out.
            for (Recorded& r : out.back().script)
                if (r.readOnly)
                    bindValues(p.db().handle(), r);
            p.closeWindows();
        }
    return out;
}

QStringList openEveryWindow(Program& p)
{
    QStringList unpainted;
    // Cases that confirm are left out, as they would delete a receipt for good. The result names
    // the cases whose rows were never painted; empty means that all were.
    for (const Case& c : cases(p.db(), QDate::currentDate()))
        if (!c.confirm && programRun(p, c, false, false, false).t.rows < 0)
            unpainted << c.name;
    return unpainted;
}

std::vector<WindowScript> recordEveryWindow(Program& p)
{
    std::vector<WindowScript> out;
    // Leaves the filter aside but skips the cases that confirm, for the same reason as
    // openEveryWindow, and also notes the class of each window.
    for (const Case& c : cases(p.db(), QDate::currentDate()))
        if (!c.confirm) {
            out.push_back({c.name, programRun(p, c, true, false, false).script, QString::fromLatin1(c.window)});
            for (Recorded& r : out.back().script)
                if (r.readOnly)
                    bindValues(p.db().handle(), r);
            p.closeWindows();
        }
    return out;
}

std::vector<WindowScript> runWindows(Program& p, const Options& o)
{
    std::vector<WindowScript> out;
    TFormmain& m = p.main();
    const QDate today = QDate::currentDate();
    // The cache is touched only when asked for, and the answer tells whether the system let it be
    // dropped; the heading and all cold runs go by it.
    const bool drop = o.dropCaches && dropFileCache();
    const QSize area = m.mdiArea()->size();
    // cache_size is read from the program's own connection, so both sides may keep the same amount
    // of pages. The host window gets the size of the area the program's windows lie in.
    Bare bare(p.db().path(), databaseKey(), pragmaInt(p.db(), "cache_size"), area);

    std::printf("\n## Windows: from the click to its rows painted\n\n"
                "cold: first run on a fresh connection%s; warm: median of %d runs, program and bare alternating.\n"
                "total: the totals or count label painted (from the click). all: every row read and no event left to\n"
                "handle. longest event: the longest the window froze after its rows were painted (worst run).\n\n",
                drop ? " with the system's file cache dropped" : " (the system's file cache could not be dropped)",
                o.runs);
    std::printf("| window | rows | stmts | cold | cold bare | warm | warm bare | ratio | total | all (bare) | "
                "longest event | target |\n|---|---|---|---|---|---|---|---|---|---|---|---|\n");
    std::fflush(stdout);
    const std::vector<Case> all = cases(p.db(), today);
    for (const Case& c : all) {
        if (!o.only.match(c.name).hasMatch())
            continue;
        // The recording run: what the program runs, and its grid as it shows.
        ProgramRun first = programRun(p, c, true, false, false);
        // Without painted rows there is no grid to copy, so the case gets its row in the table as
        // a miss and the rest go on.
        if (!first.view || first.t.rows < 0) {
            std::printf("| %s | no rows | | | | | | | | | | missed |\n", qPrintable(c.name));
            miss(c.name + QStringLiteral(": no rows painted"));
            p.closeWindows();
            continue;
        }
        GridShape shape;
        QSize boardSize;
        if (c.board)
            boardSize = static_cast<QListView*>(first.view)->viewport()->size();
        else
            shape = shapeOf(first.view);
        auto* grid = qobject_cast<DataGrid*>(first.view);
        // Taken while the grid still exists; the window is closed on the next line, and the rows
        // are compared after that.
        const auto programRows = grid ? grid->result() : nullptr;
        p.closeWindows();
        // Moves the recorded script into the bare side. first.script must not be read after this;
        // takeScript() fetches it back at the end of the loop.
        bare.load(first.script, c.board ? nullptr : &shape, c.board);
        // The statements are the program's; a program that orders its rows
        // itself shows them in an order the bare grid does not.
        const bool sameOrder = !programRows || bare.sameFirstRows(*programRows, 50);
        const bool opening = !c.button;

        // ask() noted the text during the recording run. It is empty for the other cases, and the
        // bare side then shows no box.
        const QString question = c.confirm ? p.lastQuestion() : QString();
        auto bareRun = [&](bool cold) {
            // The view is made ready before the reconnection, so nothing stands between the
            // dropped caches and the timed run.
            bare.prepareView(opening, c.board, boardSize);
            if (cold) {
                bare.reconnect();
                if (drop)
                    dropFileCache();
            }
            const Timing t = bare.run(c.board, c.ctrlEnd, question);
            return t;
        };
        // The cache is dropped for each side on its own; otherwise the bare run would find in
        // memory what the program's run had just read.
        const Timing progCold = programRun(p, c, false, true, drop).t;
        p.closeWindows();
        const Timing bareCold = bareRun(true);
        std::vector<double> prog, bar, totals, idle, bareIdle, longest;
        // A run whose rows (or total) never painted has no figure: a miss.
        int unpainted = (progCold.rows < 0) + (bareCold.rows < 0), noTotal = 0;
        int shown = progCold.shown;
        // LKBENCH_GRAB=DIR: what each side showed, to compare by eye.
        static const QString grab = qEnvironmentVariable("LKBENCH_GRAB");
        // The case's place in the table becomes two digits, counted from 00, and %2 is left for
        // the side: the third case gives 02-%2.png here and 02-program.png later.
        const QString shot = grab + QStringLiteral("/%1-%2.png").arg(&c - &all.front(), 2, 10, QLatin1Char('0'));
        for (int r = 0; r < o.runs; ++r) {
            const Timing a = programRun(p, c, false, false, false).t;
            // Taken after the figures and before the window is closed, from the first warm run
            // only.
            if (r == 0 && !grab.isEmpty())
                m.grab().save(shot.arg(QStringLiteral("program")));
            p.closeWindows();
            const Timing b = bareRun(false);
            if (r == 0 && !grab.isEmpty())
                bare.host()->grab().save(shot.arg(QStringLiteral("bare")));
            unpainted += (a.rows < 0) + (b.rows < 0);
            if (a.rows >= 0)
                prog.push_back(a.rows);
            if (b.rows >= 0)
                bar.push_back(b.rows);
            // A missing total is counted only for a case that names a label; the comparison adds 1
            // or 0.
            if (a.total >= 0)
                totals.push_back(a.total);
            else
                noTotal += c.total != nullptr;
            idle.push_back(a.idle);
            bareIdle.push_back(b.idle);
            longest.push_back(a.longest);
            shown = a.shown;
        }
        // -1 stands for no painted run at all, and the ratio is 0 when the bare side has no figure
        // to divide by.
        const double warm = prog.empty() ? -1 : median(prog), warmBare = bar.empty() ? -1 : median(bar);
        const double total = c.total && !totals.empty() ? median(totals) : -1;
        const double ratio = warmBare > 0 ? warm / warmBare : 0;
        QStringList target, missed;
        if (c.board) {
            // The board is judged by this ceiling alone, 30 ms for a reload and 150 ms for the
            // opening; its ratio is printed but not tested.
            const double ceiling = c.button ? 30 : 150;
            target << QStringLiteral("< %1 ms").arg(ceiling);
            if (warm >= ceiling)
                missed << QStringLiteral("%1 ms").arg(ms(warm));
        } else {
            // Beside a small bare time a few milliseconds are no wait a clerk
            // sees: within 1.3× or 8 ms of bare, whichever is more.
            if (c.ctrlEnd) {
                target << QStringLiteral("< 200 ms");
                if (warm >= 200)
                    missed << QStringLiteral("%1 ms").arg(ms(warm));
            } else if (c.confirm) {
                // The bare side replays the delete of a receipt the recording
                // run took away: it finds nothing, so no ratio is fair.
                target << QStringLiteral("< 100 ms");
                if (warm >= 100)
                    missed << QStringLiteral("%1 ms").arg(ms(warm));
            } else {
                target << QStringLiteral("< 100 ms, ≤ 1.3× or +8 ms");
                if (warm >= 100)
                    missed << QStringLiteral("%1 ms").arg(ms(warm));
                // The larger allowance holds: at 10 ms bare the limit is 18 ms by the second rule,
                // at 40 ms it is 52 ms by the first. They meet at about 27 ms.
                if (warm > std::max(1.3 * warmBare, warmBare + 8))
                    missed << QStringLiteral("%1× (+%2 ms)").arg(ratio, 0, 'f', 2).arg(ms(warm - warmBare));
            }
            // The recording run decides whether the list counts as paged.
            if (first.t.paged) {
                target << QStringLiteral("all < 1 s, no event > 50 ms");
                if (median(idle) >= 1000)
                    missed << QStringLiteral("all %1 ms").arg(ms(median(idle)));
                // The worst run and not the median is tested, so one long event in any warm run is
                // a miss. This needs at least one run, or there is no largest element.
                const double worst = *std::max_element(longest.begin(), longest.end());
                if (worst > 50)
                    missed << QStringLiteral("an event of %1 ms").arg(ms(worst));
            }
            if (c.total) {
                target << QStringLiteral("total < 200 ms");
                // A total that was never painted is -1 and is a miss as well.
                if (total < 0 || total >= 200)
                    missed << QStringLiteral("total %1 ms").arg(ms(total));
            }
        }
        // Each side has one cold run besides the warm ones, so with 5 runs there are 2 times 6, or
        // 12.
        if (unpainted > 0)
            missed << QStringLiteral("%1 of %2 runs painted no rows").arg(unpainted).arg(2 * (o.runs + 1));
        if (noTotal > 0)
            missed << QStringLiteral("%1 of %2 runs painted no total").arg(noTotal).arg(o.runs);
        if (!missed.isEmpty())
            miss(c.name + QStringLiteral(": ") + missed.join(QStringLiteral(", ")));
        // Only a note beside the target: the two sides did not do quite the same work, but it is
        // no miss.
        if (!sameOrder)
            target << QStringLiteral("bare unsorted");
        std::printf("| %s | %d | %d%s | %s | %s | %s | %s | %.2f | %s | %s (%s) | %s | %s%s |\n", qPrintable(c.name),
                    shown,
                    bare.statements(), bare.writes() ? qPrintable(QStringLiteral(" (%1 w)").arg(bare.writes())) : "",
                    qPrintable(ms(progCold.rows)), qPrintable(ms(bareCold.rows)), qPrintable(ms(warm)),
                    qPrintable(ms(warmBare)), ratio, qPrintable(ms(total)), qPrintable(ms(median(idle))),
                    qPrintable(ms(median(bareIdle))),
                    qPrintable(ms(*std::max_element(longest.begin(), longest.end()))),
                    qPrintable(target.join(QStringLiteral(", "))),
                    missed.isEmpty() ? "" : qPrintable(QStringLiteral(" **missed**")));
        std::fflush(stdout);
        // The values were read back by load(), so the script can be replayed later by
        // runWindowStatements.
        out.push_back({c.name, bare.takeScript()});
        p.closeWindows();
    }
    return out;
}

void runExport(Program& p, const Options& o)
{
    const QString name = QStringLiteral("收费明细 by building, 导出Excel right after 查询 (click → file saved)");
    if (!o.only.match(name).hasMatch())
        return;
    // Both workbooks lie in this directory, which is removed with them when the function ends.
    QTemporaryDir dir;
    const QString none;
    Case c{name, "spSkinButton14", "TFormsfmxcx", "DBGrid2", nullptr, "spSkinButton3",
           fields({{"ComboBox4", QStringLiteral("2幢")}, {"Edit2", none}, {"Edit3", none}})};
    c.exportButton = "spSkinButton2";
    c.exportTo = dir.filePath(QStringLiteral("收费明细.xlsx"));
    const QString bareFile = dir.filePath(QStringLiteral("bare.xlsx"));
    const bool drop = o.dropCaches && dropFileCache();

    // The recording run: the list's statements, and its grid as it shows.
    ProgramRun first = programRun(p, c, true, false, false);
    if (!first.view || first.t.exportMs < 0)
        die(name + QStringLiteral(": nothing exported"));
    const GridShape shape = shapeOf(first.view);
    // Leaves out the first column, the row numbers, so that the count agrees with what exportAll()
    // writes.
    const int columns = int(std::count(shape.hidden.begin() + 1, shape.hidden.end(), false));
    p.closeWindows();
    Bare bare(p.db().path(), databaseKey(), pragmaInt(p.db(), "cache_size"), p.main().mdiArea()->size());
    bare.load(first.script, &shape, false);

    std::printf("\n## Export: a long list to a workbook\n\n"
                "收费明细 by building: its 查询 clicked and, as soon as the first rows painted, its 导出Excel, the save\n"
                "dialog answered with a new file. From that click to the file saved (every row read, written and\n"
                "packed). Bare: the whole list read by the longest statement the list ran, every shown column written\n"
                "as text with the same library, and saved, all on the one thread. longest event: the longest the\n"
                "thread went without turning its event loop (a 1 ms timer's longest gap; worst warm run). cold: a\n"
                "fresh connection%s; warm: median of %d runs, alternating.\n\n",
                drop ? " and the system's file cache dropped" : "", o.runs);
    std::printf("| export | rows | columns | cold | cold bare | warm | warm bare | ratio | longest event | bare | target |\n"
                "|---|---|---|---|---|---|---|---|---|---|---|\n");
    std::fflush(stdout);

    const Timing progCold = programRun(p, c, false, true, drop).t;
    p.closeWindows();
    bare.reconnect();
    if (drop)
        dropFileCache();
    const Timing bareCold = bare.exportAll(bareFile);
    std::vector<double> prog, bar, freezes, bareFreezes;
    // The number of rows comes from the bare side, which counts the rows it wrote to its workbook.
    int rows = bareCold.shown;
    for (int r = 0; r < o.runs; ++r) {
        const Timing a = programRun(p, c, false, false, false).t;
        p.closeWindows();
        const Timing b = bare.exportAll(bareFile);
        prog.push_back(a.exportMs);
        freezes.push_back(a.exportFreeze);
        bar.push_back(b.exportMs);
        bareFreezes.push_back(b.exportFreeze);
        rows = b.shown;
    }
    const double warm = median(prog), warmBare = median(bar);
    // Only the program's freezes are tested; those of the bare side, which works in one go, are
    // printed for comparison. For the time, 520 ms bare allows 676 ms.
    const double worst = *std::max_element(freezes.begin(), freezes.end());
    QStringList missed;
    if (worst > 50)
        missed << QStringLiteral("an event of %1 ms").arg(ms(worst));
    // Cut into events, the same work may take a little longer than in one go.
    if (warm > 1.3 * warmBare)
        missed << QStringLiteral("%1× bare").arg(warm / warmBare, 0, 'f', 2);
    std::printf("| %s | %d | %d | %s | %s | %s | %s | %.2f | %s | %s | no event > 50 ms, ≤ 1.3× bare%s |\n",
                qPrintable(name), rows,
                columns, qPrintable(ms(progCold.exportMs)), qPrintable(ms(bareCold.exportMs)), qPrintable(ms(warm)),
                qPrintable(ms(warmBare)), warmBare > 0 ? warm / warmBare : 0, qPrintable(ms(worst)),
                qPrintable(ms(*std::max_element(bareFreezes.begin(), bareFreezes.end()))),
                missed.isEmpty() ? "" : " **missed**");
    std::fflush(stdout);
    if (!missed.isEmpty())
        miss(name + QStringLiteral(": ") + missed.join(QStringLiteral(", ")));
    bare.takeScript();
}

}  // namespace lkbench
