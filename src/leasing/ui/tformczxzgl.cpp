#include "leasing/ui/tformczxzgl.h"
#include "charging/chargelines.h"
#include "common/ui/datefield.h"
#include "common/docnumbers.h"
#include "base/errors.h"
#include "common/hooks.h"
#include "base/text.h"
#include "leasing/boardactions.h"
#include "register/pickers.h"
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
    : LeaseDialogBase(ctx, parent, QStringLiteral("Edit19"))
{
    setObjectName(QStringLiteral("TFormczxzgl"));
    setWindowTitle(QStringLiteral("房间出租管理"));

    Edit3->setReadOnly(true);
    BitBtn1 = new QToolButton(this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setText(QStringLiteral("选择"));
    BitBtn1->setFocusPolicy(Qt::NoFocus);  // clicking it keeps the focus in Edit3
    QSizePolicy sp = BitBtn1->sizePolicy();
    sp.setRetainSizeWhenHidden(true);
    BitBtn1->setSizePolicy(sp);
    BitBtn1->setVisible(false);
    m_tenantBox->addWidget(BitBtn1);

    Label17 = new QLabel(QStringLiteral("提示：预定时已收押金"), this);
    Label17->setObjectName(QStringLiteral("Label17"));
    Label17->setStyleSheet(QStringLiteral("color: red;"));
    Edit17 = new QLineEdit(this);
    Edit17->setObjectName(QStringLiteral("Edit17"));
    Edit17->setReadOnly(true);
    Label17->setVisible(false);
    Edit17->setVisible(false);
    m_grid->addWidget(Label17, 6, 4, Qt::AlignRight);
    m_grid->addWidget(Edit17, 6, 5);

    // Enter walks the form; the amount, reading and occupant fields take
    // only what they can hold.
    setEnterNext(Edit5, Edit3);
    setEnterNext(Edit3, Edit16);
    setEnterNext(Edit16, m_start->edit());
    setEnterNext(m_start->edit(), ComboBox1);
    setEnterNext(ComboBox1, m_end->edit());
    setEnterNext(m_end->edit(), Edit11);
    setEnterNext(Edit11, Edit12);
    setEnterNext(Edit12, Edit13);
    setEnterNext(Edit13, Edit8);
    setEnterNext(Edit8, Edit9);
    setEnterNext(Edit9, Edit10);
    const QString digits = QStringLiteral("0123456789");
    for (QLineEdit* e : {Edit11, Edit12, Edit13})
        setCharFilter(e, digits + QLatin1Char('.'));
    for (QLineEdit* e : {Edit8, Edit9})
        setCharFilter(e, digits + QStringLiteral("-."));
    setCharFilter(Edit16, digits);

    Edit3->installEventFilter(this);
    connect(BitBtn1, &QToolButton::clicked, this, [this] { guarded(m_ctx.prompter, [this] { chooseTenant(); }); });
    connect(spSkinButton8, &QPushButton::clicked, this, [this] { guarded(m_ctx.prompter, [this] { save(); }); });
    connect(spSkinButton1, &QPushButton::clicked, this, [this] { returnClicked(); });
}

void TFormczxzgl::setReservation(double deposit, const QDate& plannedStart)
{
    m_reserved = true;
    m_plannedStart = plannedStart;
    Label17->setVisible(true);
    Edit17->setVisible(true);
    Edit17->setText(fmtNum(deposit));
}

void TFormczxzgl::opening()
{
    resetForOpening();
    Edit4->setText(NextBillNoSF(*m_ctx.db, m_ctx.clock->today()));
    Edit5->clear();
    Edit3->clear();
    // A reserved room starts when its guest planned to come, when that is known.
    m_start->setDate(m_reserved && m_plannedStart.isValid() ? m_plannedStart : m_ctx.clock->today());
    Edit11->clear();
    Edit12->clear();
    Edit13->clear();
    Edit12->setText(QStringLiteral("0"));
    for (QLineEdit* e : {Edit8, Edit9, Edit10, Edit14, Edit16})
        e->clear();
    m_end->setText(QString());
    Edit5->setFocus(Qt::OtherFocusReason);
    Edit8->setText(readingFor(true));
    Edit9->setText(readingFor(false));
    m_timer1->start();
}

bool TFormczxzgl::eventFilter(QObject* o, QEvent* e)
{
    if (o == Edit3) {
        if (e->type() == QEvent::FocusIn)
            BitBtn1->setVisible(true);
        else if (e->type() == QEvent::FocusOut)
            BitBtn1->setVisible(false);
    }
    return LeaseDialogBase::eventFilter(o, e);
}

void TFormczxzgl::chooseTenant()
{
    Query q(*m_ctx.db);
    q.add(QStringLiteral("select * from zf_fkxxb order by fkxm, iid"));
    q.open();
    const std::optional<Record> row = pickTenant(m_ctx, this, q.result());
    if (!row)
        return;
    Edit3->setText(row->asString(QStringLiteral("fkxm")));
    editfkiid->setText(QString::number(row->asInt(QStringLiteral("iid"))));
    Edit16->setFocus(Qt::OtherFocusReason);
}

RentOutInput TFormczxzgl::input() const
{
    RentOutInput in;
    in.fjbh = Edit1->text();
    in.fjmc = Edit2->text();
    in.fjlx = Edit15->text();
    in.ssqy = m_area->text();
    in.zmc = Edit21->text();
    in.dymc = Edit22->text();
    in.sgdh = Edit5->text();
    in.fkxm = Edit3->text();
    in.fkiid = editfkiid->text();
    in.rs = Edit16->text().trimmed();
    in.mode = mode();
    in.count = ComboBox1->currentText().trimmed();
    in.start = m_start->text().trimmed();
    in.end = m_end->text().trimmed();
    in.days = Edit14->text().trimmed();
    in.contractEnd = m_contractEnd->text().trimmed();
    in.rentDue = Edit11->text().trimmed();
    in.discount = Edit12->text().trimmed();
    in.received = Edit13->text().trimmed();
    in.dbds = Edit8->text().trimmed();
    in.sbds = Edit9->text().trimmed();
    in.note = Edit10->text();
    in.serial = Edit4->text();
    in.price = Edit18->text().trimmed();
    return in;
}

void TFormczxzgl::save()
{
    RentOutInput in = input();
    const auto refusal = checkRentOut(*m_ctx.db, in);
    // Defaults the checks filled show in their fields.
    if (Edit16->text().trimmed().isEmpty() && !in.rs.isEmpty())
        Edit16->setText(in.rs);
    if (Edit18->text().trimmed().isEmpty() && !in.price.isEmpty())
        Edit18->setText(in.price);
    if (Edit12->text().trimmed().isEmpty() && !in.discount.isEmpty())
        Edit12->setText(in.discount);
    if (refusal) {
        m_ctx.prompter->message(refusal->message);
        if (refusal->closeDialog) {
            reject();
            return;
        }
        if (!refusal->focus.isEmpty())
            if (auto* w = findChild<QWidget*>(refusal->focus))
                w->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (Edit14->text().trimmed().isEmpty())
        Edit14->setText(in.days);

    const QDate today = m_ctx.clock->today();
    const QString fjbh = in.fjbh;
    std::function<void()> conversion;
    if (m_reserved)
        conversion = [this, today, fjbh] { convertReservation(*m_ctx.db, today, fjbh); };
    m_contractNo = saveRentOut(*m_ctx.db, today, in, conversion);
    // Only a committed save counts as a rent-out.
    m_saved = true;
    m_ctx.db->rentOutSaved = true;

    if (m_ctx.prompter->ask(QStringLiteral("数据录入成功,,您确定要结算和打印单据吗？")))
        guarded(m_ctx.prompter, [this] { settleStep(); });
    accept();
}

void TFormczxzgl::settleStep()
{
    if (charging::pendingCount(*m_ctx.db, Edit1->text()) == 0) {
        m_ctx.prompter->message(QStringLiteral("没有收费记录要结算！"));
        return;
    }
    if (auto& open = m_ctx.hooks.chargeWindow) {
        ChargeHandover h = chargeHandoverFor(*m_ctx.db, Edit1->text());
        h.fjbh = Edit1->text();
        h.fjmc = Edit2->text();
        h.fjlx = Edit15->text();
        h.fkiid = parseInteger(editfkiid->text()).value_or(0);
        open(m_ctx, this, h);
    }
    Edit1->clear();
    Edit2->clear();
    Edit3->clear();
    Edit5->clear();
}

void TFormczxzgl::returnClicked()
{
    m_ctx.db->rentOutSaved = false;
    reject();
}

} // namespace lk
