#include "leasing/ui/leasedialog.h"
#include "common/ui/datefield.h"
#include "base/errors.h"
#include "base/text.h"
#include "leasing/rentout.h"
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

QLineEdit* field(QWidget* parent, const char* name, bool readOnly = false)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setReadOnly(readOnly);
    if (readOnly)
        e->setStyleSheet(QStringLiteral("QLineEdit { background: #f0f0f0; }"));
    return e;
}

QPushButton* pushButton(QWidget* parent, const char* name, const QString& caption)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    // Enter in a field must never press a button.
    b->setAutoDefault(false);
    b->setDefault(false);
    return b;
}

} // namespace

LeaseDialogBase::LeaseDialogBase(AppContext& ctx, QWidget* parent, const QString& areaName)
    : QDialog(parent), m_ctx(ctx)
{
    // Fixed border, no caption buttons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setModal(true);

    Edit1 = field(this, "Edit1", true);
    Edit2 = field(this, "Edit2", true);
    Edit15 = field(this, "Edit15");
    Edit15->setVisible(false);
    Edit18 = field(this, "Edit18", true);
    m_area = field(this, "", true);
    m_area->setObjectName(areaName);
    Edit21 = field(this, "Edit21", true);
    Edit22 = field(this, "Edit22", true);
    Edit4 = field(this, "Edit4", true);
    Edit4->setVisible(false);
    Edit5 = field(this, "Edit5");
    Edit3 = field(this, "Edit3");
    editfkiid = field(this, "editfkiid");
    editfkiid->setVisible(false);
    Edit16 = field(this, "Edit16");
    ldj = new QLabel(QStringLiteral("租价"), this);
    ldj->setObjectName(QStringLiteral("ldj"));
    Label10 = new QLabel(QStringLiteral("月"), this);
    Label10->setObjectName(QStringLiteral("Label10"));

    rb1 = new QRadioButton(QStringLiteral("按月"), this);
    rb1->setObjectName(QStringLiteral("rb1"));
    rb2 = new QRadioButton(QStringLiteral("按天"), this);
    rb2->setObjectName(QStringLiteral("rb2"));
    rb3 = new QRadioButton(QStringLiteral("按年"), this);
    rb3->setObjectName(QStringLiteral("rb3"));
    rb1->setChecked(true);

    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setEditable(true);
    ComboBox1->setInsertPolicy(QComboBox::NoInsert);
    ComboBox1->setMaxVisibleItems(26);

    m_start = new DateField(ctx, this);
    m_start->setNames(QStringLiteral("Edit6"), QStringLiteral("BitBtn2"));
    m_end = new DateField(ctx, this);
    m_end->setNames(QStringLiteral("Edit7"), QStringLiteral("BitBtn3"));
    m_contractEnd = new DateField(ctx, this);
    m_contractEnd->setNames(QStringLiteral("Edit20"), QStringLiteral("BitBtn6"));
    for (DateField* d : {m_start, m_end, m_contractEnd})
        d->setMoveFocusOnPick(false);

    Edit14 = field(this, "Edit14", true);
    Edit11 = field(this, "Edit11");
    Edit12 = field(this, "Edit12");
    Edit13 = field(this, "Edit13");
    Edit8 = field(this, "Edit8");
    Edit9 = field(this, "Edit9");
    Edit10 = field(this, "Edit10");

    spSkinButton2 = pushButton(this, "spSkinButton2", QStringLiteral("计算租金"));
    spSkinButton8 = pushButton(this, "spSkinButton8", QStringLiteral("保存"));
    spSkinButton1 = pushButton(this, "spSkinButton1", QStringLiteral("返回"));

    m_timer1 = new QTimer(this);
    m_timer1->setObjectName(QStringLiteral("Timer1"));
    m_timer1->setInterval(500);
    m_timer1->setSingleShot(true);

    // Layout: three label/field pairs a row.
    m_grid = new QGridLayout;
    m_grid->setHorizontalSpacing(8);
    m_grid->setVerticalSpacing(18);
    auto put = [this](int row, int pair, const QString& label, QWidget* w) {
        m_grid->addWidget(addLabel(label, w), row, pair * 2, Qt::AlignRight);
        m_grid->addWidget(w, row, pair * 2 + 1);
    };
    put(0, 0, QStringLiteral("房间编号"), Edit1);
    put(0, 1, QStringLiteral("房间名称"), Edit2);
    m_labels.insert(Edit18, ldj);
    m_grid->addWidget(ldj, 0, 4, Qt::AlignRight);
    m_grid->addWidget(Edit18, 0, 5);
    put(1, 0, QStringLiteral("所属区域"), m_area);
    put(1, 1, QStringLiteral("幢名称"), Edit21);
    put(1, 2, QStringLiteral("单元名称"), Edit22);
    put(2, 0, QStringLiteral("手工单号"), Edit5);
    auto* tenant = new QWidget(this);
    m_tenantBox = new QHBoxLayout(tenant);
    m_tenantBox->setContentsMargins(0, 0, 0, 0);
    m_tenantBox->addWidget(Edit3, 1);
    m_labels.insert(Edit3, new QLabel(QStringLiteral("房客姓名"), this));
    m_grid->addWidget(m_labels.value(Edit3), 2, 2, Qt::AlignRight);
    m_grid->addWidget(tenant, 2, 3);
    put(2, 2, QStringLiteral("房客人数"), Edit16);
    put(3, 0, QStringLiteral("租赁起始"), m_start);
    auto* modes = new QWidget(this);
    auto* ml = new QHBoxLayout(modes);
    ml->setContentsMargins(0, 0, 0, 0);
    ml->addWidget(rb1);
    ml->addWidget(rb2);
    ml->addWidget(rb3);
    m_grid->addWidget(modes, 3, 2, 1, 2);
    auto* count = new QWidget(this);
    auto* cl = new QHBoxLayout(count);
    cl->setContentsMargins(0, 0, 0, 0);
    cl->addWidget(ComboBox1, 1);
    cl->addWidget(Label10);
    m_grid->addWidget(new QLabel(QStringLiteral("租期数量"), this), 3, 4, Qt::AlignRight);
    m_grid->addWidget(count, 3, 5);
    put(4, 0, QStringLiteral("租赁结束"), m_end);
    put(4, 1, QStringLiteral("租期天数"), Edit14);
    put(4, 2, QStringLiteral("合同到期日"), m_contractEnd);
    put(5, 0, QStringLiteral("应收租金"), Edit11);
    put(5, 1, QStringLiteral("折扣金额"), Edit12);
    put(5, 2, QStringLiteral("实收金额"), Edit13);
    put(6, 0, QStringLiteral("开租时电表度数"), Edit8);
    put(6, 1, QStringLiteral("开租时水表度数"), Edit9);
    m_grid->addWidget(addLabel(QStringLiteral("单据备注"), Edit10), 7, 0, Qt::AlignRight);
    m_grid->addWidget(Edit10, 7, 1, 1, 5);
    for (int c : {1, 3, 5})
        m_grid->setColumnStretch(c, 1);
    m_grid->setRowStretch(8, 1);  // spare height goes below the fields

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(spSkinButton2);
    buttons->addWidget(spSkinButton8);
    buttons->addWidget(spSkinButton1);
    for (QPushButton* b : {spSkinButton2, spSkinButton8, spSkinButton1})
        b->setMinimumSize(96, 34);

    auto* box = new QGroupBox(this);
    box->setLayout(m_grid);
    auto* top = new QVBoxLayout(this);
    top->addWidget(box, 1);
    top->addLayout(buttons);
    resize(788, 559);
    setMinimumSize(720, 420);

    // Tab order follows the form: the Enter order of the rent-out.
    setTabOrder(Edit5, Edit3);
    setTabOrder(Edit3, Edit16);
    setTabOrder(Edit16, m_start->edit());
    setTabOrder(m_start->edit(), ComboBox1);
    setTabOrder(ComboBox1, m_end->edit());
    setTabOrder(m_end->edit(), Edit11);
    setTabOrder(Edit11, Edit12);
    setTabOrder(Edit12, Edit13);
    setTabOrder(Edit13, Edit8);
    setTabOrder(Edit8, Edit9);
    setTabOrder(Edit9, Edit10);

    auto g = [this](auto f) { return [this, f] { guarded(m_ctx.prompter, [this, f] { f(); }); }; };
    connect(m_timer1, &QTimer::timeout, this, g([this] { modeChoice(); }));
    connect(rb1, &QRadioButton::clicked, this, g([this] { periodSwitch(PeriodMode::Month); }));
    connect(rb2, &QRadioButton::clicked, this, g([this] { periodSwitch(PeriodMode::Day); }));
    connect(rb3, &QRadioButton::clicked, this, g([this] { periodSwitch(PeriodMode::Year); }));
    connect(ComboBox1, &QComboBox::editTextChanged, this, [this] {
        if (!m_quietCount)
            guarded(m_ctx.prompter, [this] { countChanged(); });
    });
    connect(spSkinButton2, &QPushButton::clicked, this, g([this] { computeRent(); }));
    connect(Edit11, &QLineEdit::textChanged, this, [this] { amountChanged(); });
    connect(Edit12, &QLineEdit::textChanged, this, [this] { amountChanged(); });
    connect(Edit14, &QLineEdit::textChanged, this, [this] {
        if (rentOnDayCountChange() && !Edit14->text().isEmpty())
            guarded(m_ctx.prompter, [this] { computeRent(); });
    });
    connect(m_start, &DateField::datePicked, this, g([this] {
        ComboBox1->setFocus(Qt::OtherFocusReason);
        dayCountFromDates();
    }));
    connect(m_end, &DateField::datePicked, this, g([this] {
        Edit11->setFocus(Qt::OtherFocusReason);
        dayCountFromDates();
    }));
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

void LeaseDialogBase::fillFromRoom(const Record& room)
{
    Edit1->setText(room.asString(QStringLiteral("fjbh")));
    Edit2->setText(room.asString(QStringLiteral("fjmc")));
    Edit15->setText(room.asString(QStringLiteral("fjlx")));
    Edit21->setText(room.asString(QStringLiteral("zmc")));
    Edit22->setText(room.asString(QStringLiteral("dymc")));
    m_area->setText(room.asString(QStringLiteral("ssqy")));
    const QString basis = room.asString(QStringLiteral("czlx"));
    const QString caption = priceCaptionForBasis(basis);
    if (!caption.isEmpty()) {
        ldj->setText(caption);
        Edit18->setText(room.asString(priceColumnForBasis(basis)));
    }
    rb2->setChecked(true);
}

PeriodMode LeaseDialogBase::mode() const
{
    if (rb3->isChecked())
        return PeriodMode::Year;
    if (rb2->isChecked())
        return PeriodMode::Day;
    return PeriodMode::Month;
}

void LeaseDialogBase::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (m_opened)
        return;
    m_opened = true;
    guarded(m_ctx.prompter, [this] { opening(); });
}

