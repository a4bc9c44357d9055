/*
 * Lists the operators in a grid and lets them be added, changed, deleted and given a new password.
 * The window is either browsing, when the fields follow the current row, or editing, when the grid
 * is disabled and the fields hold unsaved input. addNew() and edit() start editing; cancel() and a
 * successful save() end it. Checks and database changes are left to the operators functions, whose
 * refusals are shown here. The super operator's code gets extra locking, applied from several
 * places because the text of the code field can change in several ways.
 */
#include "admin/ui/tuserfm.h"
#include "common/ui/widgethelpers.h"
#include "admin/operators.h"
#include "admin/ui/adminwidgets.h"
#include "admin/ui/passworddialogs.h"
#include "base/tglobal.h"
#include "base/errors.h"
#include "common/ui/gridview.h"
#include "common/hooks.h"
#include "common/ui/keyfilters.h"
#include "base/text.h"
#include "db/query.h"
#include "db/resultrows.h"
#include <QAction>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace lk {

LK_REGISTER_WINDOW(Tuserfm);

namespace {
const QString kTip = QStringLiteral("提示");
}

Tuserfm::Tuserfm(AppContext& ctx, QWidget* parent) : QWidget(parent), m_ctx(ctx)
{
    setObjectName(QStringLiteral("Tuserfm"));
    setWindowTitle(QStringLiteral("用户管理"));

    m_grid = new DataGrid(this);
    m_grid->setObjectName(QStringLiteral("DBGrid1"));
    m_grid->setColumns({{"dm", QStringLiteral("用户代码"), 120},
                        {"loginuser", QStringLiteral("用户姓名"), 140},
                        {"userid", QStringLiteral("用户ID"), 80}});
    m_code = new QLineEdit(this);
    m_code->setObjectName(QStringLiteral("DBEdit1"));
    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("DBEdit2"));
    m_userId = new QLineEdit(this);
    m_userId->setObjectName(QStringLiteral("DBEdit3"));
    m_userId->setMaxLength(3);
    NumericKeyFilterEsc(m_userId);
    CodeField(m_code);
    CodeField(m_userId);
    // The filter gives these three fields their Enter key handling and re-checks the lock on the
    // code field when focus changes.
    for (QLineEdit* e : {m_code, m_name, m_userId})
        e->installEventFilter(this);

    auto* add = admin::button(this, "spSkinButton1", QStringLiteral("新增"));
    auto* mod = admin::button(this, "spSkinButton2", QStringLiteral("修改"));
    auto* del = admin::button(this, "spSkinButton3", QStringLiteral("删除"));
    auto* can = admin::button(this, "spSkinButton4", QStringLiteral("取消"));
    auto* sav = admin::button(this, "spSkinButton5", QStringLiteral("保存"));
    auto* pwd = admin::button(this, "spSkinButton6", QStringLiteral("密码修改"));
    auto* back = admin::button(this, "spSkinButton7", QStringLiteral("返回"));
    auto* pwdMenu = new QAction(QStringLiteral("密码修改"), this);
    pwdMenu->setObjectName(QStringLiteral("N1"));
    m_grid->setContextMenuPolicy(Qt::ActionsContextMenu);
    m_grid->addAction(pwdMenu);

    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {add, mod, del, can, sav, pwd, back})
        buttons->addWidget(b);
    buttons->addStretch();
    auto* fields = new QGridLayout;
    fields->addWidget(new QLabel(QStringLiteral("用户代号:"), this), 0, 0);
    fields->addWidget(m_code, 0, 1);
    fields->addWidget(new QLabel(QStringLiteral("用户姓名:"), this), 1, 0);
    fields->addWidget(m_name, 1, 1);
    fields->addWidget(new QLabel(QStringLiteral("用户ID"), this), 2, 0);
    fields->addWidget(m_userId, 2, 1);
    auto red = [this](const QString& t) {
        auto* l = new QLabel(t, this);
        l->setStyleSheet(QStringLiteral("color: red"));
        l->setWordWrap(true);
        return l;
    };
    auto* notes = new QVBoxLayout;
    notes->addWidget(red(QStringLiteral("注：用户ID号不能有重复！")));
    notes->addWidget(red(QStringLiteral("admin用户是系统默认用户,用户代号不能删除和修改，密码可以修改")));
    notes->addWidget(red(QStringLiteral("输入用户ID后请直接回车或点上面的“保存”按钮！")));
    notes->addWidget(red(QStringLiteral("要添加一个操作员请先点击“新增”按钮")));
    notes->addStretch();
    auto* body = new QHBoxLayout;
    body->addWidget(m_grid, 3);
    auto* right = new QVBoxLayout;
    right->addLayout(fields);
    right->addLayout(notes);
    body->addLayout(right, 2);
    auto* top = new QVBoxLayout(this);
    top->addLayout(buttons);
    top->addLayout(body, 1);
    setMinimumSize(760, 420);

    connectGuarded(add, &QPushButton::clicked, this, m_ctx.prompter, &Tuserfm::addNew);
    connectGuarded(mod, &QPushButton::clicked, this, m_ctx.prompter, &Tuserfm::edit);
    connectGuarded(del, &QPushButton::clicked, this, m_ctx.prompter, &Tuserfm::deleteCurrent);
    connectGuarded(can, &QPushButton::clicked, this, m_ctx.prompter, &Tuserfm::cancel);
    connectGuarded(sav, &QPushButton::clicked, this, m_ctx.prompter, &Tuserfm::save);
    connectGuarded(pwd, &QPushButton::clicked, this, m_ctx.prompter, &Tuserfm::changePassword);
    connectGuarded(pwdMenu, &QAction::triggered, this, m_ctx.prompter, &Tuserfm::changePassword);
    connect(back, &QPushButton::clicked, this, [this] { admin::closeWindow(this); });
    // Unsaved input must not be overwritten by a row change, so the fields follow the grid only
    // while browsing.
    connect(m_grid, &DataGrid::currentRowChanged, this, [this] {
        if (!m_editing)
            showCurrent();
    });
    connect(m_grid, &QAbstractItemView::clicked, this, [this] {
        const Record r = m_grid->currentRecord();
        if (m_editing || !r.isValid())
            return;
        // The code is trimmed and put in upper case, so " admin " is stored as "ADMIN" and matches
        // the literal here and in edit(). The value lives in the shared database object, not in
        // this window.
        m_ctx.db->selectedUserCode = r.asString("dm").trimmed().toUpper();
        m_code->setReadOnly(m_ctx.db->selectedUserCode == QLatin1String("ADMIN"));
    });
    // textChanged also fires for setText(), so the lock is re-checked for loaded records as well
    // as for typing. Blank text is skipped, so clearing the field does not alter its state.
    connect(m_code, &QLineEdit::textChanged, this, [this](const QString& t) {
        if (!t.trimmed().isEmpty())
            lockSuperCode();
    });

    guarded(m_ctx.prompter, [this] { reload(); });
    // Comes after loading so that the fields start read-only, whatever the signals did meanwhile.
    setEditing(false);
}

