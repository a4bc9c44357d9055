#include "charging/ui/tformfjsf.h"
#include "base/tglobal.h"
#include "charging/receipts.h"
#include "charging/settlement.h"
#include "charging/ui/templatedesigner.h"
#include "charging/ui/tformjsgl.h"
#include "base/errors.h"
#include "common/ui/gridview.h"
#include "common/ui/keyfilters.h"
#include "base/services.h"
#include "base/text.h"
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace lk {

using namespace charging;

namespace {

// The tick column of the line list: a check box drawn over the stored
// 0/1 value; a click toggles it through the window, which stores it at once.
class TickDelegate : public QStyledItemDelegate {
public:
    TickDelegate(QObject* parent, std::function<void(int)> toggle)
        : QStyledItemDelegate(parent), m_toggle(std::move(toggle)) {}
    int column = 1;

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        if (index.column() != column) {
            QStyledItemDelegate::paint(p, option, index);
            return;
        }
        QStyleOptionViewItem o(option);
        initStyleOption(&o, index);
        const bool ticked = o.text.toInt() != 0;
        o.text.clear();
        const QWidget* w = option.widget;
        QStyle* style = w ? w->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &o, p, w);
        QStyleOptionButton cb;
        const QRect ind = style->subElementRect(QStyle::SE_CheckBoxIndicator, &cb, w);
        cb.rect = QRect(option.rect.center() - QPoint(ind.width() / 2, ind.height() / 2), ind.size());
        cb.state = QStyle::State_Enabled | (ticked ? QStyle::State_On : QStyle::State_Off);
        style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &cb, p, w);
    }

    bool editorEvent(QEvent* e, QAbstractItemModel*, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override
    {
        if (index.column() != column)
            return false;
        if (e->type() == QEvent::MouseButtonRelease) {
            auto* me = static_cast<QMouseEvent*>(e);
            if (me->button() == Qt::LeftButton && option.rect.contains(me->position().toPoint())) {
                m_toggle(index.row());
                return true;
            }
        }
        return false;
    }

private:
    std::function<void(int)> m_toggle;
};

QLineEdit* makeEdit(QWidget* parent, const char* name, int width = 0)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    if (width > 0)
        e->setMinimumWidth(width);
    return e;
}

QLabel* optionalMark(QWidget* parent)
{
    auto* l = new QLabel(QStringLiteral("(可不填)"), parent);
    l->setStyleSheet(QStringLiteral("color: red;"));
    return l;
}

QPushButton* makeButton(QWidget* parent, const char* name, const QString& caption)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    return b;
}

const QVector<GridColumn>& lineColumns()
{
    static const QVector<GridColumn> cols = {
        {"sfxz", QStringLiteral("选择"), 44},   {"zmc", QStringLiteral("幢名称")},
        {"dymc", QStringLiteral("单元名称")},   {"fjbh", QStringLiteral("房屋编号")},
        {"fjmc", QStringLiteral("房屋名称")},   {"fjlx", QStringLiteral("房屋类型")},
        {"fymc", QStringLiteral("收费名称")},   {"dj", QStringLiteral("单价")},
        {"sl", QStringLiteral("数量")},         {"ssje", QStringLiteral("金额")},
        {"jzrq", QStringLiteral("收费日期")},   {"bzsm", QStringLiteral("备注说明")},
        {"fkxm", QStringLiteral("租户姓名")},   {"sjhm", QStringLiteral("手机号码")},
        {"czy", QStringLiteral("操作员")},      {"sgdh", QStringLiteral("手工单号")},
        {"its", QStringLiteral("物业费天数")},
    };
    return cols;
}

QVector<GridColumn> meterColumns(bool power)
{
    QVector<GridColumn> c = {
        {"sgdh", QStringLiteral("手工单号")}, {"zmc", QStringLiteral("幢名称")},
        {"dymc", QStringLiteral("单元名称")}, {"fjbh", QStringLiteral("房间编号")},
        {"fjmc", QStringLiteral("房间名称")}, {"fjlx", QStringLiteral("房间类型")},
        {"fymc", QStringLiteral("费用名称")},
    };
    if (power)
        c += {{"scdbsl", QStringLiteral("上次电表数"), 80}, {"bcdbsl", QStringLiteral("本次电表数"), 80}};
    else
        c += {{"scsbsl", QStringLiteral("上次水表数"), 80}, {"bcsbsl", QStringLiteral("本次水表数"), 80}};
    c += {
        {"sl", QStringLiteral("数量")},       {"dj", QStringLiteral("单价")},
        {"ysfje", QStringLiteral("应收金额")}, {"zkje", QStringLiteral("折扣金额")},
        {"ssje", QStringLiteral("实收金额")},  {"bzsm", QStringLiteral("备注")},
        {"czy", QStringLiteral("操作员")},     {"nf", QStringLiteral("年份")},
        {"yf", QStringLiteral("月份")},        {"jzrq", QStringLiteral("登记日期")},
        {"its", QStringLiteral("物业费天数")},
    };
    return c;
}

