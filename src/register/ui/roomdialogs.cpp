/*
 * Enters and edits rooms through one shared form. The base class builds the fields and moves their
 * texts to and from a RoomInput; the two dialogs add their buttons and the saving. A save reads
 * the fields, passes them to the rooms functions, writes the input back to the form when it is
 * refused or fails, and puts the focus on the refused field. After a success the new-room dialog
 * stays open for the next room, while the edit dialog closes.
 */
#include "register/ui/roomdialogs.h"
#include <QKeyEvent>
#include "base/errors.h"
#include "common/ui/keyfilters.h"
#include "base/services.h"
#include "common/ui/widgethelpers.h"
#include "base/words.h"
#include "db/tdbhouse.h"
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace lk {

using namespace rooms;

// Builds the fields without filling the lists; the derived dialogs call loadLists when they need
// them. editing locks the room number, changes the wording of the lead-days label and leaves out
// its hint.
RoomDialogBase::RoomDialogBase(AppContext& ctx, QWidget* parent, bool editing) : QDialog(parent), m_ctx(ctx)
{
    // Replaces the whole flag set, leaving a title bar with a close button and no resizing or
    // maximising.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    ComboBox8 = makeEditCombo(this, "ComboBox8");
    ComboBox8->setMaxVisibleItems(40);
    ComboBox9 = makeEditCombo(this, "ComboBox9");
    ComboBox10 = makeEditCombo(this, "ComboBox10");
    Edit1 = makeLineEdit(this, "Edit1");
    // An edit passes only the typed fields to saveEditedRoom, with no row id, so the number must
    // stay what it was for the save to find its room.
    Edit1->setReadOnly(editing);
    CodeField(Edit1);
    ComboBox7 = makeEditCombo(this, "ComboBox7");
    ComboBox1 = makeEditCombo(this, "ComboBox1");
    Edit3 = makeLineEdit(this, "Edit3");
    ComboBox2 = makeEditCombo(this, "ComboBox2");
    ComboBox3 = makeEditCombo(this, "ComboBox3");
    ComboBox6 = makeEditCombo(this, "ComboBox6");
    Edit5 = makeLineEdit(this, "Edit5");
    Edit6 = makeLineEdit(this, "Edit6");
    Edit7 = makeLineEdit(this, "Edit7");
    Edit4 = makeLineEdit(this, "Edit4");
    ComboBox4 = makeEditCombo(this, "ComboBox4", {words::kPerDay, words::kPerMonth, words::kPerYear, QString()});
    Edit2 = makeLineEdit(this, "Edit2");
    ComboBox5 = makeEditCombo(this, "ComboBox5");
    // Meter readings are carried along, not shown.
    Edit8 = makeLineEdit(this, "Edit8");
    Edit9 = makeLineEdit(this, "Edit9");
    // setInput fills these two and input reads them back. Without them, saving an edited room
    // would hand over blank readings.
    Edit8->hide();
    Edit9->hide();

    m_leadDaysLabel = new QLabel(
        editing ? QStringLiteral("租期到提前报警天数") : QStringLiteral("租赁到期提前报警天数"), this);

    auto* grid = new QGridLayout;
    int row = 0;
    // Places a label and its field as one of two pairs per row: col 0 uses grid columns 0 and 1,
    // col 1 uses 2 and 3. The row advances only after col 1, so calls must come in pairs; a row
    // filled in another way has to advance it by hand.
    auto put = [&](const QString& label, QWidget* field, int col) {
        auto* l = new QLabel(label, this);
        l->setBuddy(field);
        grid->addWidget(l, row, col * 2);
        grid->addWidget(field, row, col * 2 + 1);
        if (col == 1)
            ++row;
    };
    put(QStringLiteral("所属区域"), ComboBox8, 0);
    put(QStringLiteral("幢名称"), ComboBox9, 1);
    put(QStringLiteral("单元名称"), ComboBox10, 0);
    put(QStringLiteral("房屋编号"), Edit1, 1);
    put(QStringLiteral("房屋名称"), ComboBox7, 0);
    put(QStringLiteral("房屋类型"), ComboBox1, 1);
    put(QStringLiteral("房屋面积"), Edit3, 0);
    put(QStringLiteral("装修状况"), ComboBox2, 1);
    put(QStringLiteral("房屋设施"), ComboBox3, 0);
    put(QStringLiteral("房屋用途"), ComboBox6, 1);
    // Laid out by hand because the label is a member and the hint covers the two columns on the
    // right.
    grid->addWidget(m_leadDaysLabel, row, 0);
    grid->addWidget(Edit5, row, 1);
    if (!editing)
        grid->addWidget(makeHint(this, QStringLiteral("(填0房屋到期就会报警提示,不提前提示)"), "red", false), row, 2, 1,
                        2);
    ++row;
    put(QStringLiteral("日租价格"), Edit6, 0);
    put(QStringLiteral("月租价格"), Edit7, 1);
    put(QStringLiteral("年租价格"), Edit4, 0);
    put(QStringLiteral("出租类型"), ComboBox4, 1);
    grid->addWidget(makeHint(this, QStringLiteral("(指定按日、月、年出租)"), "red", false), row, 3);
    ++row;
    put(QStringLiteral("每平方物业费"), Edit2, 0);
    put(QStringLiteral("房屋备注"), ComboBox5, 1);
    grid->setColumnMinimumWidth(1, 200);
    grid->setColumnMinimumWidth(3, 200);

    m_top = new QVBoxLayout(this);
    // Ties the dialog's size to its contents, so it also makes room for the buttons and hints the
    // derived dialogs add to m_top.
    m_top->setSizeConstraint(QLayout::SetFixedSize);
    m_top->addLayout(grid);
}

// Takes the texts as typed, with no trimming or number conversion; combos give their edit text,
// whether or not it is in the list. A new room field has to be added here, in setInput, in
// copyLast and in the edit dialog's constructor, or its value gets lost on the way.
RoomInput RoomDialogBase::input() const
{
    RoomInput in;
    in.fjbh = Edit1->text();
    in.fjmc = ComboBox7->currentText();
    in.fjlx = ComboBox1->currentText();
    in.fjmj = Edit3->text();
    in.fjzxqk = ComboBox2->currentText();
    in.fjsb = ComboBox3->currentText();
    in.fjyt = ComboBox6->currentText();
    in.bjts = Edit5->text();
    in.rzjg = Edit6->text();
    in.yzjg = Edit7->text();
    in.dbds = Edit8->text();
    in.sbds = Edit9->text();
    in.czlx = ComboBox4->currentText();
    in.bzsm = ComboBox5->currentText();
    in.ssqy = ComboBox8->currentText();
    in.mpfwyf = Edit2->text();
    in.nzjg = Edit4->text();
    in.zmc = ComboBox9->currentText();
    in.dymc = ComboBox10->currentText();
    return in;
}

// Sets every field that input reads, hidden ones included, so a default RoomInput blanks the whole
// form. Combo texts need not occur in their lists.
void RoomDialogBase::setInput(const RoomInput& in)
{
    Edit1->setText(in.fjbh);
    ComboBox7->setEditText(in.fjmc);
    ComboBox1->setEditText(in.fjlx);
    Edit3->setText(in.fjmj);
    ComboBox2->setEditText(in.fjzxqk);
    ComboBox3->setEditText(in.fjsb);
    ComboBox6->setEditText(in.fjyt);
    Edit5->setText(in.bjts);
    Edit6->setText(in.rzjg);
    Edit7->setText(in.yzjg);
    Edit8->setText(in.dbds);
    Edit9->setText(in.sbds);
    ComboBox4->setEditText(in.czlx);
    ComboBox5->setEditText(in.bzsm);
    ComboBox8->setEditText(in.ssqy);
    Edit2->setText(in.mpfwyf);
    Edit4->setText(in.nzjg);
    ComboBox9->setEditText(in.zmc);
    ComboBox10->setEditText(in.dymc);
}

// Shows the message and then moves the focus to the field at fault. A refusal tied to no field
// leaves the focus where it was.
void RoomDialogBase::refuse(const Refusal& r)
{
    m_ctx.prompter->message(r.message);
    QWidget* w = nullptr;
    switch (r.field) {
    case RoomField::Number:
        w = Edit1;
        break;
    case RoomField::Name:
        w = ComboBox7;
        break;
    case RoomField::Type:
        w = ComboBox1;
        break;
    case RoomField::MonthlyBasis:
        w = ComboBox4;
        break;
    // Area is the district in ComboBox8, not the floor space in Edit3.
    case RoomField::Area:
        w = ComboBox8;
        break;
    case RoomField::Decoration:
        w = ComboBox2;
        break;
    case RoomField::Facilities:
        w = ComboBox3;
        break;
    case RoomField::Use:
        w = ComboBox6;
        break;
    case RoomField::Note:
        w = ComboBox5;
        break;
    case RoomField::Building:
        w = ComboBox9;
        break;
    case RoomField::Unit:
        w = ComboBox10;
        break;
    case RoomField::None:
        break;
    }
    if (w)
        w->setFocus();
}

// Rereads the proposals from the database. ComboBox4 is not among them, as its choices are fixed
// in the constructor. With withArea false the area list stays as it is.
void RoomDialogBase::loadLists(bool withArea)
{
    Tdbhouse& db = *m_ctx.db;
    if (withArea)
        reloadCombo(ComboBox8, lookupList(db, words::kKindArea));
    reloadCombo(ComboBox1, lookupList(db, words::kKindType));
    reloadCombo(ComboBox2, lookupList(db, words::kKindDecoration));
    reloadCombo(ComboBox3, lookupList(db, words::kKindFacilities));
    reloadCombo(ComboBox6, lookupList(db, words::kKindUse));
    reloadCombo(ComboBox5, lookupList(db, words::kKindNote));
    reloadCombo(ComboBox7, lookupList(db, words::kKindName));
    reloadCombo(ComboBox9, buildings(db));
    reloadCombo(ComboBox10, units(db));
}

// ---------------------------------------------------------------------------

TFormxzfjxx::TFormxzfjxx(AppContext& ctx, QWidget* parent) : RoomDialogBase(ctx, parent, false)
{
    setObjectName(QStringLiteral("TFormxzfjxx"));
    setWindowTitle(QStringLiteral("新增房间信息"));

    auto* save = makeButton(this, "spSkinButton1", QStringLiteral("保存"));
    auto* copy = makeButton(this, "spSkinButton2", QStringLiteral("复制上一条记录"));
    auto* clear = makeButton(this, "spSkinButton3", QStringLiteral("重填数据"));
    auto* back = makeButton(this, "spSkinButton8", QStringLiteral("返回"));
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {save, copy, clear, back})
        buttons->addWidget(b);
    buttons->addStretch();
    // Puts the buttons above the fields the base class has already laid out; the hints go below.
    m_top->insertLayout(0, buttons);
    m_top->addWidget(makeHint(
        this,
        QStringLiteral(
            "提示：为了加速输入速度可以点击“复制上一条记录”按钮，点击后，修改一下房间编号和房间名称就可以点击"),
        "red"));
    m_top->addWidget(makeHint(this, QStringLiteral("“保存”按钮了！"), "red"));

    // The local button named save hides the method, hence the explicit this.
    connect(save, &QPushButton::clicked, this, [this] { guarded(m_ctx.prompter, [this] { this->save(); }); });
    connect(copy, &QPushButton::clicked, this, [this] { guarded(m_ctx.prompter, [this] { copyLast(); }); });
    connect(clear, &QPushButton::clicked, this, [this] { clearAll(); });
    connect(back, &QPushButton::clicked, this, &QDialog::reject);

    // Enter walks the fields in this order; building and unit are left out.
    const QList<QWidget*> order = {ComboBox8, Edit1,     ComboBox7, ComboBox1, Edit3,     ComboBox2,
                                   ComboBox3, ComboBox6, Edit5,     Edit6,     Edit7,     Edit4,
                                   ComboBox4, Edit2,     ComboBox5, ComboBox9, ComboBox10};
    // Chains neighbours, so Tab follows the list to its end, building and unit included.
    for (int i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);
    // Indexes 0 to 13 run from ComboBox8 to Edit2, so the note is left out too. The count must
    // follow any change to the list.
    for (int i = 0; i < 14; ++i)
        EnterMovesFocus(order[i]);
    for (QLineEdit* e : {Edit3, Edit5, Edit6, Edit7, Edit4, Edit2, Edit8, Edit9})
        NumericKeyFilter(e);
}

