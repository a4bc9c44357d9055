/*
 * Takes one meter reading for a room, works out usage and amount as the figures change, and stores
 * it as a new or changed line. A fresh dialog is reset to the current year and month; to edit, the
 * caller then runs fillFrom(). The previous reading and price arrive through fetchPrevious() and,
 * being written into the fields, set off recompute(). m_filling holds back these reactions while
 * code fills several fields at once. save() hands the texts to saveMeterReading() and reports
 * success through readingSaved.
 */
#include "charging/ui/tformxzcb.h"
#include "base/errors.h"
#include "base/services.h"
#include "base/text.h"
#include "charging/chargelines.h"
#include "common/ui/keyfilters.h"
#include "register/pickers.h"
#include "register/rooms.h"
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

using namespace charging;

TFormxzcb::TFormxzcb(AppContext& ctx, QWidget* parent) : QDialog(parent), m_ctx(ctx)
{
    setObjectName(QStringLiteral("TFormxzcb"));
    setWindowTitle(QStringLiteral("新增抄表管理"));

    m_area = makeEditCombo(this, "ComboBox7");
    m_room = makeLineEdit(this, "editfjbh");
    m_roomSearch = makeButton(this, "BitBtn1", QStringLiteral(">>>"));
    m_roomSearch->setFixedWidth(40);
    m_roomName = makeLineEdit(this, "editfjmc");
    m_roomName->setReadOnly(true);
    m_item = new QComboBox(this);
    m_item->setObjectName(QStringLiteral("ComboBox1"));
    m_item->addItems(meterItems());
    m_building = makeLineEdit(this, "Edit21");
    m_building->setReadOnly(true);
    m_unit = makeLineEdit(this, "Edit22");
    m_unit->setReadOnly(true);
    m_note = makeLineEdit(this, "ebzsm");
    m_year = makeLineEdit(this, "editnf");
    m_month = makeLineEdit(this, "edityf");
    m_slipNo = makeLineEdit(this, "Edit10");
    m_previous = makeLineEdit(this, "Edit4");
    m_current = makeLineEdit(this, "Edit5");
    m_usage = makeLineEdit(this, "Edit6");
    m_price = makeLineEdit(this, "Edit7");
    m_amount = makeLineEdit(this, "Edit8");
    m_tenantId = makeLineEdit(this, "editfkiid");
    m_tenantId->setText(QStringLiteral("0"));
    m_tenantId->hide();
    for (QLineEdit* e : {m_previous, m_current, m_usage, m_price, m_amount})
        NumericKeyFilter(e);
    auto* again = makeButton(this, "spSkinButton6", QStringLiteral("上次抄表读数"));
    auto* save = makeButton(this, "spSkinButton13", QStringLiteral("保存"));
    auto* back = makeButton(this, "spSkinButton2", QStringLiteral("返回"));

    auto* room = new QGroupBox(this);
    auto* rg = new QGridLayout(room);
    auto label = [this](const char* t) { return new QLabel(QString::fromUtf8(t), this); };
    rg->addWidget(label("所属区域"), 0, 0);
    rg->addWidget(m_area, 0, 1);
    rg->addWidget(label("房间编号"), 0, 2);
    auto* roomRow = new QHBoxLayout;
    roomRow->addWidget(m_room, 1);
    roomRow->addWidget(m_roomSearch);
    rg->addLayout(roomRow, 0, 3);
    rg->addWidget(label("房间名称"), 1, 0);
    rg->addWidget(m_roomName, 1, 1);
    rg->addWidget(label("项目名称"), 1, 2);
    rg->addWidget(m_item, 1, 3);
    rg->addWidget(label("幢名称"), 2, 0);
    rg->addWidget(m_building, 2, 1);
    rg->addWidget(label("单元名称"), 2, 2);
    rg->addWidget(m_unit, 2, 3);
    rg->addWidget(label("备注说明"), 3, 0);
    rg->addWidget(m_note, 3, 1, 1, 3);

    auto* meter = new QGroupBox(this);
    meter->setObjectName(QStringLiteral("psdf"));
    auto* mg = new QGridLayout(meter);
    mg->addWidget(label("年份"), 0, 0);
    mg->addWidget(m_year, 0, 1);
    mg->addWidget(label("月份"), 0, 2);
    mg->addWidget(m_month, 0, 3);
    mg->addWidget(again, 0, 4);
    mg->addWidget(label("手工单号"), 1, 0);
    mg->addWidget(m_slipNo, 1, 1);
    mg->addWidget(label("上月度数"), 1, 2);
    mg->addWidget(m_previous, 1, 3);
    mg->addWidget(label("本月度数"), 2, 0);
    mg->addWidget(m_current, 2, 1);
    mg->addWidget(label("实际用量"), 2, 2);
    mg->addWidget(m_usage, 2, 3);
    mg->addWidget(label("单价"), 3, 0);
    mg->addWidget(m_price, 3, 1);
    mg->addWidget(label("金额"), 3, 2);
    mg->addWidget(m_amount, 3, 3);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(save);
    buttons->addWidget(back);
    auto* top = new QVBoxLayout(this);
    top->addWidget(room);
    top->addWidget(meter);
    top->addLayout(buttons);
    top->addWidget(m_tenantId);

    EnterMovesFocusAll(this);
    connectGuarded(m_roomSearch, &QPushButton::clicked, this, m_ctx.prompter, [this] { searchRoom(); });
    connectGuarded(again, &QPushButton::clicked, this, m_ctx.prompter, [this] { fetchPrevious(true); });
    // this-> is needed: a plain save would name the button declared above.
    connectGuarded(save, &QPushButton::clicked, this, m_ctx.prompter, [this] { this->save(); });
    connect(back, &QPushButton::clicked, this, &QDialog::reject);
    // Choosing an item fetches the previous reading unasked, hence fetchPrevious(false), except
    // while reset() or fillFrom() sets the box.
    connect(m_item, &QComboBox::currentTextChanged, this, [this] {
        if (!m_filling)
            guarded(m_ctx.prompter, [this] { fetchPrevious(false); });
    });
    // The amount is not connected, so one typed by hand stands until one of these four changes.
    for (QLineEdit* e : {m_previous, m_current, m_usage, m_price})
        connect(e, &QLineEdit::textChanged, this, [this] { recompute(); });

    guarded(m_ctx.prompter, [this] { reset(); });
}

