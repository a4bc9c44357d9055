#include "leasing/ui/tformxzgl.h"
#include "base/text.h"
#include "charging/chargelines.h"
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
    : LeaseDialogBase(ctx, parent, QStringLiteral("Edit17"), LeasePolicy{})
{
    setObjectName(QStringLiteral("TFormxzgl"));
    setWindowTitle(QStringLiteral("续租管理(续费管理)"));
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
    m_start->setDate(end.isValid() ? end.addDays(1) : QDate());
    m_contractEnd->setDate(room.asDate(QStringLiteral("htdqrq")));
}

void TFormxzgl::opening()
{
    resetForOpening();
    m_serial->setText(NextBillNoSF(*m_ctx.db, m_ctx.clock->today()));
    for (QLineEdit* e : {m_manualNo, m_rentDue, m_discount, m_received, m_note, m_dayCount})
        e->clear();
    m_discount->setText(QStringLiteral("0"));
    m_end->setText(QString());
    m_manualNo->setFocus(Qt::OtherFocusReason);
    m_modeTimer->start();
    m_powerReading->setText(readingFor(true));
    m_waterReading->setText(readingFor(false));
}

RentOutInput TFormxzgl::input() const
{
    RentOutInput in;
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
    in.mode = mode();
    in.count = m_count->currentText().trimmed();
    in.start = m_start->text().trimmed();
    in.end = m_end->text().trimmed();
    in.days = m_dayCount->text().trimmed();
    in.contractEnd = m_contractEnd->text().trimmed();
    in.rentDue = m_rentDue->text().trimmed();
    in.discount = m_discount->text().trimmed();
    in.received = m_received->text().trimmed();
    in.dbds = m_powerReading->text().trimmed();
    in.sbds = m_waterReading->text().trimmed();
    in.note = m_note->text();
    in.serial = m_serial->text();
    in.price = m_price->text().trimmed();
    return in;
}

void TFormxzgl::save()
{
    RentOutInput in = input();
    const auto refusal = checkRenewal(*m_ctx.db, in);
    // Defaults the checks filled show in their fields.
    if (m_occupants->text().trimmed().isEmpty() && !in.rs.isEmpty())
        m_occupants->setText(in.rs);
    if (m_discount->text().trimmed().isEmpty() && !in.discount.isEmpty())
        m_discount->setText(in.discount);
    if (m_price->text().trimmed().isEmpty() && !in.price.isEmpty())
        m_price->setText(in.price);
    if (refusal) {
        showRefusal(*refusal);
        if (refusal->closeDialog)
            reject();
        return;
    }
    saveRenewal(*m_ctx.db, m_ctx.clock->today(), in);
    if (!m_ctx.prompter->ask(QStringLiteral("数据录入成功,,您确定要结算和打印单据吗？"))) {
        accept();
        return;
    }
    // The dialog stays open, emptied of its room and tenant.
    settleStep();
}

void TFormxzgl::settleStep()
{
    if (charging::pendingCount(*m_ctx.db, m_roomNo->text()) == 0) {
        m_ctx.prompter->message(QStringLiteral("没有收费记录要结算！"));
        return;
    }
    chargeRoom();
}

void openRenewal(AppContext& ctx, QWidget* parent, const QString& fjbh)
{
    Query room(*ctx.db);
    room.add(QStringLiteral("select * from zf_fjb where fjbh = :fjbh"));
    room.bind(QStringLiteral("fjbh"), fjbh);
    room.open();
    if (room.isEmpty())
        return;
    TFormxzgl dialog(ctx, parent);
    dialog.fillFromLetRoom(room.current());
    dialog.exec();
}

} // namespace lk
