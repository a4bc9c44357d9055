/*
 * Searches the rental history by room, tenant and area and works on the rows found. Queries and
 * deletions share one reload, which builds the filter from the input fields and hands the result
 * to the grid. The other actions take what the grid holds: printing uses its whole result, while
 * attachments, deletion and the contact line use its current record. Attachments are opened by an
 * optional hook, which learns the contract and room through fields of the shared database object.
 */
#include "finance/ui/tformczlscx.h"
#include "base/errors.h"
#include "base/services.h"
#include "common/hooks.h"
#include "common/ui/gridexport.h"
#include "common/ui/gridview.h"
#include "finance/roomqueries.h"
#include "common/ui/widgethelpers.h"
#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>

namespace lk {

using namespace finance;

TFormczlscx::TFormczlscx(AppContext& ctx, QWidget* parent) : QWidget(parent), m_ctx(ctx)
{
    setObjectName(QStringLiteral("TFormczlscx"));
    setWindowTitle(QStringLiteral("房屋出租历史查询"));
    setProperty("lkMaximized", true);

    m_room = makeLineEdit(this, "Edit1");
    m_tenant = makeLineEdit(this, "Edit2");
    m_area = makeEditCombo(this, "ComboBox2");
    m_area->setMinimumWidth(100);
    auto* find = makeButton(this, "spSkinButton3", QStringLiteral("查询"));
    auto* xls = makeButton(this, "spSkinButton1", QStringLiteral("导出Excel"));
    auto* print = makeButton(this, "spSkinButton2", QStringLiteral("打印报表"));
    auto* files = makeButton(this, "spSkinButton5", QStringLiteral("合同附件"));
    auto* back = makeButton(this, "spSkinButton4", QStringLiteral("返回"));

    auto* row1 = new QHBoxLayout;
    row1->addWidget(new QLabel(QStringLiteral("房间编号"), this));
    row1->addWidget(m_room);
    row1->addWidget(new QLabel(QStringLiteral("房客姓名"), this));
    row1->addWidget(m_tenant);
    row1->addWidget(new QLabel(QStringLiteral("所属区域"), this));
    row1->addWidget(m_area);
    row1->addWidget(makeHint(this, QStringLiteral("提示:不输入条件则查询所有记录"), "red"));
    row1->addWidget(makeHint(this, QStringLiteral("请先点击“查询”按钮！"), "red"));
    row1->addStretch();
    auto* row2 = new QHBoxLayout;
    for (QPushButton* b : {find, xls, print, files, back})
        row2->addWidget(b);
    m_contact = makeHint(this, QStringLiteral("用户联系方式:"), "blue");
    m_contact->setObjectName(QStringLiteral("Label6"));
    row2->addWidget(m_contact);
    row2->addStretch();

    m_grid = new DataGrid(this);
    m_grid->setObjectName(QStringLiteral("DBGrid1"));
    m_grid->setColumns({{"ssqy", QStringLiteral("所属区域")},
                        {"fjbh", QStringLiteral("房屋编号")},
                        {"fjmc", QStringLiteral("房屋名称")},
                        {"fjlx", QStringLiteral("房屋类型")},
                        {"dbds", QStringLiteral("电表度数")},
                        {"sbds", QStringLiteral("水表度数")},
                        {"ksrq", QStringLiteral("租赁开始日期")},
                        {"dqrq", QStringLiteral("租赁到期日期")},
                        {"fkxm", QStringLiteral("租户姓名")},
                        {"rs", QStringLiteral("住户人数")},
                        {"bzsm", QStringLiteral("备注")}});
    // With this policy the grid builds its context menu from its own actions, so an action must be
    // added to the grid itself to show up there.
    m_grid->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto* del = new QAction(QStringLiteral("删除"), m_grid);
    del->setObjectName(QStringLiteral("N1"));
    m_grid->addAction(del);

    auto* top = new QVBoxLayout(this);
    top->addLayout(row1);
    top->addLayout(row2);
    top->addWidget(m_grid, 1);

    connectGuarded(find, &QPushButton::clicked, this, m_ctx.prompter, &TFormczlscx::query);
    connectGuarded(xls, &QPushButton::clicked, this, m_ctx.prompter, &TFormczlscx::exportGrid);
    connectGuarded(print, &QPushButton::clicked, this, m_ctx.prompter, &TFormczlscx::printReport);
    connectGuarded(files, &QPushButton::clicked, this, m_ctx.prompter, &TFormczlscx::attachments);
    connectGuarded(del, &QAction::triggered, this, m_ctx.prompter, &TFormczlscx::deleteRow);
    connect(back, &QPushButton::clicked, this, [this] { closeWindow(this); });
    // The signal comes from mouse clicks, so moving through the rows with the arrow keys leaves
    // the contact line as it is. A click that leaves no valid current record changes nothing
    // either.
    connect(m_grid, &QAbstractItemView::clicked, this, [this] {
        guarded(m_ctx.prompter, [this] {
            const Record r = m_grid->currentRecord();
            if (r.isValid())
                m_contact->setText(contactLine(*m_ctx.db, r.asInt("fkiid"), r.asString("fkxm")));
        });
    });

    // Only the area list is loaded on opening; the grid stays empty until the first query.
    guarded(m_ctx.prompter, [this] { reloadCombo(m_area, areaNames(*m_ctx.db)); });
}

QString TFormczlscx::contactText() const
{
    return m_contact->text();
}

// Takes the filter from the fields as they stand at the call, so text changed since the last query
// counts here, also when a deletion triggers the reload. keepRow goes on to the grid: false for a
// new search, true after a deletion, where the user goes on working in the same list.
void TFormczlscx::reload(bool keepRow)
{
    RentalHistoryFilter f;
    f.room = m_room->text();
    f.tenant = m_tenant->text();
    f.area = m_area->currentText();
    m_grid->setResult(rentalHistory(*m_ctx.db, f), keepRow);
    m_queried = true;
}

// The message for an empty result belongs here and not in reload, so that deleting the last
// matching row does not report a failed search.
void TFormczlscx::query()
{
    reload(false);
    if (m_grid->rowCount() == 0)
        m_ctx.prompter->message(QStringLiteral("没有您需要查询的数据！"));
}

void TFormczlscx::exportGrid()
{
    if (m_grid->rowCount() > 0)
        ExportGridToExcel(m_ctx, this, m_grid, QStringLiteral("房屋出租历史"));
}

void TFormczlscx::printReport()
{
    // Prints the rows already in the grid without a new query. The result can be null as well as
    // empty, so both are tested.
    const auto rows = m_grid->result();
    if (!rows || rows->size() == 0)
        return;
    previewListReport(*m_ctx.printer, this, rentalHistoryReport(), rows);
}

void TFormczlscx::attachments()
{
    const Record r = m_grid->currentRecord();
    // The hook may be unset. It is tested together with the record before anything is written, so
    // a call that leads nowhere keeps the current contract and room unchanged.
    const auto& hook = m_ctx.hooks.attachments;
    if (!r.isValid() || !hook)
        return;
    // These three must be set before the hook runs, since it receives only the context and this
    // window. They keep their values afterwards, until something sets them again.
    m_ctx.db->currentContractNo = r.asString("htbhz");
    m_ctx.db->currentRoomNo = r.asString("fjbh");
    m_ctx.db->currentRoomName = r.asString("fjmc");
    hook(m_ctx, this);
}

void TFormczlscx::deleteRow()
{
    const Record r = m_grid->currentRecord();
    if (!r.isValid())
        return;
    if (!m_ctx.prompter->ask(QStringLiteral("您确定要删除你选择的这条记录吗？")))
        return;
    // The id comes from the record read before the question, so the row deleted is the one that
    // was current when the user chose the action.
    deleteHistoryRow(*m_ctx.db, r.asInt("iid"));
    reload(true);
}

LK_REGISTER_WINDOW(TFormczlscx);

}  // namespace lk
