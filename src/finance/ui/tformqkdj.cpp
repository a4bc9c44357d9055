/*
 * A dialog holds one debt as plain text fields and passes them to saveDebt, which accepts them or
 * returns a refusal. The caller must run startNew or startChange before use, since they fill the
 * number and set m_change, the flag that save passes on and branches on. After a new debt the form
 * resets itself for the next one; after a change it closes. The pickers only fill fields, so
 * nothing they choose is stored until save.
 */
#include "finance/ui/tformqkdj.h"
#include "common/ui/datefield.h"
#include "common/docnumbers.h"
#include "base/errors.h"
#include "common/ui/keyfilters.h"
#include "base/services.h"
#include "base/text.h"
#include "finance/debts.h"
#include "finance/ui/financewidgets.h"
#include "finance/ui/tformdczyxx.h"
#include "register/pickers.h"
#include "common/ui/widgethelpers.h"
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace lk {

using namespace finance;

// onSaved may be left empty; save tests it before the call. It runs after each successful save,
// while the dialog is still open.
TFormqkdj::TFormqkdj(AppContext& ctx, QWidget* parent, std::function<void()> onSaved)
    : QDialog(parent), m_ctx(ctx), m_onSaved(std::move(onSaved))
{
    setObjectName(QStringLiteral("TFormqkdj"));
    setWindowTitle(QStringLiteral("欠款登记"));

    m_number = makeLineEdit(this, "Edit1");
    // Read-only stops typing but not setText, so the number comes only from startNew or
    // startChange.
    m_number->setReadOnly(true);
    m_manualNo = makeLineEdit(this, "Edit2");
    m_customer = makeLineEdit(this, "Edit3");
    auto* pickCustomer = makeButton(this, "BitBtn3", QStringLiteral("选择"));
    m_phone = makeLineEdit(this, "Edit8");
    m_idNo = makeLineEdit(this, "Edit9");
    m_room = makeLineEdit(this, "Edit10");
    auto* pickRoom = makeButton(this, "BitBtn5", QStringLiteral("选择"));
    m_roomName = makeLineEdit(this, "Edit11");
    m_summary = makeLineEdit(this, "Edit4");
    // The limit holds for setText as well as typing, so a longer summary from a picker or an
    // existing debt is cut to kMaxSummary characters.
    m_summary->setMaxLength(kMaxSummary);
    auto* pickSummary = makeButton(this, "BitBtn4", QStringLiteral("选择"));
    m_amount = makeLineEdit(this, "Edit5");
    NumericKeyFilter(m_amount);
    m_due = fin::dateField(ctx, this, "Edit6", "BitBtn1");
    m_registered = fin::dateField(ctx, this, "Edit7", "BitBtn2");
    m_registered->setMoveFocusOnPick(false);
    // Buttons captioned "选择" stay in view, like the other choosers here.
    for (DateField* d : {m_due, m_registered}) {
        d->button()->setText(QStringLiteral("选择"));
        d->setButtonAlwaysVisible(true);
    }
    auto* save = makeButton(this, "spSkinButton3", QStringLiteral("保存"));
    auto* back = makeButton(this, "spSkinButton1", QStringLiteral("返回"));

    auto* gl = new QGridLayout;
    int row = 0;
    // Adds one form row and moves on to the next. row is captured by reference, so the order of
    // the calls is the order on screen: m_number lands in row 0 and m_customer in row 2, with its
    // picker in column 2.
    auto line = [&](const QString& caption, QWidget* field, QWidget* extra = nullptr) {
        gl->addWidget(new QLabel(caption, this), row, 0);
        gl->addWidget(field, row, 1);
        if (extra)
            gl->addWidget(extra, row, 2);
        ++row;
    };
    line(QStringLiteral("自动单号"), m_number);
    line(QStringLiteral("手动单号"), m_manualNo);
    line(QStringLiteral("客户名称"), m_customer, pickCustomer);
    line(QStringLiteral("联系电话"), m_phone);
    line(QStringLiteral("身份证号"), m_idNo);
    line(QStringLiteral("房间编号"), m_room, pickRoom);
    line(QStringLiteral("房间名称"), m_roomName);
    line(QStringLiteral("摘要"), m_summary, pickSummary);
    line(QStringLiteral("欠款金额"), m_amount);
    line(QStringLiteral("应归还日期"), m_due);
    line(QStringLiteral("登记日期"), m_registered);
    gl->setColumnMinimumWidth(1, 260);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(save);
    buttons->addWidget(back);
    auto* top = new QVBoxLayout(this);
    // Fixes the dialog at its size hint so it cannot be resized; the minimum width of column 1
    // therefore sets how wide the fields get.
    top->setSizeConstraint(QLayout::SetFixedSize);
    top->addLayout(gl);
    top->addLayout(buttons);

    connectGuarded(save, &QPushButton::clicked, this, m_ctx.prompter, &TFormqkdj::save);
    connectGuarded(pickCustomer, &QPushButton::clicked, this, m_ctx.prompter, &TFormqkdj::pickCustomer);
    connectGuarded(pickRoom, &QPushButton::clicked, this, m_ctx.prompter, &TFormqkdj::pickRoom);
    connectGuarded(pickSummary, &QPushButton::clicked, this, m_ctx.prompter, &TFormqkdj::pickSummary);
    connect(back, &QPushButton::clicked, this, &QDialog::reject);
}

QString TFormqkdj::debtNo() const
{
    return m_number->text();
}

// Also called by save after each new debt, so every field has to be reset here or it would carry
// over to the next customer.
void TFormqkdj::startNew()
{
    m_change = false;
    // The number is fetched before the fields are cleared, so if this throws the entered text is
    // still there.
    m_number->setText(NextDebtNo(*m_ctx.db, m_ctx.clock->today()));
    for (QLineEdit* e : {m_manualNo, m_customer, m_summary, m_amount, m_phone, m_idNo, m_room, m_roomName})
        e->clear();
    m_due->setText(QString());
    m_registered->setDate(m_ctx.clock->today());
    m_manualNo->setFocus();
}

// Fills every field that save reads, because save sends the whole form and a field left out would
// be stored with stale or empty text. Dates are turned into text with fmtDate.
void TFormqkdj::startChange(const Record& debt)
{
    m_change = true;
    m_number->setText(debt.asString("zddh"));
    m_manualNo->setText(debt.asString("sddh"));
    m_customer->setText(debt.asString("khmc"));
    m_summary->setText(debt.asString("zy"));
    m_amount->setText(debt.asString("qkje"));
    m_due->setText(fmtDate(debt.asDate("yghrq")));
    m_registered->setText(fmtDate(debt.asDate("djrq")));
    m_phone->setText(debt.asString("lxdh"));
    m_idNo->setText(debt.asString("sfzh"));
    m_room->setText(debt.asString("fjbh"));
    m_roomName->setText(debt.asString("fjmc"));
}

void TFormqkdj::save()
{
    // The values are matched to DebtInput by position and all are strings, so the compiler would
    // not notice two of them swapped. Keep this order equal to that of the struct.
    DebtInput in{m_number->text(), m_manualNo->text(), m_customer->text(),   m_summary->text(),
                 m_amount->text(), m_due->text(),      m_registered->text(), m_phone->text(),
                 m_idNo->text(),   m_room->text(),     m_roomName->text()};
    // A value here means refusal: its message is shown and the form keeps its contents for
    // correction.
    if (const auto r = saveDebt(*m_ctx.db, in, m_change, m_ctx.clock->today())) {
        m_ctx.prompter->message(r->message);
        return;
    }
    // The callback runs before the success message and before startNew, so debtNo() still returns
    // the saved number inside it.
    if (m_onSaved)
        m_onSaved();
    if (m_change) {
        m_ctx.prompter->message(QStringLiteral("修改成功！"));
        accept();
        return;
    }
    startNew();
}

// Offers all tenants, whatever is typed in the name field. Cancelling leaves the fields alone; a
// choice overwrites name, identity number and phone.
void TFormqkdj::pickCustomer()
{
    const std::optional<Record> t = pickTenant(m_ctx, this, allTenants(*m_ctx.db));
    if (!t)
        return;
    m_customer->setText(t->asString("fkxm"));
    m_idNo->setText(t->asString("zjhm"));
    const QString mobile = t->asString("sjhm");
    // sjhm is preferred and dhhm is used only when it is empty: an empty sjhm with dhhm 555 gives
    // 555.
    m_phone->setText(mobile.isEmpty() ? t->asString("dhhm") : mobile);
}

void TFormqkdj::pickRoom()
{
    const auto rows = roomsStartingWith(*m_ctx.db, m_room->text());
    // The lk:: prefix is needed because the member of the same name hides the free function. The
    // picker is called even for an empty list; only afterwards does focus return to the room field
    // so that another prefix can be typed.
    const std::optional<Record> room = lk::pickRoom(m_ctx, this, rows);
    if (!rows || rows->size() == 0) {
        m_room->setFocus();
        return;
    }
    if (!room)
        return;
    m_room->setText(room->asString("fjbh"));
    m_roomName->setText(room->asString("fjmc"));
}

// Passes the current text to the summary chooser and replaces it only if something is chosen.
void TFormqkdj::pickSummary()
{
    if (const auto s = TFormdczyxx::pickSummary(m_ctx, this, m_summary->text()))
        m_summary->setText(*s);
}

}  // namespace lk
