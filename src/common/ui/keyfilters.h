#pragma once
// Key filters of the entry fields. They drop typed characters only: arrows,
// Delete, Home/End and the copy/paste shortcuts keep working. Pasted text is
// validated again before saving.
class QLineEdit;
class QWidget;

namespace lk {

// Digits, "-", "." and backspace; every other typed character is dropped
// (Escape too).
void NumericKeyFilter(QLineEdit* edit);
// NumericKeyFilter that lets Escape through as well.
void NumericKeyFilterEsc(QLineEdit* edit);

// Enter (Return or keypad Enter) in the widget moves the focus to the next
// field in tab order instead of reaching the window.
void EnterMovesFocus(QWidget* edit);
// EnterMovesFocus for every line edit, combo box and spin box inside.
void EnterMovesFocusAll(QWidget* container);
// The next widget after w in tab order that takes focus (nullptr if none).
QWidget* nextFocusField(QWidget* w);

}  // namespace lk
