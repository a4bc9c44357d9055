/*
 * Lists the electricity or water lines a room's tenant has paid for a given year and month. The
 * kind button and the two text fields hold the whole filter, and query() reads them afresh each
 * time. Changing the kind swaps the reading columns and queries at once, while typing a year or
 * month has no effect until the query button is pressed or the kind changes.
 */
#include "charging/ui/paidmetertab.h"
#include "base/services.h"
#include "charging/paidviews.h"
#include "common/ui/gridview.h"
#include "common/ui/widgethelpers.h"
#include "db/resultmodel.h"
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace lk {

using namespace charging;

namespace {

// The reading columns follow the kind and have to agree with the flag that query() passes on. Both
// come from the same button, so the two stay in step as long as a change of kind goes through
// kindChanged().
QVector<GridColumn> paidMeterColumns(bool power)
{
    QVector<GridColumn> c = {
        {"sgdh", QStringLiteral("手工单号")}, {"zmc", QStringLiteral("幢名称")},
        {"dymc", QStringLiteral("单元名称")}, {"fjbh", QStringLiteral("房间编号")},
        {"fjmc", QStringLiteral("房间名称")}, {"fymc", QStringLiteral("费用名称")},
    };
    if (power)
        c += {{"scdbsl", QStringLiteral("上次电表数"), 80}, {"bcdbsl", QStringLiteral("本次电表数"), 80}};
    else
        c += {{"scsbsl", QStringLiteral("上次水表数"), 80}, {"bcsbsl", QStringLiteral("本次水表数"), 80}};
    c += {
        {"sl", QStringLiteral("数量")},        {"dj", QStringLiteral("单价")},
        {"ysfje", QStringLiteral("应收金额")}, {"zkje", QStringLiteral("折扣金额")},
        {"ssje", QStringLiteral("实收金额")},  {"czy", QStringLiteral("操作员")},
        {"nf", QStringLiteral("年份")},        {"yf", QStringLiteral("月份")},
        {"sfrq", QStringLiteral("登记日期")},  {"bzsm", QStringLiteral("备注")},
    };
    return c;
}

}  // namespace

PaidMeterTab::PaidMeterTab(AppContext& ctx, const QString& fjbh, qint64 fkiid, QWidget* parent)
    : QWidget(parent), m_ctx(ctx), m_fjbh(fjbh), m_fkiid(fkiid)
{
    setObjectName(QStringLiteral("TabSheet4"));
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    m_power = new QRadioButton(QStringLiteral("电费"), this);
    m_power->setObjectName(QStringLiteral("rb3"));
    m_power->setChecked(true);
    m_water = new QRadioButton(QStringLiteral("水费"), this);
    m_water->setObjectName(QStringLiteral("rb4"));
    m_year = makeLineEdit(this, "Edit11", 60);
    m_month = makeLineEdit(this, "Edit14", 40);
    // One validator serves both fields, and the tab owns it because setValidator() does not take
    // ownership. The pattern accepts digits of any length and also an empty field, so it checks
    // neither that a value is present nor that a month lies in 1 to 12.
    auto* digits = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this);
    m_year->setValidator(digits);
    m_month->setValidator(digits);
    m_query = makeButton(this, "spSkinButton5", QStringLiteral("查询"));
    top->addWidget(m_power);
    top->addWidget(m_water);
    top->addWidget(new QLabel(QStringLiteral("年份"), this));
    top->addWidget(m_year);
    top->addWidget(new QLabel(QStringLiteral("月份"), this));
    top->addWidget(m_month);
    top->addWidget(m_query);
    top->addStretch();
    layout->addLayout(top);
    m_grid = new DataGrid(this);
    m_grid->setObjectName(QStringLiteral("DBGrid4"));
    m_grid->setColumns(paidMeterColumns(true));
    layout->addWidget(m_grid, 1);

    Prompter* p = m_ctx.prompter;
    connectGuarded(m_power, &QRadioButton::clicked, this, p, [this] { kindChanged(); });
    connectGuarded(m_water, &QRadioButton::clicked, this, p, [this] { kindChanged(); });
    connectGuarded(m_query, &QPushButton::clicked, this, p, [this] { query(); });
}

void PaidMeterTab::showCurrentMonth()
{
    // The date is read once, so year and month cannot come from two different days around
    // midnight.
    const QDate today = m_ctx.clock->today();
    m_year->setText(QString::number(today.year()));
    // The month is padded to two digits: March gives "03" and December "12".
    m_month->setText(QStringLiteral("%1").arg(today.month(), 2, 10, QLatin1Char('0')));
}

void PaidMeterTab::kindChanged()
{
    // Columns are set before the query, so the new rows arrive under the reading pair of their own
    // kind.
    m_grid->setColumns(paidMeterColumns(m_power->isChecked()));
    query();
}

void PaidMeterTab::query()
{
    // Year and month go on as text exactly as they stand in the fields, with no padding or
    // conversion here.
    m_grid->setResult(
        paidMeterLines(*m_ctx.db, m_fjbh, m_fkiid, m_power->isChecked(), m_year->text(), m_month->text()));
}

}  // namespace lk
