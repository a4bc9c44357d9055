/*
 * Drives the real board window TFormftgl over a test database and checks what an operator would
 * see and what gets stored. BoardFixture writes four rooms, one for each picture, and then builds
 * and shows the board; the tests select a cell, run an action and read back the model, the popup,
 * the refresh timer and the tables. Answers to questions are queued in env.prompter before the
 * action that asks them, and the messages are read from it afterwards. The rent-out dialog is
 * driven by a function given to setDialogRunner, while other areas' windows are replaced by hooks
 * that write to m_opened and m_captions.
 */
#include "common/ui/datefield.h"
#include "common/hooks.h"
#include "leasing/ui/boardpopup.h"
#include "leasing/leasingfixture.h"
#include "leasing/ui/roomboardview.h"
#include "leasing/ui/tformczxzgl.h"
#include "leasing/ui/tformftgl.h"
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QtTest>

using namespace lk;
using namespace lk::leasing;
using namespace lk::test;

namespace {

// The shipped pictures in the test's program folder.
void copyPictures(TestEnv& env)
{
    // The folder has to exist first, because QFile::copy does not create it.
    QDir().mkpath(env.path("pic"));
    // LK_SOURCE_DIR must point to the source tree. If it is unset the path begins at
    // /resources/pic/ and nothing is copied, without an error here; the check of the four pictures
    // then fails.
    const QString src = qEnvironmentVariable("LK_SOURCE_DIR") + "/resources/pic/";
    for (const char* f : {"wr.bmp", "yd.bmp", "yr.bmp", "bj.bmp"})
        QFile::copy(src + f, env.path("pic/") + f);
}

// A shown board together with the database behind it. The order of the members matters: board is
// declared after env, so it is destroyed first, while the context it was built with still exists.
struct BoardFixture {
    TestEnv env;
    qint64 tenant = 0;
    std::unique_ptr<TFormftgl> board;

    explicit BoardFixture(const DialogHooks& hooks)
    {
        // The hooks and the rooms have to be in place before the board is built at the end of this
        // constructor.
        env.ctx.hooks = hooks;
        copyPictures(env);
        tenant = addTenant(env, "张三", "13800000001");
        addRoom(env, "101");                                          // vacant
        addRoom(env, "102", {{"fjzt", "预订"}, {"fjydzt", "预订"}});  // reserved
        // 103 is expected as let and 104 as due, so the board's day has to lie from 2024-04-20 to
        // 2024-05-31; moving either alarm date or the test's day can swap the pictures.
        addRoom(env, "103", {{"fjzt", "已租"}, {"yjrq", QDate(2024, 6, 1)}, {"fkiid", tenant}, {"fkxm", "张三"}});
        addRoom(env, "104", {{"fjzt", "已租"}, {"yjrq", QDate(2024, 4, 20)}, {"ssqy", "B区"}, {"zmc", "2幢"}});
        // The deposit of 500 and the phone number come back in reservedRoomRentOut, in the dialog
        // and in the question.
        addReservation(env, "102", 500, "13700000007");
        // These two rows feed the area box: with 所有 in front it has three entries, and B区 is at
        // index 2.
        insertRow(env.db, "zf_fjfzszb", {{"fzbz", "所属区域"}, {"fznr", "A区"}});
        insertRow(env.db, "zf_fjfzszb", {{"fzbz", "所属区域"}, {"fznr", "B区"}});
        board = std::make_unique<TFormftgl>(env.ctx);
        board->show();
    }
    // Gives the row of a room among the cells shown now, or -1 if a filter hides it. Rows shift
    // with each filter, so look the room up again after a reload.
    int rowOf(const QString& fjbh)
    {
        const auto& cells = board->model()->cells();
        for (size_t i = 0; i < cells.size(); ++i)
            if (cells[i].fjbh == fjbh)
                return int(i);
        return -1;
    }
    // The room must be among the cells shown, because the result of cell() is dereferenced without
    // a check.
    RoomPicture pictureOf(const QString& fjbh) { return board->model()->cell(rowOf(fjbh))->picture; }
    void select(const QString& fjbh) { board->chooseCell(rowOf(fjbh)); }
    // Finds a control by its object name and type. The result is null if either does not match,
    // and the callers use it straight away.
    template <class T> T* child(const char* name) { return board->findChild<T*>(name); }
};

}  // namespace

