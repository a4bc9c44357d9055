/*
 * Builds the lease form and keeps period, end date, day count, rent and received amount in step
 * while the user fills it in. A change of period mode or count sets the end date and day count,
 * computeRent() turns these and the room's prices into the rent due, and amountChanged() derives
 * the received amount. LeasePolicy switches decide which of these steps run by themselves. For
 * saving, input() collects the fields and refusedAfterChecks() shows what the checks filled in or
 * refused. After a save, settleStep() and chargeRoom() lead on to the charge window; from then on
 * an error closes the dialog as accepted, because the save stands.
 */
#include "leasing/ui/leasedialog.h"
#include "common/ui/datefield.h"
#include "base/errors.h"
#include "base/text.h"
#include "common/ui/widgethelpers.h"
#include "charging/chargelines.h"
#include "charging/ui/tformfjsf.h"
#include "leasing/boardactions.h"
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

namespace lk {

using namespace leasing;

namespace {

// Read-only stops typing but not setText(), which is how the room's data and the day count get
// into such fields.
QLineEdit* field(QWidget* parent, const char* name, bool readOnly = false)
{
    QLineEdit* e = makeLineEdit(parent, name);
    e->setReadOnly(readOnly);
    if (readOnly)
        e->setStyleSheet(QStringLiteral("QLineEdit { background: #f0f0f0; }"));
    return e;
}

}  // namespace

// Creates the widgets first, then lays them out, sets the tab order and connects the signals, and
// installs the event filters last. The handlers read many of the fields, so a new widget has to
// exist before the connections that can reach it.
LeaseDialogBase::LeaseDialogBase(AppContext& ctx, QWidget* parent, const QString& areaName, const LeasePolicy& policy)
    : QDialog(parent), m_ctx(ctx), m_policy(policy)
{
    // Fixed border, no caption buttons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setModal(true);

    m_roomNo = field(this, "Edit1", true);
    m_roomName = field(this, "Edit2", true);
    m_roomType = field(this, "Edit15");
    // The room type, serial and tenant id are kept off the form; their fields hold values that
    // input() collects.
    m_roomType->setVisible(false);
    m_price = field(this, "Edit18", true);
    // The object name of this field is given by the caller, so it is created without one and named
    // afterwards.
    m_area = field(this, "", true);
    m_area->setObjectName(areaName);
    m_building = field(this, "Edit21", true);
    m_unit = field(this, "Edit22", true);
    m_serial = field(this, "Edit4", true);
    m_serial->setVisible(false);
    m_manualNo = field(this, "Edit5");
    m_tenantName = field(this, "Edit3");
    m_tenantId = field(this, "editfkiid");
    m_tenantId->setVisible(false);
    m_occupants = field(this, "Edit16");
    m_priceLabel = new QLabel(QStringLiteral("租价"), this);
    m_priceLabel->setObjectName(QStringLiteral("ldj"));
    m_countUnit = new QLabel(QStringLiteral("月"), this);
    m_countUnit->setObjectName(QStringLiteral("Label10"));

    m_byMonth = new QRadioButton(QStringLiteral("按月"), this);
    m_byMonth->setObjectName(QStringLiteral("rb1"));
    m_byDay = new QRadioButton(QStringLiteral("按天"), this);
    m_byDay->setObjectName(QStringLiteral("rb2"));
    m_byYear = new QRadioButton(QStringLiteral("按年"), this);
    m_byYear->setObjectName(QStringLiteral("rb3"));
    m_byMonth->setChecked(true);

    m_count = new QComboBox(this);
    m_count->setObjectName(QStringLiteral("ComboBox1"));
    m_count->setEditable(true);
    // A typed count is used but not added to the list, which keeps the entries as refillCounts()
    // set them.
    m_count->setInsertPolicy(QComboBox::NoInsert);
    m_count->setMaxVisibleItems(26);

    m_start = new DateField(ctx, this);
    m_start->setNames(QStringLiteral("Edit6"), QStringLiteral("BitBtn2"));
    m_end = new DateField(ctx, this);
    m_end->setNames(QStringLiteral("Edit7"), QStringLiteral("BitBtn3"));
    m_contractEnd = new DateField(ctx, this);
    m_contractEnd->setNames(QStringLiteral("Edit20"), QStringLiteral("BitBtn6"));
    // The handlers of datePicked below choose the next field for start and end themselves, so the
    // date fields must not move the focus as well.
    for (DateField* d : {m_start, m_end, m_contractEnd})
        d->setMoveFocusOnPick(false);

    m_dayCount = field(this, "Edit14", true);
    m_rentDue = field(this, "Edit11");
    m_discount = field(this, "Edit12");
    m_received = field(this, "Edit13");
    m_powerReading = field(this, "Edit8");
    m_waterReading = field(this, "Edit9");
    m_note = field(this, "Edit10");

    m_computeRent = makeButton(this, "spSkinButton2", QStringLiteral("计算租金"));
    m_save = makeButton(this, "spSkinButton8", QStringLiteral("保存"));
    m_back = makeButton(this, "spSkinButton1", QStringLiteral("返回"));

    m_modeTimer = new QTimer(this);
    m_modeTimer->setObjectName(QStringLiteral("Timer1"));
    m_modeTimer->setInterval(500);
    m_modeTimer->setSingleShot(true);

    // Layout: three label/field pairs a row.
    m_grid = new QGridLayout;
    m_grid->setHorizontalSpacing(8);
    m_grid->setVerticalSpacing(18);
    // Pair n takes columns 2n and 2n + 1, label first: pair 2 lies in columns 4 and 5.
    auto put = [this](int row, int pair, const QString& label, QWidget* w) {
        m_grid->addWidget(addLabel(label, w), row, pair * 2, Qt::AlignRight);
        m_grid->addWidget(w, row, pair * 2 + 1);
    };
    put(0, 0, QStringLiteral("房间编号"), m_roomNo);
    put(0, 1, QStringLiteral("房间名称"), m_roomName);
    // The price label is placed by hand because it already exists as a member: its caption changes
    // with the period mode, and modeChoice() reads the mode back from it.
    m_labels.insert(m_price, m_priceLabel);
    m_grid->addWidget(m_priceLabel, 0, 4, Qt::AlignRight);
    m_grid->addWidget(m_price, 0, 5);
    put(1, 0, QStringLiteral("所属区域"), m_area);
    put(1, 1, QStringLiteral("幢名称"), m_building);
    put(1, 2, QStringLiteral("单元名称"), m_unit);
    put(2, 0, QStringLiteral("手工单号"), m_manualNo);
    auto* tenant = new QWidget(this);
    m_tenantBox = new QHBoxLayout(tenant);
    m_tenantBox->setContentsMargins(0, 0, 0, 0);
    m_tenantBox->addWidget(m_tenantName, 1);
    m_labels.insert(m_tenantName, new QLabel(QStringLiteral("房客姓名"), this));
    m_grid->addWidget(m_labels.value(m_tenantName), 2, 2, Qt::AlignRight);
    m_grid->addWidget(tenant, 2, 3);
    put(2, 2, QStringLiteral("房客人数"), m_occupants);
    put(3, 0, QStringLiteral("租赁起始"), m_start);
    auto* modes = new QWidget(this);
    auto* ml = new QHBoxLayout(modes);
    ml->setContentsMargins(0, 0, 0, 0);
    ml->addWidget(m_byMonth);
    ml->addWidget(m_byDay);
    ml->addWidget(m_byYear);
    m_grid->addWidget(modes, 3, 2, 1, 2);
    auto* count = new QWidget(this);
    auto* cl = new QHBoxLayout(count);
    cl->setContentsMargins(0, 0, 0, 0);
    cl->addWidget(m_count, 1);
    cl->addWidget(m_countUnit);
    m_grid->addWidget(new QLabel(QStringLiteral("租期数量"), this), 3, 4, Qt::AlignRight);
    m_grid->addWidget(count, 3, 5);
    put(4, 0, QStringLiteral("租赁结束"), m_end);
    put(4, 1, QStringLiteral("租期天数"), m_dayCount);
    put(4, 2, QStringLiteral("合同到期日"), m_contractEnd);
    put(5, 0, QStringLiteral("应收租金"), m_rentDue);
    put(5, 1, QStringLiteral("折扣金额"), m_discount);
    put(5, 2, QStringLiteral("实收金额"), m_received);
    put(6, 0, QStringLiteral("开租时电表度数"), m_powerReading);
    put(6, 1, QStringLiteral("开租时水表度数"), m_waterReading);
    m_grid->addWidget(addLabel(QStringLiteral("单据备注"), m_note), 7, 0, Qt::AlignRight);
    m_grid->addWidget(m_note, 7, 1, 1, 5);
    // Only the field columns take up extra width; the label columns keep the width of their texts.
    for (int c : {1, 3, 5})
        m_grid->setColumnStretch(c, 1);
    m_grid->setRowStretch(8, 1);  // spare height goes below the fields

    auto* buttons = m_buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_computeRent);
    buttons->addWidget(m_save);
    buttons->addWidget(m_back);
    for (QPushButton* b : {m_computeRent, m_save, m_back})
        b->setMinimumSize(96, 34);

