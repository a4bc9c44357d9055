/*
 * Lists what customers owe over a registration period by having the balances rebuilt on each
 * query. The name and the two dates go to rebuildDebtBalances as text; it reports progress through
 * a callback and returns the rows with their total. runQuery serves the visible button, a hidden
 * button and the constructor, so the window opens with a list already loaded.
 */
#include "finance/ui/tformqktj.h"
#include "common/ui/datefield.h"
#include "base/errors.h"
#include "common/ui/gridexport.h"
#include "common/ui/gridview.h"
#include "common/hooks.h"
#include "base/services.h"
#include "base/text.h"
#include "finance/debts.h"
#include "finance/ui/financewidgets.h"
#include "common/ui/widgethelpers.h"
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>

namespace lk {

// Lays out the window, connects the buttons, and runs the first query at the end, when the labels,
// grid and progress bar that runQuery writes to exist.
TFormqktj::TFormqktj(AppContext& ctx, QWidget* parent) : QWidget(parent), m_ctx(ctx)
{
    setObjectName(QStringLiteral("TFormqktj"));
    setWindowTitle(QStringLiteral("欠款统计"));
    setProperty("lkMaximized", true);
    setMinimumSize(760, 480);

    m_name = makeLineEdit(this, "Edit1");
    m_name->setMaximumWidth(160);
    m_from = fin::dateField(ctx, this, "Edit2", "BitBtn1");
    m_to = fin::dateField(ctx, this, "Edit3", "BitBtn2");
    m_to->setMoveFocusOnPick(false);
    auto* find = makeButton(this, "spSkinButton1", QStringLiteral("查询"));
    auto* xls = makeButton(this, "spSkinButton6", QStringLiteral("导出Excel"));
    auto* back = makeButton(this, "spSkinButton2", QStringLiteral("返回"));
    // This button is hidden but still connected to runQuery, so it can only be triggered from
    // code, for example with click().
    auto* run = makeButton(this, "BitBtn3", QString());
    run->hide();
    auto* row1 = new QHBoxLayout;
    row1->addWidget(new QLabel(QStringLiteral("姓名"), this));
    row1->addWidget(m_name);
    row1->addWidget(new QLabel(QStringLiteral("登记日期从"), this));
    row1->addWidget(m_from);
    row1->addWidget(new QLabel(QStringLiteral("到"), this));
    row1->addWidget(m_to);
    row1->addStretch();
    auto* row2 = new QHBoxLayout;
    for (QPushButton* b : {find, xls, back})
        row2->addWidget(b);
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("pg1"));
    // A range of 0 to 1 with value 0 draws an empty bar; 0 to 0 would make Qt show a busy
    // animation instead.
    m_progress->setRange(0, 1);
    m_progress->setValue(0);
    m_progress->setTextVisible(false);
    m_progress->setMaximumWidth(360);
    row2->addWidget(m_progress, 1);
    row2->addStretch();

    m_grid = fin::grid(this, "DBGrid1");
    m_grid->setColumns({{"khmc", QStringLiteral("姓名")},
                        {"lxdh", QStringLiteral("联系电话")},
                        {"sfzh", QStringLiteral("身份证号")},
                        {"yqkje", QStringLiteral("总欠款金额")}});
    auto* sb = new QStatusBar(this);
    sb->setObjectName(QStringLiteral("sb1"));
    sb->setSizeGripEnabled(false);
    m_count = new QLabel(sb);
    m_count->setObjectName(QStringLiteral("sb1count"));
    m_count->setMinimumWidth(80);
    m_total = new QLabel(sb);
    m_total->setObjectName(QStringLiteral("sb1total"));
    m_total->setMinimumWidth(160);
    sb->addWidget(new QLabel(QStringLiteral("总记录数："), sb));
    sb->addWidget(m_count);
    sb->addWidget(new QLabel(QStringLiteral("总欠金额："), sb));
    sb->addWidget(m_total);

    auto* top = new QVBoxLayout(this);
    top->addLayout(row1);
    top->addLayout(row2);
    top->addWidget(m_grid, 1);
    top->addWidget(sb);

    connectGuarded(run, &QPushButton::clicked, this, m_ctx.prompter, &TFormqktj::runQuery);
    connectGuarded(find, &QPushButton::clicked, this, m_ctx.prompter, &TFormqktj::runQuery);
    connectGuarded(xls, &QPushButton::clicked, this, m_ctx.prompter, &TFormqktj::exportGrid);
    connect(back, &QPushButton::clicked, this, [this] { closeWindow(this); });

    // The dates must be set before runQuery reads them. They cover the 180 days up to today, and
    // the name is still empty.
    guarded(m_ctx.prompter, [this] {
        const QDate today = m_ctx.clock->today();
        m_from->setDate(today.addDays(-180));
        m_to->setDate(today);
        runQuery();
    });
}

QString TFormqktj::countText() const
{
    return m_count->text();
}
QString TFormqktj::totalText() const
{
    return m_total->text();
}

// Runs the rebuild first and touches the grid and labels only when it has returned, so after an
// exception the previous rows, count and total still belong together.
void TFormqktj::runQuery()
{
    // The bar returns to 0 however the rebuild ends.
    struct Reset {
        QProgressBar* bar;
        ~Reset() { bar->setValue(0); }
    } reset{m_progress};
    m_progress->setValue(0);
    const auto b = finance::rebuildDebtBalances(*m_ctx.db, m_name->text(), m_from->text(), m_to->text(),
                                                [this](int done, int count) {
        // The range is set before the value because QProgressBar ignores values outside its range.
        // A count of 0 becomes 1 to avoid the busy animation; with a count of 40 and 10 done the
        // bar stands at a quarter.
        m_progress->setRange(0, std::max(count, 1));
        m_progress->setValue(done);
    });
    m_grid->setResult(b.rows);
    // Read from the grid, so it has to follow setResult. The total comes from the rebuild result
    // instead and is not added up from the displayed rows.
    m_count->setText(QString::number(m_grid->rowCount()));
    m_total->setText(fmtNum(b.total));
}

// An empty grid is skipped without a message.
void TFormqktj::exportGrid()
{
    if (m_grid->rowCount() > 0)
        ExportGridToExcel(m_ctx, this, m_grid, QStringLiteral("欠款统计"));
}

LK_REGISTER_WINDOW(TFormqktj);

}  // namespace lk
