#pragma once
#include <QString>
#include <QStringList>
#include <QVector>

namespace lk {

// Enabled states of the business menus and their commands.
struct MenuCommandState {
    QString name;
    bool enabled = true;
};
struct MenuState {
    QString name;
    bool enabled = true;
    QVector<MenuCommandState> commands;
};

// Sets the menus from the rights rows (component names) of one operator.
// No rows: the menus stay as they are. Otherwise every command is disabled
// except those named; the menus themselves end enabled when named.
void applyRightsTo(QVector<MenuState>& menus, const QStringList& rights);

}  // namespace lk
