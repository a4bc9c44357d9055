/*
 * Two modal password dialogs: one asks for a single password, the other for the old password and
 * the new one twice. Event filters on the fields see each key before the field does, turn Enter
 * into the next step and stop characters that are not digits. The single dialog leaves the final
 * check to its caller, whereas the change dialog checks its own fields and keeps the texts only
 * once they pass. Neither touches the database; callers read the results after the dialog closes.
 */
#include "admin/ui/passworddialogs.h"
#include "admin/operators.h"
#include "admin/ui/adminwidgets.h"
#include "common/ui/keyfilters.h"
#include <QAction>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace lk {

namespace {

const QString kHint = QStringLiteral("提示：密码为数字,且最长不超过7位！");

QLineEdit* passwordEdit(QWidget* parent, const char* name)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    // The limit matches the seven digits of isValidPassword() and also cuts off pasted text, which
    // the key filters do not see.
    e->setMaxLength(7);
    e->setEchoMode(QLineEdit::Password);
    return e;
}

bool isEnter(const QKeyEvent* k)
{
    return k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter;
}

// Digits, Backspace and Escape pass; editing keys without text too.
bool passesDigits(const QKeyEvent* k)
{
    // These two keys carry a control character as their text, so the digit test below would refuse
    // them.
    if (k->key() == Qt::Key_Backspace || k->key() == Qt::Key_Escape)
        return true;
    // Shortcuts such as Ctrl+V have to get through, so pasted text can still contain other
    // characters than digits.
    if (k->modifiers() & (Qt::ControlModifier | Qt::MetaModifier))
        return true;
    const QString t = k->text();
    // Arrow keys and the like produce no text. Tab does, and must pass so that the focus can move
    // on.
    if (t.isEmpty() || k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab)
        return true;
    for (const QChar c : t)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

}  // namespace

TDialogfm::TDialogfm(AppContext& ctx, QWidget* parent) : QDialog(parent), m_ctx(ctx)
{
    setObjectName(QStringLiteral("Dialogfm"));
    setWindowTitle(QStringLiteral("对话输入框"));
    Label2 = new QLabel(this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Edit1 = passwordEdit(this, "Edit1");
    Edit1->installEventFilter(this);
    auto* ok = admin::button(this, "OKBtn", QStringLiteral("确定"));
    auto* cancel = admin::button(this, "CancelBtn", QStringLiteral("取消"));
    // The button accepts without looking at the field, so password() may be empty or, after a
    // paste, not numeric. The caller has to check it.
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* top = new QVBoxLayout(this);
    top->addWidget(Label2);
    top->addWidget(new QLabel(QStringLiteral("请输入密码"), this));
    top->addWidget(Edit1);
    auto* hint = new QLabel(kHint, this);
    hint->setStyleSheet(QStringLiteral("color: red"));
    top->addWidget(hint);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    top->addLayout(buttons);
    Edit1->setFocus();
}

QString TDialogfm::password() const
{
    return Edit1->text();
}

bool TDialogfm::eventFilter(QObject* o, QEvent* e)
{
    if (o == Edit1 && e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        // Unlike the OK button, Enter accepts only when something has been typed. It is consumed
        // in both cases, so an empty field simply keeps the dialog open.
        if (isEnter(k)) {
            if (!Edit1->text().isEmpty())
                accept();
            return true;
        }
        if (!passesDigits(k)) {
            m_ctx.prompter->message(operators::kPasswordRule);
            // Consuming the event keeps the refused character out of the field.
            return true;
        }
    }
    return QDialog::eventFilter(o, e);
}

// ---------------------------------------------------------------------------

Tmmlr1_fm::Tmmlr1_fm(AppContext& ctx, QWidget* parent) : QDialog(parent), m_ctx(ctx)
{
    setObjectName(QStringLiteral("mmlr1_fm"));
    setWindowTitle(QStringLiteral("密码录入框"));
    Edit1 = passwordEdit(this, "Edit1");
    Edit2 = passwordEdit(this, "Edit2");
    Edit3 = passwordEdit(this, "Edit3");
    // The event filter of this dialog handles only Enter for the third field, so other keys there
    // are left to this helper.
    NumericKeyFilterEsc(Edit3);
    for (QLineEdit* e : {Edit1, Edit2, Edit3})
        e->installEventFilter(this);
    auto* ok = admin::button(this, "BitBtn1", QStringLiteral("确定"));
    connect(ok, &QPushButton::clicked, this, &Tmmlr1_fm::confirm);
    auto* quit = new QAction(QStringLiteral("退出"), this);
    quit->setObjectName(QStringLiteral("N1"));
    // Leaving through the context menu does not set m_confirmed, so confirmed() stays false.
    connect(quit, &QAction::triggered, this, &QDialog::reject);
    setContextMenuPolicy(Qt::ActionsContextMenu);
    addAction(quit);

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("请输入你的旧密码:"), this), 0, 0);
    grid->addWidget(Edit1, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("请确认你的新密码:"), this), 1, 0);
    grid->addWidget(Edit2, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("请确认你的新密码:"), this), 2, 0);
    grid->addWidget(Edit3, 2, 1);
    auto* top = new QVBoxLayout(this);
    top->addLayout(grid);
    auto* hint = new QLabel(kHint, this);
    hint->setStyleSheet(QStringLiteral("color: red"));
    top->addWidget(hint);
    top->addWidget(new QLabel(QStringLiteral("新增用户时没有输入密码的，其密码为初始密码。"), this));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    top->addLayout(buttons);
    Edit1->setFocus();
}