// Qt Test runs all the test functions on one object of this class, and each function builds its
// own board. The recorders capture this object, and m_opened keeps their calls in order, for
// example "renewal:103".
class TestRoomBoardWindow : public QObject {
    Q_OBJECT
    QStringList m_opened;
    // Filled by the charge recorder alone, one caption per charge window.
    QStringList m_captions;

    // Other areas' windows are replaced by recorders.
    DialogHooks recorders()
    {
        DialogHooks h;
        h.chargeWindow = [this](AppContext&, QWidget*, const ChargeHandover& c) {
            m_opened << "charge:" + c.fjbh + ":" + QString::number(c.fkiid);
            m_captions << c.listCaption;
            return true;
        };
        h.renewal = [this](AppContext&, QWidget*, const QString& r) { m_opened << "renewal:" + r; };
        h.checkout = [this](AppContext&, QWidget*, const QString& r) { m_opened << "checkout:" + r; };
        // This hook is not given a room, so it records the room and contract numbers the database
        // object holds at that moment. That shows whether the board set both before opening the
        // window.
        h.attachments = [this](AppContext& ctx, QWidget*) {
            m_opened << "attachments:" + ctx.db->currentRoomNo + ":" + ctx.db->currentContractNo;
        };
        return h;
    }

private slots:
    void init()
    {
        // Qt Test calls init() before each test function; without it the entries of one test would
        // carry over into the next.
        m_opened.clear();
        m_captions.clear();
    }

    void opensWithEveryRoomAsAPicture()
    {
        BoardFixture f(recorders());
        QCOMPARE(f.board->windowTitle(), QString("房间出租续租退租管理"));
        // -1 stands for no selection, which is how the board has to open.
        QCOMPARE(f.env.db.selectedCellIndex, -1);
        QCOMPARE(f.board->model()->rowCount(), 4);
        QCOMPARE(f.pictureOf("101"), RoomPicture::Vacant);
        QCOMPARE(f.pictureOf("102"), RoomPicture::Reserved);
        QCOMPARE(f.pictureOf("103"), RoomPicture::Let);
        QCOMPARE(f.pictureOf("104"), RoomPicture::Due);
        // the four shipped pictures load and differ
        QSet<qint64> keys;
        for (auto p : {RoomPicture::Vacant, RoomPicture::Reserved, RoomPicture::Let, RoomPicture::Due}) {
            const QImage img = f.board->model()->pixmap(p).toImage();
            QCOMPARE(img.size(), QSize(70, 70));
            // Takes one pixel near the top centre of each picture. The set drops equal colours, so
            // two pictures alike at that point would leave fewer than 4 keys.
            keys.insert(img.pixel(35, 5));
        }
        QCOMPARE(keys.size(), 4);
        const QModelIndex first = f.board->model()->index(0, 0);
        QCOMPARE(first.data(RoomBoardModel::RoomNumberRole).toString(), QString("101"));
        QCOMPARE(first.data(Qt::DisplayRole).toString(), QString("101 住宅"));
        QCOMPARE(f.child<QComboBox>("cb1")->currentText(), QString("所有"));
        // 所有, A区 and B区 make three entries; the box below holds the four room numbers.
        QCOMPARE(f.child<QComboBox>("cb1")->count(), 3);
        QCOMPARE(f.child<QComboBox>("ComboBox1")->count(), 4);
        QCOMPARE(f.child<QComboBox>("ComboBox2")->currentText(), QString("所有"));
        QVERIFY(f.board->refreshTimer()->isActive());
        QCOMPARE(f.board->refreshTimer()->interval(), 8000);
    }

