/*
 * Queries the book entries of rooms and their sums per room on two independent tabs. Each tab has
 * its own room box, date range, grid and total, so running one query leaves the other tab as it
 * was. A query passes the box texts to a finance function and writes the returned rows and total
 * in one go, which keeps the total in step with the rows above it. The constructor presets the
 * dates but runs no query, so the grids wait for the user's button.
 */
#include "finance/ui/tformfjjetj.h"
#include "common/ui/datefield.h"
#include "base/errors.h"
#include "common/ui/gridexport.h"
#include "common/ui/gridview.h"
#include "base/services.h"
#include "base/text.h"
#include "finance/bookstats.h"
#include "finance/ui/financewidgets.h"
#include "common/ui/widgethelpers.h"
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace lk {

using namespace finance;

TFormfjjetj::TFormfjjetj(AppContext& ctx, QWidget* parent) : QDialog(parent), m_ctx(ctx)
{
    setObjectName(QStringLiteral("TFormfjjetj"));
    setWindowTitle(QStringLiteral("房屋费用查询统计"));
    resize(980, 640);
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("pg1"));

    // Entries.
    auto* t1 = new QWidget(m_tabs);
    auto* g1 = new QGroupBox(QStringLiteral("业主费用明细查询"), t1);
    m_entryRoom = makeLineEdit(g1, "Edit5");
    m_entryRoom->setMaximumWidth(120);
    m_entryFrom = fin::dateField(ctx, g1, "Edit1", "BitBtn7");
    m_entryTo = fin::dateField(ctx, g1, "Edit2", "BitBtn8");
    // Switched off for the end date on both tabs; the start dates keep the field's default.
    m_entryTo->setMoveFocusOnPick(false);
    // Qt makes radio buttons exclusive among those with the same parent, so the two orders share
    // this box.
    auto* order = new QGroupBox(QStringLiteral("排序条件"), g1);
    m_byRoom = fin::radio(order, "rb1", QStringLiteral("按房屋编号"), true);
    m_byDate = fin::radio(order, "rb2", QStringLiteral("按日期"));
    auto* ol = new QHBoxLayout(order);
    ol->setContentsMargins(6, 2, 6, 2);
    ol->addWidget(m_byRoom);
    ol->addWidget(m_byDate);
    auto* find = makeButton(g1, "BitBtn1", QStringLiteral("查询"));
    auto* xls1 = makeButton(g1, "BitBtn2", QStringLiteral("导出Excel"));
    auto* back1 = makeButton(g1, "BitBtn3", QStringLiteral("返回"));
    auto* r1 = new QHBoxLayout;
    r1->addWidget(new QLabel(QStringLiteral("房屋编号"), g1));
    r1->addWidget(m_entryRoom);
    r1->addWidget(new QLabel(QStringLiteral("日期从"), g1));
    r1->addWidget(m_entryFrom);
    r1->addWidget(new QLabel(QStringLiteral("到"), g1));
    r1->addWidget(m_entryTo);
    r1->addWidget(order);
    r1->addStretch();
    auto* b1 = new QHBoxLayout;
    for (QPushButton* b : {find, xls1, back1})
        b1->addWidget(b);
    b1->addStretch();
    auto* gl1 = new QVBoxLayout(g1);
    gl1->addLayout(r1);
    gl1->addLayout(b1);
    m_entries = fin::grid(t1, "DBGrid1");
    m_entries->setColumns({{"fjbh", QStringLiteral("房屋编号")},
                           {"fjmc", QStringLiteral("房屋名称")},
                           {"bz", QStringLiteral("收入或支出")},
                           {"sm", QStringLiteral("说明")},
                           {"je", QStringLiteral("金额")},
                           {"rq", QStringLiteral("日期")},
                           {"bzsm", QStringLiteral("其它说明")}});
    // The helper returns two parts: the bar goes into the layout below, and the value label is
    // kept for the queries to write to.
    const fin::TotalBar sb1 = fin::totalBar(t1, "sb1", QStringLiteral("合计金额"));
    m_entryTotal = sb1.value;
    auto* l1 = new QVBoxLayout(t1);
    l1->addWidget(g1);
    l1->addWidget(m_entries, 1);
    l1->addWidget(sb1.bar);
    m_tabs->addTab(t1, QStringLiteral("房间费用明细"));

    // Sums per room.
    auto* t2 = new QWidget(m_tabs);
    auto* g2 = new QGroupBox(QStringLiteral("业主费用统计"), t2);
    m_sumRoom = makeLineEdit(g2, "Edit6");
    m_sumRoom->setMaximumWidth(120);
    m_sumFrom = fin::dateField(ctx, g2, "Edit3", "BitBtn9");
    m_sumTo = fin::dateField(ctx, g2, "Edit4", "BitBtn10");
    m_sumTo->setMoveFocusOnPick(false);
    auto* sum = makeButton(g2, "BitBtn4", QStringLiteral("统计"));
    auto* xls2 = makeButton(g2, "BitBtn5", QStringLiteral("导出Excel"));
    auto* back2 = makeButton(g2, "BitBtn6", QStringLiteral("返回"));
    auto* r2 = new QHBoxLayout;
    r2->addWidget(new QLabel(QStringLiteral("房间编号"), g2));
    r2->addWidget(m_sumRoom);
    r2->addWidget(new QLabel(QStringLiteral("日期从"), g2));
    r2->addWidget(m_sumFrom);
    r2->addWidget(new QLabel(QStringLiteral("到"), g2));
    r2->addWidget(m_sumTo);
    r2->addStretch();
    auto* b2 = new QHBoxLayout;
    for (QPushButton* b : {sum, xls2, back2})
        b2->addWidget(b);
    b2->addStretch();
    auto* gl2 = new QVBoxLayout(g2);
    gl2->addLayout(r2);
    gl2->addLayout(b2);
    m_sums = fin::grid(t2, "DBGrid2");
    // The first string of each pair is a column name in the result, not a caption. The amount has
    // to arrive from roomSums as expr1001 to appear here, so a change of that name must be made on
    // both sides.
    m_sums->setColumns({{"fjbh", QStringLiteral("房屋编号")},
                        {"fjmc", QStringLiteral("房屋名称")},
                        {"expr1001", QStringLiteral("金额")}});
    const fin::TotalBar sb2 = fin::totalBar(t2, "sb2", QStringLiteral("合计金额"));
    m_sumTotal = sb2.value;
    auto* l2 = new QVBoxLayout(t2);
    l2->addWidget(g2);
    l2->addWidget(m_sums, 1);
    l2->addWidget(sb2.bar);
    m_tabs->addTab(t2, QStringLiteral("房屋费用统计"));

    auto* top = new QVBoxLayout(this);
    top->addWidget(m_tabs);

    // Queries and exports run through connectGuarded with the prompter; the two back buttons
    // merely reject the dialog and are connected directly.
    connectGuarded(find, &QPushButton::clicked, this, m_ctx.prompter, &TFormfjjetj::listEntries);
    connectGuarded(sum, &QPushButton::clicked, this, m_ctx.prompter, &TFormfjjetj::sumRooms);
    connectGuarded(xls1, &QPushButton::clicked, this, m_ctx.prompter, &TFormfjjetj::exportEntries);
    connectGuarded(xls2, &QPushButton::clicked, this, m_ctx.prompter, &TFormfjjetj::exportSums);
    connect(back1, &QPushButton::clicked, this, &QDialog::reject);
    connect(back2, &QPushButton::clicked, this, &QDialog::reject);

    // The clock is read once, so both tabs get the same range even around midnight. With today at
    // 31 March the range starts on 1 March.
    const QDate today = m_ctx.clock->today();
    m_entryFrom->setDate(today.addDays(-30));
    m_sumFrom->setDate(today.addDays(-30));
    m_entryTo->setDate(today);
    m_sumTo->setDate(today);
}