// show, exec and open all come through here, so the form is blanked and its lists reread each time
// the dialog appears. A call while it is already visible leaves the typed texts alone.
void TFormxzfjxx::setVisible(bool visible)
{
    const bool opening = visible && !isVisible();
    if (opening)
        guarded(m_ctx.prompter, [this] {
            setInput(RoomInput{});
            loadLists(true);
        });
    RoomDialogBase::setVisible(visible);
    if (opening) {
        // Taken after the form is filled: this is the state that counts as nothing typed when
        // Escape is pressed.
        m_untyped = typedTexts(this);
        ComboBox8->setFocus();
    }
}

// Escape on a changed form asks first, and a "no" swallows the key. Otherwise the key goes on to
// the base class, where QDialog turns Escape into a reject.
void TFormxzfjxx::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Escape && typedTexts(this) != m_untyped
        && !m_ctx.prompter->ask(QStringLiteral("输入的内容还没有保存，确定要放弃吗？")))
        return;
    RoomDialogBase::keyPressEvent(e);
}

// Returns true once the room is stored; the dialog then stays open, ready for the next one.
bool TFormxzfjxx::save()
{
    RoomInput in = input();
    std::optional<Refusal> refusal;
    try {
        refusal = saveNewRoom(*m_ctx.db, in);
    } catch (...) {
        // Shows the input as the failed call left it, then lets the error travel on to the caller.
        setInput(in);
        throw;
    }
    if (refusal) {
        setInput(in);
        refuse(*refusal);
        return false;
    }
    // Rent basis and fee per square metre carry over to the next room.
    loadLists(true);
    // All other fields start blank: after a room rented by the month with a fee of 1.5, the next
    // form holds only those two values.
    RoomInput next;
    next.czlx = in.czlx;
    next.mpfwyf = in.mpfwyf;
    setInput(next);
    // The carried-over values become the new baseline, so Escape right after a save does not ask
    // about unsaved input.
    m_untyped = typedTexts(this);
    emit roomSaved();
    ComboBox8->setFocus();
    return true;
}

