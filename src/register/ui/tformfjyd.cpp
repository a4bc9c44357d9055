/*
 * Manages room reservations: an entry area, a grid of saved reservations and the sum of their
 * deposits. The search box does not filter that grid; it narrows the room picker, whose choice
 * fills the room number and name in the entry area. Saving passes the raw field texts to the
 * reservations module, which may return a refusal naming a field; otherwise the form reloads and
 * clears itself for the next entry. The voucher preview works from the same entry fields, so it
 * has to come before saving.
 */
#include "register/ui/tformfjyd.h"
#include "base/errors.h"
#include "base/services.h"
#include "base/text.h"
#include "common/hooks.h"
#include "common/ui/datefield.h"
#include "common/ui/gridexport.h"
#include "common/ui/gridview.h"
#include "common/ui/keyfilters.h"
#include "db/query.h"
#include "db/resultrows.h"
#include "register/pickers.h"
#include "register/printinfo.h"
#include "register/reservations.h"
#include "register/rooms.h"
#include "register/tformyddy.h"
#include "common/ui/widgethelpers.h"
#include "base/words.h"
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>

namespace lk {

TFormfjyd::TFormfjyd(AppContext& ctx, QWidget* parent) : QWidget(parent), m_ctx(ctx)
{
    setObjectName(QStringLiteral("TFormfjyd"));
    setWindowTitle(QStringLiteral("房间预定管理"));
    setMinimumSize(640, 480);  // inside the main window on a 1024×768 screen

    auto* search = new QGroupBox(QStringLiteral("查询条件"), this);
    m_searchNo = makeLineEdit(search, "Edit6");
    auto* find = makeButton(search, "spSkinButton2", QStringLiteral("查询"));
    auto* all = makeButton(search, "spSkinButton13", QStringLiteral("全部浏览"));
    auto* sl = new QHBoxLayout(search);
    sl->addWidget(new QLabel(QStringLiteral("房屋编号"), search));
    sl->addWidget(m_searchNo);
    sl->addWidget(find);
    sl->addWidget(all);
    sl->addStretch();

    auto* entry = new QGroupBox(QStringLiteral("预定信息"), this);
    m_roomNo = makeLineEdit(entry, "Edit1");
    CodeField(m_roomNo);
    m_roomName = makeLineEdit(entry, "Edit2");
    // The name cannot be typed; pickFrom fills it together with the number, and save clears it.
    m_roomName->setReadOnly(true);
    m_start = new DateField(ctx, entry);
    m_start->setNames(QStringLiteral("Edit3"), QStringLiteral("BitBtn1"));
    m_end = new DateField(ctx, entry);
    m_end->setNames(QStringLiteral("Edit4"), QStringLiteral("BitBtn2"));
    m_deposit = makeLineEdit(entry, "Edit5");
    NumericKeyFilter(m_deposit);
    m_phone = makeLineEdit(entry, "Edit7");
    m_note = makeLineEdit(entry, "Edit8");
    m_area = makeEditCombo(entry, "ComboBox1");
    auto* grid = new QGridLayout;
    // A field takes two grid columns, label then widget, so c counts fields and not columns. For c
    // = 1 the label lands in column 2 and the widget in column 3.
    auto put = [&](int r, int c, const QString& label, QWidget* w) {
        grid->addWidget(new QLabel(label, entry), r, c * 2);
        grid->addWidget(w, r, c * 2 + 1);
    };
    put(0, 0, QStringLiteral("房屋编号"), m_roomNo);
    put(0, 1, QStringLiteral("房屋名称"), m_roomName);
    put(0, 2, QStringLiteral("所属区域"), m_area);
    put(1, 0, QStringLiteral("租期开始日期"), m_start);
    put(1, 1, QStringLiteral("租期结束日期"), m_end);
    put(1, 2, QStringLiteral("押金"), m_deposit);
    put(2, 0, QStringLiteral("联系电话"), m_phone);
    // Placed by hand because put cannot span. The label takes column 2 and the note covers columns
    // 3 to 5, the width of the second and third field in the rows above.
    grid->addWidget(new QLabel(QStringLiteral("备注"), entry), 2, 2);
    grid->addWidget(m_note, 2, 3, 1, 3);
    // These are the widget columns (c * 2 + 1 for c = 0, 1, 2), so extra width goes to the inputs
    // and not to the labels.
    for (int c : {1, 3, 5})
        grid->setColumnStretch(c, 1);
    // Chains the fields in the order they are filled in. A date field is a composite widget, so
    // its inner edit is the one that takes part. The read-only name and the area are left out of
    // the chain.
    setTabOrder(m_roomNo, m_start->edit());
    setTabOrder(m_start->edit(), m_end->edit());
    setTabOrder(m_end->edit(), m_deposit);
    setTabOrder(m_deposit, m_phone);
    setTabOrder(m_phone, m_note);

    auto* preview = makeButton(entry, "spSkinButton5", QStringLiteral("打印预览"));
    auto* save = makeButton(entry, "spSkinButton8", QStringLiteral("保存"));
    auto* del = makeButton(entry, "spSkinButton4", QStringLiteral("删除"));
    auto* xls = makeButton(entry, "spSkinButton3", QStringLiteral("导出Excel"));
    auto* back = makeButton(entry, "spSkinButton1", QStringLiteral("返回"));
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {preview, save, del, xls, back})
        buttons->addWidget(b);
    buttons->addStretch();
    auto* el = new QVBoxLayout(entry);
    el->addLayout(grid);
    el->addLayout(buttons);

