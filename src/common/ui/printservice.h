#pragma once
// The print service: previews, the print dialog and printing at once.
#include "base/services.h"
#include "common/ui/progressdialogs.h"
#include "common/ui/realservices.h"

class QPrinter;

namespace lk {

// Draws every page in turn with its progress and "取消". Returns false when
// the clerk cancelled: a print to a PDF file then leaves no file and an
// earlier file of that name as it was. Throws AppError as renderOnPrinter().
bool printPagesOn(QPrinter& printer, const PageSource& pages, ProgressService& progress, QWidget* parent,
                  const QString& title);

// The print dialog on `printer` (its own file chooser of "打印到文件" made
// as the program's choosers are); false when the clerk cancelled.
bool askPrintDialog(QPrinter& printer, QWidget* parent);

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

}  // namespace lk
