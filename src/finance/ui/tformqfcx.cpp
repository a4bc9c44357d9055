/*
 * Two tabs list unpaid charges, one for power or water and one for the rest, each with its own
 * conditions, grid and total. A query copies the input fields into a filter, runs it, and only
 * then stores the filter beside the list it produced. Deletion asks first, removes by the row's
 * iid and reruns the stored filter, so edits made to the fields since the last query do not affect
 * what is reloaded. Changing tabs drops both lists and both filters, and clicking power or water
 * drops those of the first tab. Export and deletion pick their grid by the visible tab.
 */
#include "finance/ui/tformqfcx.h"
#include "base/errors.h"
#include "base/services.h"
#include "common/hooks.h"
#include "common/ui/datefield.h"
#include "common/ui/gridexport.h"
#include "common/ui/gridview.h"
#include "finance/ui/financewidgets.h"
#include "common/ui/widgethelpers.h"
#include "base/words.h"
#include "db/resultrows.h"
#include <QComboBox>
#include <QGridLayout>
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

namespace {

// Turns a field name into the column number used with setColumnHidden, which is one more than the
// position in columns(). In the utility grid sflx sits at index 7, so the result is 8. Case is
// ignored, the first match wins, and an unknown field gives -1. Callers pass the result straight
// on, so a field renamed in setColumns must be renamed in those calls as well.
int gridColumn(DataGrid* grid, const QString& field)
{
    const auto& cols = grid->model()->columns();
    for (int i = 0; i < cols.size(); ++i)
        if (cols[i].field.compare(field, Qt::CaseInsensitive) == 0)
            return i + 1;
    return -1;
}

}  // namespace

