#include "common/ui/pdfoutput.h"
#include "base/errors.h"
#include "base/paths.h"
#include "base/pdftext.h"
#include "base/stagedfile.h"
#include <QIODevice>
#include <QPaintEngine>
#include <QPdfWriter>
#include <QPrinter>
#include <cctype>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace lk {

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
        if (m_errno == 0)
            m_errno = writeFully(m_fd, m_buffer.constData(), m_buffer.size());
        m_buffer.clear();
    }

    int m_fd;
    int m_errno = 0;
    QByteArray m_buffer;
};

namespace {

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

}  // namespace

QString printFailure(const QString& cause)
{
    return QStringLiteral("打印失败：") + cause;
}

PrintOutput::PrintOutput(QPrinter& printer) : m_printer(printer)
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

PrintOutput::~PrintOutput() = default;

bool PrintOutput::toFile() const
{
    return bool(m_file);
}

QPagedPaintDevice& PrintOutput::device()
{
    return m_pdf ? static_cast<QPagedPaintDevice&>(*m_pdf) : m_printer;
}

void PrintOutput::keepAlive()
{
    if (m_file)
        m_file->keepAlive();
}

void PrintOutput::finish()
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

void renderOnPrinter(QPrinter& printer, const PrintService::Renderer& render)
{
    PrintOutput output(printer);
    render(output.device());
    output.finish();
}

}  // namespace lk
