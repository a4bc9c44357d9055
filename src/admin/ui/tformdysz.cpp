/*
 * Edits the company lines and the left margin printed on documents. The constructor builds the
 * form and fills it from the database, keeping a copy of what it read. Saving parses the margin
 * first, then checks the lines against that copy, writes them and reads the row back. The copy
 * matters because a line left unchanged is accepted even if it would be refused as new input.
 */
#include "admin/ui/tformdysz.h"
#include "admin/parameters.h"
#include "admin/ui/adminwidgets.h"
#include "base/errors.h"
#include "common/hooks.h"
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace lk {

LK_REGISTER_WINDOW(TFormdysz);

namespace {

// Digits and Backspace only; other typed characters are dropped.
class DigitsOnly : public QObject {
public:
    using QObject::QObject;

protected:
    // Returning true drops the key, returning false hands it on to the field. Only key presses are
    // examined, so pasted text arrives unfiltered and is judged by parseMargin() on saving.
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::KeyPress) {
            auto* k = static_cast<QKeyEvent*>(e);
            const QString t = k->text();
            if (k->key() == Qt::Key_Backspace || t.isEmpty() || (k->modifiers() & Qt::ControlModifier))
                return false;
            // Control characters such as those of Enter and Tab are let through, so these keys
            // keep their usual effect.
            for (const QChar c : t)
                if (c.category() != QChar::Other_Control && (c < QLatin1Char('0') || c > QLatin1Char('9')))
                    return true;
        }
        return QObject::eventFilter(o, e);
    }
};

}  // namespace

TFormdysz::TFormdysz(AppContext& ctx, QWidget* parent) : QWidget(parent), m_ctx(ctx)
{
    setObjectName(QStringLiteral("TFormdysz"));
    setWindowTitle(QStringLiteral("打印信息设置"));
    auto edit = [this](const char* name) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        return e;
    };
    m_company = edit("Edit1");
    m_phone = edit("Edit2");
    m_address = edit("Edit3");
    m_other = edit("Edit4");
    m_margin = edit("Edit5");
    // Stands until the stored margin is loaded below, and remains if that load does not succeed.
    m_margin->setText(QStringLiteral("2"));
    // The filter is a child of the field, so both are destroyed together.
    m_margin->installEventFilter(new DigitsOnly(m_margin));
    auto* save = admin::button(this, "spSkinButton4", QStringLiteral("保存设置"));
    auto* back = admin::button(this, "spSkinButton1", QStringLiteral("返回"));

    auto* grid = new QGridLayout;
    int row = 0;
    for (auto [label, e] :
         {std::pair{"公司名称：", m_company}, std::pair{"公司电话：", m_phone}, std::pair{"公司地址：", m_address},
          std::pair{"其它说明：", m_other}, std::pair{"打印左边距：", m_margin}}) {
        grid->addWidget(new QLabel(QString::fromUtf8(label), this), row, 0);
        grid->addWidget(e, row++, 1);
    }
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(save);
    buttons->addWidget(back);
    auto* top = new QVBoxLayout(this);
    top->addLayout(grid);
    top->addLayout(buttons);
    top->addStretch();
    setMinimumSize(520, 260);

    connect(save, &QPushButton::clicked, this, [this] { guarded(m_ctx.prompter, [this] { this->save(); }); });
    connect(back, &QPushButton::clicked, this, [this] { admin::closeWindow(this); });

    guarded(m_ctx.prompter, [this] {
        // The same values fill the fields and m_stored, so an untouched form matches its copy line
        // by line.
        const PrintInfo p = m_stored = parameters::loadPrintInfo(*m_ctx.db);
        m_company->setText(p.gsmc);
        m_phone->setText(p.gsdh);
        m_address->setText(p.gsdz);
        m_other->setText(p.gsqt);
        m_margin->setText(QString::number(p.zleft));
    });
}

// Each refusal returns before anything is written and puts the focus on the field concerned.
void TFormdysz::save()
{
    const auto margin = parameters::parseMargin(m_margin->text());
    if (!margin) {
        m_ctx.prompter->message(QStringLiteral("打印左边距应为0到99之间的整数！"));
        m_margin->setFocus();
        return;
    }
    const PrintInfo typed{m_company->text(), m_phone->text(), m_address->text(), m_other->text(), *margin};
    if (const auto r = parameters::printInfoRefusal(typed, m_stored)) {
        m_ctx.prompter->message(r->message);
        // Must keep the order used in printInfoRefusal(), whose index 0 to 3 selects the field:
        // index 2 is the address.
        QLineEdit* const lines[] = {m_company, m_phone, m_address, m_other};
        lines[r->index]->setFocus();
        return;
    }
    // Shows the number as understood: an empty field becomes 2 and "07" becomes 7.
    m_margin->setText(QString::number(*margin));
    // Checks the lines once more against the current row and throws if that refuses them, in which
    // case the success message is not reached.
    parameters::savePrintInfo(*m_ctx.db, typed);
    // Refreshes the copy, so the next save compares with what is now in the database.
    m_stored = parameters::loadPrintInfo(*m_ctx.db);
    m_ctx.prompter->message(QStringLiteral("设置成功！"));
}

}  // namespace lk
