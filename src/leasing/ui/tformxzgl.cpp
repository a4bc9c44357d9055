/*
 * Extends a let room's tenancy by another period, using the shared lease dialog with a start date
 * that follows on from the current period. The room's record supplies tenant, occupants and dates,
 * and opening() blanks the amounts and shows the current meter readings. save() stores the renewal
 * first and only then asks about settling, so the answer never decides whether the renewal exists.
 */
#include "leasing/ui/tformxzgl.h"
#include "base/text.h"
#include "common/docnumbers.h"
#include "common/ui/datefield.h"
#include "common/ui/widgethelpers.h"
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

namespace lk {

using namespace leasing;

TFormxzgl::TFormxzgl(AppContext& ctx, QWidget* parent)
    : LeaseDialogBase(ctx, parent, QStringLiteral("Edit17"), [] {
          // Only this flag departs from the policy's defaults; the helper lambda lets it be set by
          // name inside the initializer list.
          LeasePolicy p;
          p.rentAtOpening = true;
          return p;
      }())
{
    setObjectName(QStringLiteral("TFormxzgl"));
    setWindowTitle(QStringLiteral("续租管理(续费管理)"));
    m_savedNote = QStringLiteral("续租已经保存。");
    labelOf(m_powerReading)->setText(QStringLiteral("当前电表度数"));
    labelOf(m_waterReading)->setText(QStringLiteral("当前水表度数"));
    for (QLineEdit* e : {m_rentDue, m_discount, m_received})
        setCharFilter(e, QStringLiteral("0123456789."));
    resize(770, 495);

    connectGuarded(m_save, &QPushButton::clicked, this, m_ctx.prompter, [this] { save(); });
    connect(m_back, &QPushButton::clicked, this, &QDialog::reject);
}

void TFormxzgl::fillFromLetRoom(const Record& room)
{
    fillFromRoom(room);
    m_tenantName->setText(room.asString(QStringLiteral("fkxm")));
    m_tenantId->setText(QString::number(room.asInt(QStringLiteral("fkiid"))));
    m_occupants->setText(room.asString(QStringLiteral("rs")));
    const QDate end = room.asDate(QStringLiteral("dqrq"));
    // A period ending on 31 March gives a start of 1 April, so periods neither overlap nor leave a
    // gap. A record without a valid end date leaves the start empty.
    m_start->setDate(end.isValid() ? end.addDays(1) : QDate());
    m_contractEnd->setDate(room.asDate(QStringLiteral("htdqrq")));
}

void TFormxzgl::opening()
{
    resetForOpening();
    m_serial->setText(NextBillNoSF(*m_ctx.db, m_ctx.clock->today()));
    for (QLineEdit* e : {m_manualNo, m_rentDue, m_discount, m_received, m_note, m_dayCount})
        e->clear();
    // Must follow the loop above, which blanks the discount too.
    m_discount->setText(QStringLiteral("0"));
    m_end->setText(QString());
    m_manualNo->setFocus(Qt::OtherFocusReason);
    m_modeTimer->start();
    m_powerReading->setText(readingFor(true));
    m_waterReading->setText(readingFor(false));
}

void TFormxzgl::save()
{
    RentOutInput in = input();
    // saveRenewal is an argument here, so it has run before refusedAfterChecks starts; a refusal
    // leaves the dialog open for correction unless that helper closes it.
    if (refusedAfterChecks(in, saveRenewal(*m_ctx.db, m_ctx.clock->today(), in).refusal))
        return;
    if (!m_ctx.prompter->ask(QStringLiteral("数据录入成功,,您确定要结算和打印单据吗？"))) {
        // Declining skips only the settlement; the renewal is already saved, hence accept() and
        // not reject().
        accept();
        return;
    }
    // The dialog stays open, emptied of its room and tenant.
    guarded(m_ctx.prompter, m_savedNote, [this] { settleStep(); });
}

void openRenewal(AppContext& ctx, QWidget* parent, const QString& fjbh)
{
    openForLetRoom<TFormxzgl>(ctx, parent, fjbh);
}

}  // namespace lk
