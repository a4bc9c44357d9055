/*
 * Shows the rooms as a board of pictures and starts the work on the chosen one: rent-out, renewal,
 * check-out, charging, attachments and cancelling. Cells come from loadBoard through a filter and
 * are reloaded by a timer, a button or a finished action. The chosen row, scroll position and
 * current room are kept in the shared database object, where they outlast each reload of the
 * model. An action goes through runAction, which reads the room's status afresh, lets routeAction
 * decide, and then opens the matching dialog or hook.
 */
#include "leasing/ui/tformftgl.h"
#include "common/ui/widgethelpers.h"
#include "base/errors.h"
#include "common/hooks.h"
#include "base/text.h"
#include "leasing/ui/boardpopup.h"
#include "leasing/ui/roomboardview.h"
#include "leasing/ui/tformczxzgl.h"
#include "base/words.h"
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFontMetrics>
#include <QFrame>
#include <QGridLayout>
#include <QResizeEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace lk {

using namespace leasing;

LK_REGISTER_WINDOW(TFormftgl);

namespace {

// Builds one toolbar button with its caption under a standard icon. The fixed size policy keeps
// the buttons from stretching when the panel is wide.
QToolButton* toolButton(QWidget* parent, const char* name, const QString& caption, QStyle::StandardPixmap icon)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(caption);
    b->setIcon(parent->style()->standardIcon(icon));
    b->setIconSize(QSize(24, 24));
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setAutoRaise(true);
    b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return b;
}

// The room-number box fits the longest numbers of the register (up to 20
// characters). Only the few longest are measured: the board opens with
// thousands of rooms, and laying out each number would slow it.
void fitRoomNumbers(QComboBox* box, const QStringList& numbers)
{
    // Length in character cells: a wide (CJK) character takes two.
    const auto cells = [](const QString& s) {
        int n = 0;
        // A character stored as a surrogate pair counts one for each half, so it comes to two
        // cells as well.
        for (const QChar c : s)
            n += c.unicode() >= 0x2E80 && !c.isSurrogate() ? 2 : 1;
        return n;
    };
    int longest = 0;
    for (const QString& n : numbers)
        longest = std::max(longest, cells(n));
    const QFontMetrics fm(box->font());
    int width = 0, measured = 0;
    for (const QString& n : numbers) {
        // Numbers up to two cells shorter than the longest are still measured, as a shorter text
        // can be wider in a proportional font. With a longest of 12, those of 10, 11 and 12 cells
        // count.
        if (cells(n) + 2 < longest)
            continue;
        width = std::max(width, fm.horizontalAdvance(n));
        // Caps the work when thousands of numbers share nearly the same length.
        if (++measured == 32)
            break;
    }
    // The box counts its length in widths of "X"; 8 at least, 40 at most
    // (twenty wide characters).
    const int x = std::max(1, std::min(fm.horizontalAdvance(QLatin1Char('X')), fm.horizontalAdvance(QLatin1Char('x'))));
    // Rounds up to whole characters and adds one spare: a width of 75 with x = 8 gives (75 + 7) /
    // 8 + 1 = 11. An empty list gives 1, which the clamp raises to 8.
    box->setMinimumContentsLength(std::clamp((width + x - 1) / x + 1, 8, 40));
}

}  // namespace

