#pragma once
// Where a print goes. A print to a PDF file is written beside that file
// (through a device that sees every write fail) and moved onto it only once
// whole: a cancelled or failed print leaves an earlier file of that name as
// it was. Anything else is drawn on the printer itself.
#include "base/services.h"
#include <QString>
#include <memory>

class QPagedPaintDevice;
class QPdfWriter;
class QPrinter;

namespace lk {

class CheckedFileDevice;
class StagedFile;

// "打印失败：" and the cause.
QString printFailure(const QString& cause);

// Renders on a printer. A print to a PDF file is written beside the file
// chosen, checked whole (every write, its end), its text mended so that it
// reads back character for character, and only then moved onto the file.
// Throws AppError, saying the cause, when nothing or no whole file could be
// printed; an earlier file of that name is then as it was.
void renderOnPrinter(QPrinter& printer, const PrintService::Renderer& render);

class PrintOutput {
public:
    explicit PrintOutput(QPrinter& printer);
    ~PrintOutput();
    PrintOutput(const PrintOutput&) = delete;
    PrintOutput& operator=(const PrintOutput&) = delete;

    bool toFile() const;
    QPagedPaintDevice& device();
    // Keeps the staged file from being taken for a leftover.
    void keepAlive();
    // Once every page is drawn and the painter ended: checks that the PDF is
    // whole, mends its text and moves it into place; on a printer, that it
    // took the print. Throws AppError.
    void finish();

private:
    QPrinter& m_printer;
    std::unique_ptr<StagedFile> m_file;
    std::unique_ptr<CheckedFileDevice> m_device;
    std::unique_ptr<QPdfWriter> m_pdf;
};

}  // namespace lk
