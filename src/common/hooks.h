#pragma once
// Windows of one area open windows of another through these: business
// windows register themselves by class name, follow-up dialogs set a hook.
// An unset hook or an unregistered window means "not available yet".
#include "base/services.h"
#include <QString>
#include <functional>

class QWidget;

namespace lk {

using WindowFactory = std::function<QWidget*(AppContext& ctx, QWidget* parent)>;

void registerWindow(const QString& className, WindowFactory factory);
WindowFactory windowFactory(const QString& className);

struct WindowRegistrar {
    WindowRegistrar(const char* className, WindowFactory factory)
    {
        registerWindow(QString::fromLatin1(className), std::move(factory));
    }
};

// Registers a business window class whose constructor is (AppContext&, QWidget*).
#define LK_REGISTER_WINDOW(Class)                                                          \
    static const ::lk::WindowRegistrar lk_window_registrar_##Class(                        \
        #Class, [](::lk::AppContext& ctx, QWidget* parent) -> QWidget* {                   \
            return new Class(ctx, parent);                                                 \
        })

// What the opener of the charge window fills in.
struct ChargeHandover {
    QString fjbh;   // room number
    QString fjmc;   // room name
    QString fjlx;   // room type
    qint64 fkiid = 0;  // tenant id
    double fjmj = 0;   // floor area
    QString listCaption;  // caption of the line list; empty keeps the window's own
};

struct DialogHooks {
    // Modal charge window for one room.
    std::function<void(AppContext&, QWidget* parent, const ChargeHandover&)> chargeWindow;
    // Modal renewal and check-out dialogs for one room.
    std::function<void(AppContext&, QWidget* parent, const QString& fjbh)> renewal;
    std::function<void(AppContext&, QWidget* parent, const QString& fjbh)> checkout;
    // Modal contract attachments for the context set in the data module.
    std::function<void(AppContext&, QWidget* parent)> attachments;
    // SMS dialog: numbers with names; sends through ctx.sms.
    std::function<void(AppContext&, QWidget* parent, const QStringList& mobiles, const QStringList& names)> smsDialog;
};

DialogHooks& dialogHooks();

struct HookSetter {
    explicit HookSetter(const std::function<void(DialogHooks&)>& set) { set(dialogHooks()); }
};

} // namespace lk
