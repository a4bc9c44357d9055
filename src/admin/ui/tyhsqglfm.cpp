/*
 * Builds the window that grants and revokes rights, and keeps its lists in step with the database.
 * Choosing an operator loads the name and the rights held; moving through the menus loads the
 * commands of the current one. The list that last took the focus decides which buttons are enabled
 * and what a grant applies to. Changes go through the grants functions, whose returned text is
 * empty on success and otherwise a refusal to show, and a change that succeeds is followed by
 * reading the rights again.
 */
#include "admin/ui/tyhsqglfm.h"
#include "common/ui/widgethelpers.h"
#include "admin/grants.h"
#include "admin/ui/adminwidgets.h"
#include "base/errors.h"
#include "common/hooks.h"
#include "db/resultrows.h"
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QVBoxLayout>

namespace lk {

LK_REGISTER_WINDOW(Tyhsqglfm);

namespace {

// An item shows only its caption; the function name and the row id travel with it under these
// roles, for the grants and revoke calls to read back.
constexpr int kNameRole = Qt::UserRole;
constexpr int kIidRole = Qt::UserRole + 1;

QListWidget* list(QWidget* parent, const char* name)
{
    auto* l = new QListWidget(parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setSelectionMode(QAbstractItemView::SingleSelection);
    return l;
}

// Replaces the list's items with the rows of rs; a null rs just empties it. The first row becomes
// current, which for m_menus emits currentRowChanged and so loads that menu's commands too.
void fill(QListWidget* l, const std::shared_ptr<const ResultSet>& rs, const QString& nameField,
          const QString& captionField)
{
    l->clear();
    for (int i = 0; rs && i < rs->size(); ++i) {
        const Record r(rs, i);
        auto* item = new QListWidgetItem(r.asString(captionField), l);
        item->setData(kNameRole, r.asString(nameField));
        item->setData(kIidRole, r.asInt("iid"));
    }
    if (l->count() > 0)
        l->setCurrentRow(0);
}

}  // namespace

Tyhsqglfm::Tyhsqglfm(AppContext& ctx, QWidget* parent) : QWidget(parent), m_ctx(ctx)
{
    setObjectName(QStringLiteral("Tyhsqglfm"));
    setWindowTitle(QStringLiteral("用户授权管理"));

    m_codes = new QComboBox(this);
    m_codes->setObjectName(QStringLiteral("ComboBox1"));
    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("Edit1"));
    m_name->setReadOnly(true);
    m_menus = list(this, "Look1");
    m_rights = list(this, "Look2");
    m_commands = list(this, "look3");
    m_menusLabel = new QLabel(QStringLiteral("主要功能"), this);
    m_menusLabel->setObjectName(QStringLiteral("Label1"));
    m_rightsLabel = new QLabel(QStringLiteral("当前使用功能"), this);
    m_rightsLabel->setObjectName(QStringLiteral("Label2"));
    m_commandsLabel = new QLabel(QStringLiteral("相关子功能"), this);
    m_commandsLabel->setObjectName(QStringLiteral("Label5"));
    m_grant = admin::button(this, "SB1", QStringLiteral("&S  授 权 "));
    m_revoke = admin::button(this, "SB3", QStringLiteral(" 撤 消   &Q"));
    m_revokeAll = admin::button(this, "SB4", QStringLiteral("全部撤消 &N"));
    m_grantAll = admin::button(this, "sb2", QStringLiteral("&A 全部授权"));
    auto* close = admin::button(this, "BitBtn1", QStringLiteral("关闭[&C]"));
    for (QPushButton* b : {m_grant, m_revoke, m_revokeAll, m_grantAll})
        b->setEnabled(false);

    auto* head = new QHBoxLayout;
    head->addWidget(new QLabel(QStringLiteral("代号"), this));
    head->addWidget(m_codes, 1);
    head->addWidget(new QLabel(QStringLiteral("姓名"), this));
    head->addWidget(m_name, 1);
    auto* lists = new QGridLayout;
    lists->addWidget(m_menusLabel, 0, 0);
    lists->addWidget(m_commandsLabel, 0, 1);
    lists->addWidget(m_rightsLabel, 0, 3);
    lists->addWidget(m_menus, 1, 0);
    lists->addWidget(m_commands, 1, 1);
    auto* buttons = new QVBoxLayout;
    buttons->addStretch();
    for (QPushButton* b : {m_grant, m_revoke, m_revokeAll, m_grantAll})
        buttons->addWidget(b);
    buttons->addStretch();
    lists->addLayout(buttons, 1, 2);
    lists->addWidget(m_rights, 1, 3);
    auto* note = new QLabel(QStringLiteral("注：权限设置好后，请重新登录系统！"), this);
    note->setStyleSheet(QStringLiteral("color: red"));
    auto* foot = new QHBoxLayout;
    foot->addWidget(note);
    foot->addStretch();
    foot->addWidget(close);
    auto* top = new QVBoxLayout(this);
    top->addLayout(head);
    top->addLayout(lists, 1);
    top->addLayout(foot);
    setMinimumSize(820, 460);

