#pragma once
// Small widget helpers of the register windows.
#include <QString>
#include <QStringList>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace lk::reg {

// A push button that never becomes the dialog's default button, so Enter in a
// field does not press it.
QPushButton* button(QWidget* parent, const char* objectName, const QString& caption);
QLineEdit* lineEdit(QWidget* parent, const char* objectName);
// A combo box with free typing; empty text at start.
QComboBox* editCombo(QWidget* parent, const char* objectName, const QStringList& items = {});
// Replaces the items and empties the text.
void reloadCombo(QComboBox* combo, const QStringList& items);
QLabel* hint(QWidget* parent, const QString& text, const char* color, bool bold = true);
// Closes a business window, and the MDI frame around it when it has one.
void closeWindow(QWidget* window);

} // namespace lk::reg
