/*
 * Searches paid charge lines and shows them in a grid under a total, with deletion, Excel export
 * and a printed list. The filter boxes are read afresh by query(), which turns them into a
 * ChargeDetailFilter, restarts the shared PagedQuery and hands it to the grid. Deletion takes its
 * target from the grid's current record, detaches the list, and always ends in query() once it has
 * been confirmed, even when it fails. Export and printing work from what the grid holds, so they
 * follow the last search and not later edits in the filter boxes.
 */
#include "finance/ui/tformsfmxcx.h"
#include "base/errors.h"
#include "base/services.h"
#include "charging/receipts_delete.h"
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

// Builds the window, then fills it and runs a first search, so it opens with rows in it. ctx is
// kept by reference and must outlive the window.
TFormsfmxcx::TFormsfmxcx(AppContext& ctx, QWidget* parent) : QWidget(parent), m_ctx(ctx)
{
    setObjectName(QStringLiteral("TFormsfmxcx"));
    setWindowTitle(QStringLiteral("收费明细查询"));
    setProperty("lkMaximized", true);

    m_room = makeLineEdit(this, "Edit1");
    m_tenant = makeLineEdit(this, "Edit4");
    m_from = fin::dateField(ctx, this, "Edit2", "BitBtn1");
    m_to = fin::dateField(ctx, this, "Edit3", "BitBtn2");
    m_item = makeEditCombo(this, "ComboBox1");
    m_area = makeEditCombo(this, "ComboBox2");
    m_building = makeEditCombo(this, "ComboBox4");
    m_byLocation = fin::radio(this, "rb1", QStringLiteral("按房屋编号排序"), true);
    m_byTenant = fin::radio(this, "rb3", QStringLiteral("按租客姓名排序"));
    m_room->setMinimumWidth(110);
    m_tenant->setMinimumWidth(110);
    for (QComboBox* c : {m_item, m_area, m_building})
        c->setMinimumWidth(100);

    auto* find = makeButton(this, "spSkinButton3", QStringLiteral("查询"));
    auto* del = makeButton(this, "spSkinButton4", QStringLiteral("删除"));
    auto* print = makeButton(this, "spSkinButton1", QStringLiteral("打印报表"));
    auto* xls = makeButton(this, "spSkinButton2", QStringLiteral("导出Excel"));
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
    auto* ol = new QHBoxLayout(order);
    ol->setContentsMargins(6, 2, 6, 2);
    // The layout of the group box makes both buttons its children. Qt excludes radio buttons
    // against others of the same parent, so choosing one clears the other.
    ol->addWidget(m_byLocation);
    ol->addWidget(m_byTenant);
    auto* row2 = new QHBoxLayout;
    row2->addWidget(new QLabel(QStringLiteral("费用名称"), this));
    row2->addWidget(m_item);
    row2->addWidget(new QLabel(QStringLiteral("区域"), this));
    row2->addWidget(m_area);
    row2->addWidget(new QLabel(QStringLiteral("幢名称"), this));
    row2->addWidget(m_building);
    row2->addWidget(order);
    row2->addStretch();
    auto* row3 = new QHBoxLayout;
    for (QPushButton* b : {find, del, print, xls, back})
        row3->addWidget(b);
    row3->addWidget(makeHint(this, QStringLiteral("提示:不输入条件则查询所有记录"), "red"));
    row3->addStretch();

    m_grid = new DataGrid(this);
    m_grid->setObjectName(QStringLiteral("DBGrid2"));
    // Each pair is a record field and its heading. deleteReceipt() reads zdlsh and fjbh by these
    // same field names, and query() reads ssje from the totals.
    m_grid->setColumns({{"fjbh", QStringLiteral("房屋编号")},
                        {"ssqy", QStringLiteral("所属区域")},
                        {"zmc", QStringLiteral("幢名称")},
                        {"dymc", QStringLiteral("单元名称")},
                        {"fjmc", QStringLiteral("房屋名称")},
                        {"fjlx", QStringLiteral("房屋类型")},
                        {"fymc", QStringLiteral("费用名称")},
                        {"fkxm", QStringLiteral("用户姓名")},
                        {"dj", QStringLiteral("单价")},
                        {"sl", QStringLiteral("数量")},
                        {"ssje", QStringLiteral("金额")},
                        {"sfrq", QStringLiteral("收费日期")},
                        {"bzsm", QStringLiteral("备注")},
                        {"czy", QStringLiteral("操作员")},
                        {"sgdh", QStringLiteral("手工单号")},
                        {"sjhm", QStringLiteral("手机号码")},
                        {"zdlsh", QStringLiteral("自动编号")}});

    const fin::TotalBar sb = fin::totalBar(this, "sb1", QStringLiteral("收费总金额："));
    m_total = sb.value;
    m_list = new PagedQuery(*m_ctx.db, this);
    // Errors of the paged query arrive as a signal, outside the guarded button handlers, so they
    // need their own way to the prompter.
    connect(m_list, &PagedQuery::failed, this, [this](const QString& error) { m_ctx.prompter->error(error); });

    auto* top = new QVBoxLayout(this);
    top->addLayout(row1);
    top->addLayout(row2);
    top->addLayout(row3);
    top->addWidget(m_grid, 1);
    top->addWidget(sb.bar);

    connectGuarded(find, &QPushButton::clicked, this, m_ctx.prompter, &TFormsfmxcx::query);
    connectGuarded(del, &QPushButton::clicked, this, m_ctx.prompter, &TFormsfmxcx::deleteReceipt);
    connectGuarded(print, &QPushButton::clicked, this, m_ctx.prompter, &TFormsfmxcx::printReport);
    connectGuarded(xls, &QPushButton::clicked, this, m_ctx.prompter, &TFormsfmxcx::exportGrid);
    connect(back, &QPushButton::clicked, this, [this] { closeWindow(this); });

    // The first search covers the last 30 days: opened on 31 March, the range runs from 1 March to
    // 31 March.
    const QDate today = m_ctx.clock->today();
    m_from->setDate(today.addDays(-30));
    m_to->setDate(today);
    // The boxes are filled before query() because it reads their current text. If one of these
    // loads throws, the rest of the block is skipped, the search included.
    guarded(m_ctx.prompter, [this] {
        reloadCombo(m_item, chargeItemNames(*m_ctx.db));
        reloadCombo(m_area, areaNames(*m_ctx.db));
        m_building->clear();
        m_building->addItems(buildingNames(*m_ctx.db));
        // Selects the first building name, which then goes into the filter of the first search.
        // With no names the index stays at -1.
        m_building->setCurrentIndex(0);
        query();
    });
}

