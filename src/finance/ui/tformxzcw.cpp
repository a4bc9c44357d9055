/*
 * Enters income and expenses into the book through two side-by-side panels. A save copies its
 * panel's boxes as text into an EntryInput and passes it to the finance function of the same name,
 * which returns a refusal or nothing. A refusal is shown and moves the focus to the amount or date
 * it concerns; success reloads the description lists, resets part of the panel and calls onSaved.
 * The dialog stays open after a save, so entries can be made one after another. Room picking and
 * description removal are shared in pattern, each panel passing its own boxes or list.
 */
#include "finance/ui/tformxzcw.h"
#include "db/resultrows.h"
#include "common/ui/datefield.h"
#include "base/errors.h"
#include "common/ui/keyfilters.h"
#include "base/services.h"
#include "finance/ui/financewidgets.h"
#include "register/pickers.h"
#include "common/ui/widgethelpers.h"
#include "base/words.h"
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace lk {

using namespace finance;

namespace {

// The parent passed in owns the label, so callers need not keep the pointer.
QLabel* label(QWidget* parent, const QString& text)
{
    return new QLabel(text, parent);
}

}  // namespace

// ctx is kept by reference and must outlive the dialog. onSaved may be empty; both saves test it
// before the call.
TFormxzcw::TFormxzcw(AppContext& ctx, QWidget* parent, std::function<void()> onSaved)
    : QDialog(parent), m_ctx(ctx), m_onSaved(std::move(onSaved))
{
    setObjectName(QStringLiteral("TFormxzcw"));
    setWindowTitle(QStringLiteral("收支录入"));

    // Income panel.
    auto* in = new QGroupBox(QStringLiteral("收入录入"), this);
    m_incomeText = makeEditCombo(in, "ComboBox1");
    auto* inRemove = makeButton(in, "BitBtn3", QStringLiteral("删除"));
    m_incomeRoom = makeLineEdit(in, "Edit5");
    auto* inPick = makeButton(in, "BitBtn5", QStringLiteral("选择"));
    m_incomeRoomName = makeLineEdit(in, "Edit6");
    m_incomeAmount = makeLineEdit(in, "Edit1");
    m_incomeDate = fin::dateField(ctx, in, "Edit2", "BitBtn1");
    m_incomeNote = makeLineEdit(in, "Edit7");
    auto* inSave = makeButton(in, "spSkinButton3", QStringLiteral("保存收入"));
    auto* ig = new QGridLayout(in);
    ig->addWidget(label(in, QStringLiteral("说明")), 0, 0);
    ig->addWidget(m_incomeText, 0, 1);
    ig->addWidget(inRemove, 0, 2);
    ig->addWidget(label(in, QStringLiteral("房屋编号")), 1, 0);
    ig->addWidget(m_incomeRoom, 1, 1);
    ig->addWidget(inPick, 1, 2);
    ig->addWidget(label(in, QStringLiteral("房屋名称")), 2, 0);
    ig->addWidget(m_incomeRoomName, 2, 1);
    ig->addWidget(label(in, QStringLiteral("金额")), 3, 0);
    ig->addWidget(m_incomeAmount, 3, 1);
    ig->addWidget(label(in, QStringLiteral("日期")), 4, 0);
    ig->addWidget(m_incomeDate, 4, 1);
    ig->addWidget(label(in, QStringLiteral("其它说明")), 5, 0);
    ig->addWidget(m_incomeNote, 5, 1, 1, 2);
    // The income rows end at 5 and the expense rows at 7. Both panels stretch row 8 and put the
    // save button in row 9, which keeps the two buttons level.
    ig->setRowStretch(8, 1);
    ig->addWidget(inSave, 9, 1);

    // Expense panel.
    auto* out = new QGroupBox(QStringLiteral("支出录入"), this);
    m_expenseText = makeEditCombo(out, "ComboBox2");
    auto* outRemove = makeButton(out, "BitBtn4", QStringLiteral("删除"));
    m_expenseRoom = makeLineEdit(out, "Edit8");
    auto* outPick = makeButton(out, "BitBtn6", QStringLiteral("选择"));
    m_expenseRoomName = makeLineEdit(out, "Edit9");
    m_expenseAmount = makeLineEdit(out, "Edit3");
    m_owner = makeEditCombo(out, "ComboBox3");
    m_ownerPhone = makeLineEdit(out, "Edit11");
    m_expenseDate = fin::dateField(ctx, out, "Edit4", "BitBtn2");
    m_expenseNote = makeLineEdit(out, "Edit10");
    auto* outSave = makeButton(out, "spSkinButton1", QStringLiteral("保存支出"));
    auto* og = new QGridLayout(out);
    og->addWidget(label(out, QStringLiteral("说明")), 0, 0);
    og->addWidget(m_expenseText, 0, 1);
    og->addWidget(outRemove, 0, 2);
    og->addWidget(label(out, QStringLiteral("房屋编号")), 1, 0);
    og->addWidget(m_expenseRoom, 1, 1);
    og->addWidget(outPick, 1, 2);
    og->addWidget(makeHint(out, QStringLiteral("(房屋编号可不填写)"), "red", false), 1, 3);
    og->addWidget(label(out, QStringLiteral("房屋名称")), 2, 0);
    og->addWidget(m_expenseRoomName, 2, 1);
    og->addWidget(label(out, QStringLiteral("金额")), 3, 0);
    og->addWidget(m_expenseAmount, 3, 1);
    // The minus sign is left to the user: saveExpense() passes the amount on as typed and does not
    // turn it round.
    og->addWidget(makeHint(out, QStringLiteral("支出金额输入负数"), "red", false), 3, 2, 1, 2);
    og->addWidget(label(out, QStringLiteral("业主姓名")), 4, 0);
    og->addWidget(m_owner, 4, 1);
    og->addWidget(makeHint(out, QStringLiteral("(业主姓名可不填写)"), "red", false), 4, 2, 1, 2);
    og->addWidget(label(out, QStringLiteral("业主电话")), 5, 0);
    og->addWidget(m_ownerPhone, 5, 1);
    og->addWidget(label(out, QStringLiteral("日期")), 6, 0);
    og->addWidget(m_expenseDate, 6, 1);
    og->addWidget(label(out, QStringLiteral("其它说明")), 7, 0);
    og->addWidget(m_expenseNote, 7, 1, 1, 3);
    og->setRowStretch(8, 1);
    og->addWidget(outSave, 9, 1);

    auto* back = makeButton(this, "spSkinButton2", QStringLiteral("返回"));
    auto* panels = new QHBoxLayout;
    panels->addWidget(in);
    panels->addWidget(out);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(back);
    auto* top = new QVBoxLayout(this);
    // Ties the dialog to the size its layout asks for, so the user cannot resize it.
    top->setSizeConstraint(QLayout::SetFixedSize);
    top->addLayout(panels);
    top->addLayout(buttons);
    for (QWidget* w :
         {static_cast<QWidget*>(m_incomeText), static_cast<QWidget*>(m_expenseText), static_cast<QWidget*>(m_owner)})
        w->setMinimumWidth(180);

    NumericKeyFilter(m_incomeAmount);
    NumericKeyFilter(m_expenseAmount);
    // Enter leads from description to amount to date in each panel. The date step targets the line
    // edit inside the DateField. Room, note and owner boxes are not part of this path.
    fin::enterMovesTo(m_incomeText, m_incomeAmount);
    fin::enterMovesTo(m_incomeAmount, m_incomeDate->edit());
    fin::enterMovesTo(m_expenseText, m_expenseAmount);
    fin::enterMovesTo(m_expenseAmount, m_expenseDate->edit());

    connectGuarded(inSave, &QPushButton::clicked, this, m_ctx.prompter, &TFormxzcw::saveIncome);
    connectGuarded(outSave, &QPushButton::clicked, this, m_ctx.prompter, &TFormxzcw::saveExpense);
    connectGuarded(inRemove, &QPushButton::clicked, this, m_ctx.prompter, &TFormxzcw::removeIncomeDescription);
    connectGuarded(outRemove, &QPushButton::clicked, this, m_ctx.prompter, &TFormxzcw::removeExpenseDescription);
    connectGuarded(inPick, &QPushButton::clicked, this, m_ctx.prompter, &TFormxzcw::pickIncomeRoom);
    connectGuarded(outPick, &QPushButton::clicked, this, m_ctx.prompter, &TFormxzcw::pickExpenseRoom);
    connect(back, &QPushButton::clicked, this, &QDialog::reject);
    // The signal fires for typed text as well as for a choice from the list, so a name typed in
    // three single characters causes three lookups. Each lookup overwrites the phone box, so a
    // phone entered by hand has to follow the name.
    connect(m_owner, &QComboBox::currentTextChanged, this, [this](const QString& name) {
        guarded(m_ctx.prompter, [&] { m_ownerPhone->setText(ownerPhone(*m_ctx.db, name)); });
    });

    // This runs after the owner signal is connected, so a change of the owner text made while the
    // list loads already sets the phone box.
    guarded(m_ctx.prompter, [this] {
        reloadDescriptions();
        reloadCombo(m_owner, ownerNames(*m_ctx.db));
        const QDate today = m_ctx.clock->today();
        m_incomeDate->setDate(today);
        m_expenseDate->setDate(today);
    });
}

// Reads both lists again whichever panel was saved, so the two boxes match the database after each
// entry.
void TFormxzcw::reloadDescriptions()
{
    reloadCombo(m_incomeText, descriptions(*m_ctx.db, words::kIncome));
    reloadCombo(m_expenseText, descriptions(*m_ctx.db, words::kExpense));
}

// The message comes before the focus change, so the user returns from it to the box to correct. A
// refusal about another field moves no focus.
void TFormxzcw::showRefusal(const EntryRefusal& r, QWidget* amount, QWidget* date)
{
    m_ctx.prompter->message(r.message);
    if (r.field == EntryField::Amount)
        amount->setFocus();
    else if (r.field == EntryField::Date)
        date->setFocus();
}

void TFormxzcw::saveIncome()
{
    EntryInput in;
    in.description = m_incomeText->currentText();
    in.amount = m_incomeAmount->text();
    in.date = m_incomeDate->text();
    in.room = m_incomeRoom->text();
    in.roomName = m_incomeRoomName->text();
    in.note = m_incomeNote->text();
    // The finance:: prefix is needed because the member function of the same name hides the free
    // one. An empty result means the entry was saved; after a refusal the panel keeps its input.
    if (const auto r = finance::saveIncome(*m_ctx.db, in)) {
        showRefusal(*r, m_incomeAmount, m_incomeDate->edit());
        return;
    }
    reloadDescriptions();
    // Only the amount is emptied. Room, room name, note and date stay, ready for a further income
    // entry with the same details.
    m_incomeAmount->clear();
    m_incomeText->setFocus();
    if (m_onSaved)
        m_onSaved();
}

// Works like saveIncome() but also sends the owner's name and phone, which only the expense panel
// has.
void TFormxzcw::saveExpense()
{
    EntryInput in;
    in.description = m_expenseText->currentText();
    in.amount = m_expenseAmount->text();
    in.date = m_expenseDate->text();
    in.room = m_expenseRoom->text();
    in.roomName = m_expenseRoomName->text();
    in.note = m_expenseNote->text();
    in.owner = m_owner->currentText();
    in.ownerPhone = m_ownerPhone->text();
    if (const auto r = finance::saveExpense(*m_ctx.db, in)) {
        showRefusal(*r, m_expenseAmount, m_expenseDate->edit());
        return;
    }
    reloadDescriptions();
    // Unlike the income panel, this one goes back to today's date and drops the room, note and
    // owner details after a save.
    m_expenseDate->setDate(m_ctx.clock->today());
    for (QLineEdit* e : {m_expenseRoom, m_expenseRoomName, m_expenseNote, m_ownerPhone})
        e->clear();
    // Index -1 drops a choice from the list; the empty edit text also removes a name typed by
    // hand, for which the index may already be -1.
    m_owner->setCurrentIndex(-1);
    m_owner->setEditText(QString());
    // Cleared again because emptying the owner box can fire the lookup above, which writes to the
    // phone box.
    m_ownerPhone->clear();
    m_expenseText->setFocus();
    if (m_onSaved)
        m_onSaved();
}

// Removes the description by the text in the box, without asking first. Empty text is ignored, and
// only the income list is read again, as the expense list is not touched.
void TFormxzcw::removeIncomeDescription()
{
    const QString text = m_incomeText->currentText();
    if (text.isEmpty())
        return;
    removeDescription(*m_ctx.db, words::kIncome, text);
    reloadCombo(m_incomeText, descriptions(*m_ctx.db, words::kIncome));
}

// The expense twin of removeIncomeDescription(); words::kExpense selects the list for both the
// removal and the reload, and the two must agree.
void TFormxzcw::removeExpenseDescription()
{
    const QString text = m_expenseText->currentText();
    if (text.isEmpty())
        return;
    removeDescription(*m_ctx.db, words::kExpense, text);
    reloadCombo(m_expenseText, descriptions(*m_ctx.db, words::kExpense));
}

// Shared by both panels: the caller passes the two boxes to fill. The room list is read anew at
// each call, so it is as current as the database.
void TFormxzcw::pickRoom(QLineEdit* number, QLineEdit* name)
{
    const auto rows = allRooms(*m_ctx.db);
    // lk:: reaches the free picker function, which this member would otherwise hide.
    const std::optional<Record> room = lk::pickRoom(m_ctx, this, rows);
    // With no rooms to choose from, the focus goes to the name box so that a name can be typed
    // instead.
    if (!rows || rows->size() == 0) {
        name->setFocus();
        return;
    }
    // Left without a choice: the boxes keep what they hold.
    if (!room)
        return;
    // Number and name are written together from one record, so the pair belongs to the same room
    // until someone edits a box.
    number->setText(room->asString("fjbh"));
    name->setText(room->asString("fjmc"));
}

void TFormxzcw::pickIncomeRoom()
{
    pickRoom(m_incomeRoom, m_incomeRoomName);
}
void TFormxzcw::pickExpenseRoom()
{
    pickRoom(m_expenseRoom, m_expenseRoomName);
}

}  // namespace lk
