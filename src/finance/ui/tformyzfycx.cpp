/*
 * Shows owners' book entries on one tab and sums per owner on another, each with its own owner,
 * date range, grid and total. Both tabs take the same road: datesGiven() checks the two date
 * texts, a finance query runs with the texts as they stand, and the rows and total go to that
 * tab's widgets. The tabs share no filter values, so a search on one leaves the other unchanged.
 * The constructor loads the owner names and a default date range but runs no search, so both grids
 * start empty.
 */
#include "finance/ui/tformyzfycx.h"
#include "common/ui/datefield.h"
#include "base/errors.h"
#include "common/ui/gridexport.h"
#include "common/ui/gridview.h"
#include "base/services.h"
#include "base/text.h"
#include "finance/book.h"
#include "finance/bookstats.h"
#include "finance/ui/financewidgets.h"
#include "common/ui/widgethelpers.h"
#include "base/words.h"
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace lk {

using namespace finance;

TFormyzfycx::TFormyzfycx(AppContext& ctx, QWidget* parent) : QDialog(parent), m_ctx(ctx)
{
    setObjectName(QStringLiteral("TFormyzfycx"));
    setWindowTitle(QStringLiteral("业主费用查询统计"));
    resize(980, 640);
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("pg1"));

    // Entries.
    auto* t1 = new QWidget(m_tabs);
    auto* g1 = new QGroupBox(QStringLiteral("业主费用明细查询"), t1);
    m_entryOwner = makeEditCombo(g1, "ComboBox1");
    m_entryOwner->setMinimumWidth(140);
    m_entryFrom = fin::dateField(ctx, g1, "Edit1", "BitBtn7");
    m_entryTo = fin::dateField(ctx, g1, "Edit2", "BitBtn8");
    // Both end dates switch this off, on this tab and the next; the start dates keep the field's
    // default.
    m_entryTo->setMoveFocusOnPick(false);
    auto* order = new QGroupBox(QStringLiteral("排序条件"), g1);
    // Checked from the start, which agrees with listEntries(), where owner order is the fallback.
    m_byOwner = fin::radio(order, "rb1", QStringLiteral("按业主姓名"), true);
    m_byDate = fin::radio(order, "rb2", QStringLiteral("按日期"));
    m_byRoom = fin::radio(order, "rb3", QStringLiteral("按房屋编号"));
    auto* ol = new QHBoxLayout(order);
    ol->setContentsMargins(6, 2, 6, 2);
    for (QRadioButton* r : {m_byOwner, m_byDate, m_byRoom})
        ol->addWidget(r);
    auto* find = makeButton(g1, "BitBtn1", QStringLiteral("查询"));
    auto* xls1 = makeButton(g1, "BitBtn2", QStringLiteral("导出Excel"));
    auto* back1 = makeButton(g1, "BitBtn3", QStringLiteral("返回"));
    auto* r1 = new QHBoxLayout;
    r1->addWidget(new QLabel(QStringLiteral("业主姓名"), g1));
    r1->addWidget(m_entryOwner);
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
    m_entries->setColumns({{"yzxm", QStringLiteral("业主姓名")},
                           {"yzdh", QStringLiteral("业主电话")},
                           {"bz", QStringLiteral("收入或支出")},
                           {"sm", QStringLiteral("说明")},
                           {"je", QStringLiteral("金额")},
                           {"rq", QStringLiteral("日期")},
                           {"fjbh", QStringLiteral("房屋编号")},
                           {"fjmc", QStringLiteral("房屋名称")},
                           {"bzsm", QStringLiteral("其它说明")}});
    const fin::TotalBar sb1 = fin::totalBar(t1, "sb1", QStringLiteral("合计金额"));
    m_entryTotal = sb1.value;
    auto* l1 = new QVBoxLayout(t1);
    l1->addWidget(g1);
    l1->addWidget(m_entries, 1);
    l1->addWidget(sb1.bar);
    m_tabs->addTab(t1, QStringLiteral("业主费用明细"));

    // Sums per owner.
    auto* t2 = new QWidget(m_tabs);
    auto* g2 = new QGroupBox(QStringLiteral("业主费用统计"), t2);
    m_sumOwner = makeEditCombo(g2, "ComboBox2");
    m_sumOwner->setMinimumWidth(140);
    m_sumFrom = fin::dateField(ctx, g2, "Edit3", "BitBtn9");
    m_sumTo = fin::dateField(ctx, g2, "Edit4", "BitBtn10");
    m_sumTo->setMoveFocusOnPick(false);
    auto* sum = makeButton(g2, "BitBtn4", QStringLiteral("统计"));
    auto* xls2 = makeButton(g2, "BitBtn5", QStringLiteral("导出Excel"));
    auto* back2 = makeButton(g2, "BitBtn6", QStringLiteral("返回"));
    auto* r2 = new QHBoxLayout;
    r2->addWidget(new QLabel(QStringLiteral("业主姓名"), g2));
    r2->addWidget(m_sumOwner);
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
    // The keys are field names of the rows that ownerSums() returns; the amount is found under
    // expr1001, so a field renamed there must be renamed here too.
    m_sums->setColumns({{"yzxm", QStringLiteral("业主姓名")}, {"expr1001", QStringLiteral("金额")}});
    const fin::TotalBar sb2 = fin::totalBar(t2, "sb2", QStringLiteral("合计金额"));
    m_sumTotal = sb2.value;
    auto* l2 = new QVBoxLayout(t2);
    l2->addWidget(g2);
    l2->addWidget(m_sums, 1);
    l2->addWidget(sb2.bar);
    m_tabs->addTab(t2, QStringLiteral("业主费用统计"));

    auto* top = new QVBoxLayout(this);
    top->addWidget(m_tabs);

    connectGuarded(find, &QPushButton::clicked, this, m_ctx.prompter, &TFormyzfycx::listEntries);
    connectGuarded(sum, &QPushButton::clicked, this, m_ctx.prompter, &TFormyzfycx::sumOwners);
    connectGuarded(xls1, &QPushButton::clicked, this, m_ctx.prompter, &TFormyzfycx::exportEntries);
    connectGuarded(xls2, &QPushButton::clicked, this, m_ctx.prompter, &TFormyzfycx::exportSums);
    connect(back1, &QPushButton::clicked, this, &QDialog::reject);
    connect(back2, &QPushButton::clicked, this, &QDialog::reject);

    guarded(m_ctx.prompter, [this] {
        // The entry for all owners is put in front of the names, so index 0 selects it in both
        // combos. The list is read once and shared by the two.
        const QStringList names = QStringList{words::kAll} + ownerNames(*m_ctx.db);
        for (QComboBox* c : {m_entryOwner, m_sumOwner}) {
            reloadCombo(c, names);
            // The index is set after the reload, because it refers to the new list.
            c->setCurrentIndex(0);
        }
    });
    // The clock is read once, so all four fields start from the same day even around midnight.
    const QDate today = m_ctx.clock->today();
    // Thirty days back by count, not a calendar month: 31 March gives 1 March.
    m_entryFrom->setDate(today.addDays(-30));
    m_sumFrom->setDate(today.addDays(-30));
    m_entryTo->setDate(today);
    m_sumTo->setDate(today);
}