    void missingPictureShowsPlaceholder()
    {
        TestEnv env;  // no pic folder
        addRoom(env, "101");
        TFormftgl board(env.ctx);
        QVERIFY(!board.model()->pixmap(RoomPicture::Vacant).isNull());
    }

    void selectionShowsTheNote()
    {
        BoardFixture f(recorders());
        f.select("103");
        // The selection is kept as a row index in the database object, so it has a meaning only
        // for the cells currently loaded.
        QCOMPARE(f.env.db.selectedCellIndex, f.rowOf("103"));
        QVERIFY(f.board->popup()->isVisible());
        QCOMPARE(f.board->popup()->title(), QString("房间信息(已租)"));
        QCOMPARE(f.board->popup()->size(), QSize(300, 320));
        // 103 has a tenant but no paid lines, so its total reads 0.
        QVERIFY(f.board->popup()->text().contains("已结算收费：0元"));
        QCOMPARE(f.board->popup()->timeout()->interval(), 9000);
        QVERIFY(f.board->view()->selectionModel()->isSelected(f.board->model()->index(f.rowOf("103"), 0)));

        f.select("101");
        QCOMPARE(f.board->popup()->title(), QString("房间信息(空闲)"));
        QVERIFY(f.board->popup()->text().endsWith("月租价格：1200"));

        // a reload keeps the selection without a new note
        f.board->popup()->hide();
        // The note is hidden beforehand, so that one opened again by the reload would be noticed.
        f.board->refreshClicked();
        QVERIFY(!f.board->popup()->isVisible());
        QCOMPARE(f.board->view()->currentIndex().row(), f.rowOf("101"));
    }

    void filtersAndSearches()
    {
        BoardFixture f(recorders());
        auto* area = f.child<QComboBox>("cb1");
        area->setCurrentIndex(2);  // B区: nothing changes until "分类查询"
        f.board->autoRefresh();
        QCOMPARE(f.board->model()->rowCount(), 1);  // the refresh reloads with the chosen area
        area->setCurrentIndex(0);
        // The area box now says 所有, which would give 4 rooms. A model that still has 1 proves that
        // the refresh did not load.
        f.child<QCheckBox>("ccbb1")->setChecked(false);
        f.board->autoRefresh();
        QCOMPARE(f.board->model()->rowCount(), 1);  // unticked: the refresh changes nothing
        QVERIFY(f.board->refreshTimer()->isActive());
        // The area query loads whether or not the box is ticked.
        f.board->areaQuery();
        QCOMPARE(f.board->model()->rowCount(), 4);

        auto* number = f.child<QComboBox>("ComboBox1");
        number->setEditText("");
        f.board->quickSearch();
        QCOMPARE(f.env.prompter.last(), QString("message:房间号不能为空！"));
        number->setEditText("104");
        // With ccbb1 ticked, a refresh loads by the area box and knows nothing of the number
        // searched, so a running timer would soon replace the result. The search therefore stops
        // it.
        f.board->quickSearch();
        QCOMPARE(f.board->model()->rowCount(), 1);
        QVERIFY(!f.board->refreshTimer()->isActive());  // the result stays
        number->setEditText("999");
        f.board->quickSearch();
        QCOMPARE(f.env.prompter.last(), QString("message:没有查询到您需要的记录！"));
        QCOMPARE(f.board->model()->rowCount(), 0);  // no phantom cell

        auto* building = f.child<QComboBox>("ComboBox2");
        building->setEditText("2幢");
        f.board->buildingQuery();
        QCOMPARE(f.board->model()->rowCount(), 1);
        // The building box accepts typed text, so a building that does not exist has to end in an
        // empty board and a message.
        building->setEditText("9幢");
        f.board->buildingQuery();
        QCOMPARE(f.board->model()->rowCount(), 0);
        QCOMPARE(f.env.prompter.last(), QString("message:没有查询到您需要的记录！"));
        QVERIFY(!f.board->refreshTimer()->isActive());

        // This is the way back from a search: it loads by area again, here all four rooms, and
        // restarts the timer.
        f.board->refreshClicked();
        QCOMPARE(f.board->model()->rowCount(), 4);
        QVERIFY(f.board->refreshTimer()->isActive());
    }