Record LeaseDialogBase::roomRow() const
{
    Query q(*m_ctx.db);
    q.add(QStringLiteral("select * from zf_fjb where fjbh = :fjbh"));
    q.bind(QStringLiteral("fjbh"), Edit1->text());
    q.open();
    return q.isEmpty() ? Record() : q.current();
}

void LeaseDialogBase::setCount(const QString& text)
{
    m_quietCount = true;
    ComboBox1->setEditText(text);
    m_quietCount = false;
}

void LeaseDialogBase::refillCounts(PeriodMode mode)
{
    m_quietCount = true;
    ComboBox1->clear();
    ComboBox1->addItems(countList(mode));
    ComboBox1->setEditText(QString::number(modeInfo(mode).defaultCount));
    m_quietCount = false;
}

void LeaseDialogBase::resetForOpening()
{
    Label10->setText(QStringLiteral("月"));
    refillCounts(PeriodMode::Month);
}

QString LeaseDialogBase::readingFor(bool electricity) const
{
    return openingReading(*m_ctx.db, Edit1->text(), electricity, m_ctx.clock->today().year());
}

void LeaseDialogBase::modeChoice()
{
    m_timer1->stop();
    const PeriodMode m = modeFromPriceCaption(ldj->text());
    (m == PeriodMode::Year ? rb3 : m == PeriodMode::Month ? rb1 : rb2)->setChecked(true);
    periodSwitch(m);
}

