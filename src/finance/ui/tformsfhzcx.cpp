/*
 * Shows charges summed up in a paged list and, for the selected row, its single lines in a modal
 * dialog. One PagedQuery, m_list, lives as long as the window and is restarted by each query; the
 * grid, the row count and the total all draw on it. The other actions work on what the grid holds,
 * not on the input fields, so conditions changed after a query have no effect until the next one.
 */
#include "finance/ui/tformsfhzcx.h"
#include "base/errors.h"
#include "base/services.h"
#include "common/hooks.h"
#include "common/ui/datefield.h"
#include "common/ui/gridexport.h"
#include "common/ui/gridview.h"
#include "db/pagedquery.h"
#include "finance/chargequeries.h"
#include "finance/ui/financewidgets.h"
#include "common/ui/widgethelpers.h"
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

using namespace finance;

// Displays rows the caller has already read and makes no query of its own. The result set is
// shared and const, so the dialog cannot alter it.
TFormdcmx::TFormdcmx(std::shared_ptr<const ResultSet> lines, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TFormdcmx"));
    setWindowTitle(QStringLiteral("收费明细查询"));
    // CustomizeWindowHint switches off the default title bar buttons and only the title is put
    // back, so there is no close button and 返回 is the visible way out.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    resize(951, 602);
    m_grid = new DataGrid(this);
    m_grid->setObjectName(QStringLiteral("DBGrid2"));
    m_grid->setColumns({{"nf", QStringLiteral("费用年份")},
                        {"yf", QStringLiteral("费用月份")},
                        {"zmc", QStringLiteral("幢名称")},
                        {"dymc", QStringLiteral("单元名称")},
                        {"fjbh", QStringLiteral("房屋编号")},
                        {"fjmc", QStringLiteral("房屋名称")},
                        {"fjlx", QStringLiteral("房屋类型")},
                        {"fymc", QStringLiteral("收费名称")},
                        {"dj", QStringLiteral("单价")},
                        {"sl", QStringLiteral("数量")},
                        {"ssje", QStringLiteral("金额")},
                        {"sfrq", QStringLiteral("收费日期")},
                        {"czy", QStringLiteral("操作员")},
                        {"sgdh", QStringLiteral("手工单号")}});
    // lines may be empty after the move, so nothing further down may read it.
    m_grid->setResult(std::move(lines));
    auto* back = makeButton(this, "spSkinButton2", QStringLiteral("返回"));
    connect(back, &QPushButton::clicked, this, &QDialog::accept);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(back);
    auto* lay = new QVBoxLayout(this);
    lay->addWidget(m_grid, 1);
    lay->addLayout(bottom);
}

