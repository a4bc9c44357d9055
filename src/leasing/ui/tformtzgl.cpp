/*
 * Ends a tenancy in two stages: the check-out is saved first, then settled. The form is filled
 * from the let room's record, and opening() sets the deposit held and the sum to hand back. Edits
 * to rent due or discount move the total through totalFollows(), while computeTotal() works out
 * the received rent and the total on demand. save() hands the typed text to saveCheckOut and, once
 * that is accepted, settleStep() counts the room's pending charge lines: with none it offers to
 * free the room at once, otherwise it goes on to charging.
 */
#include "leasing/ui/tformtzgl.h"
#include "base/errors.h"
#include "base/money.h"
#include "base/text.h"
#include "charging/chargelines.h"
#include "common/docnumbers.h"
#include "common/ui/datefield.h"
#include "common/ui/widgethelpers.h"
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace lk {

using namespace leasing;

// m_deposit and m_total are not widgets of their own: they point at the inherited meter reading
// fields, which are relabelled below. Anything that writes to m_powerReading or m_waterReading
// therefore changes the deposit or the total here.
TFormtzgl::TFormtzgl(AppContext& ctx, QWidget* parent)
    : LeaseDialogBase(ctx, parent, QStringLiteral("Edit17"),
                      LeasePolicy{.rentOnlyByButton = true, .negativeDueWaits = true}),
      m_deposit(m_powerReading), m_total(m_waterReading)
{
    setObjectName(QStringLiteral("TFormtzgl"));
    setWindowTitle(QStringLiteral("房间退租管理"));
    m_savedNote = QStringLiteral("退租已经保存。");
    m_contractEnd->setNames(QStringLiteral("Edit20"), QStringLiteral("BitBtn7"));
    labelOf(m_deposit)->setText(QStringLiteral("应退还押金"));
    labelOf(m_total)->setText(QStringLiteral("合计实收金额"));
    labelOf(m_received)->setText(QStringLiteral("实收租金金额"));
    m_computeRent->setText(QStringLiteral("计算租金金额"));
    m_computeTotal = makeButton(this, "spSkinButton5", QStringLiteral("计算合计实收金额"));
    m_computeTotal->setMinimumSize(96, 34);
    m_buttons->insertWidget(m_buttons->indexOf(m_computeRent) + 1, m_computeTotal);
    // The minus sign is let through because amounts may be negative in a check-out; the handlers
    // below look for it in the rent due.
    for (QLineEdit* e : {m_rentDue, m_discount, m_received})
        setCharFilter(e, QStringLiteral("0123456789-."));

    // The cast relies on the base dialog having installed a QVBoxLayout as its top layout; with
    // another layout type the addWidget calls would be undefined behaviour.
    auto* top = static_cast<QVBoxLayout*>(layout());
    for (const QString& hint :
         {QStringLiteral("提示：对于住户没有多租天数的或月份数的，在天数或月份数那里填上0,这样应收租金就为0了"),
          QStringLiteral("退租这里的租金主要是用来收住户多住的天数的租金的，和退还押金的！"),
          QStringLiteral("如果租户提前退房，则一般按天收取他实际住的天数的租金(把上面按月的改成按天)！")}) {
        auto* l = new QLabel(hint, this);
        l->setWordWrap(true);
        l->setStyleSheet(QStringLiteral("color: red; font-weight: bold;"));
        top->addWidget(l);
    }
    resize(799, 499);

    Prompter* p = m_ctx.prompter;
    // A rent due without a minus sign fills an empty discount with 0, since totalFollows() does
    // nothing while the discount is blank. That setText fires the discount's own handler, so the
    // total may be worked out twice, with the same result. Emptying the rent due is a change as
    // well and also fills a blank discount.
    connect(m_rentDue, &QLineEdit::textChanged, this, [this] {
        if (!m_rentDue->text().contains(QLatin1Char('-')) && m_discount->text().isEmpty())
            m_discount->setText(QStringLiteral("0"));
        totalFollows();
    });
    connect(m_discount, &QLineEdit::textChanged, this, [this] { totalFollows(); });
    connectGuarded(m_computeTotal, &QPushButton::clicked, this, p, [this] { computeTotal(); });
    connectGuarded(m_save, &QPushButton::clicked, this, p, [this] { save(); });
    connect(m_back, &QPushButton::clicked, this, &QDialog::reject);
}

void TFormtzgl::fillFromLetRoom(const Record& room)
{
    fillFromRoom(room);
    m_tenantName->setText(room.asString(QStringLiteral("fkxm")));
    m_tenantId->setText(QString::number(room.asInt(QStringLiteral("fkiid"))));
    m_occupants->setText(room.asString(QStringLiteral("rs")));
    // Start and end show the period already running, not a following one, so for days stayed
    // beyond it or an early departure the operator adjusts the dates and counts by hand.
    m_start->setDate(room.asDate(QStringLiteral("ksrq")));
    m_end->setDate(room.asDate(QStringLiteral("dqrq")));
    m_contractEnd->setDate(room.asDate(QStringLiteral("htdqrq")));
    setCount(room.asString(QStringLiteral("yfsl")));
    m_dayCount->setText(room.asString(QStringLiteral("zqts")));
    m_note->clear();
}

// Needs the room number and tenant id in their fields already, because the deposit is looked up by
// both; a tenant id that is not a number is looked up as 0. With 500 held, the deposit shows 500
// and the total -500, meaning that 500 goes back to the tenant as long as no rent is due.
void TFormtzgl::opening()
{
    resetForOpening();
    m_serial->setText(NextBillNoXZ(*m_ctx.db, m_ctx.clock->today()));
    const double held = depositHeld(*m_ctx.db, m_roomNo->text(), parseInteger(m_tenantId->text()).value_or(0));
    m_deposit->setText(fmtNum(held));
    // The total owed is the negative of the deposit, as a number.
    m_total->setText(fmtNum(round2(0 - held)));
    // Clearing these leaves the total just set alone: each resulting call of totalFollows() finds
    // the rent due or the discount empty and returns.
    for (QLineEdit* e : {m_manualNo, m_discount, m_note, m_received, m_rentDue})
        e->clear();
    m_modeTimer->start();
}

// Leaves the total as it is while either amount is blank or the rent due contains a minus sign; a
// negative rent reaches the total only through computeTotal(). It also keeps the old total when
// checkOutTotal gives no value. Qt runs slots in the order they were connected, so handlers
// connected by the base constructor have run before this one reads the received rent.
void TFormtzgl::totalFollows()
{
    if (m_rentDue->text().isEmpty() || m_discount->text().isEmpty() || m_rentDue->text().contains(QLatin1Char('-')))
        return;
    // The received rent has just followed the rent due and the discount.
    if (const auto total = checkOutTotal(m_received->text(), m_deposit->text()))
        m_total->setText(fmtNum(*total));
}

// Blank amounts count as 0, and the received rent is overwritten even if the operator typed one. A
// rent due of 300 with a discount of 20 gives 280 received; a rent due of -50 with no discount
// gives -50, which the automatic path would have skipped.
void TFormtzgl::computeTotal()
{
    for (QLineEdit* e : {m_rentDue, m_discount, m_received})
        if (e->text().trimmed().isEmpty())
            e->setText(QStringLiteral("0"));
    const auto due = parseNumber(m_rentDue->text().trimmed());
    const auto discount = parseNumber(m_discount->text().trimmed());
    if (!due || !discount || !moneyInRange(*due) || !moneyInRange(*discount))
        throw AppError(QStringLiteral("应收金额和折扣金额必须是数字！"));
    m_received->setText(fmtNum(round2(*due - *discount)));
    const auto total = checkOutTotal(m_received->text(), m_deposit->text());
    if (!total)
        throw AppError(QStringLiteral("应退还押金必须是数字！"));
    m_total->setText(fmtNum(*total));
}

// Values stay as text, so saveCheckOut can judge unparsable input itself and name the field at
// fault. The displayed total is not passed on, only the amounts it derives from.
CheckOutInput TFormtzgl::input() const
{
    CheckOutInput in;
    in.fjbh = m_roomNo->text();
    in.fjmc = m_roomName->text();
    in.fjlx = m_roomType->text();
    in.ssqy = m_area->text();
    in.zmc = m_building->text();
    in.dymc = m_unit->text();
    in.sgdh = m_manualNo->text();
    in.fkxm = m_tenantName->text();
    in.fkiid = m_tenantId->text();
    in.rs = m_occupants->text().trimmed();
    in.count = m_count->currentText().trimmed();
    in.start = m_start->text().trimmed();
    in.end = m_end->text().trimmed();
    in.contractEnd = m_contractEnd->text().trimmed();
    in.rentDue = m_rentDue->text().trimmed();
    in.discount = m_discount->text().trimmed();
    in.received = m_received->text().trimmed();
    in.deposit = m_deposit->text().trimmed();
    in.serial = m_serial->text();
    return in;
}

namespace {

// Translates the check-out's field names into those the base dialog's showRefusal takes. A value
// without a case of its own ends as None, so a new CheckOutField needs a line here to point at its
// widget.
LeaseField leaseField(CheckOutField f)
{
    switch (f) {
    case CheckOutField::Tenant:
        return LeaseField::Tenant;
    case CheckOutField::Count:
        return LeaseField::Count;
    case CheckOutField::Start:
        return LeaseField::Start;
    case CheckOutField::End:
        return LeaseField::End;
    case CheckOutField::RentDue:
        return LeaseField::RentDue;
    case CheckOutField::Received:
        return LeaseField::Received;
    case CheckOutField::ContractEnd:
        return LeaseField::ContractEnd;
    case CheckOutField::Discount:
        return LeaseField::Discount;
    case CheckOutField::Deposit:
        return LeaseField::PowerReading;  // Edit8 holds the deposit here
    case CheckOutField::Occupants:
        return LeaseField::Occupants;
    case CheckOutField::SlipNo:
        return LeaseField::SlipNo;
    case CheckOutField::None:
        break;
    }
    return LeaseField::None;
}

}  // namespace

void TFormtzgl::save()
{
    CheckOutInput in = input();
    const auto refusal = saveCheckOut(*m_ctx.db, m_ctx.clock->today(), in);
    // saveCheckOut may have filled in occupants or discount in the input. They are copied back
    // before the refusal is looked at, so the form shows them even after a refused save, and only
    // into blank fields, so typed text is kept.
    if (m_occupants->text().trimmed().isEmpty() && !in.rs.isEmpty())
        m_occupants->setText(in.rs);
    if (m_discount->text().trimmed().isEmpty() && !in.discount.isEmpty())
        m_discount->setText(in.discount);
    if (refusal) {
        showRefusal(SaveRefusal{refusal->message, leaseField(refusal->field), refusal->closeDialog});
        if (refusal->closeDialog)
            reject();
        return;
    }
    // The check-out is already stored at this point, so a failure while settling is reported
    // together with the saved note instead of looking like a failed save.
    guarded(m_ctx.prompter, m_savedNote, [this] { settleStep(); });
}

void TFormtzgl::settleStep()
{
    const QString fjbh = m_roomNo->text();
    // A failure on the way leaves the room let with what the save wrote; the
    // board's "退租管理" takes it up again (the question when nothing is
    // owed, else the charge window, whose settlement frees the room).
    const auto notFreed = [this](const std::exception& e) {
        return failureText(e, m_savedNote + QStringLiteral("房间没有改为空闲："),
                           QStringLiteral("可以再点“退租管理”完成退租。"));
    };
    // Zero also means that nothing is owed, so the early return after a failed count matters:
    // without it, a failed query would lead to the offer to free the room.
    qint64 pending = 0;
    if (!stepAfterSave([&] { pending = charging::pendingCount(*m_ctx.db, fjbh); }, notFreed))
        return;
    // Answering no keeps the dialog open and the room let, with the saved check-out in place. The
    // success message and accept() come only after finishCheckOut has gone through.
    if (pending == 0) {
        if (!m_ctx.prompter->ask(QStringLiteral("应收金额为0，您确定还要退租吗？")))
            return;
        if (!stepAfterSave([&] { finishCheckOut(*m_ctx.db, fjbh); }, notFreed))
            return;
        m_ctx.prompter->message(QStringLiteral("退租成功"));
        accept();
        return;
    }
    chargeRoom();
}

void openCheckOut(AppContext& ctx, QWidget* parent, const QString& fjbh)
{
    openForLetRoom<TFormtzgl>(ctx, parent, fjbh);
}

}  // namespace lk