namespace {

QDate requireDate(const QString& text, const QString& what)
{
    const auto d = parseDate(text.trimmed());
    if (!d)
        throw AppError(what + QStringLiteral("格式不对！"));
    return *d;
}

} // namespace

void LeaseDialogBase::periodSwitch(PeriodMode m)
{
    const PeriodModeInfo& info = modeInfo(m);
    Label10->setText(info.unitCaption);
    ldj->setText(info.priceCaption);
    refillCounts(m);
    if (m_start->text().trimmed().isEmpty())
        m_start->setDate(m_ctx.clock->today());
    const QDate start = requireDate(m_start->text(), QStringLiteral("租赁起始日期"));
    const QDate end = periodEnd(start, m, info.defaultCount);
    m_end->setDate(end);
    Edit14->setText(QString::number(dayCount(start, end)));
    const Record room = roomRow();
    Edit18->setText(room.isValid() ? room.asString(info.priceColumn) : QString());
    // Setting the same day count again changes no text; the rent still follows.
    if (rentOnDayCountChange())
        computeRent();
}

void LeaseDialogBase::countChanged()
{
    const QString countText = ComboBox1->currentText().trimmed();
    if (m_start->text().trimmed().isEmpty() || countText.isEmpty())
        return;
    const auto count = parseInteger(countText);
    if (!count) {
        m_ctx.prompter->message(QStringLiteral("数据格式不对！"));
        return;
    }
    const QDate start = requireDate(m_start->text(), QStringLiteral("租赁起始日期"));
    const QDate end = periodEnd(start, mode(), int(*count));
    m_end->setDate(end);
    Edit14->setText(QString::number(dayCount(start, end)));
    computeRent();
}