// Reads all operators again and, if a code is given, makes its row current. The comparison ignores
// case and outer spaces; with no match the grid keeps the row that setResult() left. The closing
// showCurrent() refreshes the fields even when no row signal arrives.
void Tuserfm::reload(const QString& selectCode)
{
    Query q(*m_ctx.db, "select * from userk order by iid");
    q.open();
    m_grid->setResult(q.result());
    if (!selectCode.isEmpty())
        for (int i = 0; i < q.recordCount(); ++i)
            if (q.at(i).asString("dm").trimmed().compare(selectCode.trimmed(), Qt::CaseInsensitive) == 0)
                m_grid->setCurrentRow(i);
    showCurrent();
}

void Tuserfm::showCurrent()
{
    const Record r = m_grid->currentRecord();
    m_code->setText(r.isValid() ? r.asString("dm") : QString());
    m_name->setText(r.isValid() ? r.asString("loginuser") : QString());
    m_userId->setText(r.isValid() ? r.asString("userid") : QString());
}

// Disabling the grid keeps the current row in step with m_editIid until the edit ends.
void Tuserfm::setEditing(bool on)
{
    m_editing = on;
    m_code->setReadOnly(!on);
    m_name->setReadOnly(!on);
    m_userId->setReadOnly(!on);
    m_grid->setEnabled(!on);
}

// Locks the field in either mode once it holds a super operator's code. It unlocks only while
// editing, so browsing does not make the field writable through this method.
void Tuserfm::lockSuperCode()
{
    if (isSuperOperator(m_code->text()))
        m_code->setReadOnly(true);
    else if (m_editing)
        m_code->setReadOnly(false);
}

// Starts a blank record. The fields are made writable first; the clear() calls then bring only
// blank text, which the textChanged handler ignores, so a lock left from the previous row does not
// return.
void Tuserfm::addNew()
{
    setEditing(true);
    m_isNew = true;
    m_editIid = 0;
    m_code->clear();
    m_name->clear();
    m_userId->clear();
    m_name->setFocus();
}

// Refuses the super operator by three routes: the text in the field, the row last clicked and the
// current record. One match is enough. With no record at all it returns silently.
void Tuserfm::edit()
{
    const Record r = m_grid->currentRecord();
    if (isSuperOperator(m_code->text()) || m_ctx.db->selectedUserCode == QLatin1String("ADMIN")
        || (r.isValid() && isSuperOperator(r.asString("dm")))) {
        m_code->setReadOnly(true);
        m_ctx.prompter->message(QStringLiteral("超级用户不能修改！"));
        return;
    }
    if (!r.isValid())
        return;
    setEditing(true);
    m_isNew = false;
    // The row is remembered by iid because the code itself can be changed during the edit and
    // could not identify the row on saving.
    m_editIid = r.asInt("iid");
    m_code->setFocus();
}

