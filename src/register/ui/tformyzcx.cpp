/*
 * Manages the list of property owners: entering, changing, deleting and exporting them. The window
 * and its change dialog build the same four fields through ownerFields(), and inputOf() turns
 * either set into one OwnerInput. That input passes owners::badText() before it is written, and a
 * refused one leaves the database alone. Changes and deletions act on the grid's current row by
 * its iid, and after each write reload() reads the list again.
 */
#include "register/ui/tformyzcx.h"
#include "db/query.h"
#include "base/errors.h"
#include "common/ui/gridexport.h"
#include "common/ui/gridview.h"
#include "common/hooks.h"
#include "base/services.h"
#include "register/owners.h"
#include "common/ui/widgethelpers.h"
#include "db/resultrows.h"
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace lk {

namespace {

// Creates the four fields as children of parent and places them in grid. The pointers are passed
// by reference, so each window gets its own members filled; they hold nothing usable before this
// call. The caller still has to put the grid into a layout of parent.
void ownerFields(QWidget* parent, QGridLayout* grid, QLineEdit*& e1, QLineEdit*& e2, QLineEdit*& e3, QLineEdit*& e4)
{
    e1 = makeLineEdit(parent, "Edit1");
    e2 = makeLineEdit(parent, "Edit2");
    e3 = makeLineEdit(parent, "Edit3");
    e4 = makeLineEdit(parent, "Edit4");
    // Address and remark are capped while typing. In the change dialog the cap is already in force
    // when the stored text is set, and a QLineEdit cuts longer text to its maximum length.
    e3->setMaxLength(owners::kMaxText);
    e4->setMaxLength(owners::kMaxText);
    grid->addWidget(new QLabel(QStringLiteral("业主姓名"), parent), 0, 0);
    grid->addWidget(e1, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("业主电话"), parent), 0, 2);
    grid->addWidget(e2, 0, 3);
    grid->addWidget(new QLabel(QStringLiteral("地址"), parent), 1, 0);
    grid->addWidget(e3, 1, 1, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("备注说明"), parent), 2, 0);
    grid->addWidget(e4, 2, 1, 1, 3);
}

// The order of the arguments matters: name, phone, address, remark, as ownerFields() labels them.
// All four are strings, so the compiler would not notice a swap.
owners::OwnerInput inputOf(QLineEdit* e1, QLineEdit* e2, QLineEdit* e3, QLineEdit* e4)
{
    return owners::OwnerInput{e1->text(), e2->text(), e3->text(), e4->text()};
}

}  // namespace

// Starts with the owner's stored values and writes nothing itself; changeOwner() reads the public
// fields once the dialog is accepted.
TFormxgyz::TFormxgyz(QWidget* parent, const Record& owner) : QDialog(parent)
{
    setObjectName(QStringLiteral("TFormxgyz"));
    setWindowTitle(QStringLiteral("修改信息"));
    auto* grid = new QGridLayout;
    ownerFields(this, grid, Edit1, Edit2, Edit3, Edit4);
    Edit1->setText(owner.asString("yzxm"));
    Edit2->setText(owner.asString("dh"));
    Edit3->setText(owner.asString("dz"));
    Edit4->setText(owner.asString("bzsm"));
    auto* ok = makeButton(this, "BitBtn1", QStringLiteral("确定"));
    auto* cancel = makeButton(this, "BitBtn2", QStringLiteral("取消"));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* top = new QVBoxLayout(this);
    top->setSizeConstraint(QLayout::SetFixedSize);
    top->addLayout(grid);
    top->addLayout(buttons);
    // The address field spans three grid columns, so its minimum width widens the whole dialog,
    // which SetFixedSize otherwise holds at the size its layout asks for.
    Edit3->setMinimumWidth(380);
}