    // The room-number box fits the longest number of the register, and the
    // board still fits beside the navigation panel of a 1024 wide screen.
    void roomNumberBoxFitsTheLongestNumber_data()
    {
        QTest::addColumn<QString>("number");
        QTest::newRow("short") << "101";
        QTest::newRow("building and unit") << "东区-12幢-3单元-1001";
        QTest::newRow("20 wide characters") << QString(20, QChar(u'栋'));
        QTest::newRow("20 digits") << "12345678901234567890";
    }
    void roomNumberBoxFitsTheLongestNumber()
    {
        QFETCH(QString, number);
        TestEnv env;
        addRoom(env, "1");
        // The long number is registered before the board is built, so that the box can take its
        // width from the rooms on record.
        addRoom(env, number);
        TFormftgl board(env.ctx);
        board.resize(880, 600);
        board.show();
        // Widths are settled only once the window is shown and laid out, so the test waits for
        // that before measuring.
        QVERIFY(QTest::qWaitForWindowExposed(&board));
        auto* box = board.findChild<QComboBox*>("ComboBox1");
        box->setEditText(number);
        QCoreApplication::processEvents();
        QLineEdit* edit = box->lineEdit();
        // The text and the line edit's own margins.
        const int needed = edit->fontMetrics().horizontalAdvance(number) + 4;
        QVERIFY2(needed <= edit->width(), qPrintable(QString("%1 in %2").arg(needed).arg(edit->width())));
        // Resizing to 880 does not prove that the content fits; the minimum size hint shows
        // whether the layout would demand more.
        QVERIFY(board.minimumSizeHint().width() <= 880);
    }

    // A vacant room let by month from the board, as the operator does it.
    void rentOutFromTheBoard()
    {
        BoardFixture f(recorders());
        f.select("101");
        // Set in advance: chooseTenant() in the dialog below then picks the row whose fkxm is 张三.
        f.env.tenantPicker.chooseWhere("fkxm", "张三");
        bool ran = false;
        // The function runs inside runAction in place of an operator at the dialog. A failing
        // check in it leaves only the lambda, and a lambda never called would fail nothing, hence
        // the flag ran.
        f.board->setDialogRunner([&](TFormczxzgl& d) {
            ran = true;
            QVERIFY(!f.board->refreshTimer()->isActive());  // no refresh behind the dialog
            d.show();
            d.modeChoice();
            QCOMPARE(d.findChild<QLineEdit*>("Edit1")->text(), QString("101"));
            QCOMPARE(d.findChild<QLabel*>("ldj")->text(), QString("月租金"));
            d.chooseTenant();
            d.findChild<QLineEdit*>("Edit20")->setText(d.findChild<QLineEdit*>("Edit7")->text());
            // Queued before save(), so that a question raised there finds its answer. The lease is
            // stored even with a no, as the checks below show.
            f.env.prompter.answers = {false};
            d.save();
        });
        f.board->runAction(BoardAction::RentOut);
        QVERIFY(ran);
        QVERIFY(f.env.db.rentOutSaved);
        // The new picture appears without a click on refresh, so the board has reloaded after the
        // dialog, and its timer runs again.
        QCOMPARE(f.pictureOf("101"), RoomPicture::Let);
        QVERIFY(f.board->refreshTimer()->isActive());
        // In SQL a null part makes the whole joined text null, so this one comparison proves that
        // status, tenant and end date were all written.
        QCOMPARE(f.env.scalar("select fjzt || '/' || fkxm || '/' || dqrq from zf_fjb where fjbh = '101'"),
                 QString("已租/张三/2024-05-31"));
        // Letting the room also leaves one rent line still marked unpaid (sfsf 否) and one row in
        // zf_fjczbakb.
        QCOMPARE(f.env.count("zf_fjsfmxlsb", "fjbh = '101' and fymc = '房租租金' and sfsf = '否'"), qint64(1));
        QCOMPARE(f.env.count("zf_fjczbakb", "fjbh = '101'"), qint64(1));

        // Letting it again is refused.
        f.select("101");
        f.board->runAction(BoardAction::RentOut);
        QCOMPARE(f.env.prompter.last(), QString("message:此房间已租,请进行续租操作！"));
    }