// Builds both pages, then the connections, then the starting values. The widgets get Qt parents,
// which own them, so the members are plain pointers and nothing is deleted by hand.
TFormqfcx::TFormqfcx(AppContext& ctx, QWidget* parent) : QWidget(parent), m_ctx(ctx)
{
    setObjectName(QStringLiteral("TFormqfcx"));
    setWindowTitle(QStringLiteral("欠费查询"));
    setProperty("lkMaximized", true);

    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("PageControl1"));

    // ---- water and electricity
    auto* tab1 = new QWidget(m_tabs);
    tab1->setObjectName(QStringLiteral("TabSheet1"));
    // The list opens with 0, the same value queryUtilities writes into a blank field, followed by
    // 2011 to 2040, which makes 31 entries.
    QStringList years{QStringLiteral("0")};
    for (int y = 2011; y <= 2040; ++y)
        years << QString::number(y);
    QStringList months;
    for (int m = 0; m <= 12; ++m)
        months << QString::number(m);
    m_year = makeEditCombo(tab1, "ComboBox1", years);
    m_month = makeEditCombo(tab1, "ComboBox2", months);
    m_utilityRoom = makeEditCombo(tab1, "ComboBox3");
    m_power = fin::radio(tab1, "rb1", words::kPower, true);
    m_water = fin::radio(tab1, "rb2", words::kWater);
    m_utilityArea = makeEditCombo(tab1, "ComboBox7");
    m_utilityBuilding = makeEditCombo(tab1, "ComboBox9");
    m_utilityRemark = makeLineEdit(tab1, "Edit3");
    auto* find1 = makeButton(tab1, "spSkinButton1", QStringLiteral("欠费查询"));
    auto* xls1 = makeButton(tab1, "spSkinButton2", QStringLiteral("导出Excel"));
    auto* del1 = makeButton(tab1, "spSkinButton7", QStringLiteral("删除"));
    auto* back1 = makeButton(tab1, "spSkinButton3", QStringLiteral("返回"));
    m_utilityGrid = new DataGrid(tab1);
    m_utilityGrid->setObjectName(QStringLiteral("DBGrid3"));
    m_utilityGrid->setColumns({{"zdlsh", QStringLiteral("自动流水号")},
                               {"ssqy", QStringLiteral("所属区域")},
                               {"zmc", QStringLiteral("幢名称")},
                               {"dymc", QStringLiteral("单元名称")},
                               {"fjbh", QStringLiteral("房间编号")},
                               {"fjmc", QStringLiteral("房间名称")},
                               {"fjlx", QStringLiteral("房间类型")},
                               {"sflx", QStringLiteral("收费类型")},
                               {"fymc", QStringLiteral("费用名称")},
                               {"scdbsl", QStringLiteral("上次电表数"), 80},
                               {"bcdbsl", QStringLiteral("本次电表数"), 80},
                               {"scsbsl", QStringLiteral("上次水表数"), 80},
                               {"bcsbsl", QStringLiteral("本次水表数"), 80},
                               {"sl", QStringLiteral("数量")},
                               {"dj", QStringLiteral("单价")},
                               {"ysfje", QStringLiteral("应收金额")},
                               {"zkje", QStringLiteral("折扣金额")},
                               {"ssje", QStringLiteral("实收金额")},
                               {"czy", QStringLiteral("操作员")},
                               {"nf", QStringLiteral("年份")},
                               {"yf", QStringLiteral("月份")},
                               {"jzrq", QStringLiteral("登记日期")},
                               {"its", QStringLiteral("物业费天数")},
                               {"sjhm", QStringLiteral("手机号码")},
                               {"sgdh", QStringLiteral("手工单号")},
                               {"bzsm", QStringLiteral("备注")}});
    // sflx stays in the column list and is merely hidden, so the numbers of the columns after it
    // do not shift: gridColumn gives 10 for scdbsl either way.
    m_utilityGrid->setColumnHidden(gridColumn(m_utilityGrid, QStringLiteral("sflx")), true);

    // This grid layout and the button row below start without a parent; adding them to l1, which
    // is installed on the page, hands over their ownership.
    auto* f1 = new QGridLayout;
    f1->addWidget(new QLabel(QStringLiteral("年份"), tab1), 0, 0);
    f1->addWidget(m_year, 0, 1);
    f1->addWidget(new QLabel(QStringLiteral("月份"), tab1), 0, 2);
    f1->addWidget(m_month, 0, 3);
    f1->addWidget(new QLabel(QStringLiteral("房间号"), tab1), 0, 4);
    f1->addWidget(m_utilityRoom, 0, 5);
    f1->addWidget(m_power, 0, 6);
    f1->addWidget(m_water, 0, 7);
    f1->addWidget(new QLabel(QStringLiteral("所属区域"), tab1), 1, 0);
    f1->addWidget(m_utilityArea, 1, 1);
    f1->addWidget(new QLabel(QStringLiteral("幢名称"), tab1), 1, 2);
    f1->addWidget(m_utilityBuilding, 1, 3);
    f1->addWidget(new QLabel(QStringLiteral("备注"), tab1), 1, 4);
    // Spans columns 5 to 7, the width of the room field and the two radio buttons in the row
    // above. Column 8 holds nothing and takes the spare width, which keeps the fields packed to
    // the left.
    f1->addWidget(m_utilityRemark, 1, 5, 1, 3);
    f1->setColumnStretch(8, 1);
    auto* b1 = new QHBoxLayout;
    for (QPushButton* b : {find1, xls1, del1, back1})
        b1->addWidget(b);
    b1->addWidget(makeHint(tab1, QStringLiteral("注：不输入查询条件,则查询所有数据！"), "red"));
    b1->addStretch();
    auto* l1 = new QVBoxLayout(tab1);
    l1->addLayout(f1);
    l1->addLayout(b1);
    l1->addWidget(m_utilityGrid, 1);
    // The value label is kept as a member because the queries write to it; the bar itself just
    // goes into the layout.
    const fin::TotalBar sb1 = fin::totalBar(tab1, "sb1", QStringLiteral("合计金额"));
    m_utilityTotal = sb1.value;
    l1->addWidget(sb1.bar);
    m_tabs->addTab(tab1, QStringLiteral("水电费欠费查询"));

    // ---- other charges
    auto* tab2 = new QWidget(m_tabs);
    tab2->setObjectName(QStringLiteral("TabSheet2"));
    m_otherRoom = makeEditCombo(tab2, "ComboBox6");
    m_from = fin::dateField(ctx, tab2, "Edit1", "BitBtn1");
    m_to = fin::dateField(ctx, tab2, "Edit2", "BitBtn2");
    m_otherArea = makeEditCombo(tab2, "ComboBox8");
    m_otherBuilding = makeEditCombo(tab2, "ComboBox10");
    m_otherRemark = makeLineEdit(tab2, "Edit4");
    auto* find2 = makeButton(tab2, "spSkinButton4", QStringLiteral("欠费查询"));
    auto* xls2 = makeButton(tab2, "spSkinButton5", QStringLiteral("导出Excel"));
    auto* del2 = makeButton(tab2, "spSkinButton8", QStringLiteral("删除"));
    auto* back2 = makeButton(tab2, "spSkinButton6", QStringLiteral("返回"));
    m_otherGrid = new DataGrid(tab2);
    m_otherGrid->setObjectName(QStringLiteral("DBGrid2"));
    m_otherGrid->setColumns({{"zdlsh", QStringLiteral("自动流水号")},
                             {"ssqy", QStringLiteral("所属区域")},
                             {"zmc", QStringLiteral("幢名称")},
                             {"dymc", QStringLiteral("单元名称")},
                             {"fjbh", QStringLiteral("房间编号")},
                             {"fjmc", QStringLiteral("房间名称")},
                             {"fjlx", QStringLiteral("房间类型")},
                             {"fymc", QStringLiteral("收费名称")},
                             {"dj", QStringLiteral("单价")},
                             {"sl", QStringLiteral("数量")},
                             {"ssje", QStringLiteral("金额")},
                             {"jzrq", QStringLiteral("登记日期")},
                             {"czy", QStringLiteral("操作员")},
                             {"sgdh", QStringLiteral("手工单号")},
                             {"nf", QStringLiteral("费用年份")},
                             {"yf", QStringLiteral("费用月份")},
                             {"sjhm", QStringLiteral("手机号码")},
                             {"bzsm", QStringLiteral("备注")}});
    auto* f2 = new QGridLayout;
    f2->addWidget(new QLabel(QStringLiteral("房间号"), tab2), 0, 0);
    f2->addWidget(m_otherRoom, 0, 1);
    f2->addWidget(new QLabel(QStringLiteral("登记日期从"), tab2), 0, 2);
    f2->addWidget(m_from, 0, 3);
    f2->addWidget(new QLabel(QStringLiteral("到"), tab2), 0, 4);
    f2->addWidget(m_to, 0, 5);
    f2->addWidget(new QLabel(QStringLiteral("所属区域"), tab2), 1, 0);
    f2->addWidget(m_otherArea, 1, 1);
    f2->addWidget(new QLabel(QStringLiteral("幢名称"), tab2), 1, 2);
    f2->addWidget(m_otherBuilding, 1, 3);
    f2->addWidget(new QLabel(QStringLiteral("备注"), tab2), 1, 4);
    f2->addWidget(m_otherRemark, 1, 5);
    f2->setColumnStretch(6, 1);
    auto* b2 = new QHBoxLayout;
    for (QPushButton* b : {find2, xls2, del2, back2})
        b2->addWidget(b);
    b2->addWidget(makeHint(tab2, QStringLiteral("注：不输入查询条件,则查询所有数据！"), "red"));
    b2->addStretch();
    auto* l2 = new QVBoxLayout(tab2);
    l2->addLayout(f2);
    l2->addLayout(b2);
    l2->addWidget(m_otherGrid, 1);
    const fin::TotalBar sb2 = fin::totalBar(tab2, "sb2", QStringLiteral("合计金额"));
    m_otherTotal = sb2.value;
    l2->addWidget(sb2.bar);
    m_tabs->addTab(tab2, QStringLiteral("其它欠费查询"));

    auto* top = new QVBoxLayout(this);
    top->setContentsMargins(4, 4, 4, 4);
    top->addWidget(m_tabs);

    connectGuarded(find1, &QPushButton::clicked, this, m_ctx.prompter, &TFormqfcx::queryUtilities);
    connectGuarded(find2, &QPushButton::clicked, this, m_ctx.prompter, &TFormqfcx::queryOthers);
    // Both pages share one export slot and one delete slot. A button can be clicked only while its
    // page is showing, so currentGrid finds the grid that belongs to it.
    for (QPushButton* b : {xls1, xls2})
        connectGuarded(b, &QPushButton::clicked, this, m_ctx.prompter, &TFormqfcx::exportGrid);
    for (QPushButton* b : {del1, del2})
        connectGuarded(b, &QPushButton::clicked, this, m_ctx.prompter, &TFormqfcx::deleteSerial);
    for (QPushButton* b : {back1, back2})
        connect(b, &QPushButton::clicked, this, [this] { closeWindow(this); });
    // Connected only after both pages are added: adding the first page already changes the current
    // index, and closeLists would then reach for m_otherGrid before it was created.
    connect(m_tabs, &QTabWidget::currentChanged, this, [this] { closeLists(); });
    // The listed rows belong to the kind chosen before, so a click empties the list and the total,
    // and drops the filter so that rerun cannot bring them back. The clicked signal fires for user
    // clicks, also on the button already selected, but not for setChecked in code.
    for (QRadioButton* rb : {m_power, m_water})
        connect(rb, &QRadioButton::clicked, this, [this] {
            showReadingColumns();
            m_utilityGrid->setResult(std::make_shared<ResultSet>());
            m_lastUtility.reset();
            m_utilityTotal->clear();
        });
    // Called once by hand, because the handler above runs on clicks only and the columns must fit
    // the initial choice before the first query.
    showReadingColumns();

    const QDate today = m_ctx.clock->today();
    m_from->setDate(today.addDays(-30));
    m_to->setDate(today);
    // The database reads come last, with the widgets and connections already in place. An
    // exception skips the rest of the block: one from areaNames leaves the room lists filled and
    // the area and building lists not yet loaded.
    guarded(m_ctx.prompter, [this] {
        const QStringList rooms = roomNumbers(*m_ctx.db);
        reloadCombo(m_utilityRoom, rooms);
        reloadCombo(m_otherRoom, rooms);
        const QStringList areas = areaNames(*m_ctx.db);
        reloadCombo(m_utilityArea, areas);
        reloadCombo(m_otherArea, areas);
        const QStringList buildings = buildingNames(*m_ctx.db);
        // The building lists are refilled directly and left on their first entry, so whatever
        // buildingNames returns first is the starting condition.
        for (QComboBox* c : {m_utilityBuilding, m_otherBuilding}) {
            c->clear();
            c->addItems(buildings);
            c->setCurrentIndex(0);
        }
    });
}

