/*
 * Shows the rooms in a grid with a record count and lets the user filter, add, edit and export
 * them. The query button copies the input widgets into m_filter, and reload turns that stored
 * filter into a statement, hands the result to the grid and writes the count. The add and edit
 * dialogs come back through reload too, so the list keeps the last filter that was run, whatever
 * has been typed since. The constructor builds the widgets first and loads data last, since reload
 * writes to the grid and the count label.
 */
#include "register/ui/tformfjxx.h"
#include "base/errors.h"
#include "common/ui/gridexport.h"
#include "common/ui/gridview.h"
#include "common/hooks.h"
#include "base/services.h"
#include "common/ui/widgethelpers.h"
#include "register/ui/roomdialogs.h"
#include "base/words.h"
#include "db/query.h"
#include "db/resultrows.h"
#include "db/values.h"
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

namespace {
// A hint that wraps rather than widening the window.
QLabel* wrapped(QLabel* l)
{
    l->setWordWrap(true);
    // With word wrap on, the layout may squeeze the label very narrow. Measuring a sample text in
    // the label's own font sets a floor that follows the font size.
    l->setMinimumWidth(l->fontMetrics().horizontalAdvance(QStringLiteral("（不输入条件")));
    return l;
}
}  // namespace

using namespace rooms;

TFormfjxx::TFormfjxx(AppContext& ctx, QWidget* parent) : QWidget(parent), m_ctx(ctx)
{
    setObjectName(QStringLiteral("TFormfjxx"));
    setWindowTitle(QStringLiteral("房屋信息"));
    setProperty("lkMaximized", true);
    setMinimumSize(640, 420);  // inside the main window on a 1024×768 screen

    m_text = makeLineEdit(this, "Edit1");
    m_area = makeEditCombo(this, "ComboBox2");
    m_building = new QComboBox(this);
    m_building->setObjectName(QStringLiteral("ComboBox3"));
    m_building->setMaxVisibleItems(22);
    auto* order = new QGroupBox(QStringLiteral("排序条件"), this);
    m_byNumber = new QRadioButton(QStringLiteral("按房间编号"), order);
    m_byNumber->setObjectName(QStringLiteral("rb1"));
    // Both radio buttons share the group box as parent, so checking one clears the other. runQuery
    // reads just m_byEntry; order by number is what applies when that one is off.
    m_byNumber->setChecked(true);
    m_byEntry = new QRadioButton(QStringLiteral("按录入顺序"), order);
    m_byEntry->setObjectName(QStringLiteral("rb2"));
    auto* ol = new QHBoxLayout(order);
    ol->addWidget(m_byNumber);
    ol->addWidget(m_byEntry);

    auto* find = makeButton(this, "spSkinButton3", QStringLiteral("查询"));
    auto* add = makeButton(this, "spSkinButton1", QStringLiteral("新增房屋"));
    auto* edit = makeButton(this, "spSkinButton2", QStringLiteral("修改房屋"));
    auto* xls = makeButton(this, "spSkinButton5", QStringLiteral("导出Excel"));
    auto* back = makeButton(this, "spSkinButton8", QStringLiteral("返回"));

    auto* row1 = new QHBoxLayout;
    row1->addWidget(new QLabel(QStringLiteral("输入房屋编号或名称："), this));
    row1->addWidget(m_text, 1);
    row1->addWidget(wrapped(makeHint(this, QStringLiteral("(不输入查询所有记录)"), "blue")));
    row1->addWidget(new QLabel(QStringLiteral("所属区域："), this));
    row1->addWidget(m_area, 1);
    row1->addWidget(new QLabel(QStringLiteral("幢名称"), this));
    row1->addWidget(m_building, 1);
    row1->addWidget(order);
    auto* row2 = new QHBoxLayout;
    for (QPushButton* b : {find, add, edit, xls, back})
        row2->addWidget(b);
    row2->addStretch();

    m_grid = new DataGrid(this);
    m_grid->setObjectName(QStringLiteral("DBGrid1"));
    m_grid->setColumns({{"ssqy", QStringLiteral("所属区域")},
                        {"zmc", QStringLiteral("幢名称")},
                        {"dymc", QStringLiteral("单元名称")},
                        {"fjbh", QStringLiteral("房屋编号")},
                        {"fjmc", QStringLiteral("房屋名称")},
                        {"fjlx", QStringLiteral("房屋类型")},
                        {"fjmj", QStringLiteral("房屋面积")},
                        {"fjzxqk", QStringLiteral("装修情况")},
                        {"fjsb", QStringLiteral("房屋设施")},
                        {"fjyt", QStringLiteral("房屋用途")},
                        {"bjts", QStringLiteral("报警天数")},
                        {"rzjg", QStringLiteral("日租价格")},
                        {"yzjg", QStringLiteral("月租价格")},
                        {"czlx", QStringLiteral("出租类型")},
                        {"fjzt", QStringLiteral("房间状态")},
                        {"bzsm", QStringLiteral("备注说明")},
                        {"nzjg", QStringLiteral("年租价格")},
                        {"mpfwyf", QStringLiteral("每平方物业费")}});

    auto* sb = new QStatusBar(this);
    sb->setObjectName(QStringLiteral("sb1"));
    sb->setSizeGripEnabled(false);
    sb->addWidget(new QLabel(QStringLiteral("总记录数："), sb));
    m_count = new QLabel(sb);
    m_count->setObjectName(QStringLiteral("sb1count"));
    m_count->setMinimumWidth(80);
    sb->addWidget(m_count);

    auto* top = new QVBoxLayout(this);
    top->addLayout(row1);
    top->addLayout(row2);
    top->addWidget(m_grid, 1);
    top->addWidget(sb);

    connectGuarded(find, &QPushButton::clicked, this, m_ctx.prompter, &TFormfjxx::runQuery);
    connectGuarded(add, &QPushButton::clicked, this, m_ctx.prompter, &TFormfjxx::newRoom);
    connectGuarded(edit, &QPushButton::clicked, this, m_ctx.prompter, &TFormfjxx::editRoom);
    connectGuarded(xls, &QPushButton::clicked, this, m_ctx.prompter, &TFormfjxx::exportGrid);
    connect(back, &QPushButton::clicked, this, [this] { closeWindow(this); });
    connectGuarded(m_grid, &QAbstractItemView::doubleClicked, this, m_ctx.prompter, &TFormfjxx::editRoom);

    // Runs after the layout and connections, because the steps inside need finished widgets. An
    // exception in one step skips the ones after it, so a failed lookup also leaves the grid
    // unloaded.
    guarded(m_ctx.prompter, [this] {
        reloadCombo(m_area, lookupList(*m_ctx.db, words::kKindArea));
        // The "all" entry goes in ahead of the building names so that index 0 starts the form
        // without a particular building chosen. runQuery passes its text on like a building name.
        m_building->addItem(words::kAll);
        m_building->addItems(buildings(*m_ctx.db));
        m_building->setCurrentIndex(0);
        reload();
    });
}