    auto* box = new QGroupBox(this);
    box->setLayout(m_grid);
    auto* top = new QVBoxLayout(this);
    top->addWidget(box, 1);
    top->addLayout(buttons);
    resize(788, 559);
    setMinimumSize(720, 420);

    // Tab order follows the form: the Enter order of the rent-out.
    setTabOrder(m_manualNo, m_tenantName);
    setTabOrder(m_tenantName, m_occupants);
    setTabOrder(m_occupants, m_start->edit());
    setTabOrder(m_start->edit(), m_count);
    setTabOrder(m_count, m_end->edit());
    setTabOrder(m_end->edit(), m_rentDue);
    setTabOrder(m_rentDue, m_discount);
    setTabOrder(m_discount, m_received);
    setTabOrder(m_received, m_powerReading);
    setTabOrder(m_powerReading, m_waterReading);
    setTabOrder(m_waterReading, m_note);

    Prompter* p = m_ctx.prompter;
    connectGuarded(m_modeTimer, &QTimer::timeout, this, p, [this] { modeChoice(); });
    // clicked() comes from the user and not from setChecked(), so code can switch the radio
    // buttons without running periodSwitch(). Code that wants both has to call it, as modeChoice()
    // does.
    connectGuarded(m_byMonth, &QRadioButton::clicked, this, p, [this] { periodSwitch(PeriodMode::Month); });
    connectGuarded(m_byDay, &QRadioButton::clicked, this, p, [this] { periodSwitch(PeriodMode::Day); });
    connectGuarded(m_byYear, &QRadioButton::clicked, this, p, [this] { periodSwitch(PeriodMode::Year); });
    // editTextChanged also fires when code fills the box. m_quietCount tells the two apart;
    // without it refillCounts() would run countChanged() on half-filled contents.
    connect(m_count, &QComboBox::editTextChanged, this, [this] {
        if (!m_quietCount)
            guarded(m_ctx.prompter, [this] { countChanged(); });
    });
    connectGuarded(m_computeRent, &QPushButton::clicked, this, p, [this] { computeRent(); });
    // textChanged also reports setText(), so a rent written by computeRent() updates the received
    // amount just as a typed one does.
    connect(m_rentDue, &QLineEdit::textChanged, this, [this] { amountChanged(); });
    connect(m_discount, &QLineEdit::textChanged, this, [this] { amountChanged(); });
    // An empty day count is skipped, since computeRent() in day mode would at once put "0" into
    // the field the user has just cleared.
    connect(m_dayCount, &QLineEdit::textChanged, this, [this] {
        if (m_policy.rentOnDayCountChange && !m_dayCount->text().isEmpty())
            guarded(m_ctx.prompter, [this] { computeRent(); });
    });
    // The focus moves on before the dates are read, so the cursor is at the next field even if a
    // date turns out to be unreadable.
    connectGuarded(m_start, &DateField::datePicked, this, p, [this] {
        m_count->setFocus(Qt::OtherFocusReason);
        dayCountFromDates();
    });
    connectGuarded(m_end, &DateField::datePicked, this, p, [this] {
        m_rentDue->setFocus(Qt::OtherFocusReason);
        dayCountFromDates();
    });
    connect(m_end->edit(), &QLineEdit::textChanged, this, [this] { endChanged(); });
    // textEdited reports typing only, while the end date above uses textChanged. That way the
    // dialog can fill in the contract end by setText() without marking it as the user's own entry;
    // a picked date does count as one.
    connect(m_contractEnd->edit(), &QLineEdit::textEdited, this, [this] { m_contractEndEdited = true; });
    connect(m_contractEnd, &DateField::datePicked, this, [this] { m_contractEndEdited = true; });

