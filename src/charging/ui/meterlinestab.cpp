/*
 * Lists one room's unpaid electricity or water lines, one kind at a time. The electricity radio
 * button is the only state that picks the kind: kindChanged() reads it, puts the matching pair of
 * reading columns in the grid and then fetches the lines. The constructor sets columns but reads
 * no data, so the list stays empty until showPower() or a click on a button.
 */
#include "charging/ui/meterlinestab.h"
#include "charging/chargelines.h"
#include "common/ui/gridview.h"
#include "common/ui/widgethelpers.h"
#include "base/services.h"
#include "base/words.h"
#include "db/resultmodel.h"
#include <QHBoxLayout>
#include <QRadioButton>
#include <QVBoxLayout>

namespace lk {

using namespace charging;

namespace {

// Only the middle pair depends on the kind: true gives scdbsl and bcdbsl, false gives scsbsl and
// bcsbsl, at the same place between fymc and sl.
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
        {"sl", QStringLiteral("数量")},        {"dj", QStringLiteral("单价")},
        {"ysfje", QStringLiteral("应收金额")}, {"zkje", QStringLiteral("折扣金额")},
        {"ssje", QStringLiteral("实收金额")},  {"bzsm", QStringLiteral("备注")},
        {"czy", QStringLiteral("操作员")},     {"nf", QStringLiteral("年份")},
        {"yf", QStringLiteral("月份")},        {"jzrq", QStringLiteral("登记日期")},
        {"its", QStringLiteral("物业费天数")},
    };
    return c;
}

}  // namespace

MeterLinesTab::MeterLinesTab(AppContext& ctx, const QString& fjbh, QWidget* parent)
    : QWidget(parent), m_ctx(ctx), m_fjbh(fjbh)
{
    setObjectName(QStringLiteral("TabSheet2"));
    auto* layout = new QVBoxLayout(this);
    auto* kinds = new QHBoxLayout;
    m_power = new QRadioButton(words::kPower, this);
    m_power->setObjectName(QStringLiteral("rb1"));
    m_power->setChecked(true);
    m_water = new QRadioButton(words::kWater, this);
    m_water->setObjectName(QStringLiteral("rb2"));
    kinds->addWidget(m_power);
    kinds->addWidget(m_water);
    kinds->addStretch();
    layout->addLayout(kinds);
    m_grid = new DataGrid(this);
    m_grid->setObjectName(QStringLiteral("DBGrid3"));
    m_grid->setColumns(meterColumns(true));
    layout->addWidget(m_grid, 1);

    // clicked comes from the user only, not from setChecked(), which is why showPower() has to
    // call kindChanged() itself. With toggled, one switch would fire for both buttons and run the
    // query twice.
    connectGuarded(m_power, &QRadioButton::clicked, this, m_ctx.prompter, [this] { kindChanged(); });
    connectGuarded(m_water, &QRadioButton::clicked, this, m_ctx.prompter, [this] { kindChanged(); });
}

void MeterLinesTab::showPower()
{
    m_power->setChecked(true);
    kindChanged();
}

void MeterLinesTab::kindChanged()
{
    const bool power = m_power->isChecked();
    m_grid->setColumns(meterColumns(power));
    // The words that caption the buttons are also the filter handed to the query, so changing one
    // changes both.
    m_grid->setResult(pendingMeterLines(*m_ctx.db, m_fjbh, power ? words::kPower : words::kWater));
}

}  // namespace lk
