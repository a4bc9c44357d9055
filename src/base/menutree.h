#pragma once
#include <QString>
#include <QVector>

namespace lk {

// The main menu's business commands: component name, caption, and whether
// the design leaves it disabled until a right enables it.
struct MenuCommand {
    const char* name;
    const char* caption;
    bool disabledByDesign;
};
struct MenuGroup {
    const char* name;
    const char* caption;
    QVector<MenuCommand> commands;
};

// The six grantable top-level menus in menu order (the help menu is not one).
const QVector<MenuGroup>& businessMenus();

}  // namespace lk