// Runs from the button and from Enter in the last field. The checks go from top to bottom and stop
// at the first failure, with the focus set on a field to correct. The dialog stays open until all
// of them pass.
void Tmmlr1_fm::confirm()
{
    Prompter& p = *m_ctx.prompter;
    // The old password is only tested for presence here; whether it is right is decided by
    // operators::changePassword().
    if (Edit1->text().isEmpty()) {
        p.information(QStringLiteral("请重输新密码！"), QStringLiteral("系统"));
        Edit1->setFocus();
        return;
    }
    if (Edit2->text().isEmpty()) {
        p.information(QStringLiteral("请输入新确认密码！"), QStringLiteral("系统"));
        Edit2->setFocus();
        return;
    }
    if (Edit3->text().isEmpty()) {
        p.information(QStringLiteral("请重输确认密码！"), QStringLiteral("提示"));
        Edit3->setFocus();
        return;
    }
    if (Edit2->text() != Edit3->text()) {
        p.information(QStringLiteral("新密码与确认密码不相符,请重输！"), QStringLiteral("提示"));
        Edit3->setFocus();
        return;
    }
    // Pasted text bypasses the key filters.
    if (!operators::isValidPassword(Edit3->text())) {
        p.information(operators::kPasswordRule, QStringLiteral("提示"));
        Edit2->setFocus();
        return;
    }
    // The texts are copied only after every check, so oldPassword() and newPassword() stay empty
    // unless confirmed() is true.
    m_old = Edit1->text();
    m_new = Edit3->text();
    m_confirmed = true;
    accept();
}

// Enter walks through the fields: from the first to the second, on to the third, and there it runs
// confirm(). An empty first or second field holds the focus where it is.
bool Tmmlr1_fm::eventFilter(QObject* o, QEvent* e)
{
    if (e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        if (o == Edit3) {
            if (isEnter(k)) {
                confirm();
                return true;
            }
        } else if (o == Edit1 || o == Edit2) {
            auto* edit = static_cast<QLineEdit*>(o);
            if (isEnter(k)) {
                if (!edit->text().isEmpty())
                    (edit == Edit1 ? Edit2 : Edit3)->setFocus();
                // Consumed even when the field is empty, so Enter has no further effect in the
                // dialog.
                return true;
            }
            if (!passesDigits(k)) {
                m_ctx.prompter->message(operators::kPasswordRule);
                return true;
            }
        }
    }
    return QDialog::eventFilter(o, e);
}

}  // namespace lk