    // Focus changes of the three lists reach eventFilter() this way, which is what drives
    // activate().
    for (QListWidget* l : {m_menus, m_rights, m_commands})
        l->installEventFilter(this);
    connectGuarded(m_grant, &QPushButton::clicked, this, m_ctx.prompter, &Tyhsqglfm::grant);
    connectGuarded(m_revoke, &QPushButton::clicked, this, m_ctx.prompter, &Tyhsqglfm::revoke);
    connectGuarded(m_revokeAll, &QPushButton::clicked, this, m_ctx.prompter, &Tyhsqglfm::revokeAll);
    connectGuarded(m_grantAll, &QPushButton::clicked, this, m_ctx.prompter, &Tyhsqglfm::grantAll);
    connect(close, &QPushButton::clicked, this, [this] { admin::closeWindow(this); });
    // textActivated comes only from a choice by the user, so the setCurrentIndex() inside
    // chooseCode() does not call it a second time.
    connect(m_codes, &QComboBox::textActivated, this,
            [this](const QString& c) { guarded(m_ctx.prompter, [&] { chooseCode(c); }); });
    connect(m_menus, &QListWidget::currentRowChanged, this,
            [this] { guarded(m_ctx.prompter, [this] { loadCommands(); }); });
    connect(m_menus, &QListWidget::itemDoubleClicked, this,
            [this] { guarded(m_ctx.prompter, [this] { grantFromList(List::Menus, true); }); });
    connect(m_commands, &QListWidget::itemDoubleClicked, this,
            [this] { guarded(m_ctx.prompter, [this] { grantFromList(List::Commands, true); }); });
    connectGuarded(m_rights, &QListWidget::itemDoubleClicked, this, m_ctx.prompter, &Tyhsqglfm::revoke);