// The tenancy tab's read-only fields: label and the column shown.
struct TenancyField {
    const char* column;
    const char* label;
};
const TenancyField kTenancyFields[] = {
    {"fjbh", "房间编号"},   {"fjmc", "房间名称"},         {"zmc", "幢名称"},
    {"dymc", "单元名"},     {"fkxm", "房客姓名"},         {"rs", "房客人数"},
    {"ksrq", "租期起始"},   {"dqrq", "结束日期"},         {"zqts", "租期天数"},
    {"htdqrq", "合同到期日期"}, {"dbds", "开租时电表度数"}, {"sbds", "开租时水表度数"},
    {"bzsm", "单据备注"},   {"zj", "租价"},
};

} // namespace

TFormfjsf::TFormfjsf(AppContext& ctx, const ChargeHandover& handover, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMaximizeButtonHint),
      m_ctx(ctx), m_ho(handover)
{
    setObjectName(QStringLiteral("TFormfjsf"));
    setWindowTitle(QStringLiteral("出租收费管理"));
    setModal(true);
    buildUi();
    wireCalculations();
}

TFormfjsf::~TFormfjsf() = default;

QLineEdit* TFormfjsf::field(const char* name) const
{
    return findChild<QLineEdit*>(QString::fromLatin1(name));
}