    void reservedRoomRentOut()
    {
        BoardFixture f(recorders());
        f.select("102");
        int dialogs = 0;
        // No: the dialog never opens.
        f.env.prompter.answers = {false};
        f.board->setDialogRunner([&](TFormczxzgl&) { ++dialogs; });
        f.board->runAction(BoardAction::RentOut);
        // The question quotes the phone number from the reservation and comes before the dialog,
        // so a no leaves the count at 0.
        QVERIFY(
            f.env.prompter.saw("此房间被预订了，请您确定是否是预订的客人来租房,预定客人信息电话：13700000007  周末来"));
        QCOMPARE(dialogs, 0);

        // Yes, then Escape: the reservation and its deposit stay.
        f.env.prompter.answers = {true};
        f.board->setDialogRunner([&](TFormczxzgl& d) {
            ++dialogs;
            QVERIFY(!f.env.db.rentOutSaved);  // cleared before the dialog opens
            d.show();
            // The dialog opens already filled from the reservation, here with its deposit.
            QCOMPARE(d.findChild<QLineEdit*>("Edit17")->text(), QString("500"));
            QCOMPARE(d.findChild<QLineEdit*>("Edit6")->text(), QString("2024-05-10"));  // the planned start
            d.activateWindow();
            QTest::keyClick(&d, Qt::Key_Escape);
        });
        f.env.db.rentOutSaved = true;  // left over from an earlier save: the board clears it first
        f.board->runAction(BoardAction::RentOut);
        QCOMPARE(dialogs, 1);
        QVERIFY(!f.env.db.rentOutSaved);
        // Opening the dialog must not change anything by itself: the reservation row is still
        // there and no paid line has been written.
        QCOMPARE(f.env.count("zf_ydb"), qint64(1));
        QCOMPARE(f.env.count("zf_fjsfmxb"), qint64(0));
        QCOMPARE(f.pictureOf("102"), RoomPicture::Reserved);

        // Yes and a save: let, and the reservation converted with it.
        f.env.prompter.answers = {true, false};
        f.env.tenantPicker.chooseWhere("fkxm", "张三");
        f.board->setDialogRunner([&](TFormczxzgl& d) {
            d.show();
            d.modeChoice();
            d.chooseTenant();
            // One year from the planned start 2024-05-10, with the last day included, ends on
            // 2025-05-09.
            d.findChild<QLineEdit*>("Edit20")->setText("2025-05-09");
            d.save();
        });
        f.board->runAction(BoardAction::RentOut);
        QCOMPARE(f.pictureOf("102"), RoomPicture::Let);
        // The save removes the reservation, sets the flag fjydzt back to 空闲 and books the deposit
        // as a line of -500. If the flag stayed at 预订, a later rent-out of the room would be
        // routed as reserved again.
        QCOMPARE(f.env.count("zf_ydb"), qint64(0));
        QCOMPARE(f.env.scalar("select fjydzt from zf_fjb where fjbh = '102'"), QString("空闲"));
        QCOMPARE(f.env.scalar("select ssje from zf_fjsfmxb where fymc = '定金'"), QString("-500"));
    }

