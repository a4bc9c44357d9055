#pragma once
// The real implementations of the injectable services.
#include "base/services.h"

class QPrinter;

namespace lk {

// Renders on a printer; when the printer writes a PDF file, its text is
// mended afterwards so that it reads back character for character. A PDF is
// written beside the file chosen and replaces it only once whole.
void renderOnPrinter(QPrinter& printer, const PrintService::Renderer& render);
// Draws every page in turn with its progress and "取消". A cancelled print to
// a PDF file leaves no file and an earlier file of that name as it was;
// returns false when cancelled or the printer could not be painted on.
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

class QtPrintService : public PrintService {
public:
    explicit QtPrintService(ProgressService* progress = nullptr) : m_progress(progress) {}
    void previewPages(QWidget* parent, const QPageLayout& layout, const QString& title,
                      const PageSource& pages) override;
    void preview(QWidget* parent, const QPageLayout& layout, const QString& title, const Renderer& render) override;
    bool printWithDialog(QWidget* parent, const QPageLayout& layout, const QString& title,
                         const Renderer& render) override;
    bool printDirect(const QPageLayout& layout, const QString& title, const Renderer& render) override;

private:
    ProgressService* m_progress;
    QtProgressService m_ownProgress;
};

class QtBeeper : public Beeper {
public:
    void beep() override;
};

}  // namespace lk