TFormftgl::TFormftgl(AppContext& ctx, QWidget* parent) : QWidget(parent), m_ctx(ctx)
{
    setObjectName(QStringLiteral("TFormftgl"));
    setWindowTitle(QStringLiteral("房间出租续租退租管理"));
    setProperty("lkMaximized", true);
    setMinimumSize(640, 420);  // inside the main window on a 1024×768 screen
    resize(1114, 605);
    // rentOut runs its dialog through this function, so the way it is run can be replaced without
    // changing rentOut. The default blocks until the dialog closes.
    m_runDialog = [](TFormczxzgl& d) { d.exec(); };

    auto* panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setFrameShape(QFrame::StyledPanel);
    // Buttons and filters share one row on a wide screen and stack on a narrow one.
    m_panelLayout = new QBoxLayout(QBoxLayout::LeftToRight, panel);
    m_panelLayout->setContentsMargins(4, 2, 4, 2);
    m_panelLayout->setSpacing(2);
    auto* pl = new QHBoxLayout;
    pl->setSpacing(2);
    m_panelLayout->addLayout(pl);
    auto* rentOutBtn = toolButton(panel, "ToolButton1", QStringLiteral("房间出租"), QStyle::SP_FileDialogNewFolder);
    auto* renewBtn = toolButton(panel, "spSkinButton3", QStringLiteral("房间续租(费)"), QStyle::SP_BrowserReload);
    auto* checkoutBtn = toolButton(panel, "spSkinButton4", QStringLiteral("退租管理"), QStyle::SP_DialogCloseButton);
    auto* chargeBtn = toolButton(panel, "ToolButton2", QStringLiteral("房间收费"), QStyle::SP_DialogApplyButton);
    auto* refreshBtn = toolButton(panel, "ToolButton5", QStringLiteral("刷新房间"), QStyle::SP_BrowserReload);
    auto* attachBtn = toolButton(panel, "spSkinButton8", QStringLiteral("合同附件"), QStyle::SP_FileDialogDetailedView);
    auto* cancelBtn = toolButton(panel, "spSkinButton2", QStringLiteral("出租取消"), QStyle::SP_DialogCancelButton);
    auto* backBtn = toolButton(panel, "spSkinButton7", QStringLiteral("返回"), QStyle::SP_ArrowBack);
    for (QToolButton* b : {rentOutBtn, renewBtn, checkoutBtn, chargeBtn, refreshBtn, attachBtn, cancelBtn, backBtn})
        pl->addWidget(b);
    pl->addSpacing(8);
    pl->addStretch();

    m_roomSearch = new QComboBox(panel);
    m_roomSearch->setObjectName(QStringLiteral("ComboBox1"));
    m_roomSearch->setEditable(true);
    // Typed text is only a search term; without this, pressing Enter would add it to the list of
    // rooms.
    m_roomSearch->setInsertPolicy(QComboBox::NoInsert);
    m_roomSearch->setMaxVisibleItems(37);
    m_roomSearch->setMinimumWidth(80);
    // It lists every room: sized by a room number's length, not by laying
    // out thousands of items each time the board opens (see opening()).
    m_roomSearch->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_roomSearch->setMinimumContentsLength(8);
    m_areaFilter = new QComboBox(panel);
    m_areaFilter->setObjectName(QStringLiteral("cb1"));
    m_areaFilter->setMaxVisibleItems(40);
    m_areaFilter->setMinimumWidth(80);
    m_buildingFilter = new QComboBox(panel);
    m_buildingFilter->setObjectName(QStringLiteral("ComboBox2"));
    m_buildingFilter->setEditable(true);
    m_buildingFilter->setInsertPolicy(QComboBox::NoInsert);
    m_buildingFilter->setMinimumWidth(80);
    auto* quickBtn = makeButton(panel, "spSkinButton5", QStringLiteral("快速查询"));
    auto* areaBtn = makeButton(panel, "spSkinButton1", QStringLiteral("分类查询"));
    auto* buildingBtn = makeButton(panel, "spSkinButton6", QStringLiteral("按幢查询"));
    m_entryOrder = new QRadioButton(QStringLiteral("按录入顺序排序"), panel);
    m_entryOrder->setObjectName(QStringLiteral("rb1"));
    // order() reads this button on each load, so it must have its state before opening() runs
    // below.
    m_entryOrder->setChecked(true);
    m_numberOrder = new QRadioButton(QStringLiteral("按房屋编号排序"), panel);
    m_numberOrder->setObjectName(QStringLiteral("rb2"));
    m_autoRefresh = new QCheckBox(QStringLiteral("自动刷新数据"), panel);
    m_autoRefresh->setObjectName(QStringLiteral("ccbb1"));
    m_autoRefresh->setChecked(true);

    auto* filters = new QGridLayout;
    filters->setHorizontalSpacing(4);
    filters->setVerticalSpacing(2);
    filters->addWidget(new QLabel(QStringLiteral("输入房\n间号"), panel), 0, 0);
    filters->addWidget(m_roomSearch, 0, 1);
    filters->addWidget(quickBtn, 0, 2);
    filters->addWidget(new QLabel(QStringLiteral("按房屋\n区域分类"), panel), 0, 3);
    filters->addWidget(m_areaFilter, 0, 4);
    filters->addWidget(areaBtn, 0, 5);
    filters->addWidget(m_autoRefresh, 0, 6);
    filters->addWidget(new QLabel(QStringLiteral("幢名称"), panel), 1, 0, Qt::AlignRight);
    filters->addWidget(m_buildingFilter, 1, 1);
    filters->addWidget(buildingBtn, 1, 2);
    filters->addWidget(m_entryOrder, 1, 3, 1, 2);
    filters->addWidget(m_numberOrder, 1, 5, 1, 2);
    m_panelLayout->addLayout(filters);
    m_panelLayout->addStretch();
    // Both layouts are kept because arrangeToolbar compares their widths with the window's.
    m_buttonsLayout = pl;
    m_filtersLayout = filters;

    m_model = new RoomBoardModel(this);
    m_view = new RoomBoardView(this);
    m_view->setObjectName(QStringLiteral("ImageEnMView1"));
    m_view->setModel(m_model);
    m_popup = new BoardPopup(this);
    m_refreshTimer = new QTimer(this);
    m_refreshTimer->setObjectName(QStringLiteral("Timer1"));
    m_refreshTimer->setInterval(8000);

    auto* top = new QVBoxLayout(this);
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(0);
    top->addWidget(panel);
    top->addWidget(m_view, 1);

    // Makes a slot for one action. The slot takes no arguments, so it also fits doubleClicked,
    // whose index is ignored: the action works on the stored selection.
    auto act = [this](BoardAction a) { return [this, a] { runAction(a); }; };
    connect(rentOutBtn, &QToolButton::clicked, this, act(BoardAction::RentOut));
    connect(renewBtn, &QToolButton::clicked, this, act(BoardAction::Renewal));
    connect(checkoutBtn, &QToolButton::clicked, this, act(BoardAction::CheckOut));
    connect(chargeBtn, &QToolButton::clicked, this, act(BoardAction::Charge));
    connect(attachBtn, &QToolButton::clicked, this, act(BoardAction::Attachments));
    connect(cancelBtn, &QToolButton::clicked, this, act(BoardAction::CancelRentOut));
    // The first press of a double click has already gone through chooseCell, so the stored row is
    // the cell under the mouse.
    connect(m_view, &QAbstractItemView::doubleClicked, this, act(BoardAction::ChargeDoubleClick));
    connect(refreshBtn, &QToolButton::clicked, this, [this] { refreshClicked(); });
    connect(areaBtn, &QPushButton::clicked, this, [this] { areaQuery(); });
    connect(quickBtn, &QPushButton::clicked, this, [this] { quickSearch(); });
    connect(buildingBtn, &QPushButton::clicked, this, [this] { buildingQuery(); });
    connect(backBtn, &QToolButton::clicked, this, [this] { closeWindow(); });
    connect(m_refreshTimer, &QTimer::timeout, this, [this] { autoRefresh(); });
    connect(m_view, &RoomBoardView::cellChosen, this, [this](int row) { chooseCell(row); });

    // Comes last because it fills the widgets and starts the timer created above.
    guarded(m_ctx.prompter, [this] { opening(); });
}

