#pragma once
// Small widget helpers every window uses: buttons that Enter in a field
// does not press, named line edits and combo boxes, hints, closing a
// business window, and signal connections whose handler errors are shown
// instead of crossing the event loop.
#include "base/errors.h"
#include <QObject>
#include <QString>
#include <QStringList>
#include <type_traits>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace lk {

class Prompter;

// A push button that never becomes the dialog's default button, so Enter in
// a field does not press it.
QPushButton* makeButton(QWidget* parent, const char* objectName, const QString& caption);
// A line edit with its component name; minimumWidth 0 lets the layout decide.
QLineEdit* makeLineEdit(QWidget* parent, const char* objectName, int minimumWidth = 0);
// A combo box with free typing; empty text at start.
QComboBox* makeEditCombo(QWidget* parent, const char* objectName, const QStringList& items = {});
// Replaces the items and empties the text.
void reloadCombo(QComboBox* combo, const QStringList& items);
// A coloured hint line, bold unless asked otherwise.
QLabel* makeHint(QWidget* parent, const QString& text, const char* color, bool bold = true);
// Closes a business window, and the MDI frame around it when it has one.
// The texts of every line edit and combo box of a dialog, to tell whether
// the clerk typed anything since the last snapshot.
QStringList typedTexts(const QWidget* dialog);
void closeWindow(QWidget* window);

// connect() for a handler that may throw: an error is shown by the prompter
// (see guarded()) and the handler ends there. The handler takes the
// signal's arguments or none.
template <class Sender, class Signal, class Handler>
QMetaObject::Connection connectGuarded(Sender* sender, Signal signal, QObject* context, Prompter* prompter,
                                       Handler handler)
{
    return QObject::connect(sender, signal, context, [prompter, handler](const auto&... args) {
        guarded(prompter, [&] {
            if constexpr (std::is_invocable_v<Handler, decltype(args)...>)
                handler(args...);
            else
                handler();
        });
    });
}

// The same for a member function of the receiver.
template <class Sender, class Signal, class Receiver, class R>
QMetaObject::Connection connectGuarded(Sender* sender, Signal signal, Receiver* receiver, Prompter* prompter,
                                       R (Receiver::*method)())
{
    return connectGuarded(sender, signal, receiver, prompter, [receiver, method] { (receiver->*method)(); });
}

}  // namespace lk
