/*
 * Takes the figures of one settlement for a room, has them checked and writes the receipt. setup()
 * must run first, because the later steps rely on the room number and amount due it stores. Typing
 * a discount or cash amount updates the derived fields through text signals. Confirming and
 * previewing share checkedValues(), so both refuse the same input, but only confirm() settles and
 * leaves a result in m_result.
 */
#include "charging/ui/tformjsgl.h"
#include "common/ui/widgethelpers.h"
#include "base/tglobal.h"
#include "charging/receipts.h"
#include "common/ui/datefield.h"
#include "base/errors.h"
#include "common/ui/keyfilters.h"
#include "base/services.h"
#include "base/text.h"
#include "db/resultrows.h"
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace lk {

using namespace charging;

// The window flags ask for a title bar without a close button, so the ways out are the dialog's
// own buttons and Escape, which keyPressEvent() handles.
TFormjsgl::TFormjsgl(AppContext& ctx, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), m_ctx(ctx)
{
    setObjectName(QStringLiteral("TFormjsgl"));
    setWindowTitle(QStringLiteral("收费结算"));
    setModal(true);

    m_due = makeLineEdit(this, "Edit1");
    m_due->setReadOnly(true);
    m_discount = makeLineEdit(this, "Edit2");
    m_received = makeLineEdit(this, "Edit3");
    m_cash = makeLineEdit(this, "Edit5");
    m_change = makeLineEdit(this, "Edit4");
    m_change->setReadOnly(true);
    m_remark = makeLineEdit(this, "Edit6");
    m_date = new DateField(ctx, this);
    m_date->setNames(QStringLiteral("Edit7"), QStringLiteral("BitBtn4"));
    m_date->button()->setText(QStringLiteral("选择"));
    m_date->setButtonAlwaysVisible(true);
    m_date->setMoveFocusOnPick(false);
    m_fjbhEdit = makeLineEdit(this, "editfjbh");
    m_fjbhEdit->hide();
    for (QLineEdit* e : {m_due, m_discount, m_received, m_cash})
        NumericKeyFilter(e);

    QFont big = font();
    big.setPointSizeF(big.pointSizeF() * 1.4);
    for (QLineEdit* e : {m_due, m_discount, m_received, m_cash, m_change})
        e->setFont(big);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("应收金额"), m_due);
    form->addRow(QStringLiteral("折扣金额"), m_discount);
    form->addRow(QStringLiteral("实收金额"), m_received);
    form->addRow(QStringLiteral("收现"), m_cash);
    form->addRow(QStringLiteral("找零"), m_change);
    form->addRow(QStringLiteral("备注"), m_remark);
    form->addRow(QStringLiteral("收费日期"), m_date);

    auto* ok = makeButton(this, "BitBtn1", QStringLiteral("确定"));
    auto* cancelBtn = makeButton(this, "BitBtn2", QStringLiteral("取消"));
    auto* printBtn = makeButton(this, "BitBtn3", QStringLiteral("打印单据"));

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(printBtn);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancelBtn);
    auto* root = new QVBoxLayout(this);
    root->addLayout(form);
    root->addWidget(m_fjbhEdit);
    root->addLayout(buttons);
    setMinimumWidth(380);

    // textChanged also fires for setText(), so setup() and writeBack() set off discountChanged()
    // just as typing does.
    connect(m_discount, &QLineEdit::textChanged, this, [this] { discountChanged(); });
    connect(m_cash, &QLineEdit::textChanged, this, [this] { cashChanged(); });
    connectGuarded(ok, &QPushButton::clicked, this, m_ctx.prompter, [this] { confirm(); });
    connect(cancelBtn, &QPushButton::clicked, this, [this] { cancel(); });
    connectGuarded(printBtn, &QPushButton::clicked, this, m_ctx.prompter, [this] { previewReceipt(); });
}

void TFormjsgl::setup(const QString& fjbh, double due)
{
    m_fjbh = fjbh;
    m_fjbhEdit->setText(fjbh);
    m_due->setText(fmtNum(due));
    m_received->setText(fmtNum(due));
    // Has to follow the due amount: the change from blank to 0 runs discountChanged(), which
    // returns early while m_due is empty and otherwise sets the received amount to due less 0.
    m_discount->setText(QStringLiteral("0"));
    m_date->setText(fmtDate(m_ctx.clock->today()));
}

