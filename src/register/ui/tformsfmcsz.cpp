/*
 * Keeps the list of charge items and their unit prices: the list comes from the database through
 * chargeitems into a grid, and typed names and prices go back the same way. A click on a row
 * copies it into the two fields, which save() reads; deletion and price changes work on the grid's
 * current row instead. Each write is followed by reload(), so the grid shows what the database
 * holds. The price dialog only collects a text, and the window that opened it does the writing.
 */
#include "register/ui/tformsfmcsz.h"
#include "base/errors.h"
#include "common/ui/gridview.h"
#include "common/hooks.h"
#include "common/ui/keyfilters.h"
#include "base/services.h"
#include "base/text.h"
#include "register/chargeitems.h"
#include "common/ui/widgethelpers.h"
#include "db/query.h"
#include "db/resultrows.h"
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace lk {

// The context is kept by reference and must outlive the window. The grid gets its columns before
// the first reload() at the end.
TFormsfmcsz::TFormsfmcsz(AppContext& ctx, QWidget* parent) : QWidget(parent), m_ctx(ctx)
{
    setObjectName(QStringLiteral("TFormsfmcsz"));
    setWindowTitle(QStringLiteral("收费项目名称设置"));
    setMinimumSize(560, 460);

    m_name = makeLineEdit(this, "Edit1");
    m_price = makeLineEdit(this, "Edit2");
    EnterMovesFocus(m_name);
    NumericKeyFilter(m_price);
    auto* save = makeButton(this, "spSkinButton13", QStringLiteral("保存"));
    auto* del = makeButton(this, "spSkinButton1", QStringLiteral("删除"));
    auto* price = makeButton(this, "spSkinButton3", QStringLiteral("修改单价"));
    auto* back = makeButton(this, "spSkinButton2", QStringLiteral("返回"));

    m_grid = new DataGrid(this);
    m_grid->setObjectName(QStringLiteral("DBGrid1"));
    m_grid->setColumns({{"sfmc", QStringLiteral("项目名称"), 200}, {"dj", QStringLiteral("单价"), 100}});

    auto* fields = new QGridLayout;
    fields->addWidget(new QLabel(QStringLiteral("收费项目名称"), this), 0, 0);
    fields->addWidget(m_name, 0, 1);
    fields->addWidget(new QLabel(QStringLiteral("单价"), this), 1, 0);
    fields->addWidget(m_price, 1, 1);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {save, del, price, back})
        buttons->addWidget(b);
    buttons->addStretch();
    auto* top = new QVBoxLayout(this);
    top->addLayout(buttons);
    top->addLayout(fields);
    top->addWidget(makeHint(this, QStringLiteral("注：水费电费项目系统默认有了不用再在本窗体设置了"), "red"));
    top->addWidget(makeHint(this, QStringLiteral("系统默认物业管理费是按每平方面积来收费的！"), "red"));
    top->addWidget(m_grid, 1);

    connectGuarded(save, &QPushButton::clicked, this, m_ctx.prompter, &TFormsfmcsz::save);
    // Enter in the price field saves like the button, and a successful save() puts the focus back
    // on the name, so items can be typed one after another without the mouse.
    connectGuarded(m_price, &QLineEdit::returnPressed, this, m_ctx.prompter, &TFormsfmcsz::save);
    connectGuarded(del, &QPushButton::clicked, this, m_ctx.prompter, &TFormsfmcsz::deleteItem);
    connectGuarded(price, &QPushButton::clicked, this, m_ctx.prompter, &TFormsfmcsz::changePrice);
    connect(back, &QPushButton::clicked, this, [this] { closeWindow(this); });
    connectGuarded(m_grid, &QAbstractItemView::clicked, this, m_ctx.prompter, &TFormsfmcsz::takeRow);

    // An exception leaving the constructor would leave no window at all, so the first load runs
    // inside guarded().
    guarded(m_ctx.prompter, [this] { reload(); });
    m_name->setFocus();
}

// Runs the list query afresh and replaces the grid's whole result. A caller that wants a certain
// row current afterwards sets it itself, as changePrice() does.
void TFormsfmcsz::reload()
{
    Query q(*m_ctx.db);
    chargeitems::buildListQuery(q);
    q.open();
    m_grid->setResult(q.result());
}

void TFormsfmcsz::save()
{
    // A filled result means the item was refused. Its field decides where the focus goes, Name to
    // the name and anything else to the price, and both texts stay as typed for correction.
    if (const auto r = chargeitems::saveItem(*m_ctx.db, m_name->text(), m_price->text())) {
        m_ctx.prompter->message(r->message);
        (r->field == chargeitems::ItemField::Name ? m_name : m_price)->setFocus();
        return;
    }
    m_name->clear();
    m_price->clear();
    m_name->setFocus();
    reload();
}

void TFormsfmcsz::deleteItem()
{
    const Record r = m_grid->currentRecord();
    if (!r.isValid())
        return;
    const QString name = r.asString("sfmc");
    // Asked before the confirmation, so nobody confirms a deletion that is then refused.
    if (const auto refusal = chargeitems::deleteRefusal(name)) {
        m_ctx.prompter->message(*refusal);
        return;
    }
    if (!m_ctx.prompter->ask(QStringLiteral("您确定要删除此条记录吗？")))
        return;
    // The item is deleted by its name, whereas changePrice() finds its row by iid.
    chargeitems::deleteItem(*m_ctx.db, name);
    m_name->clear();
    m_price->clear();
    m_name->setFocus();
    reload();
}

// Changes the price of the current row only, without touching the entry fields. The record is read
// before the dialog opens and supplies the old price, the iid to write to and the row to return
// to.
void TFormsfmcsz::changePrice()
{
    const Record r = m_grid->currentRecord();
    if (!r.isValid())
        return;
    TFormxgdj dlg(this, fmtNum(r.asFloat("dj")));
    if (dlg.exec() != QDialog::Accepted)
        return;
    chargeitems::setPrice(*m_ctx.db, r.asInt("iid"), dlg.edit()->text());
    reload();
    m_grid->setCurrentRow(r.row());
}

// Copies the clicked row into the fields, from where save() would take it; nothing is written
// here.
void TFormsfmcsz::takeRow()
{
    const Record r = m_grid->currentRecord();
    if (!r.isValid())
        return;
    m_name->setText(r.asString("sfmc"));
    m_price->setText(r.asString("dj"));
}

// Shows the given price for editing and writes nothing itself. The caller reads edit() after
// exec() has returned Accepted, while the dialog object still exists.
TFormxgdj::TFormxgdj(QWidget* parent, const QString& price) : QDialog(parent)
{
    setObjectName(QStringLiteral("TFormxgdj"));
    setWindowTitle(QStringLiteral("修改单价"));
    m_edit = makeLineEdit(this, "Edit1");
    m_edit->setText(price);
    auto* ok = makeButton(this, "BitBtn1", QStringLiteral("确定"));
    auto* cancel = makeButton(this, "BitBtn2", QStringLiteral("取消"));
    // As the default button, it lets Enter in the price field accept the dialog.
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("单价"), this));
    row->addWidget(m_edit);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* top = new QVBoxLayout(this);
    top->setSizeConstraint(QLayout::SetFixedSize);
    top->addLayout(row);
    top->addLayout(buttons);
}

LK_REGISTER_WINDOW(TFormsfmcsz);

}  // namespace lk