void Tuserfm::deleteCurrent()
{
    const Record r = m_grid->currentRecord();
    // Without a current row, 0 is passed as the iid. The question is handed over as a callback, so
    // deleteOperator() decides whether and when to ask it.
    const QString refusal = operators::deleteOperator(*m_ctx.db, r.isValid() ? r.asInt("iid") : 0, [this] {
        return m_ctx.prompter->askTitled(QStringLiteral("您确定要删除该记录吗？!"), kTip);
    });
    if (!refusal.isEmpty()) {
        m_ctx.prompter->information(refusal, kTip);
        return;
    }
    // Answered No, the clicked operator stays the current one.
    reload(r.isValid() ? r.asString("dm") : QString());
}

// Drops the input by refilling the fields from the grid record, which editing never touched.
void Tuserfm::cancel()
{
    setEditing(false);
    m_isNew = false;
    showCurrent();
}

void Tuserfm::save()
{
    // Enter in the ID field calls save() while browsing too, and there is nothing to store then.
    if (!m_editing)
        return;
    const operators::OperatorInput in{m_code->text(), m_name->text(), m_userId->text()};
    auto focus = [this](operators::Field f) {
        switch (f) {
        case operators::Field::Code:
            m_code->setFocus();
            break;
        case operators::Field::Name:
            m_name->setFocus();
            break;
        case operators::Field::Id:
            m_userId->setFocus();
            break;
        case operators::Field::Password:
            break;
        }
    };
    // Shows the refusal and puts the focus on the field at fault; a password refusal has no field
    // in this window.
    auto refuse = [&](const operators::Refusal& r) {
        if (r.message == operators::kIdTaken)
            m_ctx.prompter->message(r.message);
        else
            m_ctx.prompter->information(r.message, kTip);
        focus(r.field);
    };
    // Runs before the password dialog, so the user is not asked for a password while the other
    // input is still unacceptable.
    if (const auto r = operators::validate(*m_ctx.db, in, m_isNew)) {
        refuse(*r);
        return;
    }
    std::optional<operators::Refusal> r;
    if (m_isNew) {
        TDialogfm dlg(m_ctx, this);
        dlg.Label2->setText(QStringLiteral("用户代码：") + codeAsMeant(in.code));
        dlg.exec();
        r = operators::addOperator(*m_ctx.db, in, dlg.password(), m_ctx.settings->initialOperatorPassword);
    } else {
        r = operators::updateOperator(*m_ctx.db, m_editIid, in);
    }
    // Adding or updating can refuse as well. Editing stays on in that case, so the typed values
    // are kept for correction.
    if (r) {
        refuse(*r);
        return;
    }
    // Editing ends before the reload, so that row changes can update the fields again. The reload
    // then selects the saved operator by the code just entered.
    setEditing(false);
    m_isNew = false;
    reload(in.code);
}

// Acts on the operator whose code is in the field, not on the grid record. Leaving the dialog
// unconfirmed changes nothing; otherwise the result picks one of three messages.
void Tuserfm::changePassword()
{
    Tmmlr1_fm dlg(m_ctx, this);
    dlg.exec();
    if (!dlg.confirmed())
        return;
    switch (operators::changePassword(*m_ctx.db, m_code->text(), dlg.oldPassword(), dlg.newPassword())) {
    case operators::ChangeResult::Changed:
        m_ctx.prompter->message(QStringLiteral("密码成功更改！"));
        break;
    case operators::ChangeResult::WrongOldPassword:
        m_ctx.prompter->message(QStringLiteral("原密码输入不对！"));
        break;
    case operators::ChangeResult::InvalidNewPassword:
        m_ctx.prompter->message(operators::kPasswordRule);
        break;
    }
}

// Enter moves from code to name to ID and then saves. Returning true consumes the key, so the line
// edit does not handle it too. Focus events only re-check the lock and go on to the base class,
// since the editor still needs them. save() is wrapped in guarded() because this call does not
// come through a connectGuarded() signal.
bool Tuserfm::eventFilter(QObject* o, QEvent* e)
{
    if (e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            if (o == m_code)
                m_name->setFocus();
            else if (o == m_name)
                m_userId->setFocus();
            else if (o == m_userId)
                guarded(m_ctx.prompter, [this] { save(); });
            return true;
        }
    } else if ((e->type() == QEvent::FocusIn || e->type() == QEvent::FocusOut) && o == m_code) {
        if (isSuperOperator(m_code->text()))
            m_code->setReadOnly(true);
        else if (m_editing)
            m_code->setReadOnly(false);
    }
    return QWidget::eventFilter(o, e);
}

}  // namespace lk