QString TFormfjjetj::entryTotal() const
{
    return m_entryTotal->text();
}
QString TFormfjjetj::sumTotal() const
{
    return m_sumTotal->text();
}

void TFormfjjetj::listEntries()
{
    // The dates go on as text, just as they stand in the boxes. The sort order is part of the
    // query, so switching the radio button shows no effect until the next run; anything but a
    // checked date button means room order.
    const StatsResult r = roomEntries(*m_ctx.db, m_entryRoom->text(), m_entryFrom->text(), m_entryTo->text(),
                                      m_byDate->isChecked() ? RoomOrder::Date : RoomOrder::Room);
    m_entries->setResult(r.rows);
    // The total comes with the result and is not added up from the grid cells.
    m_entryTotal->setText(fmtNum(r.total));
}

void TFormfjjetj::sumRooms()
{
    // Uses the second tab's own boxes, and no sort order is passed, unlike the entry query.
    const StatsResult r = roomSums(*m_ctx.db, m_sumRoom->text(), m_sumFrom->text(), m_sumTo->text());
    m_sums->setResult(r.rows);
    m_sumTotal->setText(fmtNum(r.total));
}

void TFormfjjetj::exportEntries()
{
    // An empty grid is skipped without a message. What gets exported is the result of the last
    // query, even if the boxes were edited since.
    if (m_entries->rowCount() > 0)
        ExportGridToExcel(m_ctx, this, m_entries, QStringLiteral("房屋费用明细"));
}

void TFormfjjetj::exportSums()
{
    // Same rule as for the entries, applied to the sums grid alone.
    if (m_sums->rowCount() > 0)
        ExportGridToExcel(m_ctx, this, m_sums, QStringLiteral("房屋费用统计"));
}

}  // namespace lk