// Fills the form from the last room, or blanks these fields when there is none. The area is left
// as chosen. The number is copied too and has to be changed by the user. m_untyped is not updated,
// so copied texts count as unsaved input.
void TFormxzfjxx::copyLast()
{
    const Record r = lastRoom(*m_ctx.db);
    auto v = [&](const char* f) { return r.isValid() ? r.asString(QString::fromLatin1(f)) : QString(); };
    Edit1->setText(v("fjbh"));
    ComboBox7->setEditText(v("fjmc"));
    ComboBox1->setEditText(v("fjlx"));
    Edit2->setText(v("mpfwyf"));
    Edit3->setText(v("fjmj"));
    ComboBox2->setEditText(v("fjzxqk"));
    ComboBox3->setEditText(v("fjsb"));
    ComboBox6->setEditText(v("fjyt"));
    Edit4->setText(v("nzjg"));
    Edit5->setText(v("bjts"));
    Edit6->setText(v("rzjg"));
    Edit7->setText(v("yzjg"));
    Edit8->setText(v("dbds"));
    Edit9->setText(v("sbds"));
    ComboBox4->setEditText(v("czlx"));
    ComboBox5->setEditText(v("bzsm"));
    ComboBox9->setEditText(v("zmc"));
    ComboBox10->setEditText(v("dymc"));
}

