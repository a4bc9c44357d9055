#pragma once
// Small widget helpers every window uses: buttons that Enter in a field
// does not press, named line edits, and signal connections whose handler
// errors are shown instead of crossing the event loop.
#include "base/errors.h"
#include <QObject>
#include <QString>
#include <utility>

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

} // namespace lk