void TFormfjsf::buildUi()
{
    // Hand-over fields, kept as hidden edits as the callers know them.
    auto* handoverBox = new QWidget(this);
    handoverBox->hide();
    auto* hoLayout = new QHBoxLayout(handoverBox);
    for (const char* n : {"editfjbh", "editfjmc", "editfjlx", "Edit18", "editfkiid"})
        hoLayout->addWidget(makeEdit(handoverBox, n));
    field("editfjbh")->setText(m_ho.fjbh);
    field("editfjmc")->setText(m_ho.fjmc);
    field("editfjlx")->setText(m_ho.fjlx);
    field("editfkiid")->setText(QString::number(m_ho.fkiid));

    // Left: entry of a line.
    auto* left = new QGroupBox(QStringLiteral("收费项目录入后，再点收费结算收款"), this);
    left->setObjectName(QStringLiteral("spSkinGroupBox1"));
    auto* leftLayout = new QVBoxLayout(left);
    auto* itemRow = new QFormLayout;
    m_item = new QComboBox(left);
    m_item->setObjectName(QStringLiteral("ComboBox1"));
    m_item->setMaxVisibleItems(26);
    m_item->setMinimumWidth(160);
    itemRow->addRow(QStringLiteral("项目名称"), m_item);
    leftLayout->addLayout(itemRow);

    m_plain = new QWidget(left);
    m_plain->setObjectName(QStringLiteral("pqt"));
    auto* pg = new QGridLayout(m_plain);
    pg->setContentsMargins(0, 0, 0, 0);
    int r = 0;
    auto addRow = [](QGridLayout* g, int& row, const QString& label, QWidget* w, QWidget* extra = nullptr) {
        auto* l = new QLabel(label);
        g->addWidget(l, row, 0);
        g->addWidget(w, row, 1);
        if (extra)
            g->addWidget(extra, row, 2);
        ++row;
        return l;
    };
    addRow(pg, r, QStringLiteral("手工单号"), makeEdit(m_plain, "Edit9"));
    addRow(pg, r, QStringLiteral("单价"), makeEdit(m_plain, "Edit1"));
    addRow(pg, r, QStringLiteral("数量"), makeEdit(m_plain, "Edit2"));
    m_months = makeEdit(m_plain, "ets");
    m_monthsLabel = addRow(pg, r, QStringLiteral("月数"), m_months);
    m_monthsLabel->setObjectName(QStringLiteral("lts"));
    m_months->setText(QStringLiteral("1"));
    addRow(pg, r, QStringLiteral("金额"), makeEdit(m_plain, "Edit3"));
    addRow(pg, r, QStringLiteral("费用所属年份"), makeEdit(m_plain, "editnf2"), optionalMark(m_plain));
    addRow(pg, r, QStringLiteral("费用所属月份"), makeEdit(m_plain, "edityf2"), optionalMark(m_plain));
    addRow(pg, r, QStringLiteral("备注"), makeEdit(m_plain, "Edit27"));
    leftLayout->addWidget(m_plain);

    m_meter = new QWidget(left);
    m_meter->setObjectName(QStringLiteral("psdf"));
    auto* mg = new QGridLayout(m_meter);
    mg->setContentsMargins(0, 0, 0, 0);
    r = 0;
    addRow(mg, r, QStringLiteral("费用所属年份"), makeEdit(m_meter, "editnf"));
    addRow(mg, r, QStringLiteral("费用所属月份"), makeEdit(m_meter, "edityf"),
           makeButton(m_meter, "spSkinButton6", QStringLiteral("上月度数")));
    addRow(mg, r, QStringLiteral("手工单号"), makeEdit(m_meter, "Edit10"));
    addRow(mg, r, QStringLiteral("上月度数"), makeEdit(m_meter, "Edit4"));
    addRow(mg, r, QStringLiteral("本月度数"), makeEdit(m_meter, "Edit5"));
    addRow(mg, r, QStringLiteral("实际用量"), makeEdit(m_meter, "Edit6"));
    addRow(mg, r, QStringLiteral("单价"), makeEdit(m_meter, "Edit7"));
    addRow(mg, r, QStringLiteral("金额"), makeEdit(m_meter, "Edit8"));
    addRow(mg, r, QStringLiteral("备注"), makeEdit(m_meter, "Edit32"));
    leftLayout->addWidget(m_meter);
    m_meter->hide();

    auto* leftButtons = new QHBoxLayout;
    auto* saveBtn = makeButton(left, "spSkinButton13", QStringLiteral("保存>>"));
    auto* backBtn = makeButton(left, "spSkinButton2", QStringLiteral("返回"));
    leftButtons->addWidget(saveBtn);
    leftButtons->addWidget(backBtn);
    leftLayout->addLayout(leftButtons);
    leftLayout->addStretch();
    left->setFixedWidth(330);  // the two panels take turns in the same place

    // Right: the pages.
    m_listBox = new QGroupBox(QStringLiteral("收费明细表(双击可删除一条记录)"), this);
    m_listBox->setObjectName(QStringLiteral("spSkinGroupBox2"));
    auto* rightLayout = new QVBoxLayout(m_listBox);
    m_pages = new QTabWidget(m_listBox);
    m_pages->setObjectName(QStringLiteral("pg1"));
    rightLayout->addWidget(m_pages);

    auto* tab1 = new QWidget;
    tab1->setObjectName(QStringLiteral("TabSheet1"));
    auto* t1 = new QVBoxLayout(tab1);
    auto* top = new QHBoxLayout;
    auto* delBtn = makeButton(tab1, "spSkinButton1", QStringLiteral("删除"));
    auto* settleBtn = makeButton(tab1, "spSkinButton3", QStringLiteral("收费结算收款"));
    auto* designBtn = makeButton(tab1, "spSkinButton9", QStringLiteral("收费单设计"));
    m_selectAll = new QCheckBox(QStringLiteral("全选"), tab1);
    m_selectAll->setObjectName(QStringLiteral("cbxz"));
    auto* noticeBtn = makeButton(tab1, "spSkinButton10", QStringLiteral("交费通知单打印"));
    for (QWidget* w : std::initializer_list<QWidget*>{delBtn, settleBtn, designBtn, m_selectAll, noticeBtn})
        top->addWidget(w);
    auto* hints = new QLabel(QStringLiteral("提示：收费单录入好后请单击“收费结算收款”\n退租时，收费结算后房屋状态会变空闲状态！"),
                             tab1);
    hints->setStyleSheet(QStringLiteral("color: #b00000;"));
    top->addSpacing(12);
    top->addWidget(hints);
    top->addStretch();
    t1->addLayout(top);
    m_grid = new DataGrid(tab1);
    m_grid->setObjectName(QStringLiteral("dbgrid1"));
    m_grid->setColumns(lineColumns());
    auto* tick = new TickDelegate(m_grid, [this](int row) { guarded(m_ctx.prompter, [&] { toggleTick(row); }); });
    tick->column = m_tickColumn;
    m_grid->setItemDelegate(tick);
    m_grid->installEventFilter(this);
    t1->addWidget(m_grid, 1);
    auto* sb = new QStatusBar(tab1);
    sb->setObjectName(QStringLiteral("sb1"));
    sb->setSizeGripEnabled(false);
    auto* p0 = new QLabel(QStringLiteral("总金额"), sb);
    p0->setObjectName(QStringLiteral("sb1Panel0"));
    m_total = new QLabel(sb);
    m_total->setObjectName(QStringLiteral("sb1Panel1"));
    m_total->setMinimumWidth(160);
    sb->addWidget(p0);
    sb->addWidget(m_total, 1);
    t1->addWidget(sb);
    m_pages->addTab(tab1, QStringLiteral("收费明细表"));

    auto* tab2 = new QWidget;
    tab2->setObjectName(QStringLiteral("TabSheet2"));
    auto* t2 = new QVBoxLayout(tab2);
    auto* kinds = new QHBoxLayout;
    m_rbPower = new QRadioButton(QStringLiteral("电费"), tab2);
    m_rbPower->setObjectName(QStringLiteral("rb1"));
    m_rbPower->setChecked(true);
    m_rbWater = new QRadioButton(QStringLiteral("水费"), tab2);
    m_rbWater->setObjectName(QStringLiteral("rb2"));
    kinds->addWidget(m_rbPower);
    kinds->addWidget(m_rbWater);
    kinds->addStretch();
    t2->addLayout(kinds);
    m_meterGrid = new DataGrid(tab2);
    m_meterGrid->setObjectName(QStringLiteral("DBGrid3"));
    m_meterGrid->setColumns(meterColumns(true));
    t2->addWidget(m_meterGrid, 1);
    m_pages->addTab(tab2, QStringLiteral("水电收费明细表"));

    m_tenancy = new QWidget;
    m_tenancy->setObjectName(QStringLiteral("TabSheet5"));
    auto* t5 = new QGridLayout(m_tenancy);
    int i = 0;
    for (const TenancyField& f : kTenancyFields) {
        auto* e = makeEdit(m_tenancy, (QByteArray("t5_") + f.column).constData());
        e->setReadOnly(true);
        t5->addWidget(new QLabel(QString::fromUtf8(f.label), m_tenancy), i / 2, (i % 2) * 2);
        t5->addWidget(e, i / 2, (i % 2) * 2 + 1);
        ++i;
    }
    auto* monthly = new QCheckBox(QStringLiteral("按月租"), m_tenancy);
    monthly->setObjectName(QStringLiteral("cb1"));
    monthly->setEnabled(false);
    t5->addWidget(monthly, i / 2 + 1, 1);
    t5->setRowStretch(i / 2 + 2, 1);
    m_pages->addTab(m_tenancy, QStringLiteral("用户入住信息"));

    m_designMenu = new QMenu(this);
    m_designMenu->setObjectName(QStringLiteral("popsj"));
    auto* n2 = m_designMenu->addAction(QStringLiteral("收费单设计"));
    n2->setObjectName(QStringLiteral("N2"));
    auto* n1 = m_designMenu->addAction(QStringLiteral("通知单设计"));
    n1->setObjectName(QStringLiteral("N1"));

    auto* root = new QHBoxLayout(this);
    root->addWidget(handoverBox);
    root->addWidget(left);
    root->addWidget(m_listBox, 1);
    setMinimumSize(1080, 620);
    resize(1240, 700);

    // Keys: numeric fields filter, Enter walks the entry order.
    for (const char* n : {"Edit1", "Edit2", "Edit3", "Edit4", "Edit5", "Edit6", "Edit7", "Edit8", "editnf",
                          "edityf", "editnf2"})
        NumericKeyFilter2(field(n));
    const char* plainOrder[] = {"Edit9", "Edit1", "Edit2", "Edit3", "editnf2", "edityf2", "Edit27", "ets"};
    const char* meterOrder[] = {"Edit10", "Edit4", "Edit5", "Edit6", "Edit7", "Edit8", "editnf", "edityf", "Edit32"};
    for (size_t k = 0; k + 1 < std::size(plainOrder); ++k)
        setTabOrder(field(plainOrder[k]), field(plainOrder[k + 1]));
    for (size_t k = 0; k + 1 < std::size(meterOrder); ++k)
        setTabOrder(field(meterOrder[k]), field(meterOrder[k + 1]));
    for (const char* n : {"Edit9", "Edit1", "Edit2", "Edit3", "editnf2", "Edit10", "Edit4", "Edit5", "Edit6",
                          "Edit7", "Edit8", "editnf"})
        EnterMovesFocus(field(n));

    auto guard = [this](auto fn) { return [this, fn] { guarded(m_ctx.prompter, [&] { fn(); }); }; };
    connect(m_item, &QComboBox::activated, this, guard([this] { itemChanged(); }));
    connect(findChild<QPushButton*>(QStringLiteral("spSkinButton6")), &QPushButton::clicked, this,
            guard([this] { lastReading(); }));
    connect(saveBtn, &QPushButton::clicked, this, guard([this] { saveLine(); }));
    connect(backBtn, &QPushButton::clicked, this, [this] { reject(); });
    connect(delBtn, &QPushButton::clicked, this, guard([this] { deleteCurrentLine(); }));
    connect(m_grid, &QTableView::doubleClicked, this, [this](const QModelIndex& idx) {
        if (idx.column() != m_tickColumn)
            guarded(m_ctx.prompter, [this] { deleteCurrentLine(); });
    });
    connect(m_selectAll, &QCheckBox::toggled, this,
            [this](bool on) { guarded(m_ctx.prompter, [&] { selectAll(on); }); });
    connect(settleBtn, &QPushButton::clicked, this, guard([this] { settle(); }));
    connect(noticeBtn, &QPushButton::clicked, this, guard([this] { printNotice(); }));
    connect(designBtn, &QPushButton::clicked, this, [this] { m_designMenu->popup(QCursor::pos()); });
    connect(n2, &QAction::triggered, this, guard([this] { openDesigner(false); }));
    connect(n1, &QAction::triggered, this, guard([this] { openDesigner(true); }));
    connect(m_pages, &QTabWidget::currentChanged, this,
            [this](int index) { guarded(m_ctx.prompter, [&] { pageChanged(index); }); });
    connect(m_rbPower, &QRadioButton::clicked, this, guard([this] { meterKindChanged(); }));
    connect(m_rbWater, &QRadioButton::clicked, this, guard([this] { meterKindChanged(); }));
    connect(m_grid->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int s) { sortBy(s); });
}

