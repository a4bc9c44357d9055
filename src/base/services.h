#pragma once
// Services that tests replace. Windows receive them through AppContext and
// never construct them.
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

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
    virtual std::optional<QString> saveFile(QWidget* parent, const QString& caption,
                                            const QString& startPath, const QString& filter) = 0;
    virtual std::optional<QString> openFile(QWidget* parent, const QString& caption,
                                            const QString& startDir, const QString& filter) = 0;
    virtual std::optional<QString> chooseFolder(QWidget* parent, const QString& caption,
                                                const QString& startDir) = 0;
};

// Opens files, folders and URLs with the desktop's default program.
class DesktopOpener {
public:
    virtual ~DesktopOpener() = default;
    virtual bool open(const QString& pathOrUrl) = 0;
};

// Printing: a renderer draws every page on the printer it is given.
class PrintService {
public:
    using Renderer = std::function<void(QPagedPaintDevice& page)>;
    virtual ~PrintService() = default;
    virtual void preview(QWidget* parent, const QPageLayout& layout, const QString& title,
                         const Renderer& render) = 0;
    virtual bool printWithDialog(QWidget* parent, const QPageLayout& layout, const QString& title,
                                 const Renderer& render) = 0;
    virtual bool printDirect(const QPageLayout& layout, const QString& title,
                             const Renderer& render) = 0;
};

class Beeper {
public:
    virtual ~Beeper() = default;
    virtual void beep() = 0;
};

class SmsModem;        // src/platform/smsmodem.h
class IdCardReader;    // src/platform/idcardreader.h
class RoomPicker;      // src/register/pickers.h
class TenantPicker;    // src/register/pickers.h

class Tdbhouse;
class TGlobal;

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
    Beeper* beeper = nullptr;
    SmsModem* sms = nullptr;
    IdCardReader* idCard = nullptr;
    RoomPicker* roomPicker = nullptr;
    TenantPicker* tenantPicker = nullptr;
};

} // namespace lk
