#pragma once
// Test doubles of the injectable services and a fresh program folder with
// its own database.
#include "db/tdbhouse.h"
#include "db/resultrows.h"
#include "db/values.h"
#include "base/tglobal.h"
#include "base/services.h"
#include "register/pickers.h"
#include <QStringList>
#include <QTemporaryDir>
#include <QVariantMap>
#include <deque>
#include <functional>
#include <memory>
#include <utility>

namespace lk::test {

class FakeClock : public Clock {
public:
    QDate day = QDate(2024, 5, 1);
    QTime time = QTime(10, 0, 0);
    QDate today() const override { return day; }
    QDateTime now() const override { return QDateTime(day, time); }
};

// Records every prompt as "kind:text" (kinds: message, info, ask, askSave,
// error) and answers questions from a script (then with defaultAnswer).
class FakePrompter : public Prompter {
public:
    QStringList log;
    std::deque<bool> answers;
    bool defaultAnswer = true;

    void message(const QString& text) override { log << "message:" + text; }
    void information(const QString& text, const QString& title) override { log << "info:" + title + ":" + text; }
    bool ask(const QString& text) override
    {
        log << "ask:" + text;
        return nextAnswer();
    }
    // Logged as "ask(title):text", so that texts() still gives the text.
    bool askTitled(const QString& text, const QString& title) override
    {
        log << "ask(" + title + "):" + text;
        return nextAnswer();
    }
    // Answered from saveAnswers, else from answers (Yes: save, No: discard).
    std::deque<SaveAnswer> saveAnswers;
    SaveAnswer askToSave(const QString& text) override
    {
        log << "askSave:" + text;
        if (saveAnswers.empty())
            return nextAnswer() ? SaveAnswer::Save : SaveAnswer::Discard;
        const SaveAnswer a = saveAnswers.front();
        saveAnswers.pop_front();
        return a;
    }
    void error(const QString& text) override { log << "error:" + text; }

