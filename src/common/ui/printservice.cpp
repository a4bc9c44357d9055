#include "common/ui/printservice.h"
#include "common/ui/filedialogs.h"
#include "common/ui/pagepreview.h"
#include "common/ui/pdfoutput.h"
#include "base/errors.h"
#include <QPaintEngine>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <utility>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace lk {

namespace {

// A preview's pages and pictures are many small blocks; hand the freed ones
// back to the system once it has closed, or the process stays at its peak.
void releaseFreedMemory()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

}  // namespace

bool printPagesOn(QPrinter& printer, const PageSource& pages, ProgressService& progress, QWidget* parent,
                  const QString& title)
{
    const int n = pages.pageCount();
    PrintOutput output(printer);
    const auto refused = [&printer] {
        return AppError(printFailure(QStringLiteral("打印机“%1”没有接受打印。").arg(printer.printerName())));
    };
    auto task = progress.start(parent, title, QStringLiteral("正在打印…"), n, true);
    bool done = true;
    {
        QPainter painter;
        if (!painter.begin(&output.device()))
            throw refused();
        for (int i = 0; i < n && done; ++i) {
            if (i > 0 && !output.device().newPage())
                throw refused();
            pages.paintPage(painter, i);
            output.keepAlive();
            done = task->advance(i + 1);
        }
        if (!done && !output.toFile())
            printer.abort();
        if (!painter.end() && done)
            throw refused();
    }
    if (done)
        output.finish();
    return done;
}

bool askPrintDialog(QPrinter& printer, QWidget* parent)
{
    QPrintDialog dlg(&printer, parent);
    const PrintFileChooserFit fit;
    return dlg.exec() == QDialog::Accepted;
}

QtPrintService::QtPrintService(ProgressService* progress, Prompter* prompter)
    : m_progress(progress), m_prompter(prompter)
{
}

Prompter& QtPrintService::prompter()
{
    return m_prompter ? *m_prompter : m_ownPrompter;
}

void QtPrintService::previewPages(QWidget* parent, const QPageLayout& layout, const QString& title,
                                  const PageSource& pages)
{
    {
        PagePreviewDialog dlg(layout, title, pages, m_progress ? *m_progress : m_ownProgress, parent, &prompter());
        dlg.exec();
    }
    releaseFreedMemory();
}

namespace {

// Qt's preview closes after its "打印" whatever became of the print; after a
// failed one it stays, so that the clerk can print again elsewhere.
class StayingPreviewDialog : public QPrintPreviewDialog {
public:
    using QPrintPreviewDialog::QPrintPreviewDialog;
    bool printFailed = false;
    void done(int result) override
    {
        if (std::exchange(printFailed, false))
            return;
        QPrintPreviewDialog::done(result);
    }
};

}  // namespace

void QtPrintService::preview(QWidget* parent, const QPageLayout& layout, const QString& title, const Renderer& render)
{
    {
        QPrinter printer(QPrinter::HighResolution);
        printer.setPageLayout(layout);
        printer.setDocName(title);
        StayingPreviewDialog dlg(&printer, parent);
        dlg.setWindowTitle(title);
        // Drawing the pages shown and printing them both come here, inside
        // the dialog's event handling: nothing may leave but the message.
        QObject::connect(&dlg, &QPrintPreviewDialog::paintRequested, &dlg, [&](QPrinter* p) {
            const bool printing = !p->paintEngine() || p->paintEngine()->type() != QPaintEngine::Picture;
            if (!guarded(&prompter(), [&] { renderOnPrinter(*p, render); }) && printing)
                dlg.printFailed = true;
        });
        dlg.resize(1000, 680);  // with its title bar within a 1024×768 screen
        const PrintFileChooserFit fit;
        dlg.exec();
    }
    releaseFreedMemory();
}

bool QtPrintService::printWithDialog(QWidget* parent, const QPageLayout& layout, const QString& title,
                                     const Renderer& render)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageLayout(layout);
    printer.setDocName(title);
    if (!askPrintDialog(printer, parent))
        return false;
    return guarded(&prompter(), [&] { renderOnPrinter(printer, render); });
}

bool QtPrintService::printDirect(const QPageLayout& layout, const QString& title, const Renderer& render)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageLayout(layout);
    printer.setDocName(title);
    // Without a printer Qt offers a PDF writer with no file: nothing would
    // come out, and the caller offers the preview instead.
    if (!printer.isValid() || printer.outputFormat() != QPrinter::NativeFormat)
        return false;
    return guarded(&prompter(), [&] { renderOnPrinter(printer, render); });
}

}  // namespace lk