    void actionsRouteByState()
    {
        BoardFixture f(recorders());
        f.board->runAction(BoardAction::RentOut);
        QCOMPARE(f.env.prompter.last(), QString("message:请您先选择一个房间！"));
        // Charging without a selection gives no message, so the empty m_opened is what shows that
        // nothing was opened.
        f.board->runAction(BoardAction::Charge);
        QVERIFY(m_opened.isEmpty());

        f.select("101");
        f.board->runAction(BoardAction::ChargeDoubleClick);
        QCOMPARE(f.env.prompter.last(), QString("message:此房间还没有出租，不能收费,请先进行出租操作！"));
        f.board->runAction(BoardAction::Renewal);
        QCOMPARE(f.env.prompter.last(), QString("message:此房间还没有出租，不能续租！"));
        QVERIFY(f.board->refreshTimer()->isActive());

        f.select("103");
        // Cleared first, so the HT1 that the attachments hook records can only come from the
        // room's own record.
        f.env.db.currentContractNo.clear();
        f.env.db.execRaw("update zf_fjb set htbhz = 'HT1' where fjbh = '103'");
        f.board->runAction(BoardAction::Charge);
        f.board->runAction(BoardAction::Renewal);
        f.board->runAction(BoardAction::CheckOut);
        f.board->runAction(BoardAction::Attachments);
        QCOMPARE(m_opened, QStringList({"charge:103:" + QString::number(f.tenant), "renewal:103", "checkout:103",
                                        "attachments:103:HT1"}));

        // A room in check-out state goes to the charge window instead.
        m_opened.clear();
        // One such line, not marked 是 in sfsf, puts 103 into the check-out state, although its
        // status remains 已租.
        insertRow(f.env.db, "zf_fjsfmxlsb", {{"fjbh", "103"}, {"tzbz", "1"}});
        f.board->runAction(BoardAction::Renewal);
        QCOMPARE(f.env.prompter.last(), QString("message:此房间已进入退租状态，需先进行退租结算处理"));
        // Emptied so that the check after the next action proves that check-out moves on to
        // charging without a message.
        f.env.prompter.clear();
        f.board->runAction(BoardAction::CheckOut);
        QVERIFY(f.env.prompter.log.isEmpty());
        // One entry comes from the renewal and one from the check-out; neither of those two
        // windows was opened.
        QCOMPARE(m_opened,
                 QStringList({"charge:103:" + QString::number(f.tenant), "charge:103:" + QString::number(f.tenant)}));
        QVERIFY(m_captions.last().startsWith("房间号为103 "));
        QVERIFY(m_captions.last().endsWith("的收费明细表"));

        // A selection beyond the cells shown counts as none.
        f.child<QComboBox>("ComboBox1")->setEditText("101");
        f.board->quickSearch();
        f.board->runAction(BoardAction::CheckOut);
        QCOMPARE(f.env.prompter.last(), QString("message:请您先选择一个房间！"));
    }

    void cancellation()
    {
        BoardFixture f(recorders());
        f.select("103");
        f.env.db.currentOperatorCode = "clerk";
        f.board->runAction(BoardAction::CancelRentOut);
        // Comparing the whole log, not just the last entry, proves that the clerk was refused
        // without being asked anything.
        QCOMPARE(f.env.prompter.log, QStringList({"message:您不是admin用户不能使用本功能！"}));

        // Blanks at the ends and capital letters in the operator code make no difference to the
        // admin check.
        f.env.db.currentOperatorCode = " Admin ";
        f.env.prompter.answers = {false};
        f.board->runAction(BoardAction::CancelRentOut);
        // The question names the room by its caption, number and use, and a no leaves it let.
        QCOMPARE(f.env.prompter.last(), QString("ask:您确定要取消房间号为：103 住宅的出租吗"));
        QCOMPARE(f.pictureOf("103"), RoomPicture::Let);

        f.env.prompter.answers = {true};
        f.board->runAction(BoardAction::CancelRentOut);
        QCOMPARE(f.pictureOf("103"), RoomPicture::Vacant);
        QVERIFY(f.board->refreshTimer()->isActive());

        // The operator is still admin and a yes is queued, yet 102 is refused because it is
        // reserved and not let.
        f.select("102");
        f.env.prompter.answers = {true};
        f.board->runAction(BoardAction::CancelRentOut);
        QCOMPARE(f.env.prompter.last(), QString("message:此房间不是已租状态，不能取消出租！"));
    }
};

// The tests create widgets, so the main function made here needs a QApplication, which QTEST_MAIN
// supplies when Qt Widgets is in use.
QTEST_MAIN(TestRoomBoardWindow)
#include "tst_roomboardwindow.moc"