void TFormxzfjxx::clearAll()
{
    // Blanks everything, including the basis and fee carried over from the last save and the
    // hidden readings.
    setInput(RoomInput{});
    Edit1->setFocus();
}

// ---------------------------------------------------------------------------

TFormxgfjxx::TFormxgfjxx(AppContext& ctx, QWidget* parent, const Record& room) : RoomDialogBase(ctx, parent, true)
{
    setObjectName(QStringLiteral("TFormxgfjxx"));
    setWindowTitle(QStringLiteral("修改房间信息"));

    auto* save = makeButton(this, "spSkinButton1", QStringLiteral("保存"));
    auto* back = makeButton(this, "spSkinButton8", QStringLiteral("返回"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(save);
    buttons->addWidget(back);
    buttons->addStretch();
    m_top->insertLayout(0, buttons);
    connect(save, &QPushButton::clicked, this, [this] { guarded(m_ctx.prompter, [this] { this->save(); }); });
    connect(back, &QPushButton::clicked, this, &QDialog::reject);
    for (QLineEdit* e : {Edit2, Edit3, Edit5, Edit6, Edit7})
        NumericKeyFilter(e);

    // Lists first, room second: the stored texts are set last and stay in the fields even when no
    // list offers them.
    loadLists(true);
    RoomInput in;
    // room has to be a full room row, since each field below is read by name.
    auto v = [&](const char* f) { return room.asString(QString::fromLatin1(f)); };
    in.ssqy = v("ssqy");
    in.mpfwyf = v("mpfwyf");
    in.fjbh = v("fjbh");
    in.fjmc = v("fjmc");
    in.fjlx = v("fjlx");
    in.fjmj = v("fjmj");
    in.fjzxqk = v("fjzxqk");
    in.fjsb = v("fjsb");
    in.fjyt = v("fjyt");
    in.nzjg = v("nzjg");
    in.bjts = v("bjts");
    in.rzjg = v("rzjg");
    in.yzjg = v("yzjg");
    in.dbds = v("dbds");
    in.sbds = v("sbds");
    in.czlx = v("czlx");
    in.bzsm = v("bzsm");
    in.zmc = v("zmc");
    in.dymc = v("dymc");
    setInput(in);
}

// Returns true and closes the dialog when the room was stored. After a refusal it stays open with
// the texts in place.
bool TFormxgfjxx::save()
{
    RoomInput in = input();
    std::optional<Refusal> refusal;
    try {
        refusal = saveEditedRoom(*m_ctx.db, in);
    } catch (...) {
        setInput(in);
        throw;
    }
    // Done for success and refusal alike, so the fields match what was handed to the save before
    // refuse moves the focus.
    setInput(in);
    if (refusal) {
        refuse(*refusal);
        return false;
    }
    accept();
    return true;
}

}  // namespace lk