TFormyzcx::TFormyzcx(AppContext& ctx, QWidget* parent) : QWidget(parent), m_ctx(ctx)
{
    setObjectName(QStringLiteral("TFormyzcx"));
    setWindowTitle(QStringLiteral("业主信息管理"));
    setProperty("lkMaximized", true);
    setMinimumSize(760, 480);

    auto* group = new QGroupBox(QStringLiteral("输入业主信息"), this);
    auto* grid = new QGridLayout;
    ownerFields(group, grid, Edit1, Edit2, Edit3, Edit4);
    auto* save = makeButton(group, "BitBtn1", QStringLiteral("保存"));
    auto* change = makeButton(group, "BitBtn5", QStringLiteral("修改"));
    auto* del = makeButton(group, "BitBtn2", QStringLiteral("删除"));
    auto* xls = makeButton(group, "BitBtn3", QStringLiteral("导出Excel"));
    auto* back = makeButton(group, "BitBtn4", QStringLiteral("返回"));
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {save, change, del, xls, back})
        buttons->addWidget(b);
    buttons->addStretch();
    auto* gl = new QVBoxLayout(group);
    gl->addLayout(grid);
    gl->addLayout(buttons);
    gl->addWidget(makeHint(group, QStringLiteral("提示：输入业主姓名，业主电话地址备注说明后，点“保存”按钮！"), "red"));

    m_grid = new DataGrid(this);
    m_grid->setObjectName(QStringLiteral("DBGrid1"));
    m_grid->setColumns({{"yzxm", QStringLiteral("业主姓名")},
                        {"dh", QStringLiteral("电话")},
                        {"dz", QStringLiteral("地址")},
                        {"bzsm", QStringLiteral("备注")}});
    auto* top = new QVBoxLayout(this);
    top->addWidget(group);
    top->addWidget(m_grid, 1);

    connectGuarded(save, &QPushButton::clicked, this, m_ctx.prompter, &TFormyzcx::save);
    connectGuarded(change, &QPushButton::clicked, this, m_ctx.prompter, &TFormyzcx::changeOwner);
    connectGuarded(del, &QPushButton::clicked, this, m_ctx.prompter, &TFormyzcx::deleteOwner);
    connectGuarded(xls, &QPushButton::clicked, this, m_ctx.prompter, &TFormyzcx::exportGrid);
    connect(back, &QPushButton::clicked, this, [this] { closeWindow(this); });
    // A double click on a row asks for its deletion; it does not open the change dialog.
    connectGuarded(m_grid, &QAbstractItemView::doubleClicked, this, m_ctx.prompter, &TFormyzcx::deleteByDoubleClick);

    // Comes last because reload() needs the grid, and inside guarded() because an exception
    // leaving the constructor would leave no window.
    guarded(m_ctx.prompter, [this] { reload(); });
}

void TFormyzcx::reload()
{
    Query q(*m_ctx.db);
    owners::buildListQuery(q);
    q.open();
    m_grid->setResult(q.result());
}

void TFormyzcx::save()
{
    const owners::OwnerInput in = inputOf(Edit1, Edit2, Edit3, Edit4);
    // A filled result is the message for the user. Returning here keeps the typed text in the
    // fields for correction.
    if (const auto m = owners::badText(in)) {
        m_ctx.prompter->message(*m);
        return;
    }
    owners::saveOwner(*m_ctx.db, in);
    reload();
    Edit1->clear();
    Edit2->clear();
    Edit3->clear();
}

// Deletes the current row once the user agrees. Without a valid current record it returns before
// asking, so an empty list brings up no question.
void TFormyzcx::deleteOwner()
{
    const Record r = m_grid->currentRecord();
    if (!r.isValid())
        return;
    if (!m_ctx.prompter->ask(QStringLiteral("您确定要删除选择的这条记录吗？")))
        return;
    owners::deleteOwner(*m_ctx.db, r.asInt("iid"));
    reload();
    Edit1->clear();
    Edit2->clear();
    Edit3->clear();
}

// Does the same as deleteOwner() but leaves the entry fields alone, so a half-typed owner survives
// a deletion by double click.
void TFormyzcx::deleteByDoubleClick()
{
    const Record r = m_grid->currentRecord();
    if (!r.isValid())
        return;
    if (!m_ctx.prompter->ask(QStringLiteral("您确定要删除你选择的这条记录吗？")))
        return;
    owners::deleteOwner(*m_ctx.db, r.asInt("iid"));
    reload();
}

// Edits a copy of the current owner's values in a dialog; only an accepted dialog with acceptable
// text reaches the database. The iid comes from the record read before the dialog opened, so the
// entry fields of the window play no part.
void TFormyzcx::changeOwner()
{
    const Record r = m_grid->currentRecord();
    if (!r.isValid())
        return;
    TFormxgyz dlg(this, r);
    if (dlg.exec() != QDialog::Accepted)
        return;
    const owners::OwnerInput in = inputOf(dlg.Edit1, dlg.Edit2, dlg.Edit3, dlg.Edit4);
    // The dialog has closed by now, so a refused text ends the change and the owner keeps the
    // stored values.
    if (const auto m = owners::badText(in)) {
        m_ctx.prompter->message(*m);
        return;
    }
    owners::updateOwner(*m_ctx.db, r.asInt("iid"), in);
    reload();
    // The new result replaced the grid's rows, so the row is made current again. It is found by
    // its position, not by the owner's iid.
    m_grid->setCurrentRow(r.row());
}

// Exports what the grid holds at the moment. With no rows it does nothing and shows no message.
void TFormyzcx::exportGrid()
{
    if (m_grid->rowCount() > 0)
        ExportGridToExcel(m_ctx, this, m_grid, QStringLiteral("业主信息"));
}

LK_REGISTER_WINDOW(TFormyzcx);

}  // namespace lk
