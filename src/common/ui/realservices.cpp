#include "common/ui/realservices.h"
#include "common/ui/pagepreview.h"
#include "base/errors.h"
#include "base/pdftext.h"
#include "base/stagedfile.h"
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPaintEngine>
#include <QPainter>
#include <QPdfWriter>
#include <QPointer>
#include <QProgressDialog>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QGuiApplication>
#include <QHeaderView>
#include <QScreen>
#include <QStyle>
#include <QTreeView>
#include <QDir>
#include <QLocale>
#include <QMimeDatabase>
#include <QFileInfo>
#include <QMessageBox>
#include <QPageLayout>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QUrl>
#include <cctype>
#include <cerrno>
#include <fcntl.h>
#include <algorithm>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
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

namespace {

// Qt's Chinese texts have no word for a folder's type: it would read
// "Folder" in the type column.
class ChineseFileTypes : public QFileIconProvider {
public:
    QString type(const QFileInfo& info) const override
    {
        if (info.isDir())
            return QStringLiteral("文件夹");
        return QFileIconProvider::type(info);
    }
};

// The types of the files the clerk meets here, as the dialog words them.
QStringList kindsShown(const QFileIconProvider& types)
{
    QStringList kinds{types.type(QFileInfo(QDir::rootPath()))};
    const QMimeDatabase mime;
    for (const char* suffix : {"xlsx", "xls", "pdf", "db", "txt", "jpg", "png", "ini", "docx", "zip"})
        kinds << mime.mimeTypeForFile(QStringLiteral("a.") + QLatin1String(suffix), QMimeDatabase::MatchExtension)
                     .comment();
    return kinds;
}

// Qt's own file dialog, wide enough that its size, type and date columns
// read whole (within a 1024×768 screen); the file name takes what is left.
class FileDialog {
public:
    FileDialog(QWidget* parent, const QString& caption, const QString& start, const QString& filter)
        : dialog(parent, caption, start, filter)
    {
        dialog.setIconProvider(&m_types);
        auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
        if (!view)
            return;  // the desktop's own dialog
        const QFontMetrics fm(view->font());
        const QDateTime latest(QDate(2026, 12, 31), QTime(23, 59, 59));
        const auto widest = [&fm](const QStringList& texts) {
            int w = 0;
            for (const QString& t : texts)
                w = std::max(w, fm.horizontalAdvance(t));
            return w;
        };
        // Room for the header's sort arrow and the cell's margins.
        const int pad = 2 * view->style()->pixelMetric(QStyle::PM_HeaderMargin) + 24;
        QHeaderView* header = view->header();
        const auto headerText = [&](int section) {
            return view->model() ? view->model()->headerData(section, Qt::Horizontal).toString() : QString();
        };
        const int widths[] = {
            0,
            widest({QLocale().formattedDataSize(1023LL * 1024 * 1024 - 1), headerText(1)}) + pad,
            std::min(widest(kindsShown(m_types) << headerText(2)), fm.horizontalAdvance(QLatin1Char('M')) * 16) + pad,
            widest({QLocale().toString(latest, QLocale::ShortFormat),
                    QLocale::system().toString(latest, QLocale::ShortFormat), headerText(3)})
                + pad,
        };
        int columns = 0;
        for (int c = 1; c < 4; ++c) {
            header->resizeSection(c, widths[c]);
            columns += widths[c];
        }
        header->setStretchLastSection(false);
        header->setSectionResizeMode(0, QHeaderView::Stretch);
        // The side bar, a name column for a long name, the columns, frames.
        const int wanted = 170 + fm.horizontalAdvance(QLatin1Char('M')) * 28 + columns + 60;
        const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
        const int room = screen ? screen->availableGeometry().width() - 24 : 1000;
        dialog.resize(std::min(wanted, room), std::max(dialog.height(), 520));
    }

    std::optional<QString> exec()
    {
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        const QString f = dialog.selectedFiles().value(0);
        if (f.isEmpty())
            return std::nullopt;
        return f;
    }

private:
    ChineseFileTypes m_types;  // outlives the dialog, which uses it to the end

public:
    QFileDialog dialog;
};

}  // namespace

