#include "app/tloginfm.h"
#include "base/passwords.h"
#include "db/operators.h"
#include "db/schema.h"
#include "db/tdbhouse.h"
#include "db/query.h"
#include "base/tglobal.h"
#include "base/text.h"
#include "common/ui/keyfilters.h"
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace lk {

Tloginfm::Tloginfm(AppContext& ctx, QWidget* parent) : QDialog(parent), m_ctx(ctx)
{
    setObjectName(QStringLiteral("loginfm"));
    setWindowTitle(QStringLiteral("用户登录"));
    setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(true);

    auto* title = new QLabel(QStringLiteral("栖木物业房屋出租管理系统软件"), this);
    // Larger, not bold: a bold face is one more font loaded before the
    // dialog first shows, megabytes for one line.
    QFont tf = title->font();
    tf.setPointSize(tf.pointSize() + 5);
    title->setFont(tf);
    title->setAlignment(Qt::AlignCenter);

    Edit3 = new QLineEdit(QStringLiteral("127.0.0.1"), this);
    Edit3->setObjectName(QStringLiteral("Edit3"));
    auto* l3 = new QLabel(QStringLiteral("服务器名称或IP："), this);
    Edit3->setVisible(false);
    l3->setVisible(false);
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    // Taken as an operator code is: a pasted one keeps what was copied, its
    // ends are dropped and a line break inside is refused at the login.
    CodeField(Edit1);
    Edit2 = new QLineEdit(this);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    Edit2->setEchoMode(QLineEdit::Password);
    Edit2->setMaxLength(7);

    lts = new QLabel(QStringLiteral("提示：超级操作员代码为 admin，其口令仍是初始口令，请登录后尽快修改。"), this);
    lts->setObjectName(QStringLiteral("lts"));
    lts->setWordWrap(true);
    // A palette, not a style sheet: a style sheet's style costs the dialog
    // megabytes and time before it first shows.
    QPalette warn = lts->palette();
    warn.setColor(QPalette::WindowText, QColor(0xb0, 0x00, 0x00));
    lts->setPalette(warn);
    // Its room is kept while it is hidden: the hint may come once the
    // database is open, and the fields must not move under typing hands.
    QSizePolicy keep = lts->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    lts->setSizePolicy(keep);
    lts->setVisible(false);

    auto* grid = new QGridLayout;
    grid->addWidget(l3, 0, 0);
    grid->addWidget(Edit3, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("用户代码："), this), 1, 0);
    grid->addWidget(Edit1, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("口    令:"), this), 2, 0);
    grid->addWidget(Edit2, 2, 1);

    auto* ok = new QPushButton(QStringLiteral("登录"), this);
    ok->setObjectName(QStringLiteral("spSkinButton3"));
    auto* cancel = new QPushButton(QStringLiteral("退出"), this);
    cancel->setObjectName(QStringLiteral("spSkinButton1"));
    ok->setAutoDefault(false);
    cancel->setAutoDefault(false);
    connect(ok, &QPushButton::clicked, this, [this] { guarded(m_ctx.prompter, [this] { login(); }); });
    connect(cancel, &QPushButton::clicked, this, &Tloginfm::quit);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);

    auto* v = new QVBoxLayout(this);
    v->addWidget(title);
    v->addSpacing(8);
    v->addLayout(grid);
    v->addWidget(lts);
    v->addLayout(buttons);
    setMinimumWidth(380);

    for (QLineEdit* e : {Edit1, Edit2, Edit3})
        e->installEventFilter(this);

    auto* timer = new QTimer(this);
    timer->setObjectName(QStringLiteral("Timer1"));
    timer->setSingleShot(true);
    timer->setInterval(500);
    connect(timer, &QTimer::timeout, this, [this] {
        // Keys typed in the meantime were meant for where they went.
        if (!m_typed)
            Edit1->setFocus();
    });
    timer->start();
}

void Tloginfm::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (!hintAfterOpen)
        showInitialPasswordHint();
    Edit3->setText(m_ctx.settings->str_server);
    Edit1->setText(m_ctx.settings->strjczy);
    Edit1->setFocus();
}

void Tloginfm::showInitialPasswordHint()
{
    guarded(m_ctx.prompter, [this] {
        // A flag kept where passwords are stored: no slow hash before the dialog appears.
        lts->setVisible(initialPasswordInUse(*m_ctx.db));
    });
}

