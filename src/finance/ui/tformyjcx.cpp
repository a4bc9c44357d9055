/*
 * Builds a search window that lists deposits in a grid, with their number and sum in a bar below.
 * One search feeds all three: query() passes the room text and the area to deposits() and writes
 * the returned rows, row count and total in one go, so they belong together. The constructor fills
 * the area list and runs the first search itself; after that the button or the Enter key repeats
 * it. Exporting works on what the grid holds and does not search again.
 */
#include "finance/ui/tformyjcx.h"
#include "base/errors.h"
#include "base/services.h"
#include "common/hooks.h"
#include "common/ui/gridexport.h"
#include "common/ui/gridview.h"
#include "finance/roomqueries.h"
#include "finance/ui/financewidgets.h"
#include "common/ui/widgethelpers.h"
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>

namespace lk {

using namespace finance;

TFormyjcx::TFormyjcx(AppContext& ctx, QWidget* parent) : QWidget(parent), m_ctx(ctx)
{
    setObjectName(QStringLiteral("TFormyjcx"));
    setWindowTitle(QStringLiteral("押金查询"));
    setProperty("lkMaximized", true);

    m_text = makeLineEdit(this, "Edit1");
    m_text->setMinimumWidth(120);
    m_area = makeEditCombo(this, "ComboBox2");
    m_area->setMinimumWidth(100);
    auto* find = makeButton(this, "spSkinButton3", QStringLiteral("查询"));
    auto* xls = makeButton(this, "spSkinButton1", QStringLiteral("导出Excel"));
    auto* back = makeButton(this, "spSkinButton4", QStringLiteral("返回"));

    auto* row1 = new QHBoxLayout;
    row1->addWidget(new QLabel(QStringLiteral("房屋编号/房屋名称"), this));
    row1->addWidget(m_text);
    row1->addWidget(new QLabel(QStringLiteral("所属区域"), this));
    row1->addWidget(m_area);
    for (QPushButton* b : {find, xls, back})
        row1->addWidget(b);
    row1->addStretch();

    m_grid = new DataGrid(this);
    m_grid->setObjectName(QStringLiteral("DBGrid2"));
    m_grid->setColumns({{"ssqy", QStringLiteral("所属区域")},
                        {"fjbh", QStringLiteral("房屋编号")},
                        {"fjmc", QStringLiteral("房屋名称")},
                        {"fjlx", QStringLiteral("房屋类型")},
                        // The state of the room itself: the reservation state of a let room
                        // reads "空闲".
                        {"fjzt", QStringLiteral("房屋状态")},
                        {"fkxm", QStringLiteral("租户名称")},
                        {"fjmj", QStringLiteral("房屋面积")},
                        {"yjje", QStringLiteral("押金金额")},
                        {"ksrq", QStringLiteral("租赁开始日期")},
                        {"dqrq", QStringLiteral("租赁到期日期")},
                        {"htdqrq", QStringLiteral("合同到期日期")},
                        {"bzsm", QStringLiteral("备注说明")}});
    // This grid has no row numbers.
    m_grid->setColumnHidden(0, true);

    // totalBar() brings one value label, used for the row count; the label for the deposit sum is
    // added to the same bar by hand.
    const fin::TotalBar bar = fin::totalBar(this, "sb1", QStringLiteral("总记录数："));
    QStatusBar* sb = bar.bar;
    m_count = bar.value;
    sb->addWidget(new QLabel(QStringLiteral("总押金："), sb));
    m_total = new QLabel(sb);
    m_total->setObjectName(QStringLiteral("total"));
    m_total->setMinimumWidth(120);
    sb->addWidget(m_total);

    auto* top = new QVBoxLayout(this);
    top->addLayout(row1);
    top->addWidget(m_grid, 1);
    top->addWidget(sb);

    connectGuarded(find, &QPushButton::clicked, this, m_ctx.prompter, &TFormyjcx::query);
    connectGuarded(m_text, &QLineEdit::returnPressed, this, m_ctx.prompter, &TFormyjcx::query);
    connectGuarded(xls, &QPushButton::clicked, this, m_ctx.prompter, &TFormyjcx::exportGrid);
    connect(back, &QPushButton::clicked, this, [this] { closeWindow(this); });

    // This stands last because query() writes to the grid and both labels, which must exist by
    // then. The combo is reloaded before the search since query() reads its current text. If
    // loading the areas throws, the search is not run.
    guarded(m_ctx.prompter, [this] {
        reloadCombo(m_area, areaNames(*m_ctx.db));
        query();
    });
}

QString TFormyjcx::countText() const
{
    return m_count->text();
}

QString TFormyjcx::totalText() const
{
    return m_total->text();
}

void TFormyjcx::query()
{
    const ListResult r = deposits(*m_ctx.db, {m_text->text(), m_area->currentText()});
    m_grid->setResult(r.rows);
    // The count is the number of rows returned, while the sum comes ready from the result, so no
    // grid cell is added up here.
    m_count->setText(QString::number(r.rows->size()));
    m_total->setText(r.totalText());
}

void TFormyjcx::exportGrid()
{
    // An empty grid ends the export without a message.
    if (m_grid->rowCount() > 0)
        ExportAllGridColumnsToExcel(m_ctx, this, m_grid, QStringLiteral("押金查询"));
}

LK_REGISTER_WINDOW(TFormyjcx);

}  // namespace lk