TFormftgl::~TFormftgl() = default;

// Read at each load. Switching the radio buttons reloads nothing by itself; the new order shows
// with the next load.
BoardOrder TFormftgl::order() const
{
    return m_entryOrder->isChecked() ? BoardOrder::Entry : BoardOrder::Location;
}

void TFormftgl::opening()
{
    // The index lives in the shared database object and may still hold a row from an earlier
    // board; -1 means no cell is chosen.
    m_ctx.db->selectedCellIndex = -1;
    m_areaFilter->clear();
    m_areaFilter->addItems(areaList(*m_ctx.db));
    m_roomSearch->clear();
    const QStringList numbers = roomNumbers(*m_ctx.db);
    m_roomSearch->addItems(numbers);
    fitRoomNumbers(m_roomSearch, numbers);
    // Filling an emptied combo box makes its first item current, which would leave that room
    // number standing in the search field.
    m_roomSearch->setEditText(QString());
    // The empty filter loads all rooms. Nothing is chosen yet, so the cells are set without the
    // reselecting that fillCells does.
    m_model->setCells(loadBoard(*m_ctx.db, m_ctx.clock->today(), {}, order()));
    m_areaFilter->setCurrentIndex(0);
    m_refreshTimer->stop();
    m_refreshTimer->start();
    m_buildingFilter->clear();
    m_buildingFilter->addItems(buildingList(*m_ctx.db));
    // buildingQuery compares the text with this same word to recognise an unfiltered search.
    m_buildingFilter->setEditText(words::kAll);
}

