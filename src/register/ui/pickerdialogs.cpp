/*
 * Lets the user choose one room or one tenant from a grid and returns the row as an optional
 * record. The picker services run a dialog modally for each pick: the caller's rows fill the grid
 * first, and a search inside the dialog replaces them. choose stores the grid's current row in
 * m_choice and accepts, or rejects when there is no row; the service reads the choice only after
 * an accepted dialog. Both dialogs read the database through the shared context, so its db pointer
 * must be set before they are built.
 */
#include "register/ui/pickerdialogs.h"
#include "base/errors.h"
#include "common/ui/gridview.h"
#include "base/services.h"
#include "common/ui/widgethelpers.h"
#include "register/rooms.h"
#include "register/ui/tenantdialogs.h"
#include "register/tenants.h"
#include "base/words.h"
#include "db/query.h"
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

namespace lk {

namespace {

// This text in the area field makes the search leave out its area condition.
const QString kAllAreas = QStringLiteral("管理所有区域");

}  // namespace

TFormdcfjxx::TFormdcfjxx(AppContext& ctx, QWidget* parent, std::shared_ptr<const ResultSet> rows)
    : QDialog(parent), m_ctx(ctx)
{
    setObjectName(QStringLiteral("TFormdcfjxx"));
    setWindowTitle(QStringLiteral("房屋信息"));
    setMinimumSize(760, 460);

    m_area = new QComboBox(this);
    m_area->setObjectName(QStringLiteral("ComboBox7"));
    m_area->setEditable(true);
    // Without this, pressing Enter in the editable combo would add the typed text to the list.
    m_area->setInsertPolicy(QComboBox::NoInsert);
    m_area->addItems(rooms::lookupList(*ctx.db, words::kKindArea));
    // Starts with no area chosen. Since search refuses an empty area, the user has to name one
    // before the caller's rows are replaced.
    m_area->setCurrentIndex(-1);
    m_area->setEditText(QString());
    m_building = new QComboBox(this);
    m_building->setObjectName(QStringLiteral("ComboBox1"));
    // The first entry stands for every building and is preselected, so the building narrows the
    // search only on request.
    m_building->addItem(words::kAll);
    m_building->addItems(rooms::buildings(*ctx.db));
    m_building->setCurrentIndex(0);
    m_number = new QLineEdit(this);
    m_number->setObjectName(QStringLiteral("Edit1"));
    auto* find = makeButton(this, "BitBtn3", QStringLiteral("查询"));

    auto* group = new QGroupBox(QStringLiteral("查询条件"), this);
    auto* gl = new QHBoxLayout(group);
    gl->addWidget(new QLabel(QStringLiteral("所属区域"), group));
    gl->addWidget(m_area, 1);
    gl->addWidget(new QLabel(QStringLiteral("幢名称"), group));
    gl->addWidget(m_building, 1);
    gl->addWidget(new QLabel(QStringLiteral("房间编号"), group));
    gl->addWidget(m_number, 1);
    gl->addWidget(find);

    m_grid = new DataGrid(this);
    m_grid->setObjectName(QStringLiteral("DBGrid1"));
    // Each pair is a result field and its heading. The caller's rows and those of search are shown
    // through the same columns, so both should carry these fields.
    m_grid->setColumns({{"zmc", QStringLiteral("幢名称")},
                        {"dymc", QStringLiteral("单元名称")},
                        {"fjbh", QStringLiteral("房间编号")},
                        {"fjmc", QStringLiteral("名称")},
                        {"fjlx", QStringLiteral("房间类型")},
                        {"fjmj", QStringLiteral("面积")},
                        {"fjzxqk", QStringLiteral("装修情况")},
                        {"fjsb", QStringLiteral("房间设备")},
                        {"fjyt", QStringLiteral("房间用途")}});
    m_grid->setResult(std::move(rows));

    auto* ok = makeButton(this, "BitBtn1", QStringLiteral("确定"));
    auto* back = makeButton(this, "BitBtn2", QStringLiteral("返回"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(back);

    auto* top = new QVBoxLayout(this);
    top->addWidget(group);
    top->addWidget(m_grid, 1);
    top->addLayout(buttons);

    // search reads the database and therefore runs inside guarded; choose only looks at the grid
    // and is connected directly.
    connect(find, &QPushButton::clicked, this, [this] { guarded(m_ctx.prompter, [this] { search(); }); });
    connect(ok, &QPushButton::clicked, this, &TFormdcfjxx::choose);
    connect(m_grid, &DataGrid::rowActivated, this, &TFormdcfjxx::choose);
    connect(back, &QPushButton::clicked, this, &QDialog::reject);
}

// Builds the statement piece by piece. The room number condition is always present, so each
// optional condition can simply begin with "and". With an area given and all buildings selected,
// the where clause is the number prefix plus ssqy. Typed values are bound, never pasted into the
// text.
void TFormdcfjxx::search()
{
    const QString area = m_area->currentText();
    if (area.isEmpty()) {
        m_ctx.prompter->message(QStringLiteral("所属区域不能为空!"));
        return;
    }
    Query q(*m_ctx.db);
    q.add("select * from zf_fjb where fjbh like :fjbh");
    q.bindStartsWith("fjbh", m_number->text());
    if (area != kAllAreas) {
        q.add("and ssqy = :ssqy");
        q.bind("ssqy", area);
    }
    if (m_building->currentText() != words::kAll) {
        q.add("and coalesce(zmc, '') = :zmc");
        q.bind("zmc", m_building->currentText());
    }
    // Area, building and unit sort by the PINYIN collation, which the database connection has to
    // provide or the query fails; the room number decides last.
    q.add("order by ssqy collate PINYIN, zmc collate PINYIN, dymc collate PINYIN, fjbh");
    q.open();
    // An empty result just empties the grid; unlike the tenant search, no message follows.
    m_grid->setResult(q.result());
}

void TFormdcfjxx::choose()
{
    // "确定" with no row is no choice.
    const Record r = m_grid->currentRecord();
    if (!r.isValid()) {
        // Clears any earlier choice as well, so choice() agrees with the rejected dialog.
        m_choice.reset();
        reject();
        return;
    }
    // Stored before accept, because accept emits its signals at once and a listener may already
    // ask for the choice.
    m_choice = r;
    accept();
}

// ---------------------------------------------------------------------------

TFormdcfkxx::TFormdcfkxx(AppContext& ctx, QWidget* parent, std::shared_ptr<const ResultSet> rows)
    : QDialog(parent), m_ctx(ctx)
{
    setObjectName(QStringLiteral("TFormdcfkxx"));
    setWindowTitle(QStringLiteral("用户信息"));
    setMinimumSize(820, 460);

    m_text = new QLineEdit(this);
    m_text->setObjectName(QStringLiteral("Edit1"));
    auto* find = makeButton(this, "spSkinButton1", QStringLiteral("查询"));
    auto* add = makeButton(this, "spSkinButton2", QStringLiteral("新增房客"));
    auto* ok = makeButton(this, "BitBtn1", QStringLiteral("确定"));
    auto* back = makeButton(this, "BitBtn2", QStringLiteral("返回"));

    m_grid = new DataGrid(this);
    m_grid->setObjectName(QStringLiteral("DBGrid1"));
    m_grid->setColumns({{"fkxm", QStringLiteral("姓名")},
                        {"mz", QStringLiteral("民族")},
                        {"zjlx", QStringLiteral("证件类型")},
                        {"zjhm", QStringLiteral("证件号码")},
                        {"fkhj", QStringLiteral("户籍")},
                        {"dhhm", QStringLiteral("电话号码")},
                        {"sjhm", QStringLiteral("手机号码")},
                        {"zy", QStringLiteral("职业")},
                        {"sfrz", QStringLiteral("是否入住")},
                        {"bzsm", QStringLiteral("备注")}});
    m_picture = new QLabel(this);
    m_picture->setObjectName(QStringLiteral("Image1"));
    // The fixed size keeps the label from growing with its pixmap; showPicture scales to this
    // size.
    m_picture->setFixedSize(102, 126);
    m_picture->setFrameShape(QFrame::Box);
    m_picture->setAlignment(Qt::AlignCenter);

    auto* search = new QHBoxLayout;
    search->addWidget(new QLabel(QStringLiteral("用户姓名/拼音"), this));
    search->addWidget(m_text, 1);
    search->addWidget(find);
    search->addWidget(add);
    search->addStretch();
    auto* body = new QHBoxLayout;
    body->addWidget(m_grid, 1);
    body->addWidget(m_picture, 0, Qt::AlignTop);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(back);
    auto* top = new QVBoxLayout(this);
    top->addLayout(search);
    top->addLayout(body, 1);
    top->addLayout(buttons);

    // The rows go in before currentRowChanged is connected, so the first picture has to be shown
    // by an explicit call.
    m_grid->setResult(std::move(rows));
    showPicture();

    // The layout variable named search hides the method here, hence the explicit this.
    connect(find, &QPushButton::clicked, this, [this] { guarded(m_ctx.prompter, [this] { this->search(); }); });
    connect(add, &QPushButton::clicked, this, [this] { guarded(m_ctx.prompter, [this] { newTenant(); }); });
    connect(ok, &QPushButton::clicked, this, &TFormdcfkxx::choose);
    // The signal's model index is dropped; choose goes by the grid's current record.
    connect(m_grid, &QAbstractItemView::doubleClicked, this, &TFormdcfkxx::choose);
    connect(back, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_grid, &DataGrid::currentRowChanged, this, &TFormdcfkxx::showPicture);
    connect(m_text, &QLineEdit::returnPressed, this, [this] { guarded(m_ctx.prompter, [this] { this->search(); }); });
}

// The text may be empty here, unlike the area in the room picker. The grid has already taken the
// new result when the message appears, so the old rows are gone by then.
void TFormdcfkxx::search()
{
    Query q(*m_ctx.db);
    tenants::buildPickerSearch(q, m_text->text());
    q.open();
    m_grid->setResult(q.result());
    if (q.isEmpty())
        m_ctx.prompter->message(QStringLiteral("没有查询到您需要的数据！"));
}

void TFormdcfkxx::newTenant()
{
    {
        // The inner block destroys the entry dialog before the list is read again.
        TFormfkxx dlg(m_ctx, this);
        dlg.exec();
    }
    // Runs whether or not a tenant was saved, since the dialog's result is not looked at. The full
    // list replaces an earlier search result, while the search text stays in its field. Nothing
    // here selects the new tenant; the user still picks the row.
    Query q(*m_ctx.db);
    tenants::buildPickerList(q);
    q.open();
    m_grid->setResult(q.result());
}

// Same contract as the room picker: no current row means an empty choice and a rejected dialog.
void TFormdcfkxx::choose()
{
    const Record r = m_grid->currentRecord();
    if (!r.isValid()) {
        m_choice.reset();
        reject();
        return;
    }
    m_choice = r;
    accept();
}

// Follows the current row. With no row, no picpath field, no existing file or an image that cannot
// be loaded, the label is cleared, so the previous tenant's picture never stays beside another
// row.
void TFormdcfkxx::showPicture()
{
    const Record r = m_grid->currentRecord();
    const QString file = r.isValid() && r.has("picpath") ? tenants::existingPicture(r.asString("picpath")) : QString();
    QPixmap pm;
    // Scaling keeps the proportions inside 102 x 126: a 200 x 400 image becomes 63 x 126.
    if (!file.isEmpty() && pm.load(file))
        m_picture->setPixmap(pm.scaled(m_picture->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    else
        m_picture->clear();
}

// ---------------------------------------------------------------------------

std::optional<Record> DialogRoomPicker::pick(QWidget* parent, std::shared_ptr<const ResultSet> rows)
{
    // The dialog lives for this one call, and the record is copied out before it is destroyed.
    TFormdcfjxx dlg(m_ctx, parent, std::move(rows));
    // "返回", Escape and the window's close button all end here as no choice.
    if (dlg.exec() != QDialog::Accepted)
        return std::nullopt;
    return dlg.choice();
}

std::optional<Record> DialogTenantPicker::pick(QWidget* parent, std::shared_ptr<const ResultSet> rows)
{
    // Works as the room picker does, except that the user may also enter a new tenant before
    // choosing.
    TFormdcfkxx dlg(m_ctx, parent, std::move(rows));
    if (dlg.exec() != QDialog::Accepted)
        return std::nullopt;
    return dlg.choice();
}

}  // namespace lk