    m_grid = new DataGrid(this);
    m_grid->setObjectName(QStringLiteral("DBGrid1"));
    m_grid->setColumns({{"fjbh", QStringLiteral("房屋编号")},
                        {"fjmc", QStringLiteral("房屋名称")},
                        {"ksrq", QStringLiteral("租期开始日期")},
                        {"jsrq", QStringLiteral("结束日期")},
                        {"yj", QStringLiteral("押金")},
                        {"tell", QStringLiteral("联系电话")},
                        {"bz", QStringLiteral("备注")},
                        {"djrq", QStringLiteral("登记日期")},
                        {"czy", QStringLiteral("操作员")},
                        {"ssqy", QStringLiteral("所属区域")}});

    auto* sb = new QStatusBar(this);
    sb->setObjectName(QStringLiteral("sb1"));
    sb->setSizeGripEnabled(false);
    sb->addWidget(new QLabel(QStringLiteral("押金合计"), sb));
    m_total = new QLabel(sb);
    m_total->setMinimumWidth(120);
    sb->addWidget(m_total);

    auto* top = new QVBoxLayout(this);
    top->addWidget(search);
    top->addWidget(entry);
    top->addWidget(m_grid, 1);
    top->addWidget(sb);

    connectGuarded(find, &QPushButton::clicked, this, m_ctx.prompter, &TFormfjyd::pickRooms);
    connectGuarded(all, &QPushButton::clicked, this, m_ctx.prompter, &TFormfjyd::pickAllRooms);
    connectGuarded(save, &QPushButton::clicked, this, m_ctx.prompter, &TFormfjyd::save);
    connectGuarded(del, &QPushButton::clicked, this, m_ctx.prompter, &TFormfjyd::deleteCurrent);
    connectGuarded(preview, &QPushButton::clicked, this, m_ctx.prompter, &TFormfjyd::previewVoucher);
    connectGuarded(xls, &QPushButton::clicked, this, m_ctx.prompter, &TFormfjyd::exportGrid);
    connect(back, &QPushButton::clicked, this, [this] { closeWindow(this); });

    // Preset once, when the form opens. save leaves this field alone, so a start date entered
    // later carries over to the next reservation.
    m_start->setDate(m_ctx.clock->today());
    guarded(m_ctx.prompter, [this] {
        reloadCombo(m_area, rooms::lookupList(*m_ctx.db, words::kKindArea));
        reload();
    });
}

QString TFormfjyd::totalText() const
{
    return m_total->text();
}

// The total comes from its own call on the database and is not summed from the grid rows.
// Refreshing both here keeps them in step after a save or a deletion.
void TFormfjyd::reload()
{
    m_grid->setResult(reservations::list(*m_ctx.db));
    m_total->setText(fmtNum(reservations::depositTotal(*m_ctx.db)));
}

// Offers rooms from zf_fjb for picking and copies the chosen one into the entry area. The grid of
// reservations is not touched.
void TFormfjyd::pickFrom(bool all)
{
    Query q(*m_ctx.db);
    if (all)
        q.add("select * from zf_fjb  order by iid ");
    else
        q.add("select * from zf_fjb where fjbh like :fjbh  order by iid ").bindStartsWith("fjbh", m_searchNo->text());
    q.open();
    const auto chosen = pickRoom(m_ctx, this, q.result());
    // Tells an empty result apart from a cancelled pick. With no rooms found, focus returns to the
    // search box for another try; a cancel falls through to the next check and leaves the focus
    // where it is.
    if (q.isEmpty()) {
        m_searchNo->setFocus();
        return;
    }
    // Without a choice the number and name already entered stay as they were.
    if (!chosen)
        return;
    m_roomNo->setText(chosen->asString("fjbh"));
    m_roomName->setText(chosen->asString("fjmc"));
}