QString TFormfjxx::countText() const
{
    return m_count->text();
}

// Works from m_filter, not from the widgets, so text typed but not yet queried has no effect on a
// refresh. The count is read back from the grid and therefore has to follow setResult.
void TFormfjxx::reload()
{
    Query q(*m_ctx.db);
    buildRoomQuery(q, m_filter);
    q.open();
    m_grid->setResult(q.result());
    m_count->setText(QString::number(m_grid->rowCount()));
}

// Finds the row again by its key, since a reload can move it. With iids 4, 9 and 12 in the rows, a
// search for 9 selects row 1. If the key is gone, or the result has no iid column, the current row
// is left alone.
void TFormfjxx::selectIid(qint64 iid)
{
    const auto rs = m_grid->result();
    if (!rs)
        return;
    const int col = rs->column(QStringLiteral("iid"));
    for (int i = 0; col >= 0 && i < rs->size(); ++i)
        if (valueToInt(rs->rows[i][col]) == iid) {
            m_grid->setCurrentRow(i);
            return;
        }
}

void TFormfjxx::runQuery()
{
    RoomFilter f;
    f.text = m_text->text();
    f.area = m_area->currentText();
    f.building = m_building->currentText();
    f.byEntry = m_byEntry->isChecked();
    // The filter is replaced as a whole before reload reads it, and it stays in force for later
    // refreshes.
    m_filter = f;
    reload();
}

void TFormfjxx::newRoom()
{
    TFormxzfjxx dlg(m_ctx, this);
    // The signal arrives while exec is still running, so the list behind the dialog is refreshed
    // on each save. Closing the dialog without saving triggers no reload. The separate guard gives
    // a failure here its own text, which tells the user that the room itself has been saved.
    connect(&dlg, &TFormxzfjxx::roomSaved, this, [this] {
        guarded(m_ctx.prompter, QStringLiteral("房屋信息已经保存，但列表没有刷新："), [this] {
            reload();
            m_grid->setCurrentRow(m_grid->rowCount() - 1);
        });
    });
    dlg.exec();
}

void TFormfjxx::editRoom()
{
    const Record r = m_grid->currentRecord();
    if (!r.isValid())
        return;
    // Taken before the dialog opens, because reload replaces the result that the current row
    // belongs to. The dialog's return value is not looked at: the list is refreshed after a cancel
    // as well.
    const qint64 iid = r.asInt("iid");
    {
        TFormxgfjxx dlg(m_ctx, this, r);
        dlg.exec();
    }
    reload();
    selectIid(iid);
}

void TFormfjxx::exportGrid()
{
    // Exports what the grid holds now rather than running the query again. An empty grid ends here
    // without a message.
    if (m_grid->rowCount() > 0)
        ExportGridToExcel(m_ctx, this, m_grid, QStringLiteral("房屋信息"));
}

LK_REGISTER_WINDOW(TFormfjxx);

}  // namespace lk