// Loads the cells for a filter and restores the selection. It lets a failed load throw, so each
// caller decides what to do about it.
void TFormftgl::fillCells(const BoardFilter& filter)
{
    m_view->setUpdatesEnabled(false);
    // Runs on an exception too; otherwise a failed load would leave the view frozen.
    auto resume = qScopeGuard([this] { m_view->setUpdatesEnabled(true); });
    // loadBoard finishes before the model is touched, so when it throws the old cells remain on
    // show.
    m_model->setCells(loadBoard(*m_ctx.db, m_ctx.clock->today(), filter, order()));
    // The model reset has dropped the view's current cell, so the red frame must be put back.
    reselect();
}

// The selection is remembered as a row number, the same one runAction uses, so the framed cell is
// the one acted on. A row past the end of a shorter list clears the frame, and runAction then
// finds no cell either.
void TFormftgl::reselect()
{
    m_view->selectQuietly(m_ctx.db->selectedCellIndex);
}

void TFormftgl::reload()
{
    // With no area chosen there is no filter to reload by, and the board stays as it is.
    if (m_areaFilter->currentIndex() < 0)
        return;
    // The board refreshes itself; a failure leaves what it shows.
    try {
        BoardFilter f;
        // The first entry stands for all areas and leaves the filter empty; later entries filter
        // by their text.
        if (m_areaFilter->currentIndex() > 0)
            f = {BoardFilter::Area, m_areaFilter->currentText()};
        fillCells(f);
    } catch (const std::exception&) {
    }
}

// Also ends a room or building search: the board returns to the area filter and the timer runs
// again, with a full interval counted from the end of the load.
void TFormftgl::refreshClicked()
{
    m_refreshTimer->stop();
    reload();
    m_refreshTimer->start();
}

void TFormftgl::areaQuery()
{
    // Falls back to the first entry, because reload() does nothing without a current one.
    if (m_areaFilter->currentIndex() < 0)
        m_areaFilter->setCurrentIndex(0);
    refreshClicked();
}

void TFormftgl::autoRefresh()
{
    m_refreshTimer->stop();
    try {
        // Unticking the box skips the load but not the timer, so ticking it again takes effect at
        // the next tick.
        if (m_autoRefresh->isChecked()) {
            if (m_areaFilter->currentIndex() < 0)
                m_areaFilter->setCurrentIndex(0);
            reload();
            // Resetting the model can move the view, so it goes back to the position stored when a
            // cell was last chosen.
            m_view->horizontalScrollBar()->setValue(m_ctx.db->boardScrollX);
            m_view->verticalScrollBar()->setValue(m_ctx.db->boardScrollY);
        }
    } catch (const std::exception&) {
    }
    m_refreshTimer->start();
}

void TFormftgl::quickSearch()
{
    const QString text = m_roomSearch->currentText();
    // Checked before the timer is stopped, so an empty search leaves the automatic refresh
    // running.
    if (text.isEmpty()) {
        m_ctx.prompter->message(QStringLiteral("房间号不能为空！"));
        return;
    }
    // The result stays until a refresh is asked for.
    m_refreshTimer->stop();
    try {
        fillCells({BoardFilter::Room, text});
    } catch (const std::exception&) {
        return;
    }
    // Reached only after a successful load, so an empty board here really means no match.
    if (m_model->rowCount() == 0)
        m_ctx.prompter->message(QStringLiteral("没有查询到您需要的记录！"));
}

void TFormftgl::buildingQuery()
{
    // Stopped as in quickSearch, since the next automatic refresh would replace the result with
    // the area filter's rooms.
    m_refreshTimer->stop();
    const QString text = m_buildingFilter->currentText();
    try {
        // The box is editable, so the filter takes the typed text, whether or not it is in the
        // list.
        fillCells(text == words::kAll ? BoardFilter{} : BoardFilter{BoardFilter::Building, text});
    } catch (const std::exception&) {
        return;
    }
    if (m_model->rowCount() == 0)
        m_ctx.prompter->message(QStringLiteral("没有查询到您需要的记录！"));
}

