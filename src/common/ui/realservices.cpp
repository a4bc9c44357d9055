#include "common/ui/realservices.h"
#include "base/pdftext.h"
#include <QApplication>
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

void renderOnPrinter(QPrinter& printer, const PrintService::Renderer& render)
{
    render(printer);
    if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty())
        mendPdfFile(printer.outputFileName());
}

void QtPrintService::preview(QWidget* parent, const QPageLayout& layout, const QString& title, const Renderer& render)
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
