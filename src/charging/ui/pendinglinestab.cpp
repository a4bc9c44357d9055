/*
 * Shows a room's unpaid lines with their ticks and total, and starts deletion, settlement, the
 * payment notice and template design from there. The ticks live in the database, not in the grid:
 * a change is written first and the list is then read again, and settlement is prepared from the
 * database rather than from the rows on screen. reload() and showTotal() are separate steps, so a
 * method that changes lines has to call both. The constructor loads nothing.
 */
#include "charging/ui/pendinglinestab.h"
#include "base/errors.h"
#include "base/services.h"
#include "base/text.h"
#include "charging/receipts.h"
#include "charging/settlement.h"
#include "charging/ui/templatedesigner.h"
#include "charging/ui/tformjsgl.h"
#include "common/ui/gridview.h"
#include "common/ui/widgethelpers.h"
#include "db/resultmodel.h"
#include "db/resultrows.h"
#include "db/tdbhouse.h"
#include <QCheckBox>
#include <QCursor>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>

namespace lk {

using namespace charging;

namespace {

// The columns do not vary, so one static list is built on first use and shared by all tabs.
const QVector<GridColumn>& lineColumns()
{
    static const QVector<GridColumn> cols = {
        {"sfxz", QStringLiteral("选择"), 44},  {"zmc", QStringLiteral("幢名称")},
        {"dymc", QStringLiteral("单元名称")},  {"fjbh", QStringLiteral("房屋编号")},
        {"fjmc", QStringLiteral("房屋名称")},  {"fjlx", QStringLiteral("房屋类型")},
        {"fymc", QStringLiteral("收费名称")},  {"dj", QStringLiteral("单价")},
        {"sl", QStringLiteral("数量")},        {"ssje", QStringLiteral("金额")},
        {"jzrq", QStringLiteral("收费日期")},  {"bzsm", QStringLiteral("备注说明")},
        {"fkxm", QStringLiteral("租户姓名")},  {"sjhm", QStringLiteral("手机号码")},
        {"czy", QStringLiteral("操作员")},     {"sgdh", QStringLiteral("手工单号")},
        {"its", QStringLiteral("物业费天数")},
    };
    return cols;
}

}  // namespace

PendingLinesTab::PendingLinesTab(AppContext& ctx, const QString& fjbh, QWidget* parent)
    : QWidget(parent), m_ctx(ctx), m_fjbh(fjbh)
{
    setObjectName(QStringLiteral("TabSheet1"));
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    m_delete = makeButton(this, "spSkinButton1", QStringLiteral("删除"));
    m_settle = makeButton(this, "spSkinButton3", QStringLiteral("收费结算收款"));
    m_design = makeButton(this, "spSkinButton9", QStringLiteral("收费单设计"));
    m_selectAll = new QCheckBox(QStringLiteral("全选"), this);
    m_selectAll->setObjectName(QStringLiteral("cbxz"));
    m_notice = makeButton(this, "spSkinButton10", QStringLiteral("交费通知单打印"));
    for (QWidget* w : std::initializer_list<QWidget*>{m_delete, m_settle, m_design, m_selectAll, m_notice})
        top->addWidget(w);
    top->addStretch();
    layout->addLayout(top);
    auto* hints = new QLabel(
        QStringLiteral("提示：收费单录入好后请单击“收费结算收款”\n退租时，收费结算后房屋状态会变空闲状态！"), this);
    hints->setStyleSheet(QStringLiteral("color: #b00000;"));
    layout->addWidget(hints);

    m_grid = new DataGrid(this);
    m_grid->setObjectName(QStringLiteral("dbgrid1"));
    m_grid->setColumns(lineColumns());
    // Turns sfxz into the tick column. A click there arrives as checkRequested, and storeTick()
    // writes it to the database.
    m_grid->resultModel()->setCheckField(QStringLiteral("sfxz"));
    m_grid->setSortable(true);
    layout->addWidget(m_grid, 1);

    auto* sb = new QStatusBar(this);
    sb->setObjectName(QStringLiteral("sb1"));
    sb->setSizeGripEnabled(false);
    auto* p0 = new QLabel(QStringLiteral("总金额"), sb);
    p0->setObjectName(QStringLiteral("sb1Panel0"));
    m_total = new QLabel(sb);
    m_total->setObjectName(QStringLiteral("sb1Panel1"));
    m_total->setMinimumWidth(160);
    sb->addWidget(p0);
    sb->addWidget(m_total, 1);
    layout->addWidget(sb);

    m_designMenu = new QMenu(this);
    m_designMenu->setObjectName(QStringLiteral("popsj"));
    QAction* receiptDesign = m_designMenu->addAction(QStringLiteral("收费单设计"));
    receiptDesign->setObjectName(QStringLiteral("N2"));
    QAction* noticeDesign = m_designMenu->addAction(QStringLiteral("通知单设计"));
    noticeDesign->setObjectName(QStringLiteral("N1"));

    Prompter* p = m_ctx.prompter;
    connectGuarded(m_delete, &QPushButton::clicked, this, p, [this] { deleteCurrentLine(); });
    // A double click deletes the line, after the question. The tick column is left out, because
    // two quick clicks there are meant for the tick and would otherwise bring up the deletion.
    connectGuarded(m_grid, &DataGrid::doubleClicked, this, p, [this](const QModelIndex& idx) {
        if (idx.column() != m_grid->resultModel()->checkColumn())
            deleteCurrentLine();
    });
    // toggled also fires when code changes the box, so code that only wants to reset it must go
    // through uncheckSelectAll().
    connectGuarded(m_selectAll, &QCheckBox::toggled, this, p, [this](bool on) { selectAll(on); });
    connectGuarded(m_settle, &QPushButton::clicked, this, p, [this] { settle(); });
    connectGuarded(m_notice, &QPushButton::clicked, this, p, [this] { printNotice(); });
    connect(m_design, &QPushButton::clicked, this, [this] { m_designMenu->popup(QCursor::pos()); });
    connectGuarded(receiptDesign, &QAction::triggered, this, p, [this] { openDesigner(false); });
    connectGuarded(noticeDesign, &QAction::triggered, this, p, [this] { openDesigner(true); });
    connectGuarded(m_grid->resultModel(), &ResultModel::checkRequested, this, p,
                   [this](int row, bool ticked) { storeTick(row, ticked); });
}

void PendingLinesTab::reload(bool keepRow)
{
    m_grid->setResult(pendingLines(*m_ctx.db, m_fjbh), keepRow);
}

// With emptyWhenNone the label goes blank once the room has no lines left; without it the
// formatted total is shown even then.
void PendingLinesTab::showTotal(bool emptyWhenNone)
{
    Tdbhouse& db = *m_ctx.db;
    if (emptyWhenNone && pendingCount(db, m_fjbh) == 0)
        m_total->clear();
    else
        m_total->setText(fmtNum(pendingTotal(db, m_fjbh)));
}

QString PendingLinesTab::totalText() const
{
    return m_total->text();
}

void PendingLinesTab::uncheckSelectAll()
{
    // Without the blocker, clearing the box would emit toggled(false) and run selectAll(false),
    // which writes to every line and reloads. Signals return when the method ends.
    const QSignalBlocker block(m_selectAll);
    m_selectAll->setChecked(false);
}

// Resets the box, the stored ticks and the display. The ticks are stored before reload(), which
// would otherwise bring the old ones back.
void PendingLinesTab::clearTicks()
{
    uncheckSelectAll();
    setAllTicks(*m_ctx.db, m_fjbh, false);
    reload();
    showTotal(false);
}

void PendingLinesTab::deleteCurrentLine()
{
    const Record line = m_grid->currentRecord();
    if (m_grid->rowCount() == 0 || !line.isValid())
        return;
    if (!m_ctx.prompter->ask(QStringLiteral("您确定要删除收费名称为：") + line.asString("fymc")
                             + QStringLiteral("记录吗？")))
        return;
    // The line is removed by its iid, taken from the record before the question was asked.
    // Deleting the last line leaves the total blank, because showTotal() is called with true.
    charging::deleteLine(*m_ctx.db, line.asInt("iid"));
    reload();
    showTotal(true);
}

// The row number is the result model's own, as its signal sends it, so the record is looked up
// there and not through the grid's model.
void PendingLinesTab::storeTick(int sourceRow, bool ticked)
{
    const Record line = m_grid->resultModel()->record(sourceRow);
    if (!line.isValid())
        return;
    setTick(*m_ctx.db, line.asInt("iid"), ticked);
    reload(true);
}

// Takes a row as the grid shows it and stores the opposite of its current tick. With three rows, 0
// to 2 are accepted, while -1 and 3 are ignored. The row is made current again after the reload.
void PendingLinesTab::toggleTick(int row)
{
    if (row < 0 || row >= m_grid->rowCount())
        return;
    const Record line = m_grid->model()->record(row);
    setTick(*m_ctx.db, line.asInt("iid"), !line.asBool("sfxz"));
    reload(true);
    m_grid->setCurrentRow(row);
}

void PendingLinesTab::selectAll(bool ticked)
{
    if (m_grid->rowCount() == 0)
        return;
    setAllTicks(*m_ctx.db, m_fjbh, ticked);
    reload();
}

void PendingLinesTab::settle()
{
    if (m_grid->rowCount() == 0)
        return;
    // The check works on the stored ticks. If none is set, the user is told and no dialog opens;
    // otherwise the amount due goes on to the dialog.
    const SettlementStart start = prepareSettlement(*m_ctx.db, m_fjbh, m_ctx.clock->today());
    if (start.nothingTicked) {
        m_ctx.prompter->message(QStringLiteral("请至少钩选一条记录！"));
        return;
    }
    reload();
    bool settled = false;
    {
        // The inner block destroys the dialog before the list is refreshed and the closing message
        // appears. Only an accepted dialog counts as settled; otherwise the lines are read again
        // and nothing else happens.
        TFormjsgl dlg(m_ctx, this);
        dlg.setup(m_fjbh, start.due);
        settled = dlg.exec() == QDialog::Accepted;
    }
    if (!settled) {
        reload();
        return;
    }
    // The receipt stands whatever the list's reading does now.
    guarded(m_ctx.prompter, QStringLiteral("收费已保存，但收费明细没有刷新："), [this] {
        // guarded keeps a failure in these steps from leaving settle(), so the success message
        // below still follows. The box is reset with its signals blocked, so this does not write
        // ticks.
        showTotal(true);
        uncheckSelectAll();
        reload();
    });
    m_ctx.prompter->message(QStringLiteral("收费成功！"));
}

void PendingLinesTab::printNotice()
{
    if (m_grid->rowCount() == 0)
        return;
    // The notice stamps the lines: show them as stored, whatever happens.
    struct Reload {
        // The destructor runs on each way out after this point, including an exception from
        // printing, and after any message has been closed. An empty list has already returned and
        // is not reloaded.
        PendingLinesTab* tab;
        ~Reload()
        {
            // An exception leaving a destructor would end the program, so the reload must be
            // guarded here.
            guarded(nullptr, [this] { tab->reload(true); });
        }
    } reloadAfter{this};
    // The prefix picks the free function; the plain name would find this method. A result means
    // there is something to tell the user.
    if (const auto r = charging::printNotice(m_ctx, this, m_fjbh))
        m_ctx.prompter->message(r->message);
}

void PendingLinesTab::openDesigner(bool notice)
{
    // The flag only chooses the template file, true for the notice and false for the receipt; both
    // designs get the same print tables.
    TemplateDesigner::edit(m_ctx, this, charging::templateFilePath(notice), charging::readPrintTables(*m_ctx.db));
}

}  // namespace lk