void TFormfjsf::wireCalculations()
{
    for (const char* n : {"Edit1", "Edit2", "ets"})
        connect(field(n), &QLineEdit::textChanged, this, [this] { recalcPlain(); });
    for (const char* n : {"Edit4", "Edit5"})
        connect(field(n), &QLineEdit::textChanged, this, [this] { recalcUsage(); });
    for (const char* n : {"Edit6", "Edit7"})
        connect(field(n), &QLineEdit::textChanged, this, [this] { recalcMeterAmount(); });
}

void TFormfjsf::setListCaption(const QString& caption)
{
    m_listBox->setTitle(caption);
}

void TFormfjsf::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (!m_shown) {
        m_shown = true;
        guarded(m_ctx.prompter, [this] { formShow(); });
    }
}

void TFormfjsf::formShow()
{
    Tdbhouse& db = *m_ctx.db;
    const Record room = roomRow(db, m_ho.fjbh);
    m_ssqy = room.isValid() ? room.asString("ssqy") : QString();
    field("Edit18")->setText(m_ssqy);

    m_item->clear();
    m_item->addItems(chargeItems(db));
    const auto depositPrice = itemPrice(db, kDeposit);
    setAllTicks(db, m_ho.fjbh, false);
    reloadLines();

    for (const char* n : {"Edit1", "Edit2", "Edit3", "Edit4", "Edit5", "Edit6", "Edit7", "Edit8", "Edit9", "Edit10"})
        field(n)->clear();
    m_item->setFocus();
    m_item->setCurrentIndex(m_item->findText(kDeposit));
    field("Edit1")->setText(depositPrice ? fmtNum(*depositPrice) : QString());
    field("Edit2")->setText(QStringLiteral("1"));
    m_monthsLabel->setVisible(false);
    m_months->setVisible(false);
    m_plain->show();
    m_meter->hide();

    const QDate today = m_ctx.clock->today();
    field("editnf")->setText(QString::number(today.year()));
    field("editnf2")->setText(QString::number(today.year()));
    field("edityf")->setText(today.toString(QStringLiteral("MM")));
    field("edityf2")->setText(today.toString(QStringLiteral("MM")));

    showTotal(false);
    m_pages->setCurrentIndex(0);
}