    guarded(m_ctx.prompter, [this] {
        m_codes->addItems(grants::operatorCodes(*m_ctx.db));
        // Adding items to an empty combo box selects the first one. Index -1 undoes that, so
        // code() stays empty until an operator is really chosen.
        m_codes->setCurrentIndex(-1);
        fill(m_menus, grants::menus(*m_ctx.db), "ownerename", "ownercname");
        loadCommands();
    });
    // None touches only the labels and m_active; the buttons keep the disabled state set above.
    activate(List::None);
    m_codes->setFocus();
}

// An empty result means that no operator is chosen, and the other methods test for it or pass it
// on in that sense.
QString Tyhsqglfm::code() const
{
    return m_codes->currentIndex() < 0 ? QString() : m_codes->currentText().trimmed();
}

void Tyhsqglfm::chooseCode(const QString& c)
{
    // The combo box has to move first: loadRights() below takes the operator from code(), not from
    // c. This matters when the call does not come from the combo box itself.
    const int i = m_codes->findText(c);
    if (i >= 0 && m_codes->currentIndex() != i)
        m_codes->setCurrentIndex(i);
    if (c.trimmed().isEmpty())
        return;
    m_name->setText(grants::operatorName(*m_ctx.db, c));
    loadRights();
    m_menus->setCursor(Qt::PointingHandCursor);
    m_commands->setCursor(Qt::PointingHandCursor);
}

// Without an operator the null result clears the list, so no earlier operator's rights stay on
// view.
void Tyhsqglfm::loadRights()
{
    fill(m_rights, code().isEmpty() ? nullptr : grants::rightsOf(*m_ctx.db, code()), "funcename", "funccname");
}

void Tyhsqglfm::loadCommands()
{
    const QListWidgetItem* menu = m_menus->currentItem();
    fill(m_commands, menu ? grants::commandsOf(*m_ctx.db, menu->data(kNameRole).toString()) : nullptr, "funcename",
         "funccname");
}

// Sets the buttons for the list in use. With an operator chosen, Menus or Commands enables the two
// grant buttons and disables the two revoke buttons; without one all four are off. Rights enables
// the revoke pair alone. Button states are worked out only here, so choosing an operator takes
// effect on them at the next focus change.
void Tyhsqglfm::activate(List l)
{
    const bool granting = (l == List::Menus || l == List::Commands) && !code().isEmpty();
    const bool revoking = l == List::Rights;
    if (l != List::None) {
        m_grant->setEnabled(granting);
        m_grantAll->setEnabled(granting);
        m_revoke->setEnabled(revoking);
        m_revokeAll->setEnabled(revoking);
    }
    // Kept when the focus moves on to a button, so that grant() still knows which list was meant.
    m_active = l;
    m_menusLabel->setStyleSheet(l == List::Menus ? "color: red" : "color: black");
    m_rightsLabel->setStyleSheet(l == List::Rights ? "color: red" : "color: black");
    m_commandsLabel->setStyleSheet(l == List::Commands ? "color: red" : "color: black");
}

// Shared by the grant button and double clicks. A missing operator is reported either way, but a
// missing menu only for a double click; the button path then returns silently. With Rights or None
// nothing is granted and the rights are merely read again.
void Tyhsqglfm::grantFromList(List l, bool viaDoubleClick)
{
    if (code().isEmpty()) {
        m_ctx.prompter->message(grants::kNoCode);
        return;
    }
    const QListWidgetItem* menu = m_menus->currentItem();
    if (!menu || (viaDoubleClick && !m_grant->isEnabled())) {
        if (viaDoubleClick)
            m_ctx.prompter->information(QStringLiteral("没有选择权限等级，操作无效!"), QStringLiteral("提示"));
        return;
    }
    // Needed for both lists: a command is granted together with the menu it belongs to.
    const grants::Right m{menu->data(kNameRole).toString(), menu->text()};
    QString refusal;
    if (l == List::Menus) {
        refusal = grants::grantMenu(*m_ctx.db, code(), m);
    } else if (l == List::Commands) {
        const QListWidgetItem* cmd = m_commands->currentItem();
        if (!cmd)
            return;
        refusal = grants::grantCommand(*m_ctx.db, code(), m, {cmd->data(kNameRole).toString(), cmd->text()});
    }
    if (!refusal.isEmpty())
        m_ctx.prompter->message(refusal);
    // Runs after a refusal as well, so the list shows what the database holds.
    loadRights();
}

void Tyhsqglfm::grant()
{
    // A disabled button stops the call only when an operator is chosen. Without one it goes on, so
    // that grantFromList() can say what is missing.
    if (!m_grant->isEnabled() && !code().isEmpty())
        return;
    grantFromList(m_active, false);
}

void Tyhsqglfm::revoke()
{
    const QListWidgetItem* item = m_rights->currentItem();
    // With no current item the id is 0, and grants::revoke() answers for that case through its
    // refusal text.
    const QString refusal = grants::revoke(*m_ctx.db, code(), item ? item->data(kIidRole).toLongLong() : 0);
    if (!refusal.isEmpty()) {
        m_ctx.prompter->message(refusal);
        return;
    }
    // Read before loadRights(), which moves the selection to the first row. The old position is
    // then restored within the shorter list: revoking row 4 of 5 leaves 4 rows and selects row 3;
    // revoking the sole row gives -1, no selection.
    const int row = m_rights->currentRow();
    loadRights();
    m_rights->setCurrentRow(qMin(row, m_rights->count() - 1));
}

void Tyhsqglfm::revokeAll()
{
    // A refusal returns before the success message and the reload, leaving the list as it was.
    const QString refusal = grants::revokeAll(*m_ctx.db, code());
    if (!refusal.isEmpty()) {
        m_ctx.prompter->message(refusal);
        return;
    }
    m_ctx.prompter->message(QStringLiteral("用户权限删除成功！"));
    loadRights();
}

void Tyhsqglfm::grantAll()
{
    // Works on the operator as a whole; neither m_active nor the selected menu plays a part.
    const QString refusal = grants::grantAll(*m_ctx.db, code());
    if (!refusal.isEmpty()) {
        m_ctx.prompter->message(refusal);
        return;
    }
    loadRights();
}

bool Tyhsqglfm::eventFilter(QObject* o, QEvent* e)
{
    if (e->type() == QEvent::FocusIn) {
        if (o == m_menus)
            activate(List::Menus);
        else if (o == m_commands)
            activate(List::Commands);
        else if (o == m_rights)
            activate(List::Rights);
    }
    // The base class returns false, so the list still handles its own focus event.
    return QWidget::eventFilter(o, e);
}

}  // namespace lk
