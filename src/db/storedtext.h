#pragma once
// The last net of the field rules: whatever a window or rule forgot to
// check, no text reaches a stored row with a line break, a control
// character or a character that shows nothing.
#include <QString>

namespace lk {

// True when the statement is an INSERT, UPDATE or REPLACE and the parameter
// `name` (without ':') is one of the values it writes: it first appears
// before the statement's "where". Parameters of the condition are left as
// bound, so that a row stored with such a character is still found.
bool storesParameter(const QString& sql, const QString& name);

// The text to bind for that parameter (fieldtext::cleaned).
QString storedText(const QString& sql, const QString& name, const QString& text);

}  // namespace lk
