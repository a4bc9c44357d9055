/*
 * Shows the income and expense book as a filtered list with a total under it. The filter widgets
 * are gathered into a BookFilter, queryBook answers with rows, a total and its caption, and these
 * go to the grid and the status bar. The last filter that succeeded is kept, so the list can be
 * refreshed without reading the widgets again. Choosing a kind, pressing the query button and
 * deleting an entry all end in a full query, while the dialog for new entries gets a callback that
 * refreshes the list alone.
 */
#include "finance/ui/tformcwgl.h"
#include "db/resultrows.h"
#include "common/ui/datefield.h"
#include "base/errors.h"
#include "common/ui/gridexport.h"
#include "common/ui/gridview.h"
#include "common/hooks.h"
#include "base/services.h"
#include "base/text.h"
#include "finance/ui/financewidgets.h"
#include "finance/ui/tformfjjetj.h"
#include "finance/ui/tformxzcw.h"
#include "finance/ui/tformyzfycx.h"
#include "common/ui/widgethelpers.h"
#include "base/words.h"
#include <QButtonGroup>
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

TFormcwgl::TFormcwgl(AppContext& ctx, QWidget* parent) : QWidget(parent), m_ctx(ctx)
{
    setObjectName(QStringLiteral("TFormcwgl"));
    setWindowTitle(QStringLiteral("财务收支管理"));
    setProperty("lkMaximized", true);
    setMinimumSize(820, 480);

    // Radio buttons exclude each other among siblings only. The kinds live in this widget and the
    // sort orders in their own group box, so a choice in one set leaves the other untouched.
    auto* kinds = new QWidget(this);
    m_income = fin::radio(kinds, "rb1", words::kIncome);
    m_expense = fin::radio(kinds, "rb2", words::kExpense);
    m_all = fin::radio(kinds, "rb3", words::kAll, true);
    m_incomeText = makeEditCombo(kinds, "ComboBox1");
    m_expenseText = makeEditCombo(kinds, "ComboBox2");
    // Turned on again in kindChosen, once expense is picked.
    m_expenseText->setEnabled(false);
    for (QComboBox* c : {m_incomeText, m_expenseText})
        c->setMinimumWidth(150);
    m_room = makeLineEdit(kinds, "Edit3");
    m_room->setMaximumWidth(120);
    auto* kl = new QHBoxLayout(kinds);
    kl->setContentsMargins(0, 0, 0, 0);
    kl->addWidget(m_income);
    kl->addWidget(m_incomeText);
    kl->addSpacing(12);
    kl->addWidget(m_expense);
    kl->addWidget(m_expenseText);
    kl->addSpacing(12);
    kl->addWidget(m_all);
    kl->addSpacing(12);
    kl->addWidget(new QLabel(QStringLiteral("房屋编号"), kinds));
    kl->addWidget(m_room);
    kl->addStretch();

    m_from = fin::dateField(ctx, this, "Edit1", "BitBtn1");
    m_to = fin::dateField(ctx, this, "Edit2", "BitBtn2");
    m_from->setMoveFocusOnPick(true);
    m_to->setMoveFocusOnPick(false);
    auto* order = new QGroupBox(QStringLiteral("排序条件"), this);
    m_byEntry = fin::radio(order, "prb1", QStringLiteral("按输入顺序"), true);
    m_byRoom = fin::radio(order, "prb2", QStringLiteral("按房屋编号"));
    m_byDate = fin::radio(order, "prb3", QStringLiteral("按日期"));
    auto* ol = new QHBoxLayout(order);
    ol->setContentsMargins(6, 2, 6, 2);
    for (QRadioButton* r : {m_byEntry, m_byRoom, m_byDate})
        ol->addWidget(r);
    auto* row2 = new QHBoxLayout;
    row2->addWidget(new QLabel(QStringLiteral("日期从"), this));
    row2->addWidget(m_from);
    row2->addWidget(new QLabel(QStringLiteral("到"), this));
    row2->addWidget(m_to);
    row2->addWidget(order);
    row2->addStretch();
    auto* hint = makeHint(this, QStringLiteral("提示：请先选择好，是收入还是支出或所有"), "red");
    hint->setObjectName(QStringLiteral("Label3"));

    auto* find = makeButton(this, "spSkinButton3", QStringLiteral("查询"));
    auto* xls = makeButton(this, "spSkinButton1", QStringLiteral("导出Excel"));
    auto* add = makeButton(this, "spSkinButton2", QStringLiteral("新增"));
    auto* del = makeButton(this, "spSkinButton5", QStringLiteral("删除"));
    auto* owners = makeButton(this, "spSkinButton6", QStringLiteral("支付给业主费用查询"));
    auto* rooms = makeButton(this, "spSkinButton7", QStringLiteral("房屋收支查询"));
    auto* back = makeButton(this, "spSkinButton4", QStringLiteral("返回"));
    // Hidden and without a caption, but connected like the visible query button, so a click() from
    // code on it runs the query too.
    auto* run = makeButton(this, "BitBtn3", QString());
    run->hide();
    auto* row3 = new QHBoxLayout;
    for (QPushButton* b : {find, xls, add, del, owners, rooms, back})
        row3->addWidget(b);
    auto* addHint = makeHint(this, QStringLiteral("(添加记录，请点击“新增”按钮！)"), "red");
    addHint->setObjectName(QStringLiteral("Label5"));
    row3->addWidget(addHint);
    row3->addStretch();

    m_grid = fin::grid(this, "DBGrid1");
    m_grid->setColumns({{"bz", QStringLiteral("标志")},
                        {"sm", QStringLiteral("说明")},
                        {"fjbh", QStringLiteral("房屋编号")},
                        {"fjmc", QStringLiteral("房屋名称")},
                        {"je", QStringLiteral("金额")},
                        {"rq", QStringLiteral("日期")},
                        {"yzxm", QStringLiteral("业主姓名")},
                        {"yzdh", QStringLiteral("业主电话")},
                        {"czy", QStringLiteral("操作员")},
                        {"bzsm", QStringLiteral("其它说明")}});
    const fin::TotalBar sb = fin::totalBar(this, "sb1", QStringLiteral("结余"));
    // The caption is kept as well as the value, because each query replaces it with the one that
    // came with the result; the text set here is just the start value.
    m_totalLabel = sb.label;
    m_total = sb.value;

    auto* top = new QVBoxLayout(this);
    top->addWidget(hint);
    top->addWidget(kinds);
    top->addLayout(row2);
    top->addLayout(row3);
    top->addWidget(m_grid, 1);
    top->addWidget(sb.bar);

    connectGuarded(run, &QPushButton::clicked, this, m_ctx.prompter, &TFormcwgl::runQuery);
    connectGuarded(find, &QPushButton::clicked, this, m_ctx.prompter, &TFormcwgl::runQuery);
    connectGuarded(xls, &QPushButton::clicked, this, m_ctx.prompter, &TFormcwgl::exportGrid);
    connectGuarded(add, &QPushButton::clicked, this, m_ctx.prompter, &TFormcwgl::newEntry);
    connectGuarded(del, &QPushButton::clicked, this, m_ctx.prompter, &TFormcwgl::deleteEntry);
    connectGuarded(owners, &QPushButton::clicked, this, m_ctx.prompter, &TFormcwgl::ownerStats);
    connectGuarded(rooms, &QPushButton::clicked, this, m_ctx.prompter, &TFormcwgl::roomStats);
    connect(back, &QPushButton::clicked, this, [this] { closeWindow(this); });
    // clicked is used rather than toggled: toggled would fire for the button being released as
    // well as for the one being chosen, and so run two queries for one choice.
    connect(m_income, &QRadioButton::clicked, this, [this] { kindChosen(BookKind::Income); });
    connect(m_expense, &QRadioButton::clicked, this, [this] { kindChosen(BookKind::Expense); });
    connect(m_all, &QRadioButton::clicked, this, [this] { kindChosen(BookKind::All); });

    // The dates must be set before runQuery, which reads them from the fields. The range reaches
    // back 30 days from the clock's today: on 31 March it runs from 1 March to 31 March. The
    // window therefore opens with a filled list.
    guarded(m_ctx.prompter, [this] {
        const QDate today = m_ctx.clock->today();
        m_from->setDate(today.addDays(-30));
        m_to->setDate(today);
        reloadDescriptions();
        runQuery();
    });
}

