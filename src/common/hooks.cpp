/*
 * Maps class names to window factories; a later registration under the same name replaces the
 * earlier one.
 */
#include "common/hooks.h"
#include <QHash>

namespace lk {

static QHash<QString, WindowFactory>& factories()
{
    // Built on first call, so static registrars can use it in any initialisation order.
    static QHash<QString, WindowFactory> f;
    return f;
}

void registerWindow(const QString& className, WindowFactory factory)
{
    factories().insert(className, std::move(factory));
}

QStringList registeredWindows()
{
    QStringList names = factories().keys();
    names.sort();
    return names;
}

WindowFactory windowFactory(const QString& className)
{
    return factories().value(className);
}

}  // namespace lk
