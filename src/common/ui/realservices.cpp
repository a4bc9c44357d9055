#include "common/ui/realservices.h"
#include "common/ui/pagepreview.h"
#include "base/errors.h"
#include "base/pdftext.h"
#include "base/stagedfile.h"
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QPointer>
#include <QProgressDialog>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPageLayout>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QUrl>
#include <memory>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace lk {

QDate SystemClock::today() const
{
    return QDate::currentDate();
}
QDateTime SystemClock::now() const
{
    return QDateTime::currentDateTime();
}

static QWidget* activeParent()
{
    return QApplication::activeModalWidget() ? QApplication::activeModalWidget() : QApplication::activeWindow();
}

void MessageBoxPrompter::message(const QString& text)
{
    QMessageBox::information(activeParent(), QApplication::applicationDisplayName(), text);
}

void MessageBoxPrompter::information(const QString& text, const QString& title)
{
    QMessageBox::information(activeParent(), title, text);
}

bool MessageBoxPrompter::ask(const QString& text)
{
    return askTitled(text, QStringLiteral("询问"));
}

bool MessageBoxPrompter::askTitled(const QString& text, const QString& title)
{
    return QMessageBox::question(activeParent(), title, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
           == QMessageBox::Yes;
}

Prompter::SaveAnswer MessageBoxPrompter::askToSave(const QString& text)
{
    QMessageBox box(QMessageBox::Question, QStringLiteral("询问"), text, QMessageBox::NoButton, activeParent());
    QPushButton* save = box.addButton(QStringLiteral("保存"), QMessageBox::AcceptRole);
    QPushButton* discard = box.addButton(QStringLiteral("不保存"), QMessageBox::DestructiveRole);
    QPushButton* cancel = box.addButton(QStringLiteral("取消"), QMessageBox::RejectRole);
    box.setDefaultButton(save);
    box.setEscapeButton(cancel);
    box.exec();
    if (box.clickedButton() == save)
        return SaveAnswer::Save;
    if (box.clickedButton() == discard)
        return SaveAnswer::Discard;
    return SaveAnswer::Cancel;
}

void MessageBoxPrompter::error(const QString& text)
{
    QMessageBox::critical(activeParent(), QApplication::applicationDisplayName(), text);
}

std::optional<QString> QtFileDialogs::saveFile(QWidget* parent, const QString& caption, const QString& startPath,
                                               const QString& filter)
{
    // The overwrite question is the caller's, in the program's own words.
    const QString f = QFileDialog::getSaveFileName(parent, caption, startPath, filter, nullptr,
                                                   QFileDialog::DontConfirmOverwrite);
    if (f.isEmpty())
        return std::nullopt;
    return f;
}

std::optional<QString> QtFileDialogs::openFile(QWidget* parent, const QString& caption, const QString& startDir,
                                               const QString& filter)
{
    const QString f = QFileDialog::getOpenFileName(parent, caption, startDir, filter);
    if (f.isEmpty())
        return std::nullopt;
    return f;
}

std::optional<QString> QtFileDialogs::chooseFolder(QWidget* parent, const QString& caption, const QString& startDir)
{
    const QString f = QFileDialog::getExistingDirectory(parent, caption, startDir);
    if (f.isEmpty())
        return std::nullopt;
    return f;
}

bool QtDesktopOpener::open(const QString& pathOrUrl)
{
    const QUrl url = QFileInfo::exists(pathOrUrl) ? QUrl::fromLocalFile(pathOrUrl) : QUrl(pathOrUrl);
    return QDesktopServices::openUrl(url);
}

namespace {

// A PDF is written beside the file chosen and moved onto it only once whole:
// a cancelled or failed print leaves an earlier file of that name as it was.
// The printer writes to the temporary file while this lives.
class StagedPdf {
public:
    explicit StagedPdf(QPrinter& printer) : m_printer(printer)
    {
        if (printer.outputFormat() != QPrinter::PdfFormat || printer.outputFileName().isEmpty())
            return;
        m_target = printer.outputFileName();
        m_file = std::make_unique<StagedFile>(m_target);
        printer.setOutputFileName(m_file->path());
    }
    ~StagedPdf()
    {
        if (m_file)
            m_printer.setOutputFileName(m_target);
    }
    bool isPdf() const { return bool(m_file); }
    void keepAlive()
    {
        if (m_file)
            m_file->keepAlive();
    }
    // Mends the text of the finished file and moves it into place.
    void commit()
    {
        if (!m_file)
            return;
        mendPdfFile(m_file->path());
        m_file->commit();
    }

private:
    QPrinter& m_printer;
    QString m_target;
    std::unique_ptr<StagedFile> m_file;
};

}  // namespace

void renderOnPrinter(QPrinter& printer, const PrintService::Renderer& render)
{
    StagedPdf pdf(printer);
    render(printer);
    pdf.commit();
}

namespace {

// A preview's pages and pictures are many small blocks; hand the freed ones
// back to the system once it has closed, or the process stays at its peak.
void releaseFreedMemory()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

class QtProgressTask : public ProgressTask {
public:
    QtProgressTask(QWidget* parent, const QString& title, const QString& label, qint64 total, bool cancellable,
                   int showAfterMs)
        : m_total(total), m_cancellable(cancellable), m_showAfterMs(showAfterMs)
    {
        m_dialog = new QProgressDialog(label, cancellable ? QStringLiteral("取消") : QString(), 0,
                                       total > 0 ? kSteps : 0, parent);
        m_dialog->setObjectName(QStringLiteral("progressDialog"));
        m_dialog->setWindowTitle(title);
        m_dialog->setWindowModality(Qt::ApplicationModal);
        m_dialog->setAutoClose(false);
        m_dialog->setAutoReset(false);
        m_dialog->setMinimumDuration(std::numeric_limits<int>::max());  // shown by advance(), not by a timer
        m_dialog->setMinimumWidth(360);
        if (!cancellable)
            m_dialog->setCancelButton(nullptr);
        QObject::connect(m_dialog, &QProgressDialog::canceled, m_dialog, [this] { m_cancelled = true; });
        QApplication::setOverrideCursor(Qt::WaitCursor);
        m_clock.start();
        if (!cancellable) {
            // The whole of the work happens without the event loop: show the
            // dialog now, with what lay under the question painted again.
            m_dialog->setValue(0);
            m_dialog->show();
            m_shown = true;
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        }
    }
    ~QtProgressTask() override
    {
        QApplication::restoreOverrideCursor();
        delete m_dialog.data();
    }

    void setLabel(const QString& text) override
    {
        if (!m_dialog)
            return;
        m_dialog->setLabelText(text);
        refresh(true);
    }

    bool advance(qint64 done) override
    {
        m_done = done;
        refresh(m_total > 0 && done >= m_total);
        return !m_cancelled;
    }

    bool cancelled() const override { return m_cancelled; }

    void showNow() override
    {
        if (!m_dialog || m_shown)
            return;
        m_dialog->show();
        m_shown = true;
        refresh(true);
    }

private:
    static constexpr int kSteps = 10000;
    // A cancellable task hands the event loop a turn this often: the dialog
    // paints and "取消" is heard within a frame or two.
    static constexpr int kTurnMs = 20;

    void refresh(bool now)
    {
        if (!m_dialog || (!now && m_tick.isValid() && m_tick.elapsed() < kTurnMs))
            return;
        m_tick.start();
        if (m_total > 0)
            m_dialog->setValue(int(std::min<qint64>(kSteps, m_done * kSteps / m_total)));
        if (!m_shown && m_clock.elapsed() >= m_showAfterMs) {
            m_dialog->show();
            m_shown = true;
        }
        if (!m_shown)
            return;
        if (m_cancellable)
            QCoreApplication::processEvents();
        else
            m_dialog->repaint();
    }

    QPointer<QProgressDialog> m_dialog;
    qint64 m_total;
    qint64 m_done = 0;
    bool m_cancellable;
    bool m_cancelled = false;
    bool m_shown = false;
    int m_showAfterMs;
    QElapsedTimer m_clock, m_tick;
};

}  // namespace

std::unique_ptr<ProgressTask> QtProgressService::start(QWidget* parent, const QString& title, const QString& label,
                                                       qint64 total, bool cancellable)
{
    return std::make_unique<QtProgressTask>(parent, title, label, total, cancellable, m_showAfterMs);
}

bool printPagesOn(QPrinter& printer, const PageSource& pages, ProgressService& progress, QWidget* parent,
                  const QString& title)
{
    const int n = pages.pageCount();
    auto task = progress.start(parent, title, QStringLiteral("正在打印…"), n, true);
    bool done = true;
    try {
        StagedPdf pdf(printer);
        QPainter painter;
        if (!painter.begin(&printer))
            return false;
        for (int i = 0; i < n && done; ++i) {
            if (i > 0 && !printer.newPage()) {
                done = false;
                break;
            }
            pages.paintPage(painter, i);
            pdf.keepAlive();
            done = task->advance(i + 1);
        }
        if (!done)
            printer.abort();
        painter.end();
        if (done)
            pdf.commit();
    } catch (const AppError&) {
        // No PDF could be written there (the folder takes no file, the move failed).
        return false;
    }
    return done;
}

void QtPrintService::previewPages(QWidget* parent, const QPageLayout& layout, const QString& title,
                                  const PageSource& pages)
{
    {
        PagePreviewDialog dlg(layout, title, pages, m_progress ? *m_progress : m_ownProgress, parent);
        dlg.exec();
    }
    releaseFreedMemory();
}

void QtPrintService::preview(QWidget* parent, const QPageLayout& layout, const QString& title, const Renderer& render)
{
    {
        QPrinter printer(QPrinter::HighResolution);
        printer.setPageLayout(layout);
        printer.setDocName(title);
        QPrintPreviewDialog dlg(&printer, parent);
        dlg.setWindowTitle(title);
        QObject::connect(&dlg, &QPrintPreviewDialog::paintRequested, &dlg,
                         [&](QPrinter* p) { renderOnPrinter(*p, render); });
        dlg.resize(1000, 680);  // with its title bar within a 1024×768 screen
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
    QPrintDialog dlg(&printer, parent);
    if (dlg.exec() != QDialog::Accepted)
        return false;
    renderOnPrinter(printer, render);
    return true;
}

bool QtPrintService::printDirect(const QPageLayout& layout, const QString& title, const Renderer& render)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageLayout(layout);
    printer.setDocName(title);
    if (!printer.isValid())
        return false;
    renderOnPrinter(printer, render);
    return true;
}

void QtBeeper::beep()
{
    QApplication::beep();
}

}  // namespace lk
