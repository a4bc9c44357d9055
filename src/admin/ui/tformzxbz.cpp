/*
 * Shows fixed support contacts as labels and offers two buttons, one answered by a message and one
 * closing the window. Nothing is read from or written to the database, and the context is used
 * only for its prompter.
 */
#include "admin/ui/tformzxbz.h"
#include "admin/ui/adminwidgets.h"
#include "common/hooks.h"
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace lk {

LK_REGISTER_WINDOW(TFormzxbz);

TFormzxbz::TFormzxbz(AppContext& ctx, QWidget* parent) : QWidget(parent), m_ctx(ctx)
{
    setObjectName(QStringLiteral("TFormzxbz"));
    setWindowTitle(QStringLiteral("在线技术支持"));
    auto* top = new QVBoxLayout(this);
    for (const char* t : {"栖木物业房屋出租管理系统软件", "技术支持电话：0755-00000000",
                          "电子邮件：support@qimu-soft.example", "网址：https://www.qimu-soft.example"}) {
        auto* l = new QLabel(QString::fromUtf8(t), this);
        // Makes the contact lines selectable with the mouse, so they can be copied.
        l->setTextInteractionFlags(Qt::TextSelectableByMouse);
        top->addWidget(l);
    }
    auto* hint = new QLabel(QStringLiteral("提示：需要定制和修改软件的用户请和开发商联系"), this);
    hint->setStyleSheet(QStringLiteral("color: red"));
    top->addWidget(hint);
    auto* upgrade = admin::button(this, "BitBtn6", QStringLiteral("自动升级"));
    auto* back = admin::button(this, "BitBtn3", QStringLiteral("返回"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(upgrade);
    buttons->addWidget(back);
    top->addStretch();
    top->addLayout(buttons);
    setMinimumSize(420, 240);
    // The explicit this-> is needed: the local button pointer named upgrade hides the method of
    // the same name inside the constructor.
    connect(upgrade, &QPushButton::clicked, this, [this] { this->upgrade(); });
    connect(back, &QPushButton::clicked, this, [this] { admin::closeWindow(this); });
}

// Has no effect beyond the message, so it can be called repeatedly.
void TFormzxbz::upgrade()
{
    // There is no update service to reach: say so instead of playing a
    // progress bar and claiming an update.
    m_ctx.prompter->information(QStringLiteral("本程序不提供在线升级，没有进行任何升级。需要新版本请和开发商联系。"),
                                QStringLiteral("提示"));
}

}  // namespace lk