QString TFormqfcx::utilityTotal() const
{
    return m_utilityTotal->text();
}

QString TFormqfcx::otherTotal() const
{
    return m_otherTotal->text();
}

// Puts both tabs back to a state with no list. Without stored filters rerun does nothing until the
// next query, and the grids get empty result sets rather than null ones.
void TFormqfcx::closeLists()
{
    m_utilityGrid->setResult(std::make_shared<ResultSet>());
    m_otherGrid->setResult(std::make_shared<ResultSet>());
    m_lastUtility.reset();
    m_lastOther.reset();
}

// Shows the two electricity reading columns or the two water ones, going by m_power alone, since
// the radio buttons exclude each other. With power selected, scdbsl and bcdbsl are shown while
// scsbsl and bcsbsl are hidden; with water it is the reverse.
void TFormqfcx::showReadingColumns()
{
    const bool power = m_power->isChecked();
    for (const char* f : {"scdbsl", "bcdbsl"})
        m_utilityGrid->setColumnHidden(gridColumn(m_utilityGrid, QString::fromLatin1(f)), !power);
    for (const char* f : {"scsbsl", "bcsbsl"})
        m_utilityGrid->setColumnHidden(gridColumn(m_utilityGrid, QString::fromLatin1(f)), power);
}

// Index 0 is the water and electricity page because the constructor adds it first; reordering the
// addTab calls would swap the grids here and mislead rerun too.
DataGrid* TFormqfcx::currentGrid() const
{
    return m_tabs->currentIndex() == 0 ? m_utilityGrid : m_otherGrid;
}