void LeaseDialogBase::dayCountFromDates()
{
    if (m_start->text().trimmed().isEmpty() || m_end->text().trimmed().isEmpty())
        return;
    const QDate start = requireDate(m_start->text(), QStringLiteral("租赁起始日期"));
    const QDate end = requireDate(m_end->text(), QStringLiteral("租赁结束日期"));
    Edit14->setText(QString::number(dayCount(start, end)));
}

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
        if (Edit14->text().isEmpty())
            Edit14->setText(QStringLiteral("0"));
        const auto d = parseInteger(Edit14->text());
        if (!d)
            throw AppError(QStringLiteral("租期天数格式不对！"));
        days = *d;
    } else {
        const auto c = parseInteger(ComboBox1->currentText().trimmed());
        if (!c) {
            m_ctx.prompter->message(QStringLiteral("数据格式不对！"));
            return;
        }
        count = *c;
    }
    Edit11->setText(fmtNum(rentDue(m, count, days, prices)));
}

void LeaseDialogBase::amountChanged()
{
    if (Edit11->text().isEmpty() || Edit12->text().isEmpty())
        return;
    const auto due = parseNumber(Edit11->text());
    const auto discount = parseNumber(Edit12->text());
    // Half-typed numbers ("12.") wait for the rest.
    if (due && discount)
        Edit13->setText(fmtNum(*due - *discount));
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
            if (enter)
                return true;
            const QString t = k->text();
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
            if (o == m_end->edit() && copyEndOnExit() && m_contractEnd->text().isEmpty())
                m_contractEnd->setText(m_end->text());
        }
    } else if (e->type() == QEvent::FocusIn) {
        if (o == m_contractEnd->edit() && m_contractEnd->text().isEmpty())
            m_contractEnd->setText(m_end->text());
    }
    return QDialog::eventFilter(o, e);
}

} // namespace lk