void TFormxzcb::reset()
{
    m_filling = true;
    reloadCombo(m_area, rooms::lookupList(*m_ctx.db, words::kKindArea));
    for (QLineEdit* e : {m_room, m_roomName, m_year, m_month, m_slipNo, m_building, m_unit, m_previous, m_current,
                         m_usage, m_price, m_amount})
        e->clear();
    m_item->setCurrentIndex(m_item->findText(QString()));
    const QDate today = m_ctx.clock->today();
    m_year->setText(today.toString(QStringLiteral("yyyy")));
    m_month->setText(today.toString(QStringLiteral("M")));
    m_filling = false;
}

void TFormxzcb::fillFrom(const Record& line)
{
    // Keeps the stored figures as they are: otherwise setting the item would fetch the previous
    // reading and price, and each figure set would have usage and amount worked out anew.
    m_filling = true;
    m_area->setCurrentText(line.asString("ssqy"));
    m_room->setText(line.asString("fjbh"));
    m_roomName->setText(line.asString("fjmc"));
    const int item = m_item->findText(line.asString("fymc"));
    m_item->setCurrentIndex(item >= 0 ? item : m_item->findText(QString()));
    m_year->setText(line.asString("nf"));
    m_month->setText(line.asString("yf"));
    m_slipNo->setText(line.asString("sgdh"));
    // Electricity and water readings lie in separate fields. An electricity item reads scdbsl and
    // bcdbsl; any other, an unknown one included, reads scsbsl and bcsbsl.
    const bool power = meterKind(line.asString("fymc")) == words::kPower;
    m_previous->setText(line.asString(power ? "scdbsl" : "scsbsl"));
    m_current->setText(line.asString(power ? "bcdbsl" : "bcsbsl"));
    m_usage->setText(line.asString("sl"));
    m_price->setText(line.asString("dj"));
    // The dialog's one amount is filled from ssje, not ysfje: a line with ysfje 100 and ssje 90
    // opens with 90.
    m_amount->setText(line.asString("ssje"));
    m_building->setText(line.asString("zmc"));
    m_unit->setText(line.asString("dymc"));
    m_note->setText(line.asString("bzsm"));
    m_filling = false;
}

// Only the room number is trimmed. Numbers stay as typed, since saveMeterReading() checks them and
// names the field it refuses.
MeterInput TFormxzcb::input() const
{
    MeterInput in;
    in.area = m_area->currentText();
    in.fjbh = m_room->text().trimmed();
    in.fjmc = m_roomName->text();
    in.item = m_item->currentText();
    in.building = m_building->text();
    in.unit = m_unit->text();
    in.note = m_note->text();
    in.year = m_year->text();
    in.month = m_month->text();
    in.sgdh = m_slipNo->text();
    in.previous = m_previous->text();
    in.current = m_current->text();
    in.usage = m_usage->text();
    in.price = m_price->text();
    in.amount = m_amount->text();
    in.fkiid = m_tenantId->text();
    return in;
}

