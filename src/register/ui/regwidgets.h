#pragma once
// The register's former names of the shared widget helpers, for windows
// written against them; new code includes common/ui/widgethelpers.h.
#include "common/ui/widgethelpers.h"

namespace lk::reg {

inline QPushButton* button(QWidget* parent, const char* objectName, const QString& caption)
{
    return makeButton(parent, objectName, caption);
}
inline QLineEdit* lineEdit(QWidget* parent, const char* objectName) { return makeLineEdit(parent, objectName); }
inline QComboBox* editCombo(QWidget* parent, const char* objectName, const QStringList& items = {})
{
    return makeEditCombo(parent, objectName, items);
}
using lk::closeWindow;
using lk::reloadCombo;
inline QLabel* hint(QWidget* parent, const QString& text, const char* color, bool bold = true)
{
    return makeHint(parent, text, color, bold);
}
using lk::typedTexts;

} // namespace lk::reg
