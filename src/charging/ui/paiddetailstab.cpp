/*
 * Shows what a room's tenant paid between two dates, with the total below the list, and lets the
 * user delete or reprint the receipt that the current row belongs to. Everything displayed comes
 * from query(), which reads the two date fields; showToday() fills them first and a successful
 * deletion runs it again. Deleting and reprinting take their keys from the current record, so they
 * need a listed row and do nothing without one.
 */
#include "charging/ui/paiddetailstab.h"
#include "base/errors.h"
#include "base/services.h"
#include "base/text.h"
#include "charging/paidviews.h"
#include "charging/receipts.h"
#include "charging/receipts_delete.h"
#include "common/ui/datefield.h"
#include "common/ui/gridview.h"
#include "common/ui/widgethelpers.h"
#include "db/resultrows.h"
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>

namespace lk {

using namespace charging;

// Room and tenant id are fixed here for the life of the tab. Nothing is read from the database
// yet: grid and total stay empty until showToday() or query().
PaidDetailsTab::PaidDetailsTab(AppContext& ctx, const QString& fjbh, qint64 fkiid, QWidget* parent)
    : QWidget(parent), m_ctx(ctx), m_fjbh(fjbh), m_fkiid(fkiid)
{
    setObjectName(QStringLiteral("TabSheet3"));
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    m_from = new DateField(ctx, this);
    m_from->setNames(QStringLiteral("Edit12"), QStringLiteral("BitBtn2"));
    m_to = new DateField(ctx, this);
    m_to->setNames(QStringLiteral("Edit13"), QStringLiteral("BitBtn3"));
    m_query = makeButton(this, "spSkinButton4", QStringLiteral("查询"));
    m_delete = makeButton(this, "spSkinButton7", QStringLiteral("删除整张收费单据"));
    m_reprint = makeButton(this, "spSkinButton8", QStringLiteral("重打印"));
    top->addWidget(new QLabel(QStringLiteral("收费日期从"), this));
    top->addWidget(m_from);
    top->addWidget(new QLabel(QStringLiteral("到"), this));
    top->addWidget(m_to);
    top->addWidget(m_query);
    top->addWidget(m_delete);
    top->addWidget(m_reprint);
    top->addStretch();
    layout->addLayout(top);

    m_grid = new DataGrid(this);
    m_grid->setObjectName(QStringLiteral("DBGrid2"));
    m_grid->setColumns({
        {"zmc", QStringLiteral("幢名称")},
        {"dymc", QStringLiteral("单元名称")},
        {"fjbh", QStringLiteral("房间编号")},
        {"fjmc", QStringLiteral("房间名称")},
        {"fjlx", QStringLiteral("房间类型")},
        {"fymc", QStringLiteral("收费名称")},
        {"dj", QStringLiteral("单价")},
        {"sl", QStringLiteral("数量")},
        {"ssje", QStringLiteral("金额")},
        {"sfrq", QStringLiteral("收费日期")},
        {"bzsm", QStringLiteral("备注")},
        {"czy", QStringLiteral("操作员")},
        {"sgdh", QStringLiteral("手工单号")},
        {"nf", QStringLiteral("费用年份")},
        {"yf", QStringLiteral("费用月份")},
    });
    layout->addWidget(m_grid, 1);

    auto* sb = new QStatusBar(this);
    sb->setObjectName(QStringLiteral("sb2"));
    sb->setSizeGripEnabled(false);
    auto* caption = new QLabel(QStringLiteral("总金额"), sb);
    caption->setObjectName(QStringLiteral("sb2Panel0"));
    m_total = new QLabel(sb);
    m_total->setObjectName(QStringLiteral("sb2Panel1"));
    m_total->setMinimumWidth(160);
    sb->addWidget(caption);
    sb->addWidget(m_total, 1);
    layout->addWidget(sb);

    Prompter* p = m_ctx.prompter;
    // A date picked for the start moves on to the end.
    connect(m_from, &DateField::datePicked, this, [this] { m_to->edit()->setFocus(Qt::OtherFocusReason); });
    // query() throws on a bad date and an exception must not leave a Qt slot, hence connectGuarded
    // for the buttons. A direct caller such as showToday() gets the exception itself.
    connectGuarded(m_query, &QPushButton::clicked, this, p, [this] { query(); });
    connectGuarded(m_delete, &QPushButton::clicked, this, p, [this] { deleteReceipt(); });
    connectGuarded(m_reprint, &QPushButton::clicked, this, p, [this] { reprint(); });
}

// Returns the text on display, not a fresh sum, so it is empty before the first query and
// afterwards belongs to the last one that succeeded.
QString PaidDetailsTab::totalText() const
{
    return m_total->text();
}

void PaidDetailsTab::showToday()
{
    // Both fields must be set before query(), which takes its range from them and not from
    // arguments.
    m_from->setDate(m_ctx.clock->today());
    m_to->setDate(m_ctx.clock->today());
    query();
}

void PaidDetailsTab::query()
{
    // Both dates are checked before the database is read and before the grid or total is touched,
    // so a bad date leaves the two still matching each other.
    const auto from = m_from->date();
    const auto to = m_to->date();
    // The list keeps what it showed.
    if (!from || !to)
        throw AppError(QStringLiteral("收费日期格式不对！"));
    // Rows and total come from one call with the same range, so the sum is not worked out from
    // what the grid shows.
    const PaidDetails d = paidDetails(*m_ctx.db, m_fjbh, m_fkiid, *from, *to);
    m_grid->setResult(d.rows);
    m_total->setText(fmtNum(d.total));
}

void PaidDetailsTab::deleteReceipt()
{
    const Record row = m_grid->currentRecord();
    if (!row.isValid())
        return;
    // zdlsh is not among the grid's columns; it is read from the record behind the row, so the
    // query's result has to keep carrying it.
    const QString zdlsh = row.asString(QStringLiteral("zdlsh"));
    const QString fjbh = row.asString(QStringLiteral("fjbh"));
    if (!m_ctx.prompter->ask(QStringLiteral("您确定要删除房间号为") + fjbh + QStringLiteral("名称为 ")
                             + row.asString(QStringLiteral("fjmc")) + QStringLiteral(";自动流水号 ") + zdlsh
                             + QStringLiteral("的记录吗？")))
        return;
    // The charging:: prefix is needed: inside the class the plain name finds this method and hides
    // the free function. A returned refusal is shown and ends the method with the list as it was.
    if (const auto refusal = charging::deleteReceipt(*m_ctx.db, zdlsh, fjbh)) {
        m_ctx.prompter->message(*refusal);
        return;
    }
    query();
    m_ctx.prompter->message(QStringLiteral("整张收费单据已删除成功！"));
}

void PaidDetailsTab::reprint()
{
    const Record row = m_grid->currentRecord();
    if (!row.isValid())
        return;
    // Any row of a receipt will do, since the receipt is found by zdlsh and fjbh and not by the
    // single line. The list is not read again afterwards.
    reprintReceipt(m_ctx, this, row.asString(QStringLiteral("zdlsh")), row.asString(QStringLiteral("fjbh")));
}

}  // namespace lk