// Both lists are fetched anew, whichever combo is enabled at the moment.
void TFormcwgl::reloadDescriptions()
{
    reloadCombo(m_incomeText, descriptions(*m_ctx.db, words::kIncome));
    reloadCombo(m_expenseText, descriptions(*m_ctx.db, words::kExpense));
}

// Income or expense enables its own combo, disables the other and reloads the descriptions before
// the query, since the query reads the combo text. Choosing all leaves both combos as they are and
// goes straight to the query.
void TFormcwgl::kindChosen(BookKind kind)
{
    guarded(m_ctx.prompter, [&] {
        if (kind != BookKind::All) {
            m_incomeText->setEnabled(kind == BookKind::Income);
            m_expenseText->setEnabled(kind == BookKind::Expense);
            reloadDescriptions();
        }
        runQuery();
    });
}

QString TFormcwgl::totalLabel() const
{
    return m_totalLabel->text();
}
QString TFormcwgl::totalText() const
{
    return m_total->text();
}

// Reads every filter from the widgets as they stand now, then replaces list, caption and total
// together. An exception from queryBook leaves all three, and the remembered filter, as they were.
void TFormcwgl::runQuery()
{
    BookFilter f;
    // All is the fallback when neither of the other two buttons is checked, so rb3 itself is not
    // asked; the sort order falls back to Entry in the same way.
    f.kind = m_income->isChecked() ? BookKind::Income : m_expense->isChecked() ? BookKind::Expense : BookKind::All;
    f.description = f.kind == BookKind::Income ? m_incomeText->currentText() : m_expenseText->currentText();
    f.from = m_from->text();
    f.to = m_to->text();
    f.room = m_room->text();
    f.order = m_byRoom->isChecked() ? BookOrder::Room : m_byDate->isChecked() ? BookOrder::Date : BookOrder::Entry;
    const BookResult r = queryBook(*m_ctx.db, f);
    // Stored only after queryBook has returned, so m_last describes the rows on display and not a
    // filter that failed.
    m_last = f;
    m_ran = true;
    m_grid->setResult(r.rows);
    m_totalLabel->setText(r.totalLabel);
    m_total->setText(fmtNum(r.total));
}