    if (m_policy.enterChain) {
        QWidget* const order[] = {m_manualNo, m_tenantName, m_occupants, m_start->edit(), m_count,        m_end->edit(),
                                  m_rentDue,  m_discount,   m_received,  m_powerReading,  m_waterReading, m_note};
        // Twelve fields give eleven links. The note is last and has no successor, so the chain
        // does not take Enter there.
        for (size_t k = 0; k + 1 < std::size(order); ++k)
            setEnterNext(order[k], order[k + 1]);
    }
    // Readings may carry a minus sign, amounts may not, and the number of occupants takes digits
    // alone.
    if (m_policy.filterKeys) {
        const QString digits = QStringLiteral("0123456789");
        for (QLineEdit* e : {m_rentDue, m_discount, m_received})
            setCharFilter(e, digits + QLatin1Char('.'));
        for (QLineEdit* e : {m_powerReading, m_waterReading})
            setCharFilter(e, digits + QStringLiteral("-."));
        setCharFilter(m_occupants, digits);
    }
    // Needed whatever the policy says, because eventFilter() also handles the focus changes of the
    // date fields. Qt keeps a filter installed twice on one object only once, so fields already in
    // the Enter chain do not get their events handled double.
    m_start->edit()->installEventFilter(this);
    m_end->edit()->installEventFilter(this);
    m_contractEnd->edit()->installEventFilter(this);
}