QString TFormfjsf::totalText() const
{
    return m_total->text();
}

void TFormfjsf::showTotal(bool emptyWhenNone)
{
    Tdbhouse& db = *m_ctx.db;
    if (emptyWhenNone && pendingCount(db, m_ho.fjbh) == 0)
        m_total->clear();
    else
        m_total->setText(fmtNum(pendingTotal(db, m_ho.fjbh)));
}

std::shared_ptr<const ResultSet> TFormfjsf::sorted(std::shared_ptr<const ResultSet> rs) const
{
    if (m_sortField.isEmpty() || !rs)
        return rs;
    const int c = rs->column(m_sortField);
    if (c < 0)
        return rs;
    auto copy = std::make_shared<ResultSet>(*rs);
    const bool desc = m_sortDescending;
    std::stable_sort(copy->rows.begin(), copy->rows.end(), [c, desc](const QVector<QVariant>& a, const QVector<QVariant>& b) {
        const QVariant& x = desc ? b[c] : a[c];
        const QVariant& y = desc ? a[c] : b[c];
        const int tx = x.typeId(), ty = y.typeId();
        const bool nx = tx == QMetaType::Double || tx == QMetaType::LongLong;
        const bool ny = ty == QMetaType::Double || ty == QMetaType::LongLong;
        if (nx && ny)
            return x.toDouble() < y.toDouble();
        return QString::localeAwareCompare(valueToString(x), valueToString(y)) < 0;
    });
    return copy;
}

