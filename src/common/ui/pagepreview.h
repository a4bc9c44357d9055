#pragma once
// The print preview of a paged printout. Pages are drawn when they come into
// sight and only the last few drawn are kept, so a list of thousands of pages
// opens at once and holds little memory; "打印" draws every page in turn.
#include "base/services.h"
#include <QDialog>
#include <QPageLayout>
#include <memory>

class QLabel;

namespace lk {

class PreviewPageView;

class PagePreviewDialog : public QDialog {
    Q_OBJECT
public:
    // A failed print is said through the prompter (a message box of its own
    // when none is given).
    PagePreviewDialog(const QPageLayout& layout, const QString& title, const PageSource& pages,
                      ProgressService& progress, QWidget* parent = nullptr, Prompter* prompter = nullptr);
    ~PagePreviewDialog() override;

    int currentPage() const;  // from 0: the page at the top of the view
    int keptPages() const;    // pages held drawn

private:
    void printAll();
    void showPage(int index);
    void updatePageLabel();

    QPageLayout m_layout;
    QString m_title;
    const PageSource& m_pages;
    ProgressService& m_progress;
    Prompter* m_prompter;
    std::unique_ptr<Prompter> m_ownPrompter;
    PreviewPageView* m_view;
    QLabel* m_pageLabel;
};

}  // namespace lk