QLabel* LeaseDialogBase::addLabel(const QString& text, QWidget* w)
{
    auto* l = new QLabel(text, this);
    m_labels.insert(w, l);
    return l;
}

// Copies the room's row into the form. The charging basis selects both the price caption and the
// column the price comes from; a basis without a caption leaves label and price as they were.
// Checking the day button at the end does not start periodSwitch(), so dates, counts and rent stay
// untouched here.
void LeaseDialogBase::fillFromRoom(const Record& room)
{
    m_roomNo->setText(room.asString(QStringLiteral("fjbh")));
    m_roomName->setText(room.asString(QStringLiteral("fjmc")));
    m_roomType->setText(room.asString(QStringLiteral("fjlx")));
    m_building->setText(room.asString(QStringLiteral("zmc")));
    m_unit->setText(room.asString(QStringLiteral("dymc")));
    m_area->setText(room.asString(QStringLiteral("ssqy")));
    const QString basis = room.asString(QStringLiteral("czlx"));
    const QString caption = priceCaptionForBasis(basis);
    if (!caption.isEmpty()) {
        m_priceLabel->setText(caption);
        m_price->setText(room.asString(priceColumnForBasis(basis)));
    }
    m_byDay->setChecked(true);
}

// Month is the answer whenever neither of the other two buttons is checked.
PeriodMode LeaseDialogBase::mode() const
{
    if (m_byYear->isChecked())
        return PeriodMode::Year;
    if (m_byDay->isChecked())
        return PeriodMode::Day;
    return PeriodMode::Month;
}

void LeaseDialogBase::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (m_opened)
        return;
    // Set before opening() runs, so a further show event, even one during opening() or after it
    // failed, does not start it again.
    m_opened = true;
    guarded(m_ctx.prompter, [this] { opening(); });
}

// Read anew on each call, so prices changed in the meantime take effect. A room that no longer
// exists gives an invalid Record, which callers have to test for.
Record LeaseDialogBase::roomRow() const
{
    Query q(*m_ctx.db);
    q.add(QStringLiteral("select * from zf_fjb where fjbh = :fjbh"));
    q.bind(QStringLiteral("fjbh"), m_roomNo->text());
    q.open();
    return q.isEmpty() ? Record() : q.current();
}

void LeaseDialogBase::setCount(const QString& text)
{
    m_quietCount = true;
    m_count->setEditText(text);
    m_quietCount = false;
}

// Clearing, filling and setting the text can each report a text change, so the quiet flag spans
// all of them. The count left in the box is the default that periodSwitch() uses for the end date.
void LeaseDialogBase::refillCounts(PeriodMode mode)
{
    m_quietCount = true;
    m_count->clear();
    m_count->addItems(countList(mode));
    m_count->setEditText(QString::number(modeInfo(mode).defaultCount));
    m_quietCount = false;
}

// Forgetting the earlier edit lets the contract end follow the end date again.
void LeaseDialogBase::resetForOpening()
{
    m_contractEndEdited = false;
    m_countUnit->setText(QStringLiteral("月"));
    refillCounts(PeriodMode::Month);
}

QString LeaseDialogBase::readingFor(bool electricity) const
{
    return openingReading(*m_ctx.db, m_roomNo->text(), electricity, m_ctx.clock->today().year());
}

