/*
 * Lists tenants with a picture of the current one, and offers search, new, edit, delete, export
 * and text messages for them. What the grid shows is decided by m_statement: a search fills it,
 * saving a new tenant resets it to the full list, and reload runs it again after edits and
 * deletions. Row changes in the grid drive the picture. The SMS and export actions are given the
 * grid and not a query, so the last statement run also decides which tenants they work on.
 */
#include "register/ui/tformfkcx.h"
#include "base/errors.h"
#include "common/ui/gridexport.h"
#include "common/ui/gridview.h"
#include "register/ui/smsrequests.h"
#include "common/hooks.h"
#include "base/services.h"
#include "common/ui/widgethelpers.h"
#include "register/ui/tenantdialogs.h"
#include "common/ui/smsfailurepanel.h"
#include "register/tenants.h"
#include "base/words.h"
#include "db/query.h"
#include "db/resultrows.h"
#include "db/values.h"
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>

namespace lk {

namespace {
// A hint that wraps rather than widening the window.
QLabel* wrapped(QLabel* l)
{
    l->setWordWrap(true);
    // Lower limit for the wrapping label, measured in its own font, so the hint is not squeezed to
    // a sliver between the inputs.
    l->setMinimumWidth(l->fontMetrics().horizontalAdvance(QStringLiteral("（不输入条件")));
    return l;
}
}  // namespace

TFormfkcx::TFormfkcx(AppContext& ctx, QWidget* parent) : QWidget(parent), m_ctx(ctx)
{
    setObjectName(QStringLiteral("TFormfkcx"));
    setWindowTitle(QStringLiteral("租户信息"));
    setProperty("lkMaximized", true);
    setMinimumSize(640, 420);  // inside the main window on a 1024×768 screen

    m_text = makeLineEdit(this, "Edit1");
    m_movedIn = new QComboBox(this);
    m_movedIn->setObjectName(QStringLiteral("ComboBox1"));
    // The blank entry comes first and is preselected; as the hint beside the box says, it stands
    // for no condition. search passes the text on unchanged, blank included.
    m_movedIn->addItems({QString(), words::kYes, words::kNo});
    m_movedIn->setCurrentIndex(0);
    m_movedIn->setMinimumWidth(70);

    auto* find = makeButton(this, "spSkinButton6", QStringLiteral("查询"));
    auto* add = makeButton(this, "spSkinButton1", QStringLiteral("新增租户"));
    auto* edit = makeButton(this, "spSkinButton2", QStringLiteral("修改"));
    auto* del = makeButton(this, "spSkinButton3", QStringLiteral("删除"));
    auto* xls = makeButton(this, "spSkinButton5", QStringLiteral("导出Excel"));
    auto* back = makeButton(this, "spSkinButton4", QStringLiteral("返回"));
    auto* sms1 = makeButton(this, "spSkinButton9", QStringLiteral("单个发短信"));
    auto* smsN = makeButton(this, "spSkinButton10", QStringLiteral("批量发短信"));
    m_progress = makeHint(this, QString(), "red");
    m_progress->setObjectName(QStringLiteral("lts"));
    m_smsFailures = new SmsFailurePanel(this);

    m_picture = new QLabel(this);
    m_picture->setObjectName(QStringLiteral("Image1"));
    // A fixed size keeps the header from shifting between tenants with and without a picture, and
    // showPicture uses it as the box to scale into.
    m_picture->setFixedSize(102, 126);
    m_picture->setFrameShape(QFrame::Box);
    m_picture->setAlignment(Qt::AlignCenter);

    auto* row1 = new QHBoxLayout;
    row1->addWidget(new QLabel(QStringLiteral("用户姓名/手机号码/电话号码"), this));
    row1->addWidget(m_text, 1);
    row1->addWidget(wrapped(makeHint(this, QStringLiteral("(不输入条件查询所有记录)"), "blue")));
    row1->addWidget(new QLabel(QStringLiteral("是否入住"), this));
    row1->addWidget(m_movedIn);
    row1->addWidget(wrapped(makeHint(this, QStringLiteral("(不输入条件查询所有记录)"), "blue")));
    row1->addStretch();
    auto* row2 = new QHBoxLayout;
    for (QPushButton* b : {find, add, edit, del, xls, sms1, smsN, back})
        row2->addWidget(b);
    row2->addWidget(m_progress);
    row2->addStretch();
    auto* left = new QVBoxLayout;
    left->addLayout(row1);
    left->addLayout(row2);
    auto* head = new QHBoxLayout;
    head->addLayout(left, 1);
    head->addWidget(m_picture);

    m_grid = new DataGrid(this);
    m_grid->setObjectName(QStringLiteral("DBGrid1"));
    m_grid->setColumns({{"iid", QStringLiteral("租户编号")},
                        {"fkxm", QStringLiteral("租户姓名")},
                        {"mz", QStringLiteral("民族")},
                        {"zjlx", QStringLiteral("证件")},
                        {"zjhm", QStringLiteral("证件号码")},
                        {"xb", QStringLiteral("性别")},
                        {"fkhj", QStringLiteral("户籍")},
                        {"dhhm", QStringLiteral("电话号码")},
                        {"sjhm", QStringLiteral("手机号码")},
                        {"zy", QStringLiteral("现行职业")},
                        {"zzdw", QStringLiteral("工作单位")},
                        {"bzsm", QStringLiteral("备注")},
                        {"djrq", QStringLiteral("登记日期")},
                        {"sfrz", QStringLiteral("入住标志")}});

    auto* sb = new QStatusBar(this);
    sb->setObjectName(QStringLiteral("sb1"));
    sb->setSizeGripEnabled(false);
    sb->addWidget(new QLabel(QStringLiteral("总人数"), sb));
    m_count = new QLabel(sb);
    m_count->setMinimumWidth(80);
    sb->addWidget(m_count);

    auto* top = new QVBoxLayout(this);
    top->addLayout(head);
    top->addWidget(m_grid, 1);
    top->addWidget(m_smsFailures);
    top->addWidget(sb);

    connectGuarded(find, &QPushButton::clicked, this, m_ctx.prompter, &TFormfkcx::search);
    connectGuarded(m_text, &QLineEdit::returnPressed, this, m_ctx.prompter, &TFormfkcx::search);
    connectGuarded(add, &QPushButton::clicked, this, m_ctx.prompter, &TFormfkcx::newTenant);
    connectGuarded(edit, &QPushButton::clicked, this, m_ctx.prompter, &TFormfkcx::editTenant);
    connectGuarded(del, &QPushButton::clicked, this, m_ctx.prompter, &TFormfkcx::deleteTenant);
    connectGuarded(xls, &QPushButton::clicked, this, m_ctx.prompter, &TFormfkcx::exportGrid);
    connectGuarded(sms1, &QPushButton::clicked, this, m_ctx.prompter, &TFormfkcx::smsOne);
    connectGuarded(smsN, &QPushButton::clicked, this, m_ctx.prompter, &TFormfkcx::smsAll);
    connect(back, &QPushButton::clicked, this, [this] { closeWindow(this); });
    // Connected before the first reload below, so a row change caused by that load already reaches
    // showPicture.
    connect(m_grid, &DataGrid::currentRowChanged, this, [this] { showPicture(); });

    guarded(m_ctx.prompter, [this] { reload(); });
}

QString TFormfkcx::countText() const
{
    return m_count->text();
}

// Runs whatever m_statement says; a default one gives the full list. It shows no message on an
// empty result, which lets the start of the form and a deletion use it quietly.
void TFormfkcx::reload()
{
    Query q(*m_ctx.db);
    if (m_statement.search)
        tenants::buildSearchQuery(q, m_statement.text, m_statement.movedIn);
    else
        tenants::buildListQuery(q);
    q.open();
    m_grid->setResult(q.result());
    m_count->setText(QString::number(m_grid->rowCount()));
}

void TFormfkcx::selectIid(qint64 iid)
{
    const auto rs = m_grid->result();
    // A missing result and a missing column both end up as -1. The loop tests col first, so rs is
    // not dereferenced when it is null.
    const int col = rs ? rs->column(QStringLiteral("iid")) : -1;
    for (int i = 0; col >= 0 && i < rs->size(); ++i)
        if (valueToInt(rs->rows[i][col]) == iid) {
            m_grid->setCurrentRow(i);
            return;
        }
}

// Runs on a row change, also while a reload is swapping rows, so the grid may have no current
// record at that moment.
void TFormfkcx::showPicture()
{
    // A picture that cannot be shown leaves the frame empty.
    const Record r = m_grid->currentRecord();
    if (!r.isValid())
        return;
    const QString file = tenants::existingPicture(r.asString("picpath"));
    QPixmap pm;
    // The file is loaded only if a path was found. Scaling keeps the proportions within 102×126: a
    // 300×300 picture becomes 102×102 and is centred in the frame.
    if (!file.isEmpty() && pm.load(file))
        m_picture->setPixmap(pm.scaled(m_picture->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    else
        m_picture->clear();
}

void TFormfkcx::search()
{
    // Remembers the inputs as they are now. A later reload repeats this search even if the boxes
    // have been edited since. Blank inputs still count as a search and go through
    // buildSearchQuery.
    m_statement = Statement{true, m_text->text(), m_movedIn->currentText()};
    reload();
    // The message belongs to the explicit search and not to reload, so other refreshes that end up
    // empty stay silent.
    if (m_grid->rowCount() == 0)
        m_ctx.prompter->message(QStringLiteral("没有您需要查询的数据！"));
}

void TFormfkcx::newTenant()
{
    {
        TFormfkxx dlg(m_ctx, this);
        connect(&dlg, &TFormfkxx::tenantSaved, this, [this] {
            // Goes back to the full list before reloading, because an earlier search might not
            // match the new tenant. The search boxes keep their text. The guard's own wording
            // tells the user that the tenant was saved even if the refresh fails.
            m_statement = Statement{};
            guarded(m_ctx.prompter, QStringLiteral("房客信息已经保存，但列表没有刷新："), [this] { reload(); });
        });
        dlg.exec();
    }
    // Refreshes once more after the dialog has closed and been destroyed. If nothing was saved,
    // m_statement is unchanged and the previous search is repeated.
    reload();
}

void TFormfkcx::editTenant()
{
    const Record r = m_grid->currentRecord();
    if (!r.isValid())
        return;
    // Kept from before the dialog so the row can be found again afterwards. If the edit makes the
    // tenant fall outside the current search, selectIid finds nothing and changes nothing.
    const qint64 iid = r.asInt("iid");
    {
        Tformxgfk dlg(m_ctx, this, r);
        dlg.exec();
    }
    reload();
    selectIid(iid);
}

void TFormfkcx::deleteTenant()
{
    const Record r = m_grid->currentRecord();
    if (!r.isValid())
        return;
    const qint64 iid = r.asInt("iid");
    // Asked before the confirmation, so the user is not made to confirm a deletion that would then
    // be turned down. The refusal text comes from the tenants module.
    if (const auto refusal = tenants::deleteRefusal(*m_ctx.db, iid)) {
        m_ctx.prompter->message(*refusal);
        return;
    }
    if (!m_ctx.prompter->ask(QStringLiteral("您确定要删除用户姓名为：") + r.asString("fkxm")
                             + QStringLiteral("记录吗？")))
        return;
    tenants::deleteTenant(*m_ctx.db, iid);
    reload();
}

void TFormfkcx::exportGrid()
{
    if (m_grid->rowCount() > 0)
        ExportGridToExcel(m_ctx, this, m_grid, QStringLiteral("租户信息"));
}

namespace {

// Maps a grid row to name and mobile number for both SMS actions. The number is trimmed, so a
// column holding just spaces yields an empty number.
SmsRecipient tenantRecipient(const Record& r)
{
    return SmsRecipient{r.asString("fkxm"), r.asString("sjhm").trimmed()};
}

}  // namespace

// Hands over the grid, the row mapping and the panel for failures; the shared helper does the
// rest.
void TFormfkcx::smsOne()
{
    smsCurrentRow(m_ctx, this, m_grid, tenantRecipient, m_smsFailures);
}

// Same mapping and failure panel as the single message, plus the red line beside the buttons for
// progress text. To narrow the recipients, run a search first: the helper gets the grid as it
// stands.
void TFormfkcx::smsAll()
{
    smsAllRows(m_ctx, this, m_grid, tenantRecipient, QStringLiteral("正在发送第"), m_progress, m_smsFailures);
}

LK_REGISTER_WINDOW(TFormfkcx);

}  // namespace lk
