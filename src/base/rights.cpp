/*
 * Applies an operator's rights to the menu states in two passes.
 */
#include "base/rights.h"

namespace lk {

void applyRightsTo(QVector<MenuState>& menus, const QStringList& rights)
{
    for (const QString& r : rights)
        for (MenuState& m : menus) {
            if (r == m.name)
                m.enabled = true;
            for (MenuCommandState& c : m.commands)
                c.enabled = false;
        }
    // Needs its own pass: with rows A and B in a single loop, B's turn would disable the command
    // that A had just enabled.
    for (const QString& r : rights)
        for (MenuState& m : menus) {
            if (r == m.name)
                m.enabled = true;
            for (MenuCommandState& c : m.commands)
                if (r == c.name)
                    c.enabled = true;
        }
}

}  // namespace lk