void LeaseDialogBase::modeChoice()
{
    m_modeTimer->stop();
    // Taken from the caption before periodSwitch() replaces it; a caption that means neither year
    // nor month counts as day.
    const PeriodMode m = modeFromPriceCaption(m_priceLabel->text());
    (m == PeriodMode::Year ? m_byYear : m == PeriodMode::Month ? m_byMonth : m_byDay)->setChecked(true);
    periodSwitch(m);
    if (m_policy.rentAtOpening)
        computeRent();
}

namespace {

// Throws instead of returning an invalid date, so the caller ends before it writes fields that
// depend on it. The text in what goes in front of the message to name the field.
QDate requireDate(const QString& text, const QString& what)
{
    const auto d = parseDate(text.trimmed());
    if (!d)
        throw AppError(what + QStringLiteral("格式不对！"));
    return *d;
}

}  // namespace

// Rebuilds everything that depends on the period mode, in order of dependence: captions and count
// list, a start date if there is none, the end from start and default count, the day count from
// both, and the price from the mode's column. An unreadable start stops it after the count list,
// with end, day count and price still as before.
void LeaseDialogBase::periodSwitch(PeriodMode m)
{
    const PeriodModeInfo& info = modeInfo(m);
    m_countUnit->setText(info.unitCaption);
    m_priceLabel->setText(info.priceCaption);
    refillCounts(m);
    if (m_start->text().trimmed().isEmpty())
        m_start->setDate(m_ctx.clock->today());
    const QDate start = requireDate(m_start->text(), QStringLiteral("租赁起始日期"));
    const QDate end = periodEnd(start, m, info.defaultCount);
    m_end->setDate(end);
    // Under rentOnDayCountChange a new text here already starts computeRent(). That is fine before
    // m_price is filled, because the rent is worked out from the room's row and not from the price
    // field.
    m_dayCount->setText(QString::number(dayCount(start, end)));
    const Record room = roomRow();
    m_price->setText(room.isValid() ? room.asString(info.priceColumn) : QString());
    // Setting the same day count again changes no text; the rent still follows.
    if (m_policy.rentOnDayCountChange)
        computeRent();
}

// Runs while the user types, so an empty count or start is passed over silently. Zero is accepted;
// text that is no integer and negative numbers are reported and leave end date and rent alone.
void LeaseDialogBase::countChanged()
{
    const QString countText = m_count->currentText().trimmed();
    if (m_start->text().trimmed().isEmpty() || countText.isEmpty())
        return;
    const auto count = parseInteger(countText);
    if (!count) {
        m_ctx.prompter->message(QStringLiteral("数据格式不对！"));
        return;
    }
    if (*count < 0) {
        m_ctx.prompter->message(QStringLiteral("租期数量不能是负数！"));
        return;
    }
    const QDate start = requireDate(m_start->text(), QStringLiteral("租赁起始日期"));
    const QDate end = periodEnd(start, mode(), int(*count));
    // A changed end text also runs endChanged(), which may carry the date over to the contract
    // end.
    m_end->setDate(end);
    m_dayCount->setText(QString::number(dayCount(start, end)));
    if (!m_policy.rentOnlyByButton)
        computeRent();
}

// The reverse of countChanged(): dates set by hand give the day count, while the count box keeps
// its value. With one date still missing it waits without a message.
void LeaseDialogBase::dayCountFromDates()
{
    if (m_start->text().trimmed().isEmpty() || m_end->text().trimmed().isEmpty())
        return;
    const QDate start = requireDate(m_start->text(), QStringLiteral("租赁起始日期"));
    const QDate end = requireDate(m_end->text(), QStringLiteral("租赁结束日期"));
    m_dayCount->setText(QString::number(dayCount(start, end)));
}

// Day mode charges by the day count field, month and year mode by the count box; the value not
// used stays 0. A missing room leaves the present rent in place.
void LeaseDialogBase::computeRent()
{
    const Record room = roomRow();
    if (!room.isValid())
        return;
    const Prices prices{room.asFloat(QStringLiteral("rzjg")), room.asFloat(QStringLiteral("yzjg")),
                        room.asFloat(QStringLiteral("nzjg"))};
    const PeriodMode m = mode();
    qint64 count = 0, days = 0;
    if (m == PeriodMode::Day) {
        // Writing "0" can start computeRent() again through textChanged. The inner call finds the
        // field filled, so it goes no deeper.
        if (m_dayCount->text().isEmpty())
            m_dayCount->setText(QStringLiteral("0"));
        const auto d = parseInteger(m_dayCount->text());
        if (!d)
            throw AppError(QStringLiteral("租期天数格式不对！"));
        days = *d;
    } else {
        const auto c = parseInteger(m_count->currentText().trimmed());
        if (!c) {
            m_ctx.prompter->message(QStringLiteral("数据格式不对！"));
            return;
        }
        count = *c;
    }
    m_rentDue->setText(fmtNum(rentDue(m, count, days, prices)));
}

