#pragma once
// Services that tests replace. Windows receive them through AppContext and
// never construct them.
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QPainter;
class QWidget;
class QPagedPaintDevice;
class QPageLayout;

namespace lk {

class Clock {
public:
    virtual ~Clock() = default;
    virtual QDate today() const = 0;
    virtual QDateTime now() const = 0;
};

// Every message box, Yes/No question and error box goes through here.
class Prompter {
public:
    virtual ~Prompter() = default;
    // Plain message (the old ShowMessage), titled with the application title.
    virtual void message(const QString& text) = 0;
    // Information box with its own title (for example "提示").
    virtual void information(const QString& text, const QString& title) = 0;
    // Yes/No question titled "询问"; true for Yes.
    virtual bool ask(const QString& text) = 0;
    // Yes/No question with a title of its own (for example "提示").
    virtual bool askTitled(const QString& text, const QString& title) = 0;
    // "保存" / "不保存" / "取消" about unsaved work, titled "询问"; Escape and
    // the close box are "取消".
    enum class SaveAnswer { Save, Discard, Cancel };
    virtual SaveAnswer askToSave(const QString& text) = 0;
    // The standard error box for errors a handler does not handle.
    virtual void error(const QString& text) = 0;
};

class DatePicker {
public:
    virtual ~DatePicker() = default;
    virtual std::optional<QDate> pick(QWidget* parent, const QDate& initial) = 0;
};

class FileDialogs {
public:
    virtual ~FileDialogs() = default;
    virtual std::optional<QString> saveFile(QWidget* parent, const QString& caption, const QString& startPath,
                                            const QString& filter) = 0;
    virtual std::optional<QString> openFile(QWidget* parent, const QString& caption, const QString& startDir,
                                            const QString& filter) = 0;
    virtual std::optional<QString> chooseFolder(QWidget* parent, const QString& caption, const QString& startDir) = 0;
};

// Opens files, folders and URLs with the desktop's default program.
class DesktopOpener {
public:
    virtual ~DesktopOpener() = default;
    virtual bool open(const QString& pathOrUrl) = 0;
};

// One piece of long work on show. Closes when destroyed.
class ProgressTask {
public:
    virtual ~ProgressTask() = default;
    virtual void setLabel(const QString& text) = 0;
    // `done` out of the total the task started with. False once the user
    // has cancelled (only a cancellable task is ever cancelled).
    virtual bool advance(qint64 done) = 0;
    virtual bool cancelled() const = 0;
    // Calls `heard` once the user cancels (at once when that has happened),
    // for work that waits on something else meanwhile. A task no user can
    // cancel while it waits calls it only when cancelled already.
    virtual void onCancel(std::function<void()> heard)
    {
        if (cancelled())
            heard();
    }
    // Shows the progress now instead of once the work has lasted a while:
    // work that turns the event loop as it goes shows its (modal) progress
    // before it starts, so that no input reaches the window under it.
    virtual void showNow() {}
};

// Work that may take more than a second shows its progress; a cancellable
// one offers "取消". The work keeps the data whole whatever is answered.
class ProgressService {
public:
    virtual ~ProgressService() = default;
    virtual std::unique_ptr<ProgressTask> start(QWidget* parent, const QString& title, const QString& label,
                                                qint64 total, bool cancellable) = 0;
    // Steps of work shown beside a window that stays in use meanwhile (the
    // login while the database opens): the box neither blocks that window
    // nor takes its keyboard, and it cannot be cancelled.
    virtual std::unique_ptr<ProgressTask> startBeside(QWidget* parent, const QString& title, const QString& label,
                                                      qint64 total)
    {
        return start(parent, title, label, total, false);
    }
};

// A printout that draws one page at a time, so that a long one is never held
// whole: a page is laid out when it is drawn.
class PageSource {
public:
    virtual ~PageSource() = default;
    virtual int pageCount() const = 0;
    // Draws page `index` (from 0) with a painter begun on the device.
    virtual void paintPage(QPainter& painter, int index) const = 0;
};

// Printing: a renderer draws every page on the printer it is given.
class PrintService {
public:
    using Renderer = std::function<void(QPagedPaintDevice& page)>;
    virtual ~PrintService() = default;
    virtual void preview(QWidget* parent, const QPageLayout& layout, const QString& title, const Renderer& render) = 0;
    // The preview draws the pages it shows; printing from it draws every page
    // in turn, with its progress and "取消".
    virtual void previewPages(QWidget* parent, const QPageLayout& layout, const QString& title,
                              const PageSource& pages) = 0;
    virtual bool printWithDialog(QWidget* parent, const QPageLayout& layout, const QString& title,
                                 const Renderer& render) = 0;
    virtual bool printDirect(const QPageLayout& layout, const QString& title, const Renderer& render) = 0;
};

class Beeper {
public:
    virtual ~Beeper() = default;
    virtual void beep() = 0;
};

class SmsModem;      // src/platform/smsmodem.h
class IdCardReader;  // src/platform/idcardreader.h
class RoomPicker;    // src/register/pickers.h
class TenantPicker;  // src/register/pickers.h

class Tdbhouse;
class TGlobal;
struct AppContext;

// What the opener of the charge window fills in.
struct ChargeHandover {
    QString fjbh;         // room number
    QString fjmc;         // room name
    QString fjlx;         // room type
    qint64 fkiid = 0;     // tenant id
    double fjmj = 0;      // floor area
    QString listCaption;  // caption of the line list; empty keeps the window's own
    // What a lease dialog saved just before ("续租已经保存。"): a window that
    // cannot open then says that it stands and that its lines wait for the
    // board's charging.
    QString savedBefore;
};

class SmsFailurePanel;  // common/ui/smsfailurepanel.h

// One row's addressee of an SMS reminder.
struct SmsRecipient {
    QString name;
    QString mobile;
};

// What a list window hands to the SMS dialog: a single send to its current
// row, or a batch over its rows in list order. Recipients are looked up when
// their turn comes.
struct SmsRequest {
    bool batch = false;
    int rowCount = 0;
    std::function<SmsRecipient(int row)> recipientAt;  // single send: row 0 is the current row
    QString progressWord;                              // batch progress: word before the counter
    QLabel* progress = nullptr;                        // the window's progress line
    SmsFailurePanel* failures = nullptr;               // the window's failure list
};

struct DialogHooks {
    // Modal charge window for one room; false when it did not open (it has
    // said why), so the opener does not go on as if it had.
    std::function<bool(AppContext&, QWidget* parent, const ChargeHandover&)> chargeWindow;
    // Modal renewal and check-out dialogs for one room.
    std::function<void(AppContext&, QWidget* parent, const QString& fjbh)> renewal;
    std::function<void(AppContext&, QWidget* parent, const QString& fjbh)> checkout;
    // Modal contract attachments for the context set in the data module.
    std::function<void(AppContext&, QWidget* parent)> attachments;
    // SMS dialog and send loop over a list window's rows; true when a text
    // was confirmed and the send ran.
    std::function<bool(AppContext&, QWidget* parent, const SmsRequest&)> smsDialog;
};

// What every window is handed. The pointers outlive the windows.
struct AppContext {
    Tdbhouse* db = nullptr;
    TGlobal* settings = nullptr;
    Clock* clock = nullptr;
    Prompter* prompter = nullptr;
    DatePicker* datePicker = nullptr;
    FileDialogs* files = nullptr;
    DesktopOpener* desktop = nullptr;
    PrintService* printer = nullptr;
    ProgressService* progress = nullptr;
    Beeper* beeper = nullptr;
    SmsModem* sms = nullptr;
    IdCardReader* idCard = nullptr;
    RoomPicker* roomPicker = nullptr;
    TenantPicker* tenantPicker = nullptr;
    // Set by the program's start-up (tests set their own); an unset hook
    // means the dialog is not available.
    DialogHooks hooks;
};

// A task that shows nothing, for a context without a progress service.
inline std::unique_ptr<ProgressTask> quietProgress()
{
    struct Quiet : ProgressTask {
        void setLabel(const QString&) override {}
        bool advance(qint64) override { return true; }
        bool cancelled() const override { return false; }
    };
    return std::make_unique<Quiet>();
}

// A task through the context's progress service; one that shows nothing when
// the context has none.
inline std::unique_ptr<ProgressTask> startProgress(AppContext& ctx, QWidget* parent, const QString& title,
                                                   const QString& label, qint64 total, bool cancellable)
{
    if (!ctx.progress)
        return quietProgress();
    return ctx.progress->start(parent, title, label, total, cancellable);
}
inline std::unique_ptr<ProgressTask> startProgressBeside(AppContext& ctx, QWidget* parent, const QString& title,
                                                         const QString& label, qint64 total)
{
    if (!ctx.progress)
        return quietProgress();
    return ctx.progress->startBeside(parent, title, label, total);
}

}  // namespace lk
