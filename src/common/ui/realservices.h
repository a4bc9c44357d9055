#pragma once
// The real implementations of the injectable services.
#include "base/services.h"

class QPrinter;

namespace lk {

// Renders on a printer. A print to a PDF file is written beside the file
// chosen, checked whole (every write, its end), its text mended so that it
// reads back character for character, and only then moved onto the file.
// Throws AppError, saying the cause, when nothing or no whole file could be
// printed; an earlier file of that name is then as it was.
void renderOnPrinter(QPrinter& printer, const PrintService::Renderer& render);
// Draws every page in turn with its progress and "取消". Returns false when
// the clerk cancelled: a print to a PDF file then leaves no file and an
// earlier file of that name as it was. Throws AppError as renderOnPrinter().
bool printPagesOn(QPrinter& printer, const PageSource& pages, ProgressService& progress, QWidget* parent,
                  const QString& title);

// A progress dialog that appears once the work has taken `showAfterMs`. A
// cancellable one runs the event loop, so that its "取消" is heard (it is
// modal: nothing else takes input meanwhile); any other is shown at once and
// only repainted, so that no timer runs while the data are in the middle of
// a change.
class QtProgressService : public ProgressService {
public:
    explicit QtProgressService(int showAfterMs = 1000) : m_showAfterMs(showAfterMs) {}
    std::unique_ptr<ProgressTask> start(QWidget* parent, const QString& title, const QString& label, qint64 total,
                                        bool cancellable) override;

private:
    int m_showAfterMs;
};

class SystemClock : public Clock {
public:
    QDate today() const override;
    QDateTime now() const override;
};

class MessageBoxPrompter : public Prompter {
public:
    void message(const QString& text) override;
    void information(const QString& text, const QString& title) override;
    bool ask(const QString& text) override;
    bool askTitled(const QString& text, const QString& title) override;
    SaveAnswer askToSave(const QString& text) override;
    void error(const QString& text) override;
};

class QtFileDialogs : public FileDialogs {
public:
    std::optional<QString> saveFile(QWidget* parent, const QString& caption, const QString& startPath,
                                    const QString& filter) override;
    std::optional<QString> openFile(QWidget* parent, const QString& caption, const QString& startDir,
                                    const QString& filter) override;
    std::optional<QString> chooseFolder(QWidget* parent, const QString& caption, const QString& startDir) override;
};

class QtDesktopOpener : public DesktopOpener {
public:
    bool open(const QString& pathOrUrl) override;
};

// Every failure of a print is said through the prompter (a message box of
// its own when none is given), never thrown at the caller: the preview's
// print runs inside Qt's event handling.
class QtPrintService : public PrintService {
public:
    explicit QtPrintService(ProgressService* progress = nullptr, Prompter* prompter = nullptr);
    void previewPages(QWidget* parent, const QPageLayout& layout, const QString& title,
                      const PageSource& pages) override;
    void preview(QWidget* parent, const QPageLayout& layout, const QString& title, const Renderer& render) override;
    bool printWithDialog(QWidget* parent, const QPageLayout& layout, const QString& title,
                         const Renderer& render) override;
    // False when nothing was printed: no printer (the caller offers the
    // preview), or a print that failed and was said.
    bool printDirect(const QPageLayout& layout, const QString& title, const Renderer& render) override;

private:
    Prompter& prompter();
    ProgressService* m_progress;
    Prompter* m_prompter;
    QtProgressService m_ownProgress;
    MessageBoxPrompter m_ownPrompter;
};

class QtBeeper : public Beeper {
public:
    void beep() override;
};

}  // namespace lk