QString TFormyzfycx::entryTotal() const
{
    return m_entryTotal->text();
}
QString TFormyzfycx::sumTotal() const
{
    return m_sumTotal->text();
}

namespace {

// Both owner tabs name empty dates in a plain message.
bool datesGiven(AppContext& ctx, DateField* from, DateField* to)
{
    // Blanks count as empty. Only the presence of both texts is tested here, not whether they are
    // dates or in the right order.
    if (!from->text().trimmed().isEmpty() && !to->text().trimmed().isEmpty())
        return true;
    // One message covers either field, and the false result makes the caller return before its
    // grid and total are touched.
    ctx.prompter->message(QStringLiteral("日期不能为空！"));
    return false;
}

}  // namespace

void TFormyzfycx::listEntries()
{
    if (!datesGiven(m_ctx, m_entryFrom, m_entryTo))
        return;
    // The date button is asked first, then the room button; with neither checked the order is by
    // owner, so m_byOwner itself is not read here.
    const OwnerOrder order = m_byDate->isChecked()   ? OwnerOrder::Date
                             : m_byRoom->isChecked() ? OwnerOrder::Room
                                                     : OwnerOrder::Owner;
    // The combo's text goes to the query as it stands, so the entry for all owners arrives there
    // as words::kAll, not as an empty filter.
    const StatsResult r = ownerEntries(*m_ctx.db, m_entryOwner->currentText(), m_entryFrom->text(), m_entryTo->text(),
                                       order);
    m_entries->setResult(r.rows);
    m_entryTotal->setText(fmtNum(r.total));
}

void TFormyzfycx::sumOwners()
{
    if (!datesGiven(m_ctx, m_sumFrom, m_sumTo))
        return;
    // No order is passed, unlike in listEntries(): the sums come in the order ownerSums() gives
    // them.
    const StatsResult r = ownerSums(*m_ctx.db, m_sumOwner->currentText(), m_sumFrom->text(), m_sumTo->text());
    m_sums->setResult(r.rows);
    m_sumTotal->setText(fmtNum(r.total));
}

void TFormyzfycx::exportEntries()
{
    // The export takes the rows of the last search, even if the filter fields were changed since.
    // With no rows it ends without a message.
    if (m_entries->rowCount() > 0)
        ExportGridToExcel(m_ctx, this, m_entries, QStringLiteral("业主费用明细"));
}

void TFormyzfycx::exportSums()
{
    if (m_sums->rowCount() > 0)
        ExportGridToExcel(m_ctx, this, m_sums, QStringLiteral("业主费用统计"));
}

}  // namespace lk