// Builds the fields, grid and total bar, then creates m_list, connects the buttons and loads the
// area and building lists. No query runs here, so the grid stays empty until the user asks for
// one.
TFormsfhzcx::TFormsfhzcx(AppContext& ctx, QWidget* parent) : QWidget(parent), m_ctx(ctx)
{
    setObjectName(QStringLiteral("TFormsfhzcx"));
    setWindowTitle(QStringLiteral("收费汇总查询"));
    setProperty("lkMaximized", true);

    m_room = makeLineEdit(this, "Edit1");
    m_tenant = makeLineEdit(this, "Edit4");
    m_from = fin::dateField(ctx, this, "Edit2", "BitBtn1");
    m_to = fin::dateField(ctx, this, "Edit3", "BitBtn2");
    m_area = makeEditCombo(this, "ComboBox1");
    m_building = makeEditCombo(this, "ComboBox3");
    m_byLocation = fin::radio(this, "rb1", QStringLiteral("按房屋编号排序"), true);
    m_byMonth = fin::radio(this, "rb2", QStringLiteral("按年月份排序"));
    m_byTenant = fin::radio(this, "rb3", QStringLiteral("按租客姓名排序"));
    for (QWidget* w : {static_cast<QWidget*>(m_room), static_cast<QWidget*>(m_tenant)})
        w->setMinimumWidth(110);
    m_area->setMinimumWidth(100);
    m_building->setMinimumWidth(100);

    auto* find = makeButton(this, "spSkinButton3", QStringLiteral("查询"));
    auto* lines = makeButton(this, "spSkinButton1", QStringLiteral("收费明细"));
    auto* xls = makeButton(this, "spSkinButton2", QStringLiteral("导出Excel"));
    auto* print = makeButton(this, "spSkinButton4", QStringLiteral("打印报表"));
    auto* back = makeButton(this, "spSkinButton8", QStringLiteral("返回"));

    auto* row1 = new QHBoxLayout;
    row1->addWidget(new QLabel(QStringLiteral("输入房屋编号或名称："), this));
    row1->addWidget(m_room);
    row1->addWidget(new QLabel(QStringLiteral("用户姓名"), this));
    row1->addWidget(m_tenant);
    row1->addWidget(new QLabel(QStringLiteral("日期从"), this));
    row1->addWidget(m_from);
    row1->addWidget(new QLabel(QStringLiteral("到"), this));
    row1->addWidget(m_to);
    row1->addStretch();
    auto* order = new QGroupBox(QStringLiteral("排序条件"), this);
    // The radio buttons were created as children of the window; adding them to this layout makes
    // them children of the group box. They stay siblings, which is what makes Qt keep just one of
    // the three checked.
    auto* ol = new QHBoxLayout(order);
    ol->setContentsMargins(6, 2, 6, 2);
    ol->addWidget(m_byLocation);
    ol->addWidget(m_byMonth);
    ol->addWidget(m_byTenant);
    auto* row2 = new QHBoxLayout;
    row2->addWidget(new QLabel(QStringLiteral("所属区域"), this));
    row2->addWidget(m_area);
    row2->addWidget(new QLabel(QStringLiteral("幢名称"), this));
    row2->addWidget(m_building);
    row2->addWidget(order);
    row2->addStretch();
    auto* row3 = new QHBoxLayout;
    for (QPushButton* b : {find, lines, xls, print, back})
        row3->addWidget(b);
    row3->addWidget(makeHint(this, QStringLiteral("提示:不输入条件则查询所有记录"), "red"));
    row3->addStretch();

    m_grid = new DataGrid(this);
    m_grid->setObjectName(QStringLiteral("DBGrid1"));
    m_grid->setColumns({{"sgdh", QStringLiteral("手工单号")},
                        {"ssqy", QStringLiteral("所属区域")},
                        {"zmc", QStringLiteral("幢名称")},
                        {"dymc", QStringLiteral("单元名称")},
                        {"fjbh", QStringLiteral("房屋号")},
                        {"fjmc", QStringLiteral("房屋名称")},
                        {"fjlx", QStringLiteral("房屋类型")},
                        {"fkxm", QStringLiteral("用户姓名")},
                        {"ysfje", QStringLiteral("应收金额")},
                        {"zkje", QStringLiteral("折扣金额")},
                        {"ssje", QStringLiteral("实收金额")},
                        {"czy", QStringLiteral("操作员")},
                        {"jzrq", QStringLiteral("收费日期")},
                        {"sjhm", QStringLiteral("手机号码")}});

    const fin::TotalBar sb = fin::totalBar(this, "sb1", QStringLiteral("收费总金额："));
    m_total = sb.value;
    // Owned by the window and reused for each query, so it outlives any single query and the grid
    // can go on using it after query() has returned.
    m_list = new PagedQuery(*m_ctx.db, this);
    // Errors that the list reports by signal do not pass through the guarded button slots, so they
    // are sent to the prompter here.
    connect(m_list, &PagedQuery::failed, this, [this](const QString& error) { m_ctx.prompter->error(error); });

    auto* top = new QVBoxLayout(this);
    top->addLayout(row1);
    top->addLayout(row2);
    top->addLayout(row3);
    top->addWidget(m_grid, 1);
    top->addWidget(sb.bar);

    connectGuarded(find, &QPushButton::clicked, this, m_ctx.prompter, &TFormsfhzcx::query);
    connectGuarded(lines, &QPushButton::clicked, this, m_ctx.prompter, &TFormsfhzcx::showLines);
    connectGuarded(xls, &QPushButton::clicked, this, m_ctx.prompter, &TFormsfhzcx::exportGrid);
    connectGuarded(print, &QPushButton::clicked, this, m_ctx.prompter, &TFormsfhzcx::printReport);
    connect(back, &QPushButton::clicked, this, [this] { closeWindow(this); });

    // The period starts out as the 30 days up to today; both fields can be changed before the
    // first query.
    const QDate today = m_ctx.clock->today();
    m_from->setDate(today.addDays(-30));
    m_to->setDate(today);
    // Area names are read before building names, so an exception from the first read leaves the
    // building list unfilled. The building field then stands on the first name returned.
    guarded(m_ctx.prompter, [this] {
        reloadCombo(m_area, areaNames(*m_ctx.db));
        m_building->clear();
        m_building->addItems(buildingNames(*m_ctx.db));
        m_building->setCurrentIndex(0);
    });
}