void TFormfjsf::sortBy(int section)
{
    const QString f = m_grid->model()->fieldAt(section);
    if (f.isEmpty())
        return;
    m_sortDescending = (f == m_sortField) ? !m_sortDescending : false;
    m_sortField = f;
    m_grid->horizontalHeader()->setSortIndicatorShown(true);
    m_grid->horizontalHeader()->setSortIndicator(section, m_sortDescending ? Qt::DescendingOrder : Qt::AscendingOrder);
    guarded(m_ctx.prompter, [this] { reloadLines(true); });
}

void TFormfjsf::reloadLines(bool keepRow)
{
    m_grid->setResult(sorted(pendingLines(*m_ctx.db, m_ho.fjbh)), keepRow);
}

void TFormfjsf::itemChanged()
{
    const QString item = m_item->currentText();
    if (item.isEmpty())
        return;
    const bool fee = item == kPropertyFee;
    m_monthsLabel->setVisible(fee);
    m_months->setVisible(fee);
    if (fee)
        m_months->setText(QStringLiteral("1"));
    if (isMeterItem(item)) {
        m_meter->show();
        m_plain->hide();
        applyPreviousReading();
        return;
    }
    m_plain->show();
    m_meter->hide();
    if (fee) {
        const PropertyFeeFill f = propertyFee(*m_ctx.db, m_ctx.settings->strmj, m_ho.fjbh);
        if (f.price)
            field("Edit1")->setText(*f.price);
        if (f.quantity)
            field("Edit2")->setText(*f.quantity);
        if (f.amount)
            field("Edit3")->setText(*f.amount);
        recalcPlain();  // the months field has its say
    }
}

void TFormfjsf::applyPreviousReading()
{
    const auto year = parseInteger(field("editnf")->text());
    if (!year)
        throw AppError(QStringLiteral("费用所属年份“%1”不是有效的年份！").arg(field("editnf")->text()));
    const PreviousReading r = previousReading(*m_ctx.db, m_ho.fjbh, m_item->currentText(), *year);
    if (r.reading)
        field("Edit4")->setText(*r.reading);
    if (r.price)
        field("Edit7")->setText(*r.price);
}

void TFormfjsf::lastReading()
{
    if (!isMeterItem(m_item->currentText()))
        return;
    if (field("editnf")->text().isEmpty()) {
        showRefusal({QStringLiteral("年份不能为空！"), QStringLiteral("editnf")});
        return;
    }
    if (field("edityf")->text().isEmpty()) {
        showRefusal({QStringLiteral("月份不能为空！"), QStringLiteral("edityf")});
        return;
    }
    applyPreviousReading();
}