// Received is due less discount: 1200 due with 200 off gives 1000. A received amount typed by hand
// stands until the discount next changes. A blank field, or text from which differenceText() makes
// no number, leaves the received amount alone.
void TFormjsgl::discountChanged()
{
    if (m_discount->text().isEmpty() || m_due->text().isEmpty())
        return;
    if (const auto d = differenceText(m_due->text(), m_discount->text()))
        m_received->setText(*d);
}

// Change is cash less the received amount, not the due one: 1500 in cash against 1000 received
// gives 500. Neither cash nor change enters input(), so they have no part in what is settled.
void TFormjsgl::cashChanged()
{
    if (m_received->text().isEmpty() || m_cash->text().isEmpty())
        return;
    if (const auto d = differenceText(m_cash->text(), m_received->text()))
        m_change->setText(*d);
}

SettlementInput TFormjsgl::input() const
{
    return {m_due->text(), m_discount->text(), m_received->text(), m_remark->text(), m_date->text()};
}

void TFormjsgl::writeBack(const SettlementInput& in)
{
    if (m_discount->text() != in.discount)
        m_discount->setText(in.discount);
}

void TFormjsgl::showRefusal(const Refusal& r)
{
    m_ctx.prompter->message(r.message);
    QWidget* w = nullptr;
    switch (r.field) {
    case ChargeField::Due:
        w = m_due;
        break;
    case ChargeField::Discount:
        w = m_discount;
        break;
    case ChargeField::Received:
        w = m_received;
        break;
    case ChargeField::ChargeDate:
        w = m_date->edit();
        break;
    default:
        break;
    }
    if (w)
        w->setFocus();
}

std::optional<SettlementValues> TFormjsgl::checkedValues()
{
    SettlementInput in = input();
    SettlementValues v;
    const auto refusal = validateSettlement(in, v);
    // Runs before the refusal is looked at, so a discount altered by validateSettlement() shows in
    // the field whether or not the input passed.
    writeBack(in);
    if (refusal) {
        showRefusal(*refusal);
        return std::nullopt;
    }
    return v;
}

bool TFormjsgl::confirm()
{
    const auto checked = checkedValues();
    if (!checked)
        return false;
    const SettlementValues& v = *checked;
    // The room as it is now: a check-out settlement clears it.
    const Record room = roomRow(*m_ctx.db, m_fjbh);
    m_result = settle(*m_ctx.db, m_fjbh, v, m_ctx.clock->today());

    // Asked after the settlement is stored: a no skips the printing, not the receipt.
    if (m_ctx.prompter->ask(QStringLiteral("您确定要打印单据吗？"))) {
        ReceiptJob job = receiptJobFor(m_fjbh, v);
        job.zdlsh = m_result->zdlsh;
        job.lineIids = m_result->lineIids;
        job.room = room;
        const PrintMode mode = receiptStyle(*m_ctx.settings).afterSettlement;
        // The receipt is stored whatever the printer does; it can be reprinted.
        guarded(m_ctx.prompter, QStringLiteral("收费已保存，但单据没有打印出来："),
                [&] { printReceipt(m_ctx, this, job, mode); });
    }
    accept();
    return true;
}

void TFormjsgl::previewReceipt()
{
    const auto v = checkedValues();
    if (!v)
        return;
    ReceiptJob job = receiptJobFor(m_fjbh, *v);
    // The number "确定" will give it: the lines' own serial may be one that
    // another room's receipt has taken since.
    job.zdlsh = nextReceiptSerial(*m_ctx.db, m_ctx.clock->today());
    // Nothing is settled yet, so the lines come from the current ticks, whereas confirm() takes
    // them from the result of settle().
    job.lineIids = tickedLines(*m_ctx.db, m_fjbh);
    printReceipt(m_ctx, this, job, PrintMode::Preview);
}

void TFormjsgl::cancel()
{
    reject();
}

void TFormjsgl::keyPressEvent(QKeyEvent* e)
{
    // Escape takes the same way out as the cancel button; other keys, such as Enter for the
    // default button, keep QDialog's handling.
    if (e->key() == Qt::Key_Escape) {
        cancel();
        return;
    }
    QDialog::keyPressEvent(e);
}

}  // namespace lk