QString TFormsfhzcx::totalText() const
{
    return m_total->text();
}

// Reads the fields into a filter, restarts m_list with it, attaches the grid and fills in the
// total. The order matters, because rowTotal and totals describe the new list only after start.
void TFormsfhzcx::query()
{
    // From the second query on the grid is still attached to m_list. Giving it an empty set first
    // detaches it before the list is restarted, and also removes the old rows should the new query
    // fail.
    m_grid->setResult(std::make_shared<ResultSet>());
    ChargeSummaryFilter f;
    f.room = m_room->text();
    f.tenant = m_tenant->text();
    f.from = m_from->text();
    f.to = m_to->text();
    f.area = m_area->currentText();
    f.building = m_building->currentText();
    // Location is the fallback when neither of the other two buttons is checked, which is why
    // m_byLocation is not tested.
    f.order = m_byMonth->isChecked()    ? SummaryOrder::FeeMonth
              : m_byTenant->isChecked() ? SummaryOrder::Tenant
                                        : SummaryOrder::Location;
    m_list->start(chargeSummaryList(f));
    m_grid->setPagedResult(m_list);
    // An empty list brings a message but no early return, so the total is still overwritten and
    // does not keep the previous query's amount.
    if (m_list->rowTotal() == 0)
        m_ctx.prompter->message(QStringLiteral("没有您需要查询的数据！"));
    // The sum is taken from m_list, not added up from grid rows, and is a whole number of cents:
    // 12345 stands for 123.45.
    m_total->setText(centsText(m_list->totals().asInt("ssje")));
}

// Opens the single lines behind the current row. Without a current row it does nothing; when no
// lines are found a message takes the place of an empty dialog.
void TFormsfhzcx::showLines()
{
    const Record r = m_grid->currentRecord();
    if (!r.isValid())
        return;
    // Serial and room number are passed together to select the lines. zdlsh is not among the
    // grid's columns, so the summary query must keep returning it.
    auto lines = receiptLines(*m_ctx.db, r.asString("zdlsh"), r.asString("fjbh"));
    if (lines->size() == 0) {
        m_ctx.prompter->message(QStringLiteral("没有您需要查询的数据！"));
        return;
    }
    // The dialog lives on the stack and exec blocks until it closes, so it is destroyed at the end
    // of this method even though the window is its parent.
    TFormdcmx dlg(lines, this);
    dlg.exec();
}

// Exports the rows of the grid under the given title, and does nothing when there are none.
void TFormsfhzcx::exportGrid()
{
    if (m_grid->rowCount() > 0)
        ExportGridToExcel(m_ctx, this, m_grid, QStringLiteral("收费汇总"));
}

// Hands the grid's own result to the preview instead of querying again, so the report follows the
// last query. A null result and an empty one are both skipped silently.
void TFormsfhzcx::printReport()
{
    const auto rows = m_grid->result();
    if (!rows || rows->size() == 0)
        return;
    previewListReport(*m_ctx.printer, this, chargeSummaryReport(), rows);
}

LK_REGISTER_WINDOW(TFormsfhzcx);

}  // namespace lk
