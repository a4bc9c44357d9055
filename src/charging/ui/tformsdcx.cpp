/*
 * Looks up settled water and electricity lines and shows them with the total received. The query
 * button and a click on either kind both build on filter() and end in display(), which fills grid
 * and total from one result. They differ in sort order and in whether the building counts. Opening
 * the window presets the year and month but runs no query, so the grid stays empty until the user
 * asks.
 */
#include "charging/ui/tformsdcx.h"
#include "charging/ui/metercolumns.h"
#include "base/errors.h"
#include "base/services.h"
#include "base/text.h"
#include "common/hooks.h"
#include "common/ui/gridexport.h"
#include "common/ui/gridview.h"
#include "register/rooms.h"
#include "common/ui/widgethelpers.h"
#include "base/words.h"
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QVBoxLayout>

namespace lk {

using namespace charging;

TFormsdcx::TFormsdcx(AppContext& ctx, QWidget* parent) : QWidget(parent), m_ctx(ctx)
{
    setObjectName(QStringLiteral("TFormsdcx"));
    setWindowTitle(QStringLiteral("水电费查询(已收费水电查询)"));
    setProperty("lkMaximized", true);
    setMinimumSize(800, 500);

    m_room = makeLineEdit(this, "Edit1");
    m_tenant = makeLineEdit(this, "Edit4");
    m_year = makeLineEdit(this, "Edit2");
    m_month = makeLineEdit(this, "Edit3");
    // Radio buttons exclude each other within one parent: these two belong to the window and the
    // three sort buttons to the order box, so choosing a sort order leaves the kind as it is.
    m_power = new QRadioButton(words::kPower, this);
    m_power->setObjectName(QStringLiteral("rb3"));
    m_water = new QRadioButton(words::kWater, this);
    m_water->setObjectName(QStringLiteral("rb4"));
    m_water->setChecked(true);
    m_building = new QComboBox(this);
    m_building->setObjectName(QStringLiteral("ComboBox2"));
    auto* order = new QGroupBox(QStringLiteral("排序条件"), this);
    m_byRoom = new QRadioButton(QStringLiteral("按房屋编号"), order);
    m_byRoom->setObjectName(QStringLiteral("rrb1"));
    m_byRoom->setChecked(true);
    m_byMonth = new QRadioButton(QStringLiteral("按年月份"), order);
    m_byMonth->setObjectName(QStringLiteral("rrb2"));
    m_byEntry = new QRadioButton(QStringLiteral("按录入顺序"), order);
    m_byEntry->setObjectName(QStringLiteral("rrb3"));
    auto* ol = new QHBoxLayout(order);
    for (QRadioButton* b : {m_byRoom, m_byMonth, m_byEntry})
        ol->addWidget(b);
    auto* find = makeButton(this, "spSkinButton3", QStringLiteral("查询"));
    auto* xls = makeButton(this, "spSkinButton2", QStringLiteral("导出Excel"));
    auto* back = makeButton(this, "spSkinButton8", QStringLiteral("返回"));

    auto* row1 = new QHBoxLayout;
    row1->addWidget(new QLabel(QStringLiteral("输入房屋编号或名称："), this));
    row1->addWidget(m_room, 1);
    row1->addWidget(new QLabel(QStringLiteral("用户姓名"), this));
    row1->addWidget(m_tenant, 1);
    row1->addWidget(new QLabel(QStringLiteral("年份"), this));
    row1->addWidget(m_year);
    row1->addWidget(new QLabel(QStringLiteral("月份"), this));
    row1->addWidget(m_month);
    row1->addWidget(new QLabel(QStringLiteral("幢名称"), this));
    row1->addWidget(m_building, 1);
    auto* row2 = new QHBoxLayout;
    row2->addWidget(m_power);
    row2->addWidget(m_water);
    row2->addWidget(order);
    for (QPushButton* b : {find, xls, back})
        row2->addWidget(b);
    row2->addWidget(makeHint(this, QStringLiteral("提示:不输入条件则查询所有记录"), "blue"));
    row2->addStretch();

    m_grid = new DataGrid(this);
    m_grid->setObjectName(QStringLiteral("DBGrid4"));
    // Names the reading columns of both kinds; showMeterReadings() is told which kind to show. The
    // keys have to match field names in the result of paidUtilities().
    m_grid->setColumns({{"sgdh", QStringLiteral("手工单号")},
                        {"nf", QStringLiteral("年份")},
                        {"yf", QStringLiteral("月份")},
                        {"ssqy", QStringLiteral("所属区域")},
                        {"zmc", QStringLiteral("幢名称")},
                        {"dymc", QStringLiteral("单元名称")},
                        {"fjbh", QStringLiteral("房屋编号")},
                        {"fjmc", QStringLiteral("房屋名称")},
                        {"fymc", QStringLiteral("费用名称")},
                        {"scdbsl", QStringLiteral("上次电表数"), 80},
                        {"bcdbsl", QStringLiteral("本次电表数"), 80},
                        {"scsbsl", QStringLiteral("上次水表数"), 80},
                        {"bcsbsl", QStringLiteral("本次水表数"), 80},
                        {"sl", QStringLiteral("数量")},
                        {"dj", QStringLiteral("单价")},
                        {"ysfje", QStringLiteral("应收金额")},
                        {"zkje", QStringLiteral("折扣金额")},
                        {"ssje", QStringLiteral("实收金额")},
                        {"czy", QStringLiteral("操作员")},
                        {"sfrq", QStringLiteral("登记日期")}});

    auto* sb = new QStatusBar(this);
    sb->setObjectName(QStringLiteral("sb1"));
    sb->setSizeGripEnabled(false);
    sb->addWidget(new QLabel(QStringLiteral("实收金额合计："), sb));
    m_total = new QLabel(sb);
    m_total->setObjectName(QStringLiteral("sb1total"));
    m_total->setMinimumWidth(120);
    sb->addWidget(m_total);

    auto* top = new QVBoxLayout(this);
    top->addLayout(row1);
    top->addLayout(row2);
    top->addWidget(m_grid, 1);
    top->addWidget(sb);

    connectGuarded(find, &QPushButton::clicked, this, m_ctx.prompter, &TFormsdcx::runQuery);
    connectGuarded(xls, &QPushButton::clicked, this, m_ctx.prompter, &TFormsdcx::exportGrid);
    connect(back, &QPushButton::clicked, this, [this] { closeWindow(this); });
    // clicked, unlike toggled, does not fire for setChecked(), and it fires for the pressed button
    // only. Switching from water to electricity thus runs one query instead of two, and pressing
    // the chosen kind again repeats it.
    connectGuarded(m_power, &QRadioButton::clicked, this, m_ctx.prompter, &TFormsdcx::kindChosen);
    connectGuarded(m_water, &QRadioButton::clicked, this, m_ctx.prompter, &TFormsdcx::kindChosen);

    guarded(m_ctx.prompter, [this] {
        const QDate today = m_ctx.clock->today();
        m_year->setText(today.toString(QStringLiteral("yyyy")));
        m_month->setText(today.toString(QStringLiteral("MM")));
        // Electricity columns at opening, as the old window did, until a kind is clicked.
        showMeterReadings(m_grid, true);
        // Added before the database is read, so the box still offers the choice of all buildings
        // when rooms::buildings() throws.
        m_building->addItem(words::kAll);
        m_building->addItems(rooms::buildings(*m_ctx.db));
        m_building->setCurrentIndex(0);
    });
}

// Blank until the first display(), since nothing else writes the label.
QString TFormsdcx::totalText() const
{
    return m_total->text();
}

// The order is left for the callers to set. Room, tenant, year and month lose surrounding blanks;
// the building goes in as shown, so the entry for all buildings arrives as that word rather than
// as an empty name. Year and month are preset, so a query right after opening covers the current
// month.
PaidUtilityFilter TFormsdcx::filter() const
{
    PaidUtilityFilter f;
    f.roomText = m_room->text().trimmed();
    f.tenant = m_tenant->text().trimmed();
    f.year = m_year->text().trimmed();
    f.month = m_month->text().trimmed();
    f.building = m_building->currentText();
    f.power = m_power->isChecked();
    return f;
}

void TFormsdcx::display(const PaidUtilityFilter& f)
{
    // Cleared ahead of the query: if paidUtilities() throws, the window shows no rows and 0 rather
    // than the previous result under the new conditions.
    m_grid->setResult(nullptr);
    m_total->setText(QStringLiteral("0"));
    const PaidUtilities r = paidUtilities(*m_ctx.db, f);
    m_grid->setResult(r.rows);
    m_total->setText(fmtNum(r.total));
}

void TFormsdcx::runQuery()
{
    PaidUtilityFilter f = filter();
    f.order = m_byMonth->isChecked()   ? PaidUtilityFilter::Order::ByMonth
              : m_byEntry->isChecked() ? PaidUtilityFilter::Order::ByEntry
                                       : PaidUtilityFilter::Order::ByRoom;
    display(f);
}

void TFormsdcx::kindChosen()
{
    showMeterReadings(m_grid, m_power->isChecked());
    PaidUtilityFilter f = filter();
    // Changes the copy only. The box keeps its text, so a click on a kind lists every building
    // while the next press of the query button narrows to the chosen one again; room, tenant, year
    // and month apply both times.
    f.building.clear();
    f.order = PaidUtilityFilter::Order::ByRoomYearMonth;
    display(f);
}

void TFormsdcx::exportGrid()
{
    // Exports the grid as it stands, so conditions edited since the last query have no effect;
    // with no rows it does nothing and says nothing.
    if (m_grid->rowCount() > 0)
        ExportGridToExcel(m_ctx, this, m_grid, windowTitle());
}

LK_REGISTER_WINDOW(TFormsdcx);

}  // namespace lk