// Copies the end date until the user has typed or picked a contract end.
void LeaseDialogBase::endChanged()
{
    // A refused end corrected later must not stay behind in the contract end.
    if (m_policy.contractEndFollowsEnd && !m_contractEndEdited)
        m_contractEnd->setText(m_end->text());
}

// For the date fields this is the inner line edit, which is the part that takes the cursor and
// that eventFilter() watches.
QWidget* LeaseDialogBase::widgetFor(LeaseField field) const
{
    switch (field) {
    case LeaseField::Tenant:
        return m_tenantName;
    case LeaseField::Occupants:
        return m_occupants;
    case LeaseField::Count:
        return m_count;
    case LeaseField::Start:
        return m_start->edit();
    case LeaseField::End:
        return m_end->edit();
    case LeaseField::DayCount:
        return m_dayCount;
    case LeaseField::ContractEnd:
        return m_contractEnd->edit();
    case LeaseField::PowerReading:
        return m_powerReading;
    case LeaseField::WaterReading:
        return m_waterReading;
    case LeaseField::RentDue:
        return m_rentDue;
    case LeaseField::Discount:
        return m_discount;
    case LeaseField::Received:
        return m_received;
    case LeaseField::SlipNo:
        return m_manualNo;
    case LeaseField::Note:
        return m_note;
    case LeaseField::None:
        break;
    }
    return nullptr;
}

// A refusal that names no field shows its message and leaves the focus alone.
void LeaseDialogBase::showRefusal(const SaveRefusal& r)
{
    m_ctx.prompter->message(r.message);
    if (QWidget* w = widgetFor(r.field))
        w->setFocus(Qt::OtherFocusReason);
}

// Hands everything over as text and leaves the parsing to the checks. Counts, dates, amounts,
// readings and price are trimmed; room data, slip number, tenant and note go as they stand.
RentOutInput LeaseDialogBase::input() const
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

// Values that in holds for fields left empty are shown on the form, whether or not there is a
// refusal; what the user typed is not overwritten. Returns true when the caller has to stop, and
// by then the message has been shown and, if the refusal asks for it, the dialog closed as
// rejected.
bool LeaseDialogBase::refusedAfterChecks(const RentOutInput& in, const std::optional<SaveRefusal>& refusal)
{
    if (m_occupants->text().trimmed().isEmpty() && !in.rs.isEmpty())
        m_occupants->setText(in.rs);
    if (m_price->text().trimmed().isEmpty() && !in.price.isEmpty())
        m_price->setText(in.price);
    // Setting the discount runs amountChanged(), which works out the received amount again if a
    // rent due is present.
    if (m_discount->text().trimmed().isEmpty() && !in.discount.isEmpty())
        m_discount->setText(in.discount);
    if (!refusal)
        return false;
    showRefusal(*refusal);
    if (refusal->closeDialog)
        reject();
    return true;
}

// Goes on to the charge window only if the room has pending lines. With none, a message is shown
// and the dialog stays open; if counting fails, beforeChargeWindow() has already reported it and
// closed the dialog.
void LeaseDialogBase::settleStep()
{
    qint64 pending = 0;
    if (!beforeChargeWindow([&] { pending = charging::pendingCount(*m_ctx.db, m_roomNo->text()); }))
        return;
    if (pending == 0) {
        m_ctx.prompter->message(QStringLiteral("没有收费记录要结算！"));
        return;
    }
    chargeRoom();
}

// Runs a step that follows a completed save. On an exception it shows the text made by said() and
// ends the dialog with accept() rather than reject(), since the data is already stored. After
// false the caller must return without further work on the form.
bool LeaseDialogBase::stepAfterSave(const std::function<void()>& step,
                                    const std::function<QString(const std::exception&)>& said)
{
    try {
        step();
        return true;
    } catch (const std::exception& e) {
        m_ctx.prompter->error(said(e));
    }
    accept();
    return false;
}