// Records a choice in the shared database object, where runAction, reselect and autoRefresh read
// it, and then shows the room's note if there is one.
void TFormftgl::chooseCell(int row)
{
    const BoardCell* cell = m_model->cell(row);
    if (!cell)
        return;
    m_ctx.db->selectedCellIndex = row;
    m_ctx.db->boardScrollX = m_view->horizontalScrollBar()->value();
    m_ctx.db->boardScrollY = m_view->verticalScrollBar()->value();
    // Needed when the call does not come from the view itself. The quiet form avoids a second
    // cellChosen, which would lead back here.
    if (m_view->currentIndex().row() != row)
        m_view->selectQuietly(row);
    // The note is a convenience: a failure shows nothing.
    try {
        // Hidden before the query, so the previous room's note is gone even if the query fails or
        // finds nothing.
        m_popup->hide();
        const PopupNote n = popupForRoom(*m_ctx.db, cell->fjbh, m_ctx.clock->now());
        // An empty title means there is nothing to say about this room.
        if (!n.title.isEmpty())
            m_popup->showNote(n.title, n.text, QSize(n.width, n.height), 9000);
    } catch (const std::exception&) {
    }
}

// Runs one toolbar or double-click action on the chosen cell: read the status, ask routeAction,
// show its message, then follow the route. The scope guard handles the reload and the timer on
// each way out, including an exception.
void TFormftgl::runAction(BoardAction action)
{
    guarded(m_ctx.prompter, [&] {
        const BoardCell* cell = m_model->cell(m_ctx.db->selectedCellIndex);
        const bool selected = cell != nullptr;
        // Copied because `cell` points into the model. The dialogs below can let other events run,
        // and a reload among them would replace the cells and leave the pointer dangling.
        const QString fjbh = selected ? cell->fjbh : QString();
        const QString caption = selected ? cell->caption : QString();
        if (selected && action != BoardAction::Attachments)
            m_popup->hide();
        // The attachments hook is not given the room number, so it is put in the shared database
        // object first.
        if (selected && action == BoardAction::Attachments)
            m_ctx.db->currentRoomNo = fjbh;

        // The cells may be seconds old, so the decision rests on the status read from the database
        // now. Without a selection a default status is passed, and routeAction is told that
        // nothing is selected.
        const RoomStatus status = selected ? readRoomStatus(*m_ctx.db, fjbh) : RoomStatus{};
        const RouteDecision d = routeAction(action, selected, isSuperOperator(m_ctx.db->currentOperatorCode), status);
        // Starts with the route's wish; the cancel branch changes it according to what really
        // happened.
        bool reloadAfter = d.reload;
        // Stopped before any message or dialog, so no automatic refresh changes the board
        // underneath it.
        if (d.timerOff)
            m_refreshTimer->stop();
        // Whatever happens, the board ends up current and refreshing again.
        auto finish = qScopeGuard([&] {
            // reload() catches its own standard exceptions, which matters here because this may
            // run while another exception is on its way out.
            if (reloadAfter)
                reload();
            // Tests the route's own flags and not reloadAfter, so the timer restarts even when a
            // cancellation was declined and nothing is reloaded.
            if (d.timerOff || d.reload)
                m_refreshTimer->start();
        });
        if (!d.message.isEmpty())
            m_ctx.prompter->message(d.message);

        DialogHooks& hooks = m_ctx.hooks;
        switch (d.route) {
        case Route::Stop:
            break;
        case Route::ChargeInstead:
            // Passes the plain charge action, whatever button led here, so charge() judges the
            // room as if its own button had been pressed.
            charge(fjbh, BoardAction::Charge);
            break;
        case Route::RentOutVacant:
            rentOut(fjbh, false);
            break;
        case Route::RentOutReserved:
            // Answering no opens nothing, but the guard above still reloads and restarts as the
            // route asked.
            if (m_ctx.prompter->ask(reservationQuestion(*m_ctx.db, fjbh)))
                rentOut(fjbh, true);
            break;
        case Route::Renewal:
            // A hook may be unset, in which case the action does nothing further.
            if (hooks.renewal)
                hooks.renewal(m_ctx, this, fjbh);
            break;
        case Route::CheckOut:
            if (hooks.checkout)
                hooks.checkout(m_ctx, this, fjbh);
            break;
        case Route::Charge:
            charge(fjbh, action);
            break;
        case Route::Attachments: {
            Query q(*m_ctx.db);
            q.add(QStringLiteral("select htbhz, fjmc from zf_fjb where fjbh = :fjbh"));
            q.bind(QStringLiteral("fjbh"), fjbh);
            q.open();
            // Contract number and room name must be stored before the hook is called, since it
            // receives just the context and the parent.
            m_ctx.db->currentContractNo = q.asString(QStringLiteral("htbhz"));
            m_ctx.db->currentRoomName = q.asString(QStringLiteral("fjmc"));
            if (hooks.attachments)
                hooks.attachments(m_ctx, this);
            break;
        }
        case Route::Cancel: {
            // Off until the cancellation has gone through, so a no, a refusal or an exception
            // leaves the board without a reload.
            reloadAfter = false;
            if (!m_ctx.prompter->ask(QStringLiteral("您确定要取消房间号为：") + caption + QStringLiteral("的出租吗")))
                break;
            const QString refusal = cancelRentOut(*m_ctx.db, m_ctx.clock->today(), fjbh);
            // An empty text means the rent-out was cancelled; anything else is the reason it was
            // not.
            if (!refusal.isEmpty())
                m_ctx.prompter->message(refusal);
            else
                reloadAfter = true;
            break;
        }
        }
    });
}