// Returns the label's formatted text, so it is the total of the last search and not a fresh sum.
QString TFormsfmxcx::totalText() const
{
    return m_total->text();
}

void TFormsfmxcx::query()
{
    // The grid gets an empty result first, so it no longer shows the old rows while m_list is
    // started again with another filter.
    m_grid->setResult(std::make_shared<ResultSet>(), true);
    ChargeDetailFilter f;
    f.room = m_room->text();
    f.tenant = m_tenant->text();
    f.from = m_from->text();
    f.to = m_to->text();
    f.item = m_item->currentText();
    f.area = m_area->currentText();
    f.building = m_building->currentText();
    // Only the tenant button is tested; otherwise the order is by location, the button checked at
    // the start.
    f.order = m_byTenant->isChecked() ? DetailOrder::Tenant : DetailOrder::Location;
    m_list->start(chargeDetailList(f));
    m_grid->setPagedResult(m_list);
    // The sum comes from the query's own totals, which are read after start(), and not from adding
    // up grid rows. ssje is taken as an integer number of cents.
    m_total->setText(centsText(m_list->totals().asInt("ssje")));
}

// Deletes the receipt that the selected line belongs to, so several lines can vanish at once.
// Without a valid record or a yes from the user, nothing changes.
void TFormsfmxcx::deleteReceipt()
{
    const Record r = m_grid->currentRecord();
    if (!r.isValid())
        return;
    if (!m_ctx.prompter->ask(QStringLiteral("您确定要删除您选择的这张单据记录吗？")))
        return;
    // The list is read again after the deletion: the rest of this one would
    // only be read in full before the write, for nothing.
    const int row = m_grid->currentRow();
    // The record and row number were taken above, because the grid loses its rows here. The grid
    // lets go of the list before the list is cancelled.
    m_grid->setResult(std::make_shared<ResultSet>());
    m_list->cancel();
    std::optional<QString> refusal;
    try {
        // An exception means the deletion failed; a returned text means it was refused. Both paths
        // search again, since the grid was emptied above.
        refusal = charging::deleteReceipt(*m_ctx.db, r.asString("zdlsh"), r.asString("fjbh"));
    } catch (...) {
        query();  // the list as the failed deletion left it
        throw;
    }
    query();
    // Keeps the selection near the old place. With row 5 selected and 4 rows left, min(5, 3)
    // selects row 3; with an empty list the result is -1.
    m_grid->setCurrentRow(std::min(row, m_grid->rowCount() - 1));
    // The refusal is shown last, when the list is back on screen behind the message.
    if (refusal)
        m_ctx.prompter->message(*refusal);
}

void TFormsfmxcx::exportGrid()
{
    if (m_grid->rowCount() > 0)
        ExportGridToExcel(m_ctx, this, m_grid, QStringLiteral("收费明细"));
}

void TFormsfmxcx::printReport()
{
    // Prints the result the grid holds, without reading the filter boxes again. A null or empty
    // result opens no preview.
    const auto rows = m_grid->result();
    if (!rows || rows->size() == 0)
        return;
    previewListReport(*m_ctx.printer, this, chargeDetailReport(), rows);
}

LK_REGISTER_WINDOW(TFormsfmxcx);

}  // namespace lk
