#pragma once
// Business windows register themselves by class name, so the main window
// opens them by the names of its menu. An unregistered window means "not
// available yet". Follow-up dialogs go through AppContext::hooks.
#include "base/services.h"
#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

namespace lk {

using WindowFactory = std::function<QWidget*(AppContext& ctx, QWidget* parent)>;

void registerWindow(const QString& className, WindowFactory factory);
WindowFactory windowFactory(const QString& className);
// Every registered class name, sorted.
QStringList registeredWindows();

struct WindowRegistrar {
    WindowRegistrar(const char* className, WindowFactory factory)
    {
        registerWindow(QString::fromLatin1(className), std::move(factory));
    }
};

// Registers a business window class whose constructor is (AppContext&, QWidget*).
#define LK_REGISTER_WINDOW(Class)                                                                                      \
    static const ::lk::WindowRegistrar lk_window_registrar_##Class(                                                    \
        #Class, [](::lk::AppContext& ctx, QWidget* parent) -> QWidget* { return new Class(ctx, parent); })

}  // namespace lk