void TFormqfcx::queryUtilities()
{
    // A blank year or month becomes 0 in the field itself, before the filter is filled, so the
    // screen shows the value the query really used. Text of spaces counts as blank.
    if (m_year->currentText().trimmed().isEmpty())
        m_year->setEditText(QStringLiteral("0"));
    if (m_month->currentText().trimmed().isEmpty())
        m_month->setEditText(QStringLiteral("0"));
    UtilityArrearsFilter f;
    f.room = m_utilityRoom->currentText();
    f.year = m_year->currentText();
    f.month = m_month->currentText();
    f.power = m_power->isChecked();
    f.area = m_utilityArea->currentText();
    f.building = m_utilityBuilding->currentText();
    f.remark = m_utilityRemark->text();
    const ListResult r = utilityArrears(*m_ctx.db, f);
    // Stored only once the query has returned. If it throws, the old filter, rows and total stay
    // together, and a later rerun still matches what is on screen.
    m_lastUtility = f;
    m_utilityGrid->setResult(r.rows);
    m_utilityTotal->setText(r.totalText());
}

// Works like queryUtilities, with the same order of query, stored filter and display. The dates go
// into the filter as the text of their fields, not as date values.
void TFormqfcx::queryOthers()
{
    OtherArrearsFilter f;
    f.room = m_otherRoom->currentText();
    f.from = m_from->text();
    f.to = m_to->text();
    f.area = m_otherArea->currentText();
    f.building = m_otherBuilding->currentText();
    f.remark = m_otherRemark->text();
    const ListResult r = otherArrears(*m_ctx.db, f);
    m_lastOther = f;
    m_otherGrid->setResult(r.rows);
    m_otherTotal->setText(r.totalText());
}