// Works from m_last and not from the widgets: a room number typed since the last query has no
// effect here. The second argument asks the grid to keep its current row.
void TFormcwgl::rerunList()
{
    // Before the first successful query m_last holds nothing but defaults, which nobody has asked
    // for.
    if (!m_ran)
        return;
    m_grid->setResult(queryBook(*m_ctx.db, m_last).rows, true);
}

void TFormcwgl::newEntry()
{
    // The callback may capture this window because the dialog lives on the stack and is gone when
    // newEntry returns.
    TFormxzcw dlg(m_ctx, this, [this] { rerunList(); });
    dlg.exec();
}

// Acts on the grid's current record and does nothing when there is none. After the deletion it
// runs the full query, not rerunList, because the total has changed along with the list.
void TFormcwgl::deleteEntry()
{
    const Record r = m_grid->currentRecord();
    if (!r.isValid())
        return;
    if (!m_ctx.prompter->ask(QStringLiteral("您确定要删除此条记录吗？")))
        return;
    // The namespace is required: inside the class the plain name finds the member function, which
    // takes no arguments.
    finance::deleteEntry(*m_ctx.db, r.asInt("iid"));
    runQuery();
}

void TFormcwgl::exportGrid()
{
    // An empty list is skipped without a message.
    if (m_grid->rowCount() > 0)
        ExportGridToExcel(m_ctx, this, m_grid, QStringLiteral("财务收支"));
}

void TFormcwgl::ownerStats()
{
    TFormyzfycx dlg(m_ctx, this);
    dlg.exec();
}

void TFormcwgl::roomStats()
{
    TFormfjjetj dlg(m_ctx, this);
    dlg.exec();
}

LK_REGISTER_WINDOW(TFormcwgl);

}  // namespace lk