void TFormfjsf::recalcPlain()
{
    if (m_recalcBusy)
        return;
    QLineEdit* price = field("Edit1");
    QLineEdit* qty = field("Edit2");
    if (price->text().isEmpty() || qty->text().isEmpty())
        return;
    QStringList factors{price->text(), qty->text()};
    if (m_item->currentText() == kPropertyFee) {
        if (!parseNumber(m_months->text())) {
            m_recalcBusy = true;
            m_months->setText(QStringLiteral("1"));
            m_recalcBusy = false;
        }
        factors << m_months->text();
    }
    // Text that is not a number yet (a lone "-") leaves the amount as it is.
    if (const auto p = productText(factors))
        field("Edit3")->setText(*p);
}

void TFormfjsf::recalcUsage()
{
    QLineEdit* prev = field("Edit4");
    QLineEdit* cur = field("Edit5");
    if (prev->text().isEmpty() || cur->text().isEmpty())
        return;
    if (const auto d = differenceText(cur->text(), prev->text()))
        field("Edit6")->setText(*d);
}

void TFormfjsf::recalcMeterAmount()
{
    QLineEdit* usage = field("Edit6");
    QLineEdit* price = field("Edit7");
    if (usage->text().isEmpty() || price->text().isEmpty())
        return;
    if (const auto p = productText({usage->text(), price->text()}))
        field("Edit8")->setText(*p);
}

LineInput TFormfjsf::collectInput() const
{
    LineInput in;
    in.item = m_item->currentText();
    in.meter = !m_meter->isHidden();
    in.sgdh = field("Edit9")->text();
    in.price = field("Edit1")->text();
    in.quantity = field("Edit2")->text();
    in.months = m_months->text();
    in.amount = field("Edit3")->text();
    in.year = field("editnf2")->text();
    in.month = field("edityf2")->text();
    in.note = field("Edit27")->text();
    in.meterSgdh = field("Edit10")->text();
    in.previous = field("Edit4")->text();
    in.current = field("Edit5")->text();
    in.usage = field("Edit6")->text();
    in.meterPrice = field("Edit7")->text();
    in.meterAmount = field("Edit8")->text();
    in.meterYear = field("editnf")->text();
    in.meterMonth = field("edityf")->text();
    in.meterNote = field("Edit32")->text();
    return in;
}

void TFormfjsf::showRefusal(const Refusal& r)
{
    m_ctx.prompter->message(r.message);
    if (r.focus.isEmpty())
        return;
    if (auto* w = findChild<QWidget*>(r.focus))
        w->setFocus();
}

void TFormfjsf::saveLine()
{
    LineInput in = collectInput();
    ChargeHandover ho = m_ho;
    const SaveResult res = charging::saveLine(*m_ctx.db, ho, in, m_ctx.clock->today());
    // Defaults the save filled in stay visible.
    if (!in.meter) {
        if (field("editnf2")->text() != in.year)
            field("editnf2")->setText(in.year);
        if (field("edityf2")->text() != in.month)
            field("edityf2")->setText(in.month);
        if (field("Edit2")->text() != in.quantity)
            field("Edit2")->setText(in.quantity);
    }
    if (res.refusal) {
        showRefusal(*res.refusal);
        return;
    }
    reloadLines();
    for (const char* n : {"Edit1", "Edit2", "Edit3", "Edit4", "Edit5", "Edit6", "Edit7", "Edit8"})
        field(n)->clear();
    showTotal(false);
}

void TFormfjsf::deleteCurrentLine()
{
    const Record line = m_grid->currentRecord();
    if (m_grid->rowCount() == 0 || !line.isValid())
        return;
    if (!m_ctx.prompter->ask(QStringLiteral("您确定要删除收费名称为：") + line.asString("fymc")
                             + QStringLiteral("记录吗？")))
        return;
    charging::deleteLine(*m_ctx.db, line.asInt("iid"));
    reloadLines();
    showTotal(true);
}

void TFormfjsf::toggleTick(int row)
{
    if (row < 0 || row >= m_grid->rowCount())
        return;
    const Record line = m_grid->model()->record(row);
    setTick(*m_ctx.db, line.asInt("iid"), !line.asBool("sfxz"));
    reloadLines(true);
    m_grid->setCurrentRow(row);
}

void TFormfjsf::selectAll(bool ticked)
{
    if (m_grid->rowCount() == 0)
        return;
    setAllTicks(*m_ctx.db, m_ho.fjbh, ticked);
    reloadLines();
}