// Reloads the visible list with its stored filter and recomputes the total. The second branch does
// not test the tab: a tab change clears both filters, so through the buttons m_lastOther can be
// set only while the second page is showing. With no stored filter nothing happens.
void TFormqfcx::rerun()
{
    if (m_tabs->currentIndex() == 0 && m_lastUtility) {
        const ListResult r = utilityArrears(*m_ctx.db, *m_lastUtility);
        m_utilityGrid->setResult(r.rows, true);
        m_utilityTotal->setText(r.totalText());
    } else if (m_lastOther) {
        const ListResult r = otherArrears(*m_ctx.db, *m_lastOther);
        m_otherGrid->setResult(r.rows, true);
        m_otherTotal->setText(r.totalText());
    }
}

// Works in the order row, permission, question, deletion, reload, message. Without a current row
// it returns silently, and an operator without the right is turned away before the question is
// asked.
void TFormqfcx::deleteSerial()
{
    DataGrid* grid = currentGrid();
    const Record r = grid->currentRecord();
    if (!r.isValid())
        return;
    if (!m_ctx.db->isSuperOperator()) {
        m_ctx.prompter->message(QStringLiteral("您不是ADMIN用户，不能使用本功能！"));
        return;
    }
    // A line without a serial is nobody's slip: it is named by its charge
    // and deleted alone.
    const QString zdlsh = r.asString("zdlsh").trimmed();
    // The question names what the deletion will go by. A serial of S1 gives ";自动流水号 S1", while an
    // empty or all-space one falls back to the charge name in fymc.
    const QString which = zdlsh.isEmpty() ? QStringLiteral(";费用名称 ") + r.asString("fymc")
                                          : QStringLiteral(";自动流水号 ") + zdlsh;
    if (!m_ctx.prompter->ask(QStringLiteral("您确定要删除房间号为") + r.asString("fjbh") + QStringLiteral("名称为 ")
                             + r.asString("fjmc") + which + QStringLiteral("的记录吗？")))
        return;
    // Only the line's iid is passed; deleteArrears decides whether the whole slip goes and reports
    // it in wholeSlip. No grid column shows iid, so both list queries must keep returning it.
    const ArrearsDeletion d = deleteArrears(*m_ctx.db, r.asInt("iid"));
    // Reloaded before any message, so the list behind the message box already shows the outcome,
    // also when the line turned out to be gone.
    rerun();
    // Zero lines means the row was on screen but no longer in the database, so this case is tested
    // before wholeSlip is looked at.
    if (d.lines == 0)
        m_ctx.prompter->message(QStringLiteral("这条欠费记录已不存在，请重新查询！"));
    else
        m_ctx.prompter->message(d.wholeSlip ? QStringLiteral("整张收费单据已删除成功！")
                                            : QStringLiteral("这条欠费记录已删除成功！"));
}

// Exports the grid of the visible tab; an empty one is skipped without a message.
void TFormqfcx::exportGrid()
{
    DataGrid* grid = currentGrid();
    if (grid->rowCount() > 0)
        ExportGridToExcel(m_ctx, this, grid, QStringLiteral("欠费查询"));
}

LK_REGISTER_WINDOW(TFormqfcx);

}  // namespace lk