void TFormfjyd::pickAllRooms()
{
    pickFrom(true);
}

void TFormfjyd::pickRooms()
{
    pickFrom(false);
}

// Checks nothing itself: the texts go to reservations::save as typed, and a returned refusal
// carries both the message and the field to correct.
void TFormfjyd::save()
{
    reservations::Input in{m_roomNo->text(),  m_roomName->text(), m_start->text(), m_end->text(),
                           m_deposit->text(), m_phone->text(),    m_note->text(),  m_area->currentText()};
    // Changes the display alone. The input was filled before this point, so the call below still
    // receives the blank deposit text.
    if (in.yj.trimmed().isEmpty())
        m_deposit->setText(QStringLiteral("0"));
    if (const auto refusal = reservations::save(*m_ctx.db, in, m_ctx.clock->today())) {
        m_ctx.prompter->message(refusal->message);
        using F = reservations::Field;
        // Stays null for the area and for a refusal tied to no field; then the message is shown
        // and the focus is not moved.
        QWidget* focus = nullptr;
        switch (refusal->field) {
        case F::RoomNo:
            focus = m_roomNo;
            break;
        case F::StartDate:
            focus = m_start->edit();
            break;
        case F::EndDate:
            focus = m_end->edit();
            break;
        case F::Deposit:
            focus = m_deposit;
            break;
        case F::Phone:
            focus = m_phone;
            break;
        case F::Note:
            focus = m_note;
            break;
        case F::Area:
        case F::None:
            break;
        }
        if (focus)
            focus->setFocus();
        // Leaves before the clearing below, so a refused entry keeps its contents for correction.
        return;
    }
    reload();
    // Reached only after an accepted save. The start date and the area are kept for the next
    // entry, while the end date is a DateField rather than a QLineEdit and is therefore emptied
    // separately.
    for (QLineEdit* e : {m_roomNo, m_roomName, m_deposit, m_searchNo, m_phone, m_note})
        e->clear();
    m_end->setText(QString());
    // The next entry starts with finding a room, so typing can go on in the search box.
    m_searchNo->setFocus();
}

void TFormfjyd::deleteCurrent()
{
    const Record r = m_grid->currentRecord();
    if (!r.isValid())
        return;
    // The record was read before the question, so the iid deleted below belongs to the row that
    // was current when the button was pressed.
    if (!m_ctx.prompter->ask(QStringLiteral("您确定要删除您选择的这条记录吗？")))
        return;
    reservations::remove(*m_ctx.db, r.asInt("iid"));
    reload();
}

// Fills the voucher from the entry fields, not from the selected grid row, and stores nothing.
// After a successful save those fields are empty, so the first check then stops the preview.
void TFormfjyd::previewVoucher()
{
    if (m_roomNo->text().isEmpty()) {
        m_ctx.prompter->message(QStringLiteral("房屋编号不能为空！"));
        return;
    }
    if (m_roomName->text().isEmpty()) {
        m_ctx.prompter->message(QStringLiteral("房屋名称不能为空！"));
        return;
    }
    const PrintInfo info = printInfo(*m_ctx.db);
    TFormyddy voucher;
    voucher.setLeftMargin(info.zleft);
    // Captions are addressed by the item names of the voucher form. These strings must match the
    // names there; renaming an item means changing it here too.
    voucher.setCaption(QStringLiteral("QRLabel18"), info.gsmc);
    voucher.setCaption(QStringLiteral("qfjbh"), m_roomNo->text());
    voucher.setCaption(QStringLiteral("qfjmc"), m_roomName->text());
    voucher.setCaption(QStringLiteral("qyj"), m_deposit->text());
    voucher.setCaption(QStringLiteral("jz"), m_ctx.db->currentOperatorCode);
    // Print time from the application's clock, the same source that save uses for today's date.
    voucher.setCaption(QStringLiteral("QRSysData1"),
                       m_ctx.clock->now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    voucher.setCaption(QStringLiteral("qrbz"), m_note->text());
    voucher.setCaption(QStringLiteral("qlab1"), info.gsdh);
    voucher.setCaption(QStringLiteral("qlab2"), info.gsdz);
    voucher.setCaption(QStringLiteral("qlab3"), info.gsqt);
    voucher.preview(*m_ctx.printer, this);
}

void TFormfjyd::exportGrid()
{
    // The export is named after the window title, so changing the title in the constructor changes
    // it here as well. An empty grid is skipped without a message.
    if (m_grid->rowCount() > 0)
        ExportGridToExcel(m_ctx, this, m_grid, windowTitle());
}

LK_REGISTER_WINDOW(TFormfjyd);

}  // namespace lk