std::optional<QString> QtFileDialogs::saveFile(QWidget* parent, const QString& caption, const QString& startPath,
                                               const QString& filter)
{
    FileDialog f(parent, caption, startPath, filter);
    f.dialog.setAcceptMode(QFileDialog::AcceptSave);
    f.dialog.setFileMode(QFileDialog::AnyFile);
    // The overwrite question is the caller's, in the program's own words.
    f.dialog.setOption(QFileDialog::DontConfirmOverwrite);
    return f.exec();
}

std::optional<QString> QtFileDialogs::openFile(QWidget* parent, const QString& caption, const QString& startDir,
                                               const QString& filter)
{
    FileDialog f(parent, caption, startDir, filter);
    f.dialog.setAcceptMode(QFileDialog::AcceptOpen);
    f.dialog.setFileMode(QFileDialog::ExistingFile);
    return f.exec();
}

std::optional<QString> QtFileDialogs::chooseFolder(QWidget* parent, const QString& caption, const QString& startDir)
{
    FileDialog f(parent, caption, startDir, QString());
    f.dialog.setAcceptMode(QFileDialog::AcceptOpen);
    f.dialog.setFileMode(QFileDialog::Directory);
    f.dialog.setOption(QFileDialog::ShowDirsOnly);
    return f.exec();
}

bool QtDesktopOpener::open(const QString& pathOrUrl)
{
    const QUrl url = QFileInfo::exists(pathOrUrl) ? QUrl::fromLocalFile(pathOrUrl) : QUrl(pathOrUrl);
    return QDesktopServices::openUrl(url);
}

namespace {

// Writes a PDF through the descriptor of its staged file and keeps the first
// write error: Qt's PDF writer does not look at what its device says.
class CheckedFileDevice : public QIODevice {
public:
    explicit CheckedFileDevice(int fd) : m_fd(fd) { open(QIODevice::WriteOnly); }
    ~CheckedFileDevice() override { CheckedFileDevice::close(); }
    bool isSequential() const override { return true; }
    void close() override
    {
        flushBuffer();
        QIODevice::close();
    }
    // The errno of the first write that failed; 0: none did.
    int failure() const { return m_errno; }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override
    {
        if (m_errno != 0)
            return -1;
        m_buffer.append(data, size);
        if (m_buffer.size() >= kChunk)
            flushBuffer();
        return m_errno != 0 ? -1 : size;
    }

private:
    static constexpr qsizetype kChunk = 256 * 1024;

    void flushBuffer()
    {
        const char* p = m_buffer.constData();
        qsizetype left = m_buffer.size();
        while (left > 0 && m_errno == 0) {
            const ssize_t n = ::write(m_fd, p, size_t(left));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                m_errno = n < 0 ? errno : EIO;
                break;
            }
            p += n;
            left -= n;
        }
        m_buffer.clear();
    }

    int m_fd;
    int m_errno = 0;
    QByteArray m_buffer;
};

QString printFailure(const QString& cause)
{
    return QStringLiteral("打印失败：") + cause;
}

// The whole of a written PDF: it ends with its marker, after the
// cross-reference table its last line points to.
bool wholePdf(const QByteArray& pdf)
{
    qsizetype end = pdf.size();
    while (end > 0 && std::isspace(static_cast<unsigned char>(pdf.at(end - 1))))
        --end;
    if (end < 5 || QByteArrayView(pdf).sliced(end - 5, 5) != "%%EOF")
        return false;
    const qsizetype at = pdf.lastIndexOf("startxref", end);
    if (at < 0)
        return false;
    bool ok = false;
    const qint64 xref = pdf.mid(at + 9, end - 5 - at - 9).trimmed().toLongLong(&ok);
    return ok && xref > 0 && xref < at && QByteArrayView(pdf).sliced(xref, 4) == "xref";
}

