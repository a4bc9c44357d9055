#pragma once
// Small widget helpers of the administration windows.
#include <QMdiSubWindow>
#include <QPushButton>
#include <QString>

namespace lk::admin {

// A push button that never becomes a default button, so Enter in a field
// does not press it.
inline QPushButton* button(QWidget* parent, const char* objectName, const QString& caption)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(objectName));
    b->setAutoDefault(false);
    b->setDefault(false);
    return b;
}

// Closes a child window, with its MDI frame when it has one.
inline void closeWindow(QWidget* window)
{
    if (auto* sub = qobject_cast<QMdiSubWindow*>(window->parentWidget()))
        sub->close();
    else
        window->close();
}

}  // namespace lk::admin
