/*
 * Lists water or electricity meter lines and is where readings are added, changed and deleted.
 * Opening it presets the past week and runs the first query. Adding and changing go through a
 * TFormxzcb dialog, whose readingSaved signal reloads the list while the dialog is still up;
 * deleting reloads it directly. runQuery() rebuilds its filter from the widgets each time, so a
 * reload also picks up conditions edited since the last query.
 */
#include "charging/ui/tformtycbgl.h"
#include "charging/ui/metercolumns.h"
#include "base/errors.h"
#include "base/services.h"
#include "base/text.h"
#include "charging/ui/tformxzcb.h"
#include "common/hooks.h"
#include "common/ui/datefield.h"
#include "common/ui/gridexport.h"
#include "common/ui/gridview.h"
#include "register/rooms.h"
#include "common/ui/widgethelpers.h"
#include "base/words.h"
#include "db/resultmodel.h"
#include "db/resultrows.h"
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace lk {

using namespace charging;

namespace {

// The keys have to match field names in the meterLines() result. Reading columns of both kinds are
// listed, and showMeterReadings() is told which to show. editReading() passes the row on to a
// dialog that also reads ssqy, a field with no column here, so the query needs more than this
// table names.
const QVector<GridColumn> kColumns = {
    {"sgdh", QStringLiteral("手工单号"), 90},     {"zmc", QStringLiteral("幢名称"), 99},
    {"dymc", QStringLiteral("单元名称"), 99},     {"fjbh", QStringLiteral("房屋编号"), 70},
    {"fjmc", QStringLiteral("房屋名称"), 80},     {"fjlx", QStringLiteral("房屋类型"), 68},
    {"fymc", QStringLiteral("费用名称"), 80},     {"scdbsl", QStringLiteral("上次电表数"), 80},
    {"bcdbsl", QStringLiteral("本次电表数"), 80}, {"scsbsl", QStringLiteral("上次水表数"), 80},
    {"bcsbsl", QStringLiteral("本次水表数"), 80}, {"sl", QStringLiteral("数量"), 80},
    {"dj", QStringLiteral("单价"), 80},           {"ysfje", QStringLiteral("应收金额"), 80},
    {"zkje", QStringLiteral("折扣金额"), 80},     {"ssje", QStringLiteral("实收金额"), 80},
    {"bzsm", QStringLiteral("备注"), 220},        {"czy", QStringLiteral("操作员"), 80},
    {"nf", QStringLiteral("年份"), 80},           {"yf", QStringLiteral("月份"), 80},
    {"jzrq", QStringLiteral("登记日期"), 80},
};

}  // namespace

TFormtycbgl::TFormtycbgl(AppContext& ctx, QWidget* parent) : QWidget(parent), m_ctx(ctx)
{
    setObjectName(QStringLiteral("TFormtycbgl"));
    setWindowTitle(QStringLiteral("统一抄表管理"));
    setProperty("lkMaximized", true);
    setMinimumSize(800, 500);

    m_room = makeLineEdit(this, "Edit1");
    m_from = new DateField(ctx, this);
    m_from->setNames(QStringLiteral("Edit2"), QStringLiteral("BitBtn1"));
    m_to = new DateField(ctx, this);
    m_to->setNames(QStringLiteral("Edit3"), QStringLiteral("BitBtn2"));
    m_to->setMoveFocusOnPick(false);
    m_area = makeEditCombo(this, "ComboBox7");
    m_building = new QComboBox(this);
    m_building->setObjectName(QStringLiteral("ComboBox1"));
    m_power = new QRadioButton(words::kPower, this);
    m_power->setObjectName(QStringLiteral("rb1"));
    m_water = new QRadioButton(words::kWater, this);
    m_water->setObjectName(QStringLiteral("rb2"));
    m_water->setChecked(true);
    auto* order = new QGroupBox(QStringLiteral("排序条件"), this);
    m_byRoom = new QRadioButton(QStringLiteral("按房屋编号"), order);
    m_byRoom->setObjectName(QStringLiteral("rrb1"));
    m_byRoom->setChecked(true);
    m_byMonth = new QRadioButton(QStringLiteral("按年月份"), order);
    m_byMonth->setObjectName(QStringLiteral("rrb2"));
    m_byEntry = new QRadioButton(QStringLiteral("按录入顺序"), order);
    m_byEntry->setObjectName(QStringLiteral("rrb3"));
    auto* ol = new QHBoxLayout(order);
    for (QRadioButton* b : {m_byRoom, m_byMonth, m_byEntry})
        ol->addWidget(b);

    auto* find = makeButton(this, "spSkinButton1", QStringLiteral("查询"));
    auto* add = makeButton(this, "spSkinButton4", QStringLiteral("新增抄表"));
    auto* edit = makeButton(this, "spSkinButton5", QStringLiteral("修改抄表"));
    auto* del = makeButton(this, "spSkinButton7", QStringLiteral("删除"));
    auto* xls = makeButton(this, "spSkinButton2", QStringLiteral("导出Excel"));
    auto* back = makeButton(this, "spSkinButton3", QStringLiteral("返回"));

    auto* row1 = new QHBoxLayout;
    row1->addWidget(new QLabel(QStringLiteral("房间号"), this));
    row1->addWidget(m_room, 1);
    row1->addWidget(new QLabel(QStringLiteral("日期从"), this));
    row1->addWidget(m_from, 1);
    row1->addWidget(new QLabel(QStringLiteral("到"), this));
    row1->addWidget(m_to, 1);
    row1->addWidget(new QLabel(QStringLiteral("所属区域"), this));
    row1->addWidget(m_area, 1);
    row1->addWidget(new QLabel(QStringLiteral("幢名称"), this));
    row1->addWidget(m_building, 1);
    auto* row2 = new QHBoxLayout;
    row2->addWidget(m_power);
    row2->addWidget(m_water);
    row2->addWidget(order);
    row2->addStretch();
    // The buttons get a row of their own so the window fits a 1024×768 screen.
    auto* row3 = new QHBoxLayout;
    for (QPushButton* b : {find, add, edit, del, xls, back})
        row3->addWidget(b);
    row3->addStretch();

    m_grid = new DataGrid(this);
    m_grid->setObjectName(QStringLiteral("DBGrid3"));
    m_grid->setColumns(kColumns);

    auto* top = new QVBoxLayout(this);
    top->addLayout(row1);
    top->addLayout(row2);
    top->addLayout(row3);
    top->addWidget(makeHint(this, QStringLiteral("提示：查询时请先选择好是电费还是水费，再点查询按钮!"), "red"));
    top->addWidget(m_grid, 1);

    connectGuarded(find, &QPushButton::clicked, this, m_ctx.prompter, &TFormtycbgl::runQuery);
    connectGuarded(add, &QPushButton::clicked, this, m_ctx.prompter, &TFormtycbgl::newReading);
    connectGuarded(edit, &QPushButton::clicked, this, m_ctx.prompter, &TFormtycbgl::editReading);
    connectGuarded(del, &QPushButton::clicked, this, m_ctx.prompter, &TFormtycbgl::deleteLine);
    connectGuarded(xls, &QPushButton::clicked, this, m_ctx.prompter, &TFormtycbgl::exportGrid);
    connect(back, &QPushButton::clicked, this, [this] { closeWindow(this); });
    connectGuarded(m_power, &QRadioButton::clicked, this, m_ctx.prompter, &TFormtycbgl::kindChosen);
    connectGuarded(m_water, &QRadioButton::clicked, this, m_ctx.prompter, &TFormtycbgl::kindChosen);

    guarded(m_ctx.prompter, [this] {
        reloadCombo(m_area, rooms::lookupList(*m_ctx.db, words::kKindArea));
        m_building->addItem(words::kAll);
        m_building->addItems(rooms::buildings(*m_ctx.db));
        m_building->setCurrentIndex(0);
        const QDate today = m_ctx.clock->today();
        // On 10 March this gives 3 March to 10 March.
        m_from->setDate(today.addDays(-7));
        m_to->setDate(today);
        // The radio button was checked in code, which emits no clicked signal, so the columns must
        // be matched to the kind here rather than by kindChosen().
        showMeterReadings(m_grid, m_power->isChecked());
        runQuery();
    });
}

void TFormtycbgl::runQuery()
{
    MeterListFilter f;
    f.roomPrefix = m_room->text().trimmed();
    // Each pass ties a date field to the filter member it fills. A blank field leaves that bound
    // unset; text that is no date throws before the grid is touched, so the old rows stay under
    // the message.
    for (auto [field, out] : {std::pair{m_from, &f.from}, std::pair{m_to, &f.to}}) {
        if (field->text().trimmed().isEmpty())
            continue;
        if (!(*out = field->date()))
            throw AppError(QStringLiteral("日期格式不对！"));
    }
    f.area = m_area->currentText();
    f.building = m_building->currentText();
    f.power = m_power->isChecked();
    f.order = m_byMonth->isChecked()   ? MeterListFilter::Order::ByMonth
              : m_byEntry->isChecked() ? MeterListFilter::Order::ByEntry
                                       : MeterListFilter::Order::ByRoom;
    // Emptied first, so a failing query leaves no rows behind that do not fit the new conditions.
    m_grid->setResult(nullptr);
    m_grid->setResult(meterLines(*m_ctx.db, f), true);
}

void TFormtycbgl::kindChosen()
{
    // Columns first, then rows of the same kind. Unlike the paid query window, a click here keeps
    // the building and the chosen sort order.
    showMeterReadings(m_grid, m_power->isChecked());
    runQuery();
}

// Runs inside TFormxzcb::save(), which emits readingSaved after storing. Guarding it here keeps a
// failed reload, such as one from a malformed date in the filter, from travelling back into
// save(), where it would stop the rest and look like a failed save.
void TFormtycbgl::reloadAfterSave()
{
    guarded(m_ctx.prompter, QStringLiteral("抄表记录已经保存，但列表没有刷新："), [this] { runQuery(); });
}

void TFormtycbgl::newReading()
{
    // The dialog stays open after a new reading so that the next can be entered; each save reloads
    // the list, which is why the result of exec() is not used.
    TFormxzcb dlg(m_ctx, this);
    connect(&dlg, &TFormxzcb::readingSaved, this, [this] { reloadAfterSave(); });
    dlg.exec();
}

void TFormtycbgl::editReading()
{
    const Record r = m_grid->currentRecord();
    if (!r.isValid())
        return;
    TFormxzcb dlg(m_ctx, this);
    // Has to follow construction, which resets the fields. The texts are in the dialog's widgets
    // before exec(), so reloading the grid meanwhile does not disturb them. The line's iid is not
    // handed over: whether saving changes a line or adds one is up to saveMeterReading().
    dlg.fillFrom(r);
    connect(&dlg, &TFormxzcb::readingSaved, this, [this] { reloadAfterSave(); });
    dlg.exec();
}

void TFormtycbgl::deleteLine()
{
    // Taken before the question, so the row deleted is the one that was current when the button
    // was pressed. Without a valid record nothing is asked or deleted.
    const Record r = m_grid->currentRecord();
    if (!r.isValid())
        return;
    if (!m_ctx.prompter->ask(QStringLiteral("您确定要删除你选择的这条记录吗？")))
        return;
    deleteMeterLine(*m_ctx.db, r.asInt("iid"));
    runQuery();
}

void TFormtycbgl::exportGrid()
{
    if (m_grid->rowCount() > 0)
        ExportGridToExcel(m_ctx, this, m_grid, windowTitle());
}

LK_REGISTER_WINDOW(TFormtycbgl);

}  // namespace lk
