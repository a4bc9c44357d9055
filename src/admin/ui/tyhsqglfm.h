/*
 * Declares a window of three lists and four grant and revoke buttons, where m_active remembers the
 * list last focused and activeList() reports it.
 */
#pragma once
#include "base/services.h"
#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace lk {

// "用户授权管理": grants and revokes an operator's menus and commands.
class Tyhsqglfm : public QWidget {
    Q_OBJECT
public:
    Tyhsqglfm(AppContext& ctx, QWidget* parent);

    // None holds only until a list first takes the focus.
    enum class List { None, Menus, Rights, Commands };

    void grant();      // "授 权"
    void revoke();     // "撤 消"
    void revokeAll();  // "全部撤消"
    void grantAll();   // "全部授权"
    void chooseCode(const QString& code);
    List activeList() const { return m_active; }

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void loadRights();
    void loadCommands();
    void activate(List l);
    // viaDoubleClick also requires the grant button to be enabled, and reports a failed check.
    void grantFromList(List l, bool viaDoubleClick);
    QString code() const;
    // A reference: the context must outlive the window.
    AppContext& m_ctx;
    QComboBox* m_codes;
    QLineEdit* m_name;
    QListWidget* m_menus;     // Look1
    QListWidget* m_rights;    // Look2
    QListWidget* m_commands;  // look3
    QLabel* m_menusLabel;
    QLabel* m_rightsLabel;
    QLabel* m_commandsLabel;
    QPushButton* m_grant;
    QPushButton* m_revoke;
    QPushButton* m_revokeAll;
    QPushButton* m_grantAll;
    // Changed only by activate(), together with the label colours.
    List m_active = List::None;
};

}  // namespace lk
