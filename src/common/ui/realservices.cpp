/*
 * Serves the program's clock, prompts, opener and beep from the running system through Qt. Each
 * prompt builds a modal box over the window activeParent() finds at that moment and returns once
 * the clerk has answered it, so callers get the answer as a plain return value.
 */
#include "common/ui/realservices.h"
#include <QApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QMessageBox>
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

// A modal dialog is preferred to the active window, so a box raised from within a dialog opens
// over that dialog. With neither present the result is null and the box has no parent.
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
    // "否" is the default, so an unthinking Enter declines; only a press of "是" gives true.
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
    // Escape or closing the box counts as "取消", while Enter takes "保存" as the default.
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

bool QtDesktopOpener::open(const QString& pathOrUrl)
{
    // An existing file is tried first, because a name such as "/tmp/a#1.pdf" read as a URL would
    // lose "#1.pdf" to the fragment.
    const QUrl url = QFileInfo::exists(pathOrUrl) ? QUrl::fromLocalFile(pathOrUrl) : QUrl(pathOrUrl);
    // True means the desktop was asked to open it; the program it starts may still fail.
    return QDesktopServices::openUrl(url);
}

void QtBeeper::beep()
{
    QApplication::beep();
}

}  // namespace lk