bool LeaseDialogBase::beforeChargeWindow(const std::function<void()>& step)
{
    return stepAfterSave(step, [this](const std::exception& e) { return chargeWindowNotOpened(m_savedNote, e); });
}

void LeaseDialogBase::chargeRoom()
{
    // Without a charge window hook the handover is skipped and the form is just cleared. With one,
    // the handover is read from the database first and then completed from the form; a tenant id
    // that is no integer is passed as 0.
    if (auto& open = m_ctx.hooks.chargeWindow) {
        ChargeHandover h;
        if (!beforeChargeWindow([&] { h = chargeHandoverFor(*m_ctx.db, m_roomNo->text()); }))
            return;
        h.fjbh = m_roomNo->text();
        h.fjmc = m_roomName->text();
        h.fjlx = m_roomType->text();
        h.fkiid = parseInteger(m_tenantId->text()).value_or(0);
        h.savedBefore = m_savedNote;
        if (!open(m_ctx, this, h)) {
            // The save stands but nothing was charged: the dialog closes, and
            // the board shows the room as it now is, its lines still pending.
            accept();
            return;
        }
    }
    // These fields are emptied last, because the handover above and the pending count in
    // settleStep() read the room number from the form.
    m_roomNo->clear();
    m_roomName->clear();
    m_tenantName->clear();
    m_manualNo->clear();
}

// Received is rent due less discount: 1200 and 200 give 1000. Both have to be filled, otherwise
// the received amount keeps its value.
void LeaseDialogBase::amountChanged()
{
    if (m_rentDue->text().isEmpty() || m_discount->text().isEmpty())
        return;
    // Under this policy a minus sign anywhere in the rent due holds back the calculation.
    if (m_policy.negativeDueWaits && m_rentDue->text().contains(QLatin1Char('-')))
        return;
    const auto due = parseNumber(m_rentDue->text());
    const auto discount = parseNumber(m_discount->text());
    // Half-typed numbers ("12.") wait for the rest.
    if (due && discount)
        m_received->setText(fmtNum(*due - *discount));
}

void LeaseDialogBase::setEnterNext(QWidget* from, QWidget* to)
{
    m_enterNext.insert(from, to);
    from->installEventFilter(this);
}

void LeaseDialogBase::setCharFilter(QWidget* field, const QString& allowed)
{
    m_allowed.insert(field, allowed);
    field->installEventFilter(this);
}

// Returning true swallows the event. Enter is tested against the chain first, so a field that also
// has a character filter still moves on; the focus events serve the date fields.
bool LeaseDialogBase::eventFilter(QObject* o, QEvent* e)
{
    if (e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        const bool enter = k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter;
        if (enter && m_enterNext.contains(o)) {
            if (QWidget* next = m_enterNext.value(o))
                next->setFocus(Qt::TabFocusReason);
            return true;
        }
        if (m_allowed.contains(o)) {
            // A filtered field outside the chain swallows Enter, which would otherwise reach the
            // dialog and could press its default button.
            if (enter)
                return true;
            const QString t = k->text();
            // Only printable characters typed without Ctrl, Alt or Meta are checked, so Backspace,
            // the arrow keys and shortcuts keep working in filtered fields.
            const bool plain = !t.isEmpty() && t.at(0).isPrint()
                               && !(k->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
            if (plain && !m_allowed.value(o).contains(t.at(0)))
                return true;
        }
    } else if (e->type() == QEvent::FocusOut) {
        // Leaving the field, not the window (a message box or the date picker).
        const auto reason = static_cast<QFocusEvent*>(e)->reason();
        const bool left = reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason;
        if (left && (o == m_start->edit() || o == m_end->edit())) {
            guarded(m_ctx.prompter, [this] { dayCountFromDates(); });
            // Fills an empty contract end even if the user had edited it before; endChanged() no
            // longer does so once the edit is marked.
            if (o == m_end->edit() && m_policy.contractEndFollowsEnd && m_contractEnd->text().isEmpty())
                m_contractEnd->setText(m_end->text());
        }
    } else if (e->type() == QEvent::FocusIn) {
        // Entering an empty contract end offers the end date whatever the policy. As setText() is
        // not an edit, the field can still follow later changes of the end date.
        if (o == m_contractEnd->edit() && m_contractEnd->text().isEmpty())
            m_contractEnd->setText(m_end->text());
    }
    return QDialog::eventFilter(o, e);
}

}  // namespace lk