    QString last() const { return log.isEmpty() ? QString() : log.last(); }
    // Texts only, without the kind prefix.
    QStringList texts() const;
    bool saw(const QString& text) const { return texts().contains(text); }
    void clear() { log.clear(); }

private:
    bool nextAnswer()
    {
        if (answers.empty())
            return defaultAnswer;
        const bool a = answers.front();
        answers.pop_front();
        return a;
    }
};

// A FakePrompter that runs `then` as its first question comes up: a fault
// that strikes while the user reads the question.
class OnFirstAskPrompter : public FakePrompter {
public:
    std::function<void()> then;
    bool ask(const QString& text) override
    {
        if (then)
            std::exchange(then, nullptr)();
        return FakePrompter::ask(text);
    }
};

class FakeDatePicker : public DatePicker {
public:
    std::deque<std::optional<QDate>> results;
    int calls = 0;
    std::optional<QDate> pick(QWidget*, const QDate&) override
    {
        ++calls;
        if (results.empty())
            return std::nullopt;
        auto r = results.front();
        results.pop_front();
        return r;
    }
};

class FakeFileDialogs : public FileDialogs {
public:
    std::deque<std::optional<QString>> results;
    QStringList captions;
    std::optional<QString> next(const QString& caption)
    {
        captions << caption;
        if (results.empty())
            return std::nullopt;
        // A const copy: gcc takes a moved-from optional QString returned by
        // name for an uninitialised read.
        const std::optional<QString> r = results.front();
        results.pop_front();
        return r;
    }
    std::optional<QString> saveFile(QWidget*, const QString& c, const QString&, const QString&) override
    {
        return next(c);
    }
    std::optional<QString> openFile(QWidget*, const QString& c, const QString&, const QString&) override
    {
        return next(c);
    }
    std::optional<QString> chooseFolder(QWidget*, const QString& c, const QString&) override { return next(c); }
};

class FakeDesktop : public DesktopOpener {
public:
    QStringList opened;
    bool open(const QString& p) override
    {
        opened << p;
        return true;
    }
};

// Prints to numbered PDF files in a folder and records the calls.
class PdfPrintService : public PrintService {
public:
    explicit PdfPrintService(QString folder) : m_folder(std::move(folder)) {}
    QStringList calls;  // "preview:title", "dialog:title", "direct:title"
    QStringList files;  // PDF written per call
    bool dialogAccepts = true;
    bool hasPrinter = true;  // false: direct printing finds no printer
    void preview(QWidget*, const QPageLayout& l, const QString& t, const Renderer& r) override;
    bool printWithDialog(QWidget*, const QPageLayout& l, const QString& t, const Renderer& r) override;
    bool printDirect(const QPageLayout& l, const QString& t, const Renderer& r) override;
    // Writes every page, as printing from the preview would.
    void previewPages(QWidget*, const QPageLayout& l, const QString& t, const PageSource& pages) override;
    QString lastPdfText() const;  // pdftotext of the last file

private:
    void toPdf(const QPageLayout& l, const QString& t, const Renderer& r);
    QString m_folder;
};

// Records every task (its title, total and each value reached) and cancels
// one when it reaches `cancelAt`.
class FakeProgressService : public ProgressService {
public:
    struct Task {
        QString title;
        QStringList labels;
        qint64 total = 0;
        bool cancellable = false;
        qint64 last = -1;  // the last value advanced to
        int advances = 0;
        std::vector<std::pair<QString, qint64>> steps;  // each value advanced to, under its label
        bool cancelled = false;
        bool closed = false;
        qint64 shownAt = -2;  // the value reached when showNow() came (-1: before any); -2: never
    };
    std::vector<std::shared_ptr<Task>> tasks;
    qint64 cancelAt = -1;  // -1: never
    std::unique_ptr<ProgressTask> start(QWidget*, const QString& title, const QString& label, qint64 total,
                                        bool cancellable) override;
    const Task& lastTask() const { return *tasks.back(); }
};

class FakeBeeper : public Beeper {
public:
    int beeps = 0;
    void beep() override { ++beeps; }
};

// Pickers that choose by a rule the test sets (default: no choice).
template <class Base> class FakePicker : public Base {
public:
    int calls = 0;
    std::shared_ptr<const ResultSet> shown;
    // Returns the row index to choose, or -1 for no choice.
    std::function<int(const ResultSet&)> choose;
    std::optional<Record> pick(QWidget*, std::shared_ptr<const ResultSet> rows) override
    {
        ++calls;
        shown = rows;
        const int i = choose ? choose(*rows) : -1;
        if (i < 0 || i >= rows->size())
            return std::nullopt;
        return Record(rows, i);
    }
    // Chooses the first row whose field equals value.
    void chooseWhere(const QString& field, const QString& value)
    {
        choose = [field, value](const ResultSet& rs) {
            for (int i = 0; i < rs.size(); ++i)
                if (valueToString(rs.rows[i][rs.column(field)]) == value)
                    return i;
            return -1;
        };
    }
};
using FakeRoomPicker = FakePicker<RoomPicker>;
using FakeTenantPicker = FakePicker<TenantPicker>;

// A throw-away program folder with settings, a fresh database (schema and
// seed rows) and every service faked. ctx is ready for windows.
class TestEnv {
public:
    TestEnv();
    ~TestEnv();

    QTemporaryDir dir;
    std::unique_ptr<TGlobal> settings;
    Tdbhouse db;
    FakeClock clock;
    FakePrompter prompter;
    FakeDatePicker datePicker;
    FakeFileDialogs files;
    FakeDesktop desktop;
    std::unique_ptr<PdfPrintService> printer;
    FakeProgressService progress;
    FakeBeeper beeper;
    FakeRoomPicker roomPicker;
    FakeTenantPicker tenantPicker;
    AppContext ctx;

    QString path(const QString& rel) const { return dir.path() + "/" + rel; }
    // Runs a statement and returns the first column of the first row as text.
    QString scalar(const QString& sql);
    qint64 count(const QString& table, const QString& where = QString());
};

// Inserts one row of test data; values are bound by their type.
qint64 insertRow(Tdbhouse& db, const QString& table, const QVariantMap& values);

// Text of a PDF file, through pdftotext.
QString pdfText(const QString& pdfPath);

}  // namespace lk::test