bool Tloginfm::event(QEvent* e)
{
    if (e->type() == QEvent::ChildPolished)
        if (auto* box = qobject_cast<QProgressDialog*>(static_cast<QChildEvent*>(e)->child()))
            box->installEventFilter(this);
    return QDialog::event(e);
}

void Tloginfm::placeClear(QWidget* box) const
{
    const QRect own = frameGeometry();
    const QScreen* screen = this->screen();
    const QRect room = screen ? screen->availableGeometry() : QRect();
    // The box's frame is not known before it shows: it is taken to be as
    // thick as this dialog's.
    const QSize size = box->size().expandedTo(box->sizeHint()) + (own.size() - this->size());
    constexpr int kGap = 8;
    int y = own.bottom() + 1 + kGap;
    if (room.isValid() && y + size.height() > room.bottom() + 1)
        y = own.top() - kGap - size.height() >= room.top() ? own.top() - kGap - size.height()
                                                            : room.bottom() + 1 - size.height();
    int x = own.center().x() - size.width() / 2;
    if (room.isValid())
        x = std::clamp(x, room.left(), std::max(room.left(), room.right() + 1 - size.width()));
    box->move(x, y);
}

bool Tloginfm::eventFilter(QObject* o, QEvent* e)
{
    if (e->type() == QEvent::Show && qobject_cast<QProgressDialog*>(o)) {
        placeClear(static_cast<QWidget*>(o));
        return false;
    }
    if ((e->type() == QEvent::KeyPress || e->type() == QEvent::MouseButtonPress) && o->isWidgetType()
        && isAncestorOf(static_cast<QWidget*>(o)))
        m_typed = true;
    if (e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (o == Edit3 && !Edit3->text().isEmpty())
                Edit1->setFocus();
            else if (o == Edit1 && !Edit1->text().isEmpty())
                Edit2->setFocus();
            else if (o == Edit2 && !Edit2->text().isEmpty() && !Edit1->text().isEmpty())
                guarded(m_ctx.prompter, [this] { login(); });
            return true;
        }
    }
    return QDialog::eventFilter(o, e);
}

void Tloginfm::login()
{
    Prompter& p = *m_ctx.prompter;
    Tdbhouse& db = *m_ctx.db;
    if (Edit3->text().isEmpty()) {
        p.message(QStringLiteral("服务器名称或IP不能为空！"));
        Edit3->setFocus();
        return;
    }
    const QString code = codeAsMeant(Edit1->text());
    // Nor would it reach the settings file.
    if (hasControlChars(code)) {
        p.message(QStringLiteral("用户代码不能含有换行或控制字符！"));
        Edit1->setFocus();
        return;
    }
    if (Edit2->text().isEmpty() || code.isEmpty()) {
        p.message(QStringLiteral("请输和用户名和密码"));
        Edit1->setFocus();
        return;
    }
    if (databaseReady && !databaseReady())
        return;
    schema::ensurePropertyFeeItem(db);

    // A pasted password keeps what was copied: with a line break it is no
    // number, and no attempt.
    if (!isDigits(Edit2->text())) {
        p.information(QStringLiteral("密码必须为数字值！"), QStringLiteral("提示"));
        Edit2->setFocus();
        return;
    }
    db.loginOk = false;

    bool ok = false;
    QString operatorCode, userId;
    {
        Query q(db);
        q.add("select * from userk where dm=:tj1 ").bind("tj1", code).open();
        if (q.isEmpty()) {
            p.message(QStringLiteral("用户或密码输入不对！"));
        } else {
            m_ctx.settings->str_server = Edit3->text();
            if (!verifyPassword(q.asString("pd"), Edit2->text())) {
                p.message(QStringLiteral("口令错误!,请核对后重新输入！"));
            } else {
                ok = true;
                operatorCode = q.asString("dm");
                userId = q.asString("userid");
                passwordAccepted(db, q.asInt("iid"), q.asString("pd"), Edit2->text(),
                                 m_ctx.settings->initialOperatorPassword);
            }
        }
    }
    m_ctx.settings->strjczy = code;
    m_ctx.settings->SaveSettings();

    if (!ok) {
        ++loginFailures;
        Edit2->clear();
        if (loginFailures > 2)
            reject();
        return;
    }
    db.currentOperatorCode = operatorCode;
    db.currentOperatorId = userId;
    if (onSuccess)
        onSuccess();
    db.loginOk = true;
    accept();
}

void Tloginfm::quit()
{
    m_ctx.db->loginOk = false;
    reject();
}

}  // namespace lk
