/*
 * Lets the clerk enter one charge line for a room, through either a plain form or a meter form
 * that share the same place. The chosen item decides which form shows and what is filled in from
 * the database; after that, edits to prices, quantities and readings recalculate the amounts
 * through textChanged. saveLine gathers both forms into a LineInput, hands it to
 * charging::saveLine and shows the outcome. The constructor only builds and connects the widgets,
 * so reset has to run before the item list holds anything. The panel reports to its owner by the
 * signals lineSaved and backRequested.
 */
#include "charging/ui/chargeentrypanel.h"
#include "base/errors.h"
#include "base/services.h"
#include "base/text.h"
#include "base/tglobal.h"
#include "common/ui/keyfilters.h"
#include "common/ui/widgethelpers.h"
#include "base/words.h"
#include "db/tdbhouse.h"
#include "charging/meters.h"
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace lk {

using namespace charging;

namespace {

QLabel* optionalMark(QWidget* parent)
{
    auto* l = new QLabel(QStringLiteral("(可不填)"), parent);
    l->setStyleSheet(QStringLiteral("color: red;"));
    return l;
}

// One labelled row of a panel's grid; returns the label.
QLabel* addRow(QGridLayout* g, const QString& label, QWidget* field, QWidget* extra = nullptr)
{
    // The next row is taken from the grid itself, so rows appear in the order of the calls. An
    // empty QGridLayout already counts one row, which puts the first field in row 1.
    const int row = g->rowCount();
    // Created without a parent; adding it to the grid hands it to the widget that owns the layout.
    auto* l = new QLabel(label);
    g->addWidget(l, row, 0);
    g->addWidget(field, row, 1);
    if (extra)
        g->addWidget(extra, row, 2);
    return l;
}

}  // namespace

// build comes before wire, because wire connects the widgets that build creates.
ChargeEntryPanel::ChargeEntryPanel(AppContext& ctx, const ChargeHandover& handover, QWidget* parent)
    : QGroupBox(QStringLiteral("收费项目录入后，再点收费结算收款"), parent), m_ctx(ctx), m_ho(handover)
{
    setObjectName(QStringLiteral("spSkinGroupBox1"));
    build();
    wire();
}

void ChargeEntryPanel::build()
{
    auto* layout = new QVBoxLayout(this);
    auto* itemRow = new QFormLayout;
    m_item = new QComboBox(this);
    m_item->setObjectName(QStringLiteral("ComboBox1"));
    m_item->setMaxVisibleItems(26);
    m_item->setMinimumWidth(160);
    itemRow->addRow(QStringLiteral("项目名称"), m_item);
    layout->addLayout(itemRow);

    m_plain = new QWidget(this);
    m_plain->setObjectName(QStringLiteral("pqt"));
    auto* pg = new QGridLayout(m_plain);
    pg->setContentsMargins(0, 0, 0, 0);
    m_manualNo = makeLineEdit(m_plain, "Edit9");
    m_price = makeLineEdit(m_plain, "Edit1");
    m_quantity = makeLineEdit(m_plain, "Edit2");
    m_months = makeLineEdit(m_plain, "ets");
    m_amount = makeLineEdit(m_plain, "Edit3");
    m_feeYear = makeLineEdit(m_plain, "editnf2");
    m_feeMonth = makeLineEdit(m_plain, "edityf2");
    m_note = makeLineEdit(m_plain, "Edit27");
    addRow(pg, QStringLiteral("手工单号"), m_manualNo);
    addRow(pg, QStringLiteral("单价"), m_price);
    addRow(pg, QStringLiteral("数量"), m_quantity);
    m_monthsLabel = addRow(pg, QStringLiteral("月数"), m_months);
    m_monthsLabel->setObjectName(QStringLiteral("lts"));
    // Set before wire connects the field, so it starts no calculation.
    m_months->setText(QStringLiteral("1"));
    addRow(pg, QStringLiteral("金额"), m_amount);
    addRow(pg, QStringLiteral("费用所属年份"), m_feeYear, optionalMark(m_plain));
    addRow(pg, QStringLiteral("费用所属月份"), m_feeMonth, optionalMark(m_plain));
    addRow(pg, QStringLiteral("备注"), m_note);
    layout->addWidget(m_plain);

    m_meter = new QWidget(this);
    m_meter->setObjectName(QStringLiteral("psdf"));
    auto* mg = new QGridLayout(m_meter);
    mg->setContentsMargins(0, 0, 0, 0);
    m_meterYear = makeLineEdit(m_meter, "editnf");
    m_meterMonth = makeLineEdit(m_meter, "edityf");
    m_lastReading = makeButton(m_meter, "spSkinButton6", QStringLiteral("上月度数"));
    m_meterManualNo = makeLineEdit(m_meter, "Edit10");
    m_previousReading = makeLineEdit(m_meter, "Edit4");
    m_currentReading = makeLineEdit(m_meter, "Edit5");
    m_meterUsage = makeLineEdit(m_meter, "Edit6");
    m_meterPrice = makeLineEdit(m_meter, "Edit7");
    m_meterAmount = makeLineEdit(m_meter, "Edit8");
    m_meterNote = makeLineEdit(m_meter, "Edit32");
    addRow(mg, QStringLiteral("费用所属年份"), m_meterYear);
    addRow(mg, QStringLiteral("费用所属月份"), m_meterMonth, m_lastReading);
    addRow(mg, QStringLiteral("手工单号"), m_meterManualNo);
    addRow(mg, QStringLiteral("上月度数"), m_previousReading);
    addRow(mg, QStringLiteral("本月度数"), m_currentReading);
    addRow(mg, QStringLiteral("实际用量"), m_meterUsage);
    addRow(mg, QStringLiteral("单价"), m_meterPrice);
    addRow(mg, QStringLiteral("金额"), m_meterAmount);
    addRow(mg, QStringLiteral("备注"), m_meterNote);
    layout->addWidget(m_meter);
    // input() tells which form is in use by this hidden flag, so the forms have to be switched
    // with show and hide.
    m_meter->hide();

    auto* buttons = new QHBoxLayout;
    m_save = makeButton(this, "spSkinButton13", QStringLiteral("保存>>"));
    m_back = makeButton(this, "spSkinButton2", QStringLiteral("返回"));
    buttons->addWidget(m_save);
    buttons->addWidget(m_back);
    layout->addLayout(buttons);
    layout->addStretch();
    setFixedWidth(300);  // the two panels take turns in the same place

    // Numeric fields filter their keys; Enter walks the entry order.
    for (QLineEdit* e : {m_price, m_quantity, m_amount, m_previousReading, m_currentReading, m_meterUsage, m_meterPrice,
                         m_meterAmount, m_meterYear, m_meterMonth, m_feeYear})
        NumericKeyFilter(e);
    // The months field comes last in the tab order although its row stands above the amount: reset
    // and itemChanged show it for the property fee only.
    QLineEdit* const plainOrder[] = {m_manualNo, m_price,    m_quantity, m_amount,
                                     m_feeYear,  m_feeMonth, m_note,     m_months};
    QLineEdit* const meterOrder[] = {m_meterManualNo, m_previousReading, m_currentReading, m_meterUsage, m_meterPrice,
                                     m_meterAmount,   m_meterYear,       m_meterMonth,     m_meterNote};
    for (size_t k = 0; k + 1 < std::size(plainOrder); ++k)
        setTabOrder(plainOrder[k], plainOrder[k + 1]);
    for (size_t k = 0; k + 1 < std::size(meterOrder); ++k)
        setTabOrder(meterOrder[k], meterOrder[k + 1]);
    for (QLineEdit* e : {m_manualNo, m_price, m_quantity, m_amount, m_feeYear, m_meterManualNo, m_previousReading,
                         m_currentReading, m_meterUsage, m_meterPrice, m_meterAmount, m_meterYear})
        EnterMovesFocus(e);
}

void ChargeEntryPanel::wire()
{
    Prompter* p = m_ctx.prompter;
    // activated fires only when the user picks an item, not when code changes the index. That is
    // why reset, which selects the deposit itself, also has to set up the form itself.
    connectGuarded(m_item, &QComboBox::activated, this, p, [this] { itemChanged(); });
    connectGuarded(m_lastReading, &QPushButton::clicked, this, p, [this] { lastReading(); });
    connectGuarded(m_save, &QPushButton::clicked, this, p, [this] { saveLine(); });
    connect(m_back, &QPushButton::clicked, this, &ChargeEntryPanel::backRequested);
    // textChanged also fires when code sets the text, so values filled in from the database
    // recalculate just like typed ones. The meter fields form a chain: a reading sets the usage,
    // and the new usage sets the amount.
    for (QLineEdit* e : {m_price, m_quantity, m_months})
        connect(e, &QLineEdit::textChanged, this, [this] { recalcPlain(); });
    for (QLineEdit* e : {m_previousReading, m_currentReading})
        connect(e, &QLineEdit::textChanged, this, [this] { recalcUsage(); });
    for (QLineEdit* e : {m_meterUsage, m_meterPrice})
        connect(e, &QLineEdit::textChanged, this, [this] { recalcMeterAmount(); });
}

// Brings the panel to its starting state: the item list read anew, the deposit selected on the
// plain form, and the fee period set to today. The notes are not cleared and keep their text.
void ChargeEntryPanel::reset()
{
    Tdbhouse& db = *m_ctx.db;
    m_item->clear();
    m_item->addItems(chargeItems(db));
    const auto depositPrice = itemPrice(db, words::kDeposit);
    for (QLineEdit* e : {m_price, m_quantity, m_amount, m_previousReading, m_currentReading, m_meterUsage, m_meterPrice,
                         m_meterAmount, m_manualNo, m_meterManualNo})
        e->clear();
    m_item->setFocus();
    // Selected before the price and quantity are set, so the recalculation they trigger sees the
    // deposit and leaves the months out. findText gives -1 when the list has no deposit, and then
    // nothing is selected.
    m_item->setCurrentIndex(m_item->findText(words::kDeposit));
    m_price->setText(depositPrice ? fmtNum(*depositPrice) : QString());
    // The price went in while the quantity was empty, so no amount was worked out yet. This 1
    // completes the pair and the amount follows; without a deposit price it stays empty.
    m_quantity->setText(QStringLiteral("1"));
    m_monthsLabel->setVisible(false);
    m_months->setVisible(false);
    m_plain->show();
    m_meter->hide();

    const QDate today = m_ctx.clock->today();
    m_meterYear->setText(QString::number(today.year()));
    m_feeYear->setText(QString::number(today.year()));
    // The month keeps two digits, so March reads 03.
    m_meterMonth->setText(today.toString(QStringLiteral("MM")));
    m_feeMonth->setText(today.toString(QStringLiteral("MM")));
}

// Switches the form to the chosen item and fills in what is known about it. For a meter item the
// form changes before the reading is looked up, so it stays switched even when
// applyPreviousReading throws.
void ChargeEntryPanel::itemChanged()
{
    const QString item = m_item->currentText();
    if (item.isEmpty())
        return;
    const bool fee = item == words::kPropertyFee;
    m_monthsLabel->setVisible(fee);
    m_months->setVisible(fee);
    // A property fee starts at one month each time it is chosen; a count left from an earlier line
    // would multiply the new amount.
    if (fee)
        m_months->setText(QStringLiteral("1"));
    if (isMeterItem(item)) {
        m_meter->show();
        m_plain->hide();
        applyPreviousReading();
        return;
    }
    m_plain->show();
    m_meter->hide();
    if (fee) {
        const PropertyFeeFill f = propertyFee(*m_ctx.db, m_ctx.settings->strmj, m_ho.fjbh);
        // Each value replaces the field only when the lookup found one, so what the clerk typed
        // survives a missing value.
        if (f.price)
            m_price->setText(*f.price);
        if (f.quantity)
            m_quantity->setText(*f.quantity);
        if (f.amount)
            m_amount->setText(*f.amount);
        // Replaces the amount just filled in with price times quantity times months. Where price
        // or quantity is empty, recalcPlain returns early and the filled-in amount stands.
        recalcPlain();  // the months field has its say
    }
}

// Looks up the previous reading and price for the room, the item and the year in the form. Values
// that are not found leave their fields alone. Setting the reading starts recalcUsage, so with a
// current reading already present the usage and amount follow at once.
void ChargeEntryPanel::applyPreviousReading()
{
    // The year field can be edited freely, so it may be empty or no number here. The throw stops
    // before any field is touched.
    const auto year = parseInteger(m_meterYear->text());
    if (!year)
        throw AppError(QStringLiteral("费用所属年份“%1”不是有效的年份！").arg(m_meterYear->text()));
    const PreviousReading r = previousReading(*m_ctx.db, m_ho.fjbh, m_item->currentText(), *year);
    if (r.reading)
        m_previousReading->setText(*r.reading);
    if (r.price)
        m_meterPrice->setText(*r.price);
}

// Repeats on demand the lookup that choosing a meter item makes, for when the clerk has changed
// the period. An empty year or month is refused here with the focus on its field, ahead of the
// error that applyPreviousReading throws.
void ChargeEntryPanel::lastReading()
{
    if (!isMeterItem(m_item->currentText()))
        return;
    if (m_meterYear->text().isEmpty()) {
        showRefusal({QStringLiteral("年份不能为空！"), ChargeField::MeterYear});
        return;
    }
    if (m_meterMonth->text().isEmpty()) {
        showRefusal({QStringLiteral("月份不能为空！"), ChargeField::MeterMonth});
        return;
    }
    applyPreviousReading();
}

// Sets the amount to the product of price and quantity, and for the property fee also the months:
// 2.5 * 80 * 3 gives 600. It runs on each change of those fields, so an amount typed by hand lasts
// only until one of them changes again.
void ChargeEntryPanel::recalcPlain()
{
    if (m_recalcBusy)
        return;
    if (m_price->text().isEmpty() || m_quantity->text().isEmpty())
        return;
    QStringList factors{m_price->text(), m_quantity->text()};
    if (m_item->currentText() == words::kPropertyFee) {
        if (!parseNumber(m_months->text())) {
            // Setting the text fires textChanged, which calls this method again. The flag makes
            // that inner call return at once, and the outer one goes on with the 1 it has just
            // written. As a result, emptying the months field turns it straight back to 1.
            m_recalcBusy = true;
            m_months->setText(QStringLiteral("1"));
            m_recalcBusy = false;
        }
        factors << m_months->text();
    }
    // Text that is not a number yet (a lone "-") leaves the amount as it is.
    if (const auto p = productText(factors))
        m_amount->setText(*p);
}

// Needs both readings; with either missing, a usage typed by hand stays. The amount is not touched
// here, because setting the usage starts recalcMeterAmount.
void ChargeEntryPanel::recalcUsage()
{
    if (m_previousReading->text().isEmpty() || m_currentReading->text().isEmpty())
        return;
    if (const auto u = meterUsage(m_previousReading->text(), m_currentReading->text()))
        m_meterUsage->setText(*u);
}

// Runs for a usage typed by hand as well as for one worked out from the readings, so meters can
// also be charged without readings in the form.
void ChargeEntryPanel::recalcMeterAmount()
{
    if (m_meterUsage->text().isEmpty() || m_meterPrice->text().isEmpty())
        return;
    if (const auto p = productText({m_meterUsage->text(), m_meterPrice->text()}))
        m_meterAmount->setText(*p);
}

// Copies the raw text of both forms, whichever is showing; `meter` tells the save which half
// counts. Nothing is checked or converted here.
LineInput ChargeEntryPanel::input() const
{
    LineInput in;
    in.item = m_item->currentText();
    // isHidden reports the panel's own flag, while isVisible would also be false whenever the
    // surrounding window is not shown.
    in.meter = !m_meter->isHidden();
    in.sgdh = m_manualNo->text();
    in.price = m_price->text();
    in.quantity = m_quantity->text();
    in.months = m_months->text();
    in.amount = m_amount->text();
    in.year = m_feeYear->text();
    in.month = m_feeMonth->text();
    in.note = m_note->text();
    in.meterSgdh = m_meterManualNo->text();
    in.previous = m_previousReading->text();
    in.current = m_currentReading->text();
    in.usage = m_meterUsage->text();
    in.meterPrice = m_meterPrice->text();
    in.meterAmount = m_meterAmount->text();
    in.meterYear = m_meterYear->text();
    in.meterMonth = m_meterMonth->text();
    in.meterNote = m_meterNote->text();
    return in;
}

QWidget* ChargeEntryPanel::widgetFor(ChargeField field) const
{
    switch (field) {
    case ChargeField::Item:
        return m_item;
    case ChargeField::ManualNo:
        return m_manualNo;
    case ChargeField::Price:
        return m_price;
    case ChargeField::Quantity:
        return m_quantity;
    case ChargeField::Months:
        return m_months;
    case ChargeField::Amount:
        return m_amount;
    case ChargeField::FeeYear:
        return m_feeYear;
    case ChargeField::FeeMonth:
        return m_feeMonth;
    case ChargeField::Note:
        return m_note;
    case ChargeField::MeterManualNo:
        return m_meterManualNo;
    case ChargeField::PreviousReading:
        return m_previousReading;
    case ChargeField::CurrentReading:
        return m_currentReading;
    case ChargeField::Usage:
        return m_meterUsage;
    case ChargeField::MeterPrice:
        return m_meterPrice;
    case ChargeField::MeterAmount:
        return m_meterAmount;
    case ChargeField::MeterYear:
        return m_meterYear;
    case ChargeField::MeterMonth:
        return m_meterMonth;
    case ChargeField::MeterNote:
        return m_meterNote;
    // ChargeField also has values for the settlement dialog, such as Due and ChargeDate, which
    // have no widget here. showRefusal tests for the null.
    default:
        return nullptr;
    }
}

void ChargeEntryPanel::showRefusal(const Refusal& r)
{
    // The focus moves after the message, so the clerk lands in the field to correct.
    m_ctx.prompter->message(r.message);
    if (QWidget* w = widgetFor(r.field))
        w->setFocus();
}

// Returns true only when the line was stored. A refusal is shown with its field focused; a
// cancelled save returns false without a further message, and in both cases the entries stay for
// another try.
bool ChargeEntryPanel::saveLine()
{
    LineInput in = input();
    // The prefix is needed because this method hides the function of the same name. `in` is a
    // local copy that the call may change, and the callback lets it put a question to the clerk
    // midway.
    const SaveResult res = charging::saveLine(*m_ctx.db, m_ho, in, m_ctx.clock->today(),
                                              [this](const QString& question) {
        return m_ctx.prompter->ask(question);
    });
    // Defaults the save filled in stay visible.
    if (!in.meter) {
        // This comes before the refusal and cancel checks, so the defaults show even when nothing
        // was saved. Comparing first avoids a needless textChanged and leaves the cursor where it
        // is; a changed quantity does recalculate the amount.
        if (m_feeYear->text() != in.year)
            m_feeYear->setText(in.year);
        if (m_feeMonth->text() != in.month)
            m_feeMonth->setText(in.month);
        if (m_quantity->text() != in.quantity)
            m_quantity->setText(in.quantity);
    }
    if (res.refusal) {
        showRefusal(*res.refusal);
        return false;
    }
    if (res.cancelled)
        return false;
    // Only the figures are cleared. Item, manual numbers, fee period and notes stay for the next
    // line. Clearing starts the recalculations too, but each returns at once on an empty field, so
    // no amount comes back.
    for (QLineEdit* e : {m_price, m_quantity, m_amount, m_previousReading, m_currentReading, m_meterUsage, m_meterPrice,
                         m_meterAmount})
        e->clear();
    // Sent after the clearing, so a listener finds the panel ready for the next entry.
    emit lineSaved();
    return true;
}

}  // namespace lk
