/*
 * Collects a rent-out for one room and saves it, turning a reservation into a let when there is
 * one. The caller fills the room fields, and for a reserved room calls setReservation, before
 * showing the dialog, because opening() reads those values on the first show. save() passes the
 * typed fields to saveRentOut and, once that has succeeded, offers the settlement and closes. The
 * outcome is left in the shared database object's rentOutSaved flag as well as in m_saved.
 */
#include "leasing/ui/tformczxzgl.h"
#include "common/ui/widgethelpers.h"
#include "common/ui/datefield.h"
#include "common/docnumbers.h"
#include "base/errors.h"
#include "common/hooks.h"
#include "base/text.h"
#include "leasing/boardactions.h"
#include "register/pickers.h"
#include "db/query.h"
#include "db/resultrows.h"
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QToolButton>

namespace lk {

using namespace leasing;

TFormczxzgl::TFormczxzgl(AppContext& ctx, QWidget* parent)
    : LeaseDialogBase(
        ctx, parent, QStringLiteral("Edit19"),
        LeasePolicy{
            .enterChain = true, .filterKeys = true, .rentOnDayCountChange = true, .contractEndFollowsEnd = true})
{
    setObjectName(QStringLiteral("TFormczxzgl"));
    setWindowTitle(QStringLiteral("房间出租管理"));
    m_savedNote = QStringLiteral("出租已经保存。");

    m_tenantName->setReadOnly(true);
    m_chooseTenant = new QToolButton(this);
    m_chooseTenant->setObjectName(QStringLiteral("BitBtn1"));
    m_chooseTenant->setText(QStringLiteral("选择"));
    m_chooseTenant->setFocusPolicy(Qt::NoFocus);  // clicking it keeps the focus in m_tenantName
    QSizePolicy sp = m_chooseTenant->sizePolicy();
    // Keeps the hidden button's place in the row, so the name field does not change width when the
    // button comes and goes.
    sp.setRetainSizeWhenHidden(true);
    m_chooseTenant->setSizePolicy(sp);
    m_chooseTenant->setVisible(false);
    m_tenantBox->addWidget(m_chooseTenant);

    m_depositHint = new QLabel(QStringLiteral("提示：预定时已收押金"), this);
    m_depositHint->setObjectName(QStringLiteral("Label17"));
    m_depositHint->setStyleSheet(QStringLiteral("color: red;"));
    m_reservationDeposit = new QLineEdit(this);
    m_reservationDeposit->setObjectName(QStringLiteral("Edit17"));
    m_reservationDeposit->setReadOnly(true);
    m_depositHint->setVisible(false);
    m_reservationDeposit->setVisible(false);
    m_grid->addWidget(m_depositHint, 6, 4, Qt::AlignRight);
    m_grid->addWidget(m_reservationDeposit, 6, 5);

    // The eventFilter override needs the name field's focus events to show and hide the button.
    m_tenantName->installEventFilter(this);
    connectGuarded(m_chooseTenant, &QToolButton::clicked, this, m_ctx.prompter, [this] { chooseTenant(); });
    connectGuarded(m_save, &QPushButton::clicked, this, m_ctx.prompter, [this] { save(); });
    connect(m_back, &QPushButton::clicked, this, [this] { returnClicked(); });
}

// Must run before the dialog is shown: opening() takes the start date from here, and save() uses
// m_reserved to decide on the conversion.
void TFormczxzgl::setReservation(double deposit, const QDate& plannedStart)
{
    m_reserved = true;
    m_plannedStart = plannedStart;
    m_depositHint->setVisible(true);
    m_reservationDeposit->setVisible(true);
    m_reservationDeposit->setText(fmtNum(deposit));
}

void TFormczxzgl::opening()
{
    resetForOpening();
    m_serial->setText(NextBillNoSF(*m_ctx.db, m_ctx.clock->today()));
    m_manualNo->clear();
    m_tenantName->clear();
    // A reserved room starts when its guest planned to come, when that is known.
    m_start->setDate(m_reserved && m_plannedStart.isValid() ? m_plannedStart : m_ctx.clock->today());
    m_rentDue->clear();
    m_discount->clear();
    m_received->clear();
    m_discount->setText(QStringLiteral("0"));
    for (QLineEdit* e : {m_powerReading, m_waterReading, m_note, m_dayCount, m_occupants})
        e->clear();
    m_end->setText(QString());
    m_manualNo->setFocus(Qt::OtherFocusReason);
    // The readings come after the loop above, which empties these same two fields.
    m_powerReading->setText(readingFor(true));
    m_waterReading->setText(readingFor(false));
    // Started last, so that the mode choice works on the start date set here.
    m_modeTimer->start();
}

// Only watches the focus and passes each event on, since the base class handles Enter and the
// character filter here.
bool TFormczxzgl::eventFilter(QObject* o, QEvent* e)
{
    if (o == m_tenantName) {
        if (e->type() == QEvent::FocusIn)
            m_chooseTenant->setVisible(true);
        else if (e->type() == QEvent::FocusOut)
            m_chooseTenant->setVisible(false);
    }
    return LeaseDialogBase::eventFilter(o, e);
}

void TFormczxzgl::chooseTenant()
{
    Query q(*m_ctx.db);
    // iid settles the order of tenants with the same name.
    q.add(QStringLiteral("select * from zf_fkxxb order by fkxm collate PINYIN, iid"));
    q.open();
    // Without a row the tenant already entered stays as it is.
    const std::optional<Record> row = pickTenant(m_ctx, this, q.result());
    if (!row)
        return;
    m_tenantName->setText(row->asString(QStringLiteral("fkxm")));
    m_tenantId->setText(QString::number(row->asInt(QStringLiteral("iid"))));
    // Moving on to the occupants also takes the focus from the name field, which hides the choose
    // button.
    m_occupants->setFocus(Qt::OtherFocusReason);
}

void TFormczxzgl::save()
{
    RentOutInput in = input();
    const QDate today = m_ctx.clock->today();
    const QString fjbh = in.fjbh;
    // Stays empty for a vacant room, so saveRentOut gets a conversion only for a reserved one.
    std::function<void()> conversion;
    if (m_reserved)
        conversion = [this, today, fjbh] { convertReservation(*m_ctx.db, today, fjbh); };
    // The checks may fill defaults into `in`, which is why the fields are refreshed from it below.
    const LeaseSaved saved = saveRentOut(*m_ctx.db, today, in, conversion);
    if (refusedAfterChecks(in, saved.refusal))
        return;
    // Shows the day count used by the save when the clerk left the field blank; a typed count is
    // not overwritten.
    if (m_dayCount->text().trimmed().isEmpty())
        m_dayCount->setText(in.days);
    m_contractNo = saved.contractNo;
    // Only a committed save counts as a rent-out.
    m_saved = true;
    m_ctx.db->rentOutSaved = true;

    // The rent-out is already stored here, so declining skips just the settlement, and m_savedNote
    // tells the clerk that the save stands if the step fails.
    if (m_ctx.prompter->ask(QStringLiteral("数据录入成功,,您确定要结算和打印单据吗？")))
        guarded(m_ctx.prompter, m_savedNote, [this] { settleStep(); });
    accept();
}

void TFormczxzgl::returnClicked()
{
    m_ctx.db->rentOutSaved = false;
    reject();
}

// Escape and the close box arrive here without returnClicked, so the shared flag is cleared here
// too. After a committed save it is left alone, because the room really was let even if the dialog
// is then closed this way.
void TFormczxzgl::reject()
{
    if (!m_saved)
        m_ctx.db->rentOutSaved = false;
    LeaseDialogBase::reject();
}

}  // namespace lk
