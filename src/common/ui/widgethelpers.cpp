/*
 * Builds the small widgets that windows share, empties and reads them, and closes a window
 * together with its MDI frame. Each maker returns a widget owned by the parent it was given, or by
 * the caller when that parent is null.
 */
#include "common/ui/widgethelpers.h"
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>

namespace lk {

QPushButton* makeButton(QWidget* parent, const char* objectName, const QString& caption)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(objectName));
    // Inside a QDialog a push button starts with autoDefault on; left so, the dialog could press
    // it on Enter.
    b->setAutoDefault(false);
    b->setDefault(false);
    return b;
}

QLineEdit* makeLineEdit(QWidget* parent, const char* objectName, int minimumWidth)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(objectName));
    if (minimumWidth > 0)
        e->setMinimumWidth(minimumWidth);
    return e;
}

QComboBox* makeEditCombo(QWidget* parent, const char* objectName, const QStringList& items)
{
    auto* c = new QComboBox(parent);
    c->setObjectName(QString::fromLatin1(objectName));
    c->setEditable(true);
    // Otherwise Enter would add the typed text to the list.
    c->setInsertPolicy(QComboBox::NoInsert);
    reloadCombo(c, items);
    return c;
}

void reloadCombo(QComboBox* combo, const QStringList& items)
{
    combo->clear();
    combo->addItems(items);
    // Filling an empty combo box selects its first item, so the selection is taken back here.
    combo->setCurrentIndex(-1);
    if (combo->isEditable())
        combo->setEditText(QString());
}

QLabel* makeHint(QWidget* parent, const QString& text, const char* color, bool bold)
{
    auto* l = new QLabel(text, parent);
    l->setStyleSheet(QStringLiteral("color: %1;%2")
                         .arg(QString::fromLatin1(color), bold ? QStringLiteral(" font-weight: bold;") : QString()));
    return l;
}

QStringList typedTexts(const QWidget* dialog)
{
    QStringList out;
    // An editable combo box holds a QLineEdit of its own, found here as well, so its text occurs
    // twice in the list.
    for (const QLineEdit* e : dialog->findChildren<QLineEdit*>())
        out << e->text();
    for (const QComboBox* c : dialog->findChildren<QComboBox*>())
        out << c->currentText();
    return out;
}

void closeWindow(QWidget* window)
{
    if (auto* sub = qobject_cast<QMdiSubWindow*>(window->parentWidget()))
        sub->close();
    else
        window->close();
}

}  // namespace lk
