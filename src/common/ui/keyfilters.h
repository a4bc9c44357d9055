#pragma once
// Key filters of the entry fields. They drop typed characters only: arrows,
// Delete, Home/End and the copy/paste shortcuts keep working. Pasted text is
// validated again before saving.
//
// A text pasted into a one-line field (Ctrl+V or Shift+Insert, the context
// menu's paste, the middle button, a drop) goes in as the field will store it
// (fieldtext::cleaned): a line break or tab it brings reads as a blank, and
// the blanks that land at the ends of the field's whole text are dropped (a
// copied spreadsheet cell's trailing line break among them) while those that
// land between words are kept. A paste is one step of the field's undo.
// Every line edit and editable combo box of the program takes pastes so,
// through a filter the application gets when it is made (no window sets it
// up); except a code (CodeField), a password, a field with a validator or an
// input mask of its own, and the edit of a spin box, which take the text as
// it was copied.
class QComboBox;
class QLineEdit;
class QWidget;

namespace lk {

// A code (room number, operator code): a pasted text goes in as copied; its
// ends are dropped when it is taken (codeAsMeant) and the field rules refuse
// what a code may not hold inside.
void CodeField(QLineEdit* edit);
void CodeField(QComboBox* combo);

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