// Reads or writes `size` bytes from the start of a file a call of `io(at)`
// (a pread or pwrite from `at`) at a time; 0, or the errno that stopped it.
template <class Io> int wholeIo(qsizetype size, Io io)
{
    for (qsizetype done = 0; done < size;) {
        const ssize_t n = io(done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n < 0 ? errno : EIO;
        done += n;
    }
    return 0;
}

// Where a print goes. A print to a PDF file is written beside that file
// (through a device that sees every write fail) and moved onto it only once
// whole: a cancelled or failed print leaves an earlier file of that name as
// it was. Anything else is drawn on the printer itself.
class PrintOutput {
public:
    explicit PrintOutput(QPrinter& printer) : m_printer(printer)
    {
        // The preview draws its pages on the printer with an engine of its own.
        const QPaintEngine* engine = printer.paintEngine();
        if (printer.outputFormat() != QPrinter::PdfFormat || (engine && engine->type() != QPaintEngine::Pdf))
            return;
        if (printer.outputFileName().isEmpty())
            throw AppError(QStringLiteral("没有可用的打印机。"));
        try {
            m_file = std::make_unique<StagedFile>(printer.outputFileName());
        } catch (const AppError& e) {
            throw AppError(printFailure(e.message()));
        }
        m_device = std::make_unique<CheckedFileDevice>(m_file->handle());
        m_pdf = std::make_unique<QPdfWriter>(m_device.get());
        m_pdf->setPdfVersion(QPagedPaintDevice::PdfVersion(printer.pdfVersion()));
        m_pdf->setResolution(printer.resolution());
        m_pdf->setPageLayout(printer.pageLayout());
        m_pdf->setTitle(printer.docName());
        m_pdf->setCreator(printer.creator());
    }

    bool toFile() const { return bool(m_file); }
    QPagedPaintDevice& device() { return m_pdf ? static_cast<QPagedPaintDevice&>(*m_pdf) : m_printer; }
    void keepAlive()
    {
        if (m_file)
            m_file->keepAlive();
    }

    // Once every page is drawn and the painter ended: checks that the PDF is
    // whole, mends its text and moves it into place; on a printer, that it
    // took the print. Throws AppError.
    void finish()
    {
        if (!m_file) {
            if (m_printer.outputFormat() == QPrinter::NativeFormat && m_printer.printerState() == QPrinter::Error)
                throw AppError(printFailure(QStringLiteral("打印机“%1”出错。").arg(m_printer.printerName())));
            return;
        }
        const QString target = m_file->target();
        const auto failed = [&](int errnum) {
            return AppError(printFailure(QStringLiteral("无法写入文件“%1”：%2").arg(target, systemCause(errnum))));
        };
        m_device->close();
        if (m_device->failure() != 0)
            throw failed(m_device->failure());
        const int fd = m_file->handle();
        struct stat st {};
        if (::fstat(fd, &st) != 0)
            throw failed(errno);
        QByteArray pdf(qsizetype(st.st_size), Qt::Uninitialized);
        if (const int e = wholeIo(pdf.size(), [&](qsizetype at) {
                return ::pread(fd, pdf.data() + at, size_t(pdf.size() - at), at);
            }))
            throw failed(e);
        if (!wholePdf(pdf))
            throw AppError(printFailure(QStringLiteral("文件“%1”没有写完整。").arg(target)));
        // In place, the same length: the same file, still locked.
        if (mendPdfText(pdf) > 0) {
            if (const int e = wholeIo(pdf.size(), [&](qsizetype at) {
                    return ::pwrite(fd, pdf.constData() + at, size_t(pdf.size() - at), at);
                }))
                throw failed(e);
        }
        try {
            m_file->commit();
        } catch (const AppError& e) {
            throw AppError(printFailure(e.message()));
        }
    }

private:
    QPrinter& m_printer;
    std::unique_ptr<StagedFile> m_file;
    std::unique_ptr<CheckedFileDevice> m_device;
    std::unique_ptr<QPdfWriter> m_pdf;
};

}  // namespace

void renderOnPrinter(QPrinter& printer, const PrintService::Renderer& render)
{
    PrintOutput output(printer);
    render(output.device());
    output.finish();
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

    void onCancel(std::function<void()> heard) override
    {
        if (m_cancelled || !m_dialog) {
            ProgressTask::onCancel(std::move(heard));
            return;
        }
        QObject::connect(m_dialog, &QProgressDialog::canceled, m_dialog, std::move(heard),
                         Qt::SingleShotConnection);
    }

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

void QtBeeper::beep()
{
    QApplication::beep();
}

}  // namespace lk
