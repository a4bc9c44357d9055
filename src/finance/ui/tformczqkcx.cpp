/*
 * Lists rooms by state, with a count, a contact line for the clicked row and a rename of its
 * tenant. Two grids share the same place: one for vacant and let rooms, one for reserved rooms,
 * and the state combo decides which is shown. Export, print and rename ask for the visible grid,
 * so the switch in stateChanged has to come before any query. A rename writes through the finance
 * function, then repeats the query and puts the selection back.
 */
#include "finance/ui/tformczqkcx.h"
#include "base/errors.h"
#include "base/services.h"
#include "common/hooks.h"
#include "common/ui/gridexport.h"
#include "common/ui/gridview.h"
#include "finance/roomqueries.h"
#include "finance/ui/financewidgets.h"
#include "common/ui/widgethelpers.h"
#include "base/words.h"
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QVBoxLayout>

namespace lk {

using namespace finance;

TFormczqkcx::TFormczqkcx(AppContext& ctx, QWidget* parent) : QWidget(parent), m_ctx(ctx)
{
    setObjectName(QStringLiteral("TFormczqkcx"));
    setWindowTitle(QStringLiteral("房屋出租情况查询"));
    setProperty("lkMaximized", true);

    m_text = makeLineEdit(this, "Edit1");
    m_text->setMinimumWidth(120);
    m_state = new QComboBox(this);
    m_state->setObjectName(QStringLiteral("ComboBox1"));
    // The combo is not editable, so the state handed to a query is one of these three entries.
    m_state->addItems({words::kVacant, words::kLet, kStateReservedItem});
    m_state->setCurrentIndex(0);
    m_area = makeEditCombo(this, "ComboBox2");
    m_area->setMinimumWidth(100);
    m_building = makeEditCombo(this, "ComboBox3");
    m_building->setMinimumWidth(100);
    m_byEntry = fin::radio(this, "rb1", QStringLiteral("按输入顺序"), true);
    m_byLocation = fin::radio(this, "rb2", QStringLiteral("按房屋编号"));
    m_byStart = fin::radio(this, "rb3", QStringLiteral("按租赁开始日期"));

    auto* find = makeButton(this, "spSkinButton3", QStringLiteral("查询"));
    auto* xls = makeButton(this, "spSkinButton1", QStringLiteral("导出Excel"));
    m_print = makeButton(this, "spSkinButton2", QStringLiteral("打印报表"));
    auto* rename = makeButton(this, "spSkinButton5", QStringLiteral("修改姓名"));
    auto* back = makeButton(this, "spSkinButton4", QStringLiteral("返回"));

    auto* row1 = new QHBoxLayout;
    row1->addWidget(new QLabel(QStringLiteral("房屋编号/房屋名称"), this));
    row1->addWidget(m_text);
    row1->addWidget(new QLabel(QStringLiteral("房屋状态"), this));
    row1->addWidget(m_state);
    row1->addWidget(new QLabel(QStringLiteral("所属区域"), this));
    row1->addWidget(m_area);
    row1->addWidget(new QLabel(QStringLiteral("幢名称"), this));
    row1->addWidget(m_building);
    row1->addStretch();
    auto* order = new QGroupBox(QStringLiteral("排序条件"), this);
    auto* ol = new QHBoxLayout(order);
    ol->setContentsMargins(6, 2, 6, 2);
    // The buttons were created as children of the window; adding them to this layout makes them
    // children of the group box. As siblings there they exclude each other.
    for (QRadioButton* rb : {m_byEntry, m_byLocation, m_byStart})
        ol->addWidget(rb);
    auto* row2 = new QHBoxLayout;
    row2->addWidget(order);
    row2->addWidget(makeHint(this, QStringLiteral("提示:不输入条件则查询所有记录"), "red"));
    row2->addStretch();
    auto* row3 = new QHBoxLayout;
    for (QPushButton* b : {find, xls, m_print, rename, back})
        row3->addWidget(b);
    m_contact = makeHint(this, QStringLiteral("用户联系方式:"), "blue");
    m_contact->setObjectName(QStringLiteral("Label6"));
    row3->addWidget(m_contact);
    row3->addStretch();

    m_grid = new DataGrid(this);
    m_grid->setObjectName(QStringLiteral("DBGrid1"));
    m_grid->setColumns({{"ssqy", QStringLiteral("所属区域")},     {"zmc", QStringLiteral("幢名称")},
                        {"dymc", QStringLiteral("单元名称")},     {"fjbh", QStringLiteral("房屋编号")},
                        {"fjmc", QStringLiteral("房屋名称")},     {"ksrq", QStringLiteral("租赁开始日期")},
                        {"dqrq", QStringLiteral("租赁到期日期")}, {"htdqrq", QStringLiteral("合同到期日期")},
                        {"fkxm", QStringLiteral("用户姓名")},     {"fjlx", QStringLiteral("房屋类型")},
                        {"fjzt", QStringLiteral("房屋状态")},     {"fjmj", QStringLiteral("房屋面积")},
                        {"fjzxqk", QStringLiteral("装修情况")},   {"fjsb", QStringLiteral("房屋设施")},
                        {"fjyt", QStringLiteral("房屋用途")},     {"bjts", QStringLiteral("报警天数")},
                        {"rzjg", QStringLiteral("日租价格")},     {"yzjg", QStringLiteral("月租价格")},
                        {"dbds", QStringLiteral("电表度数")},     {"sbds", QStringLiteral("水表度数")},
                        {"bzsm", QStringLiteral("备注说明")},     {"czlx", QStringLiteral("出租类型")},
                        {"nzjg", QStringLiteral("年租价格")},     {"mpfwyf", QStringLiteral("每平方物业费")}});
    m_reservedGrid = new DataGrid(this);
    m_reservedGrid->setObjectName(QStringLiteral("DBGrid2"));
    // Here the state column reads fjydzt, where the other grid reads fjzt, and the column mpfwyf
    // is left out.
    m_reservedGrid->setColumns({{"ssqy", QStringLiteral("所属区域")},       {"zmc", QStringLiteral("幢名称")},
                                {"dymc", QStringLiteral("单元名称")},       {"fjbh", QStringLiteral("房屋编号")},
                                {"fjmc", QStringLiteral("房屋名称")},       {"fjlx", QStringLiteral("房屋类型")},
                                {"fjydzt", QStringLiteral("房屋状态")},     {"fjmj", QStringLiteral("房屋面积")},
                                {"ksrq", QStringLiteral("租赁开始日期")},   {"dqrq", QStringLiteral("租赁到期日期")},
                                {"htdqrq", QStringLiteral("合同到期日期")}, {"fkxm", QStringLiteral("用户姓名")},
                                {"fjzxqk", QStringLiteral("装修情况")},     {"fjsb", QStringLiteral("房屋设施")},
                                {"fjyt", QStringLiteral("房屋用途")},       {"bjts", QStringLiteral("报警天数")},
                                {"rzjg", QStringLiteral("日租价格")},       {"yzjg", QStringLiteral("月租价格")},
                                {"nzjg", QStringLiteral("年租价格")},       {"dbds", QStringLiteral("电表度数")},
                                {"sbds", QStringLiteral("水表度数")},       {"bzsm", QStringLiteral("备注说明")},
                                {"czlx", QStringLiteral("出租类型")}});
    // Matches the first entry of the state combo, which belongs to the other grid. The explicit
    // hide also matters to visibleGrid, which goes by this flag.
    m_reservedGrid->hide();

    const fin::TotalBar sb = fin::totalBar(this, "sb1", QStringLiteral("总记录数："));
    // Only the value is kept: the caption of this bar does not change after construction.
    m_count = sb.value;

    auto* top = new QVBoxLayout(this);
    top->addLayout(row1);
    top->addLayout(row2);
    top->addLayout(row3);
    top->addWidget(m_grid, 1);
    top->addWidget(m_reservedGrid, 1);
    top->addWidget(sb.bar);

    connectGuarded(find, &QPushButton::clicked, this, m_ctx.prompter, &TFormczqkcx::query);
    // Enter in the text field starts the same query as the button.
    connectGuarded(m_text, &QLineEdit::returnPressed, this, m_ctx.prompter, &TFormczqkcx::query);
    connectGuarded(xls, &QPushButton::clicked, this, m_ctx.prompter, &TFormczqkcx::exportGrid);
    connectGuarded(m_print, &QPushButton::clicked, this, m_ctx.prompter, &TFormczqkcx::printReport);
    connectGuarded(rename, &QPushButton::clicked, this, m_ctx.prompter, &TFormczqkcx::renameTenant);
    connect(back, &QPushButton::clicked, this, [this] { closeWindow(this); });
    // Connected after the entries were added and the first one selected, so building the window
    // does not trigger stateChanged.
    connect(m_state, &QComboBox::currentTextChanged, this, [this] { stateChanged(); });
    // Each connection captures its own grid, so the contact is read from the list that was
    // clicked.
    for (DataGrid* grid : {m_grid, m_reservedGrid})
        connect(grid, &QAbstractItemView::clicked, this,
                [this, grid] { guarded(m_ctx.prompter, [this, grid] { showContact(grid); }); });

    // The building list is cleared and filled by hand, then set to its first entry, which makes
    // that entry the building filter of the first query. No rooms are queried on opening.
    guarded(m_ctx.prompter, [this] {
        reloadCombo(m_area, areaNames(*m_ctx.db));
        m_building->clear();
        m_building->addItems(buildingNames(*m_ctx.db));
        m_building->setCurrentIndex(0);
    });
}

// isHidden reports whether the grid itself was hidden. isVisible would also be false while the
// window is not on screen yet, and could then not tell the two grids apart.
DataGrid* TFormczqkcx::visibleGrid() const
{
    return m_reservedGrid->isHidden() ? m_grid : m_reservedGrid;
}

QString TFormczqkcx::countText() const
{
    return m_count->text();
}

QString TFormczqkcx::contactText() const
{
    return m_contact->text();
}

// Swaps the grids and empties both, so rows found for one state are not shown under another. For
// "预定" plain is false: the first grid and the print button disappear and the reserved grid takes
// their place. No query is run; the new list stays empty until the user asks for it.
void TFormczqkcx::stateChanged()
{
    const QString s = m_state->currentText();
    const bool plain = s == words::kVacant || s == words::kLet;
    m_grid->setVisible(plain);
    m_print->setVisible(plain);
    m_reservedGrid->setVisible(!plain);
    // The emptied grids get a result with no rows, which export and print then treat as nothing to
    // do.
    m_grid->setResult(std::make_shared<ResultSet>());
    m_reservedGrid->setResult(std::make_shared<ResultSet>());
    clearContact();
}

// The contact line belongs to a clicked row of the list shown: a new list
// has none yet.
void TFormczqkcx::clearContact()
{
    m_contact->setText(QStringLiteral("用户联系方式:"));
}

// Passes all filters on as they stand and fills the grid that fits the chosen state. When
// roomStatus throws, the old rows, contact line and count remain, because they are touched only
// after it has returned.
void TFormczqkcx::query()
{
    RoomStatusFilter f;
    f.text = m_text->text();
    f.state = m_state->currentText();
    f.area = m_area->currentText();
    f.building = m_building->currentText();
    // Entry order is the fallback when neither of the other two buttons is checked, so rb1 itself
    // is not asked.
    f.order = m_byLocation->isChecked() ? RoomOrder::Location
              : m_byStart->isChecked()  ? RoomOrder::LeaseStart
                                        : RoomOrder::Entry;
    const auto rows = roomStatus(*m_ctx.db, f);
    // The combo's signal has already switched the grids by now, so the visible one matches
    // f.state.
    visibleGrid()->setResult(rows);
    clearContact();
    if (rows->size() == 0)
        m_ctx.prompter->message(QStringLiteral("没有查询到您需要的数据！"));
    // Written for an empty result too, which then shows 0.
    m_count->setText(QString::number(rows->size()));
}

// Without a valid current record the line keeps its text.
void TFormczqkcx::showContact(DataGrid* grid)
{
    const Record r = grid->currentRecord();
    if (!r.isValid())
        return;
    m_contact->setText(contactLine(*m_ctx.db, r.asInt("fkiid"), r.asString("fkxm")));
}

void TFormczqkcx::exportGrid()
{
    DataGrid* grid = visibleGrid();
    if (grid->rowCount() > 0)
        ExportGridToExcel(m_ctx, this, grid, QStringLiteral("房屋出租情况"));
}

void TFormczqkcx::printReport()
{
    // Takes the rows on display, with no new query, so the printed list matches the screen even if
    // the filter fields were changed since. The result may be null or empty; in both cases no
    // preview opens.
    const auto rows = visibleGrid()->result();
    if (!rows || rows->size() == 0)
        return;
    previewListReport(*m_ctx.printer, this, roomStatusReport(), rows);
}

// Runs in a fixed order: take the current row, refuse one without a tenant, ask for the name,
// write it, then show the list again. Every early return leaves the list and the selection as they
// are.
void TFormczqkcx::renameTenant()
{
    DataGrid* grid = visibleGrid();
    const Record r = grid->currentRecord();
    if (!r.isValid())
        return;
    // The room id is read before the dialog opens, so the rename goes to the row that was current
    // at the start.
    const qint64 iid = r.asInt("iid");
    // Refuse before asking: a row without tenant has nobody to rename.
    if (r.asInt("fkiid") <= 0 && r.asString("fkxm").trimmed().isEmpty()) {
        // An id of 0 or below counts as none. A row with id 0 and a name goes on, since the tenant
        // can still be looked up by name; one with id 0 and only blanks as its name ends here.
        m_ctx.prompter->message(renameRefusalText(RenameRefusal::NoTenant));
        return;
    }
    QInputDialog dlg(this);
    dlg.setObjectName(QStringLiteral("InputBox"));
    dlg.setWindowTitle(QStringLiteral("输入(输入姓名)"));
    dlg.setLabelText(QStringLiteral("提示(输入姓名)"));
    dlg.setTextValue(QString());
    dlg.setOkButtonText(QStringLiteral("确定"));
    dlg.setCancelButtonText(QStringLiteral("取消"));
    // Cancelling and confirming a blank name both end quietly, so a name of blanks brings no
    // refusal message from this window.
    if (dlg.exec() != QDialog::Accepted || dlg.textValue().trimmed().isEmpty())
        return;
    // The namespace selects the free function over this member of the same name. The text is
    // passed as typed, without trimming, so the function judges exactly what the user entered.
    const RenameRefusal refusal = finance::renameTenant(*m_ctx.db, iid, dlg.textValue());
    if (refusal != RenameRefusal::None) {
        m_ctx.prompter->message(renameRefusalText(refusal, dlg.textValue()));
        return;
    }
    // Noted before the query, which replaces the rows and with them the selection.
    const int row = grid->currentRow();
    query();
    // Keeps the old position within the new list: if row 4 was current and only 4 rows come back,
    // min(4, 3) selects row 3, the last one. An empty list gives -1, which stands for no row.
    grid->setCurrentRow(std::min(row, grid->rowCount() - 1));
    // Comes last, so the list already shows the new name when success is reported.
    m_ctx.prompter->message(QStringLiteral("修改成功！"));
}

LK_REGISTER_WINDOW(TFormczqkcx);

}  // namespace lk