// Opens the charge window for a room if its status allows. It reads and routes the status again,
// because it is also reached from a rent-out that was turned into a charge. Any route other than
// Charge ends here, after its message.
void TFormftgl::charge(const QString& fjbh, BoardAction how)
{
    const RoomStatus status = readRoomStatus(*m_ctx.db, fjbh);
    const RouteDecision d = routeAction(how, true, false, status);
    if (!d.message.isEmpty())
        m_ctx.prompter->message(d.message);
    if (d.route != Route::Charge)
        return;
    if (auto& open = m_ctx.hooks.chargeWindow) {
        ChargeHandover h = chargeHandoverFor(*m_ctx.db, fjbh);
        // For room 101 named A the caption reads 房间号为101 A的收费明细表.
        h.listCaption = QStringLiteral("房间号为") + h.fjbh + QLatin1Char(' ') + h.fjmc
                        + QStringLiteral("的收费明细表");
        open(m_ctx, this, h);
    }
}

// Fills a rent-out dialog from the room's current row and runs it. The order matters: room fields
// and reservation first, then the run, because the dialog's opening uses them when it is shown.
void TFormftgl::rentOut(const QString& fjbh, bool reserved)
{
    Query room(*m_ctx.db);
    room.add(QStringLiteral("select * from zf_fjb where fjbh = :fjbh"));
    room.bind(QStringLiteral("fjbh"), fjbh);
    room.open();
    // The room may have been deleted since the board was loaded; no dialog is opened then.
    if (room.isEmpty())
        return;
    TFormczxzgl dialog(m_ctx, this);
    dialog.fillFromRoom(room.current());
    if (reserved) {
        Query yd(*m_ctx.db);
        // If a room has several reservations, the one with the lowest iid is used.
        yd.add(QStringLiteral("select yj, ksrq from zf_ydb where fjbh = :fjbh order by iid limit 1"));
        yd.bind(QStringLiteral("fjbh"), fjbh);
        yd.open();
        // Without a reservation row the deposit shows as 0 and the date is invalid, which makes
        // the dialog propose today as the start.
        dialog.setReservation(yd.isEmpty() ? 0.0 : yd.asFloat(QStringLiteral("yj")),
                              yd.isEmpty() ? QDate() : yd.asDate(QStringLiteral("ksrq")));
    }
    // Only the dialog's committed save sets it.
    m_ctx.db->rentOutSaved = false;
    m_runDialog(dialog);
}

void TFormftgl::closeWindow()
{
    // Inside an MDI area the surrounding subwindow is what has to close; closing just the board
    // would not close its frame.
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()))
        sub->close();
    else
        close();
}

void TFormftgl::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    arrangeToolbar();
}

void TFormftgl::arrangeToolbar()
{
    // The 24 pixels allow for margins and spacing. With 600 for the buttons and 450 for the
    // filters, 1074 are needed: a board 1114 wide keeps one row, one 1000 wide stacks them.
    const int needed = m_buttonsLayout->sizeHint().width() + m_filtersLayout->sizeHint().width() + 24;
    const auto dir = width() >= needed ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    // Changed only when it differs, so that ordinary resizing does not set off a new layout each
    // time.
    if (m_panelLayout->direction() != dir)
        m_panelLayout->setDirection(dir);
}

void TFormftgl::closeEvent(QCloseEvent* e)
{
    // A closed widget may still exist, and its timer would go on querying the database for a board
    // nobody sees.
    m_refreshTimer->stop();
    m_popup->hide();
    QWidget::closeEvent(e);
}

}  // namespace lk
