/*
 * Manages customer debts in the upper grid and the repayments of one debt in the lower one. Three
 * values tie the grids together: the filter of the last query, the number of the debt whose
 * repayments are shown, and the last clicked debt number, which is kept on the shared database
 * object. After a change the debts are reloaded with the stored filter, not with the current
 * boxes, and most paths then look up the clicked debt again by its number. The first query already
 * runs in the constructor.
 */
#include "finance/ui/tformkhqkcx.h"
#include "db/resultrows.h"
#include "common/ui/datefield.h"
#include "base/errors.h"
#include "common/ui/gridexport.h"
#include "common/ui/gridview.h"
#include "common/hooks.h"
#include "base/services.h"
#include "finance/ui/financewidgets.h"
#include "finance/ui/tformqkdj.h"
#include "finance/ui/tformxzhk.h"
#include "common/ui/widgethelpers.h"
#include "base/words.h"
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace lk {

using namespace finance;

TFormkhqkcx::TFormkhqkcx(AppContext& ctx, QWidget* parent) : QWidget(parent), m_ctx(ctx)
{
    setObjectName(QStringLiteral("TFormkhqkcx"));
    setWindowTitle(QStringLiteral("欠款还款管理"));
    setProperty("lkMaximized", true);
    setMinimumSize(820, 520);

    m_customer = makeLineEdit(this, "Edit1");
    m_customer->setMaximumWidth(140);
    m_from = fin::dateField(ctx, this, "Edit2", "BitBtn1");
    m_to = fin::dateField(ctx, this, "Edit3", "BitBtn2");
    m_to->setMoveFocusOnPick(false);
    m_room = makeLineEdit(this, "Edit4");
    m_room->setMaximumWidth(140);
    // A parent of their own makes the three radio buttons one exclusive group in Qt.
    auto* states = new QWidget(this);
    m_all = fin::radio(states, "rrball", words::kAll, true);
    m_paid = fin::radio(states, "rrbyf", QStringLiteral("已付清"));
    m_open = fin::radio(states, "rrbwf", QStringLiteral("未付清"));
    auto* sl = new QHBoxLayout(states);
    sl->setContentsMargins(0, 0, 0, 0);
    for (QRadioButton* r : {m_all, m_paid, m_open})
        sl->addWidget(r);
    auto* row1 = new QHBoxLayout;
    row1->addWidget(new QLabel(QStringLiteral("客户名称"), this));
    row1->addWidget(m_customer);
    row1->addWidget(new QLabel(QStringLiteral("登记日期从"), this));
    row1->addWidget(m_from);
    row1->addWidget(new QLabel(QStringLiteral("到"), this));
    row1->addWidget(m_to);
    row1->addWidget(new QLabel(QStringLiteral("房间编号或名称"), this));
    row1->addWidget(m_room);
    row1->addStretch();

    auto* find = makeButton(this, "spSkinButton1", QStringLiteral("查询"));
    auto* add = makeButton(this, "spSkinButton3", QStringLiteral("新增欠款"));
    auto* change = makeButton(this, "spSkinButton4", QStringLiteral("修改欠款"));
    auto* del = makeButton(this, "spSkinButton5", QStringLiteral("删除欠款"));
    auto* xls = makeButton(this, "spSkinButton6", QStringLiteral("导出Excel"));
    auto* back = makeButton(this, "spSkinButton2", QStringLiteral("返回"));
    // Stays hidden and out of the layout, yet is connected to runQuery below, so a programmatic
    // click on it refreshes the window.
    auto* run = makeButton(this, "BitBtn3", QString());
    run->hide();
    auto* row2 = new QHBoxLayout;
    for (QPushButton* b : {find, add, change, del, xls, back})
        row2->addWidget(b);
    row2->addSpacing(12);
    row2->addWidget(states);
    row2->addStretch();

    m_debts = fin::grid(this, "DBGrid1");
    m_debts->setColumns({{"zddh", QStringLiteral("自动单号")},
                         {"sddh", QStringLiteral("手工单号")},
                         {"fjbh", QStringLiteral("房间编号")},
                         {"fjmc", QStringLiteral("房间名称")},
                         {"khmc", QStringLiteral("客户名称")},
                         {"zy", QStringLiteral("摘要")},
                         {"qkje", QStringLiteral("欠款金额")},
                         {"yhkje", QStringLiteral("已还款金额")},
                         {"whkje", QStringLiteral("未还款金额")},
                         {"yghrq", QStringLiteral("应归还日期")},
                         {"lxdh", QStringLiteral("客户联系电话")},
                         {"djrq", QStringLiteral("登记日期")},
                         {"czy", QStringLiteral("操作员")},
                         {"sfzh", QStringLiteral("身份证号")}});

    auto* group = new QGroupBox(QStringLiteral("还款明细记录"), this);
    auto* addPay = makeButton(group, "spSkinButton7", QStringLiteral("新增还款"));
    auto* delPay = makeButton(group, "spSkinButton8", QStringLiteral("删除还款"));
    auto* xlsPay = makeButton(group, "spSkinButton9", QStringLiteral("导出还款"));
    auto* hint = makeHint(group, QStringLiteral("提示:先选择上面一条要还款的记录，再点“新增还款”按钮！"), "red");
    hint->setObjectName(QStringLiteral("Label7"));
    m_repayments = fin::grid(group, "DBGrid2");
    // Here zddh is the repayment's own number; the debt it belongs to stands in qkdh. In the upper
    // grid zddh is the debt's number, so the two must not be mixed up.
    m_repayments->setColumns({{"qkdh", QStringLiteral("欠款单号")},
                              {"zddh", QStringLiteral("自动单号")},
                              {"sddh", QStringLiteral("手动单号")},
                              {"khmc", QStringLiteral("客户名称")},
                              {"zy", QStringLiteral("摘要")},
                              {"hkje", QStringLiteral("还款金额")},
                              {"lxdh", QStringLiteral("客户联系电话")},
                              {"sfzh", QStringLiteral("身份证号")},
                              {"djrq", QStringLiteral("登记日期")},
                              {"czy", QStringLiteral("操作员")}});
    auto* pb = new QHBoxLayout;
    for (QPushButton* b : {addPay, delPay, xlsPay})
        pb->addWidget(b);
    pb->addWidget(hint);
    pb->addStretch();
    auto* gl = new QVBoxLayout(group);
    gl->addLayout(pb);
    gl->addWidget(m_repayments, 1);

    auto* top = new QVBoxLayout(this);
    top->addLayout(row1);
    top->addLayout(row2);
    top->addWidget(m_debts, 3);
    top->addWidget(group, 2);

    connectGuarded(run, &QPushButton::clicked, this, m_ctx.prompter, &TFormkhqkcx::runQuery);
    connectGuarded(find, &QPushButton::clicked, this, m_ctx.prompter, &TFormkhqkcx::runQuery);
    connectGuarded(add, &QPushButton::clicked, this, m_ctx.prompter, &TFormkhqkcx::newDebt);
    connectGuarded(change, &QPushButton::clicked, this, m_ctx.prompter, &TFormkhqkcx::changeDebt);
    connectGuarded(del, &QPushButton::clicked, this, m_ctx.prompter, &TFormkhqkcx::deleteDebt);
    connectGuarded(xls, &QPushButton::clicked, this, m_ctx.prompter, &TFormkhqkcx::exportDebts);
    connectGuarded(addPay, &QPushButton::clicked, this, m_ctx.prompter, &TFormkhqkcx::newRepayment);
    connectGuarded(delPay, &QPushButton::clicked, this, m_ctx.prompter, &TFormkhqkcx::deleteRepayment);
    connectGuarded(xlsPay, &QPushButton::clicked, this, m_ctx.prompter, &TFormkhqkcx::exportRepayments);
    connect(back, &QPushButton::clicked, this, [this] { closeWindow(this); });
    // Only a mouse click selects a debt; moving with the keys does not.
    connect(m_debts, &QAbstractItemView::clicked, this,
            [this](const QModelIndex& i) { guarded(m_ctx.prompter, [&] { debtClicked(i.row()); }); });

    // This first run is not started by a signal, so connectGuarded does not cover it and it needs
    // its own guard. The dates have to be set before runQuery reads the boxes. In a year of 365
    // days, 30 June gives a start of 1 January.
    guarded(m_ctx.prompter, [this] {
        const QDate today = m_ctx.clock->today();
        m_from->setDate(today.addDays(-180));
        m_to->setDate(today);
        runQuery();
    });
}

void TFormkhqkcx::showRepayments(const QString& debtNo)
{
    // Remembered so that later reloads can repeat the same list without asking the upper grid.
    // Callers pass an empty number when no debt row is current.
    m_repaymentsOf = debtNo;
    m_repayments->setResult(repaymentsOf(*m_ctx.db, debtNo));
}

void TFormkhqkcx::runQuery()
{
    DebtFilter f;
    f.customer = m_customer->text();
    f.from = m_from->text();
    f.to = m_to->text();
    f.room = m_room->text();
    // Everything that is neither paid nor open counts as all, which is also the preset.
    f.state = m_paid->isChecked() ? PaidState::Paid : m_open->isChecked() ? PaidState::Open : PaidState::All;
    m_debts->setResult(queryDebts(*m_ctx.db, f));
    // Stored after the query has returned: if it throws, m_last still describes the rows in the
    // grid.
    m_last = f;
    // The lower grid follows the current row of the new result. selectedDebtNo is left alone,
    // since it changes by a click alone.
    showRepayments(m_debts->currentRecord().isValid() ? m_debts->currentRecord().asString("zddh") : QString());
}

void TFormkhqkcx::rerunDebts()
{
    // Text typed into the boxes since the last query is not applied here, so saving a debt does
    // not suddenly switch the list to another filter.
    m_debts->setResult(queryDebts(*m_ctx.db, m_last));
}

// Moves the cursor back to the debt clicked last. It searches by number because a reload can shift
// the rows, so an old row index would be no use. Without a clicked number, a result or a match the
// current row stays as it is. Setting the row is not a click, so the repayments are not reloaded
// by it.
void TFormkhqkcx::positionOnSelectedDebt()
{
    const QString no = m_ctx.db->selectedDebtNo;
    if (no.isEmpty())
        return;
    const auto rs = m_debts->result();
    for (int i = 0; rs && i < rs->size(); ++i)
        if (Record(rs, i).asString("zddh").startsWith(no, Qt::CaseInsensitive)) {
            m_debts->setCurrentRow(i);
            return;
        }
}

void TFormkhqkcx::debtClicked(int row)
{
    const Record r = Record(m_debts->result(), row);
    if (!r.isValid())
        return;
    // Kept on the database object instead of in the window, so it outlives a reload of the grid
    // and is visible to other code using the same object.
    m_ctx.db->selectedDebtNo = r.asString("zddh");
    showRepayments(m_ctx.db->selectedDebtNo);
}

void TFormkhqkcx::newDebt()
{
    // The dialog gets a callback to refresh the debts behind it. Capturing this is fine because
    // the dialog lives on the stack and is gone before the method returns.
    TFormqkdj dlg(m_ctx, this, [this] { rerunDebts(); });
    dlg.startNew();
    dlg.exec();
}

void TFormkhqkcx::changeDebt()
{
    const Record r = m_debts->currentRecord();
    if (!r.isValid())
        return;
    // A debt with repayments is closed for changes; the check comes before the dialog so that the
    // user does not type in vain.
    if (hasRepayments(*m_ctx.db, r.asString("zddh"))) {
        m_ctx.prompter->message(QStringLiteral("存在还款记录了，不能修改了！"));
        return;
    }
    {
        // The record was fetched beforehand, since the callback can replace the grid's rows while
        // the dialog is open.
        TFormqkdj dlg(m_ctx, this, [this] { rerunDebts(); });
        dlg.startChange(r);
        dlg.exec();
    }
    // Runs after a cancelled dialog as well.
    positionOnSelectedDebt();
}

void TFormkhqkcx::deleteDebt()
{
    const Record r = m_debts->currentRecord();
    if (!r.isValid())
        return;
    if (!m_ctx.prompter->ask(QStringLiteral("您确定要删除自动单号为：") + r.asString("zddh")
                             + QStringLiteral("记录吗？")))
        return;
    // The user confirms by zddh, but the row is deleted by its iid. The prefix is required, as the
    // plain name would find this method.
    finance::deleteDebt(*m_ctx.db, r.asInt("iid"));
    rerunDebts();
    // Reloads the list for the number already shown; the grid's new current row does not change
    // it.
    showRepayments(m_repaymentsOf);
}

void TFormkhqkcx::newRepayment()
{
    {
        // The order matters: reloading the debts replaces the rows, so the cursor can be put back
        // only afterwards. While the dialog is open the lower grid keeps to the debt it showed
        // before.
        TFormxzhk dlg(m_ctx, this, [this] {
            showRepayments(m_repaymentsOf);
            rerunDebts();
            positionOnSelectedDebt();
        });
        dlg.setDebt(m_debts->currentRecord());
        dlg.exec();
    }
    // Once the dialog is closed the lower grid follows the current row instead. The two can
    // differ, because moving with the keys changes the row without loading its repayments.
    const Record current = m_debts->currentRecord();
    showRepayments(current.isValid() ? current.asString("zddh") : QString());
}

void TFormkhqkcx::deleteRepayment()
{
    const Record r = m_repayments->currentRecord();
    // Without a current repayment there is nothing to ask about.
    if (!r.isValid())
        return;
    if (!m_ctx.prompter->ask(QStringLiteral("您确定要删除自动单号为：") + r.asString("zddh")
                             + QStringLiteral("记录吗？")))
        return;
    finance::deleteRepayment(*m_ctx.db, r.asInt("iid"));
    showRepayments(m_repaymentsOf);
    // The paid and unpaid amounts are columns of the debt query, so the upper grid has to be read
    // again after a repayment is gone. The cursor is restored last, on the new rows.
    rerunDebts();
    positionOnSelectedDebt();
}

void TFormkhqkcx::exportDebts()
{
    // An empty grid exports nothing and gives no message.
    if (m_debts->rowCount() > 0)
        ExportGridToExcel(m_ctx, this, m_debts, QStringLiteral("欠款明细"));
}

void TFormkhqkcx::exportRepayments()
{
    // Covers the repayments now listed, those of a single debt, not of all debts in the upper
    // grid.
    if (m_repayments->rowCount() > 0)
        ExportGridToExcel(m_ctx, this, m_repayments, QStringLiteral("还款明细"));
}

LK_REGISTER_WINDOW(TFormkhqkcx);

}  // namespace lk