// Usage comes from the two readings, the amount from usage and price: 100 and 150 at 0.6 give 50
// and 30. Usage typed by hand is spared, as sender() is then m_usage: 40 gives 24. The next change
// of a reading or the price derives usage from the readings again. Writing the usage fires this
// method once more from within; that inner call leaves the usage alone, so the recursion ends
// there.
void TFormxzcb::recompute()
{
    if (m_filling)
        return;
    if (const auto u = meterUsage(m_previous->text(), m_current->text()); u && sender() != m_usage)
        m_usage->setText(*u);
    if (const auto a = meterAmount(m_usage->text(), m_price->text()))
        m_amount->setText(*a);
    else if (parseNumber(m_usage->text()) && parseNumber(m_price->text()))
        m_amount->clear();  // too large to state: never keep the old amount beside it
}

QWidget* TFormxzcb::widgetOf(MeterField f) const
{
    switch (f) {
    case MeterField::Item:
        return m_item;
    case MeterField::Room:
        return m_room;
    case MeterField::RoomName:
        return m_roomName;
    case MeterField::Previous:
        return m_previous;
    case MeterField::Year:
        return m_year;
    case MeterField::Month:
        return m_month;
    case MeterField::Current:
        return m_current;
    case MeterField::Usage:
        return m_usage;
    case MeterField::Price:
        return m_price;
    case MeterField::Amount:
        return m_amount;
    case MeterField::Area:
        return m_area;
    case MeterField::SlipNo:
        return m_slipNo;
    case MeterField::Note:
        return m_note;
    // A refusal tied to no field gives null, and save() then shows the message without moving the
    // focus.
    case MeterField::None:
        break;
    }
    return nullptr;
}

bool TFormxzcb::save()
{
    const MeterSaveResult r = saveMeterReading(*m_ctx.db, input(), m_ctx.db->currentOperatorCode, m_ctx.clock->today(),
                                               [this](const QString& question) {
        return m_ctx.prompter->ask(question);
    });
    if (r.saved == MeterSaved::Cancelled)
        return false;
    if (r.refusal) {
        m_ctx.prompter->message(r.refusal->message);
        if (QWidget* w = widgetOf(r.refusal->field))
            w->setFocus();
        return false;
    }
    // Emitted once the line is stored and before the fields are cleared; a directly connected list
    // reloads before the next statement runs.
    emit readingSaved();
    // After a new line the dialog stays open, so room, item, year and month are kept for the next
    // reading. The amount goes last, because clearing the others runs recompute(), which may write
    // it.
    for (QLineEdit* e : {m_previous, m_current, m_usage, m_price, m_amount})
        e->clear();
    if (r.saved == MeterSaved::Updated) {
        m_ctx.prompter->message(QStringLiteral("修改成功！"));
        accept();
    }
    return true;
}

void TFormxzcb::searchRoom()
{
    // The area limits the rooms offered, so it is required; the room number typed so far, blank or
    // not, goes along with it.
    if (m_area->currentText().isEmpty()) {
        m_ctx.prompter->message(QStringLiteral("所属区域不能为空！"));
        m_area->setFocus();
        return;
    }
    const auto room = pickRoom(m_ctx, this,
                               roomsForReading(*m_ctx.db, m_area->currentText(), m_room->text().trimmed()));
    if (!room)
        return;  // no choice changes nothing
    m_filling = true;
    m_room->setText(room->asString("fjbh"));
    m_roomName->setText(room->asString("fjmc"));
    // Taken from the same row as the room number, so that input() sends a room and tenant that
    // belong together. The previous reading is not fetched here; that takes a choice of item or
    // the button.
    m_tenantId->setText(QString::number(room->asInt("fkiid")));
    m_building->setText(room->asString("zmc"));
    m_unit->setText(room->asString("dymc"));
    m_filling = false;
}

// asked is true for the button and false for a change of item; only the button insists on year and
// month with a message. The month is checked but not used: previousReading() goes by room, item
// and year. An item of neither kind ends the call silently.
void TFormxzcb::fetchPrevious(bool asked)
{
    const QString item = m_item->currentText();
    if (meterKind(item).isEmpty())
        return;
    if (asked && m_year->text().trimmed().isEmpty()) {
        m_ctx.prompter->message(QStringLiteral("年份不能为空！"));
        m_year->setFocus();
        return;
    }
    if (asked && m_month->text().trimmed().isEmpty()) {
        m_ctx.prompter->message(QStringLiteral("月份不能为空！"));
        m_month->setFocus();
        return;
    }
    const auto year = parseInteger(m_year->text());
    if (!year)
        throw AppError(QStringLiteral("年份必须是数字！"));
    const PreviousReading p = previousReading(*m_ctx.db, m_room->text().trimmed(), item, *year);
    // An absent reading or price leaves its field as it is, and each is judged on its own.
    if (p.reading)
        m_previous->setText(*p.reading);
    // An empty price differs from an absent one: it overwrites the field, with 0 for electricity
    // and with blank for water.
    if (p.price) {
        // With history only in later years, electricity starts from a price of 0.
        const bool noFittingLine = p.price->isEmpty();
        m_price->setText(noFittingLine && meterKind(item) == words::kPower ? QStringLiteral("0") : *p.price);
    }
}

}  // namespace lk
