/*
 * Records a repayment against one debt. The caller constructs the dialog and then calls setDebt(),
 * which fills the read-only debt boxes and prepares a new number and date; the constructor leaves
 * them all empty. save() reads everything back from the boxes, so their texts are the dialog's
 * only state between the two calls. A refusal keeps the dialog open, while success calls onSaved,
 * reports it and accepts.
 */
#include "finance/ui/tformxzhk.h"
#include "common/docnumbers.h"
#include "base/errors.h"
#include "common/ui/keyfilters.h"
#include "base/services.h"
#include "base/text.h"
#include "finance/debts.h"
#include "finance/ui/tformdczyxx.h"
#include "common/ui/widgethelpers.h"
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace lk {

using namespace finance;

// ctx is kept by reference and must outlive the dialog; onSaved may be left empty.
TFormxzhk::TFormxzhk(AppContext& ctx, QWidget* parent, std::function<void()> onSaved)
    : QDialog(parent), m_ctx(ctx), m_onSaved(std::move(onSaved))
{
    setObjectName(QStringLiteral("TFormxzhk"));
    setWindowTitle(QStringLiteral("还款管理"));

    auto* debt = new QGroupBox(this);
    m_debtNo = makeLineEdit(debt, "Edit1");
    m_customer = makeLineEdit(debt, "Edit2");
    m_debtText = makeLineEdit(debt, "Edit3");
    m_owed = makeLineEdit(debt, "Edit4");
    m_repaid = makeLineEdit(debt, "Edit5");
    m_phone = makeLineEdit(debt, "Edit11");
    m_idNo = makeLineEdit(debt, "Edit12");
    auto* dl = new QGridLayout(debt);
    const QList<QPair<QString, QLineEdit*>> top = {
        {QStringLiteral("欠款单号"), m_debtNo},       {QStringLiteral("客户名称"), m_customer},
        {QStringLiteral("摘要"), m_debtText},         {QStringLiteral("本张单据总欠"), m_owed},
        {QStringLiteral("本张单据已还款"), m_repaid}, {QStringLiteral("客户联系电话"), m_phone},
        {QStringLiteral("身份证号"), m_idNo}};
    // Lays the pairs out two to a row, each taking a label column and a box column. Item 3 lands
    // in row 1, columns 2 and 3; item 6 sits alone in row 3, columns 0 and 1.
    for (int i = 0; i < top.size(); ++i) {
        top[i].second->setReadOnly(true);
        top[i].second->setMinimumWidth(190);
        dl->addWidget(new QLabel(top[i].first, debt), i / 2, (i % 2) * 2);
        dl->addWidget(top[i].second, i / 2, (i % 2) * 2 + 1);
    }

    m_number = makeLineEdit(this, "Edit6");
    // The number is assigned by setDebt() and sent by save(), so the user may see it but not
    // change it.
    m_number->setReadOnly(true);
    m_manualNo = makeLineEdit(this, "Edit7");
    m_amount = makeLineEdit(this, "Edit9");
    NumericKeyFilter(m_amount);
    m_summary = makeLineEdit(this, "Edit8");
    // The limit holds for setText() too, so a summary taken from the picker is cut to the same
    // length as a typed one.
    m_summary->setMaxLength(kMaxSummary);
    auto* pick = makeButton(this, "BitBtn4", QStringLiteral("选择"));
    m_date = makeLineEdit(this, "Edit10");
    auto* gl = new QGridLayout;
    gl->addWidget(new QLabel(QStringLiteral("自动单号"), this), 0, 0);
    gl->addWidget(m_number, 0, 1);
    gl->addWidget(new QLabel(QStringLiteral("手工单号"), this), 1, 0);
    gl->addWidget(m_manualNo, 1, 1);
    gl->addWidget(new QLabel(QStringLiteral("还款金额"), this), 2, 0);
    gl->addWidget(m_amount, 2, 1);
    gl->addWidget(new QLabel(QStringLiteral("还款摘要"), this), 3, 0);
    gl->addWidget(m_summary, 3, 1);
    gl->addWidget(pick, 3, 2);
    gl->addWidget(new QLabel(QStringLiteral("登记日期"), this), 4, 0);
    gl->addWidget(m_date, 4, 1);
    gl->setColumnMinimumWidth(1, 260);

    auto* save = makeButton(this, "spSkinButton1", QStringLiteral("保存"));
    auto* back = makeButton(this, "spSkinButton2", QStringLiteral("返回"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(save);
    buttons->addWidget(back);
    auto* lay = new QVBoxLayout(this);
    lay->setSizeConstraint(QLayout::SetFixedSize);
    lay->addWidget(debt);
    lay->addLayout(gl);
    lay->addLayout(buttons);

    connectGuarded(save, &QPushButton::clicked, this, m_ctx.prompter, &TFormxzhk::save);
    connectGuarded(pick, &QPushButton::clicked, this, m_ctx.prompter, &TFormxzhk::pickSummary);
    connect(back, &QPushButton::clicked, this, &QDialog::reject);
}

// An invalid record leaves the debt boxes as they are, but the entry part below is still reset.
void TFormxzhk::setDebt(const Record& debt)
{
    if (debt.isValid()) {
        m_debtNo->setText(debt.asString("zddh"));
        m_customer->setText(debt.asString("khmc"));
        m_phone->setText(debt.asString("lxdh"));
        m_idNo->setText(debt.asString("sfzh"));
        m_debtText->setText(debt.asString("zy"));
        m_owed->setText(debt.asString("qkje"));
        // The repaid sum is looked up by debt number and not taken from the record. No value
        // leaves the box blank.
        const auto repaid = repaidTotal(*m_ctx.db, debt.asString("zddh"));
        m_repaid->setText(repaid ? fmtNum(*repaid) : QString());
    }
    // One reading of the clock serves both number and date, so they cannot fall on different days
    // around midnight.
    const QDate today = m_ctx.clock->today();
    m_number->setText(NextRepaymentNo(*m_ctx.db, today));
    m_manualNo->clear();
    m_summary->clear();
    m_amount->clear();
    m_date->setText(fmtDate(today));
}

// Passes the boxes on as text together with the current day, and leaves the checking to
// saveRepayment(), whose empty result means success.
void TFormxzhk::save()
{
    RepaymentInput in;
    in.qkdh = m_debtNo->text();
    in.khmc = m_customer->text();
    in.lxdh = m_phone->text();
    in.sfzh = m_idNo->text();
    in.zddh = m_number->text();
    in.sddh = m_manualNo->text();
    in.zy = m_summary->text();
    in.hkje = m_amount->text();
    in.djrq = m_date->text();
    if (const auto r = saveRepayment(*m_ctx.db, in, m_ctx.clock->today())) {
        m_ctx.prompter->message(r->message);
        return;
    }
    // The input was copied and stored before this, so the zeros only change what the dialog shows
    // while the message is up.
    for (QLineEdit* e : {m_owed, m_repaid})
        if (e->text().isEmpty())
            e->setText(QStringLiteral("0"));
    // The callback runs before the message, so whatever it refreshes is up to date when the user
    // reads the confirmation.
    if (m_onSaved)
        m_onSaved();
    m_ctx.prompter->message(QStringLiteral("还款保存成功！"));
    accept();
}

// Hands the current summary to the picker; leaving it without a result keeps the text in the box.
void TFormxzhk::pickSummary()
{
    if (const auto s = TFormdczyxx::pickSummary(m_ctx, this, m_summary->text()))
        m_summary->setText(*s);
}

}  // namespace lk