void TFormfjsf::settle()
{
    Tdbhouse& db = *m_ctx.db;
    if (m_grid->rowCount() == 0)
        return;
    const SettlementStart start = prepareSettlement(db, m_ho.fjbh, m_ctx.clock->today());
    if (start.nothingTicked) {
        m_ctx.prompter->message(QStringLiteral("请至少钩选一条记录！"));
        return;
    }
    reloadLines();
    db.settlementConfirmed = false;
    {
        TFormjsgl dlg(m_ctx, this);
        dlg.setup(m_ho.fjbh, start.due);
        dlg.exec();
    }
    if (!db.settlementConfirmed) {
        reloadLines();
        return;
    }
    showTotal(true);
    {
        const QSignalBlocker block(m_selectAll);
        m_selectAll->setChecked(false);
    }
    reloadLines();
    m_ctx.prompter->message(QStringLiteral("收费成功！"));
}

void TFormfjsf::printNotice()
{
    if (m_grid->rowCount() == 0)
        return;
    struct Reload {
        TFormfjsf* w;
        ~Reload()
        {
            guarded(nullptr, [this] { w->reloadLines(true); });
        }
    } reload{this};
    if (const auto r = charging::printNotice(m_ctx, this, m_ho.fjbh))
        showRefusal(*r);
}

void TFormfjsf::openDesigner(bool notice)
{
    TemplateDesigner::edit(m_ctx, this, charging::templateFilePath(notice), charging::readPrintTables(*m_ctx.db));
}

void TFormfjsf::pageChanged(int index)
{
    QWidget* page = m_pages->widget(index);
    if (!page)
        return;
    const QString name = page->objectName();
    if (name == QLatin1String("TabSheet1")) {
        {
            const QSignalBlocker block(m_selectAll);
            m_selectAll->setChecked(false);
        }
        setAllTicks(*m_ctx.db, m_ho.fjbh, false);
        reloadLines();
        showTotal(false);
    } else if (name == QLatin1String("TabSheet2")) {
        m_rbPower->setChecked(true);
        meterKindChanged();
    } else if (name == QLatin1String("TabSheet5")) {
        fillTenancy();
    }
}

void TFormfjsf::meterKindChanged()
{
    const bool power = m_rbPower->isChecked();
    m_meterGrid->setColumns(meterColumns(power));
    m_meterGrid->setResult(pendingMeterLines(*m_ctx.db, m_ho.fjbh, power ? kPower : kWater));
}

void TFormfjsf::fillTenancy()
{
    const Record room = roomRow(*m_ctx.db, m_ho.fjbh);
    auto set = [this](const char* column, const QString& text) {
        if (auto* e = m_tenancy->findChild<QLineEdit*>(QStringLiteral("t5_") + QString::fromLatin1(column)))
            e->setText(text);
    };
    for (const TenancyField& f : kTenancyFields)
        set(f.column, QString());
    set("fjbh", m_ho.fjbh);
    auto* monthly = m_tenancy->findChild<QCheckBox*>(QStringLiteral("cb1"));
    monthly->setChecked(false);
    if (!room.isValid())
        return;
    for (const char* c : {"fjmc", "zmc", "dymc", "fkxm", "rs", "ksrq", "dqrq", "zqts", "htdqrq", "dbds", "sbds", "bzsm"})
        set(c, room.asString(QString::fromLatin1(c)));
    const QString basis = room.asString("czlx");
    if (basis == QStringLiteral("月")) {
        monthly->setChecked(true);
        set("zj", room.asString("yzjg"));
    } else if (basis == QStringLiteral("年")) {
        set("zj", room.asString("nzjg"));
    } else {
        set("zj", room.asString("rzjg"));
    }
}

bool TFormfjsf::eventFilter(QObject* o, QEvent* e)
{
    if (o == m_grid && e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        if (k->key() == Qt::Key_Space && m_grid->currentRow() >= 0) {
            const int row = m_grid->currentRow();
            guarded(m_ctx.prompter, [&] { toggleTick(row); });
            return true;
        }
    }
    return QDialog::eventFilter(o, e);
}

void openChargeWindow(AppContext& ctx, QWidget* parent, const ChargeHandover& ho)
{
    TFormfjsf w(ctx, ho, parent);
    if (!ho.listCaption.isEmpty())
        w.setListCaption(ho.listCaption);
    w.exec();
}

} // namespace lk
