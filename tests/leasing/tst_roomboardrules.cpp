/*
 * Checks the board's rules without opening a window: which picture and caption a room gets, how
 * cells are filtered and sorted, what the popup note says and where an action on a room leads.
 * Apart from the routing table, the tests build their own TestEnv, write rows into its database
 * and compare what loadBoard, popupForRoom or readRoomStatus reads back. The reference day or time
 * is passed in as a fixed value, so results do not depend on when the tests run. The picture and
 * routing tests take their rows from the matching _data functions, whose columns QFETCH finds by
 * name and type.
 */
#include "base/fieldtext.h"
#include "leasing/boardactions.h"
#include "leasing/leasingfixture.h"
#include "leasing/roomboard.h"
#include <QtTest>

using namespace lk;
using namespace lk::leasing;
using namespace lk::test;
// The test tables store these types through Qt's metatype system, so addColumn and QFETCH need the
// declarations. The macro has to stand at global scope, outside any namespace.
Q_DECLARE_METATYPE(RoomPicture)
Q_DECLARE_METATYPE(BoardAction)
Q_DECLARE_METATYPE(Route)

class TestRoomBoardRules : public QObject {
    Q_OBJECT
private slots:
    // The status word decides first, and the alarm date matters only for a room marked 已租.
    void picture_data()
    {
        QTest::addColumn<QString>("fjzt");
        QTest::addColumn<QDate>("yjrq");
        QTest::addColumn<RoomPicture>("picture");
        QTest::addColumn<QString>("file");
        // This has to stay the same day as the one picture() passes to loadBoard, because the
        // expected pictures are worked out from it.
        const QDate today(2024, 5, 1);
        // For a vacant or reserved room the alarm date is ignored: an alarm due today or three
        // days ago changes nothing.
        QTest::newRow("vacant") << "空闲" << today << RoomPicture::Vacant << "pic/wr.bmp";
        QTest::newRow("reserved, alarm passed") << "预订" << today.addDays(-3) << RoomPicture::Reserved << "pic/yd.bmp";
        // The limit is inclusive: an alarm on 2024-05-01 is already due on that day, while one on
        // 2024-05-02 still shows the room as let.
        QTest::newRow("let, alarm today") << "已租" << today << RoomPicture::Due << "pic/bj.bmp";
        QTest::newRow("let, alarm passed") << "已租" << today.addDays(-30) << RoomPicture::Due << "pic/bj.bmp";
        QTest::newRow("let, alarm tomorrow") << "已租" << today.addDays(1) << RoomPicture::Let << "pic/yr.bmp";
        // The invalid QDate means that the room has no alarm; picture() turns it into an empty
        // QVariant before adding the room.
        QTest::newRow("let, no alarm date") << "已租" << QDate() << RoomPicture::Let << "pic/yr.bmp";
        // A word that is none of the three known ones falls through to the let picture, and even a
        // passed alarm does not make it due.
        QTest::newRow("other word, alarm passed") << "维修" << today.addDays(-1) << RoomPicture::Let << "pic/yr.bmp";
    }
    void picture()
    {
        QFETCH(QString, fjzt);
        QFETCH(QDate, yjrq);
        QFETCH(RoomPicture, picture);
        QFETCH(QString, file);
        TestEnv env;
        addRoom(env, "101", {{"fjzt", fjzt}, {"yjrq", yjrq.isValid() ? QVariant(yjrq) : QVariant()}});
        const auto cells = loadBoard(env.db, QDate(2024, 5, 1), {}, BoardOrder::Entry);
        // QCOMPARE leaves the function on failure, so checking the size first keeps cells[0]
        // within range.
        QCOMPARE(int(cells.size()), 1);
        QCOMPARE(cells[0].picture, picture);
        QCOMPARE(pictureFile(picture), file);
    }

    // The board's one query decides the same pictures, also for dates stored
    // with a time of day; the filters and orders narrow and sort the cells.
    void loadBoardCells()
    {
        TestEnv env;
        // The alarm is stored as text with a time. Compared as plain text with "2024-05-01" the
        // longer string would sort later and the room would wrongly count as not yet due; the
        // expected picture is Due.
        addRoom(env, "B2", {{"fjzt", "已租"}, {"yjrq", "2024-05-01 00:00:00"}, {"ssqy", "B区"}, {"zmc", "2幢"}});
        // The use has a blank at both ends, and the caption must come out as "A1 商铺". No status is
        // given, so this room also shows that the fixture's default is vacant.
        addRoom(env, "A1", {{"fjyt", " 商铺 "}});
        addRoom(env, "A2", {{"fjzt", "预订"}, {"yjrq", QDate(2024, 1, 1)}});
        addRoom(env, "B1", {{"fjzt", "已租"}, {"yjrq", QDate(2024, 5, 2)}, {"ssqy", "B区"}, {"zmc", "2幢"}});

        // Entry order is the order of the inserts above, B2, A1, A2, B1, and the indexes below
        // rely on it.
        auto cells = loadBoard(env.db, QDate(2024, 5, 1), {}, BoardOrder::Entry);
        QCOMPARE(int(cells.size()), 4);
        QCOMPARE(cells[0].picture, RoomPicture::Due);
        QCOMPARE(cells[1].caption, QString("A1 商铺"));
        QCOMPARE(cells[1].fjbh, QString("A1"));
        QCOMPARE(cells[1].picture, RoomPicture::Vacant);
        QCOMPARE(cells[2].picture, RoomPicture::Reserved);
        QCOMPARE(cells[3].picture, RoomPicture::Let);

        // B2 was entered first but comes last here: area and building put the A rooms ahead of the
        // B rooms, and the room number settles the rest.
        cells = loadBoard(env.db, QDate(2024, 5, 1), {}, BoardOrder::Location);
        QStringList order;
        for (const auto& c : cells)
            order << c.fjbh.trimmed();
        QCOMPARE(order, QStringList({"A1", "A2", "B1", "B2"}));

        // A filter is a kind and a value. B1 and B2 share both area and building, so either filter
        // leaves two cells, while the room filter leaves one.
        cells = loadBoard(env.db, QDate(2024, 5, 1), {BoardFilter::Area, "B区"}, BoardOrder::Entry);
        QCOMPARE(int(cells.size()), 2);
        cells = loadBoard(env.db, QDate(2024, 5, 1), {BoardFilter::Building, "2幢"}, BoardOrder::Entry);
        QCOMPARE(int(cells.size()), 2);
        cells = loadBoard(env.db, QDate(2024, 5, 1), {BoardFilter::Room, "A2"}, BoardOrder::Entry);
        QCOMPARE(int(cells.size()), 1);
        // An unknown number gives no cell at all.
        cells = loadBoard(env.db, QDate(2024, 5, 1), {BoardFilter::Room, "Z9"}, BoardOrder::Entry);
        QCOMPARE(int(cells.size()), 0);

        // The list starts with the entry 所有, which is no stored building, and names each building
        // once although two rooms share it.
        QCOMPARE(buildingList(env.db), QStringList({"所有", "1幢", "2幢"}));
        QCOMPARE(roomNumbers(env.db).size(), 4);
    }

    // A caption shows no blank a stored line drops at its ends, whichever
    // of them a row written past the field rules starts or ends with.
    void captionsWithoutBlankEnds()
    {
        TestEnv env;
        // Adds one room per blank character. A blank with code 32 would give room R32 with the use
        // char(32) || '商铺' || char(32), since arg() replaces every %1 in the statement at once.
        // Raw SQL is used because the blanks have to reach the table as they are.
        for (const char16_t c : fieldtext::blanks())
            env.db.execRaw(QStringLiteral("insert into zf_fjb (fjbh, fjyt, fjzt) values ('R%1', char(%1) || '商铺' ||"
                                          " char(%1), '空闲')")
                               .arg(int(c)));
        const auto cells = loadBoard(env.db, QDate(2024, 5, 1), {}, BoardOrder::Entry);
        // Without this count the loop below would pass on an empty board.
        QCOMPARE(cells.size(), fieldtext::blanks().size());
        for (const auto& cell : cells)
            QCOMPARE(cell.caption, cell.fjbh + QStringLiteral(" 商铺"));
    }

    // By location the cells follow area, building and unit in pinyin order
    // (李 li before 吴 wu, 白 bai before 张 zhang, 二 er before 一 yi, each the
    // other way round in their bytes), then the room number; the building
    // list reads the same way.
    void boardByPinyin()
    {
        TestEnv env;
        const auto room = [&](const char* no, const char* area, const char* building, const char* unit) {
            addRoom(env, no, {{"ssqy", QString::fromUtf8(area)}, {"zmc", QString::fromUtf8(building)},
                              {"dymc", QString::fromUtf8(unit)}});
        };
        room("101", "吴区", "白楼", "一单元");
        room("102", "李区", "张楼", "二单元");
        room("103", "李区", "白楼", "一单元");
        // 105 is entered before 104 with the same area, building and unit, so only the sort by
        // room number can put 104 first.
        room("105", "李区", "白楼", "二单元");
        room("104", "李区", "白楼", "二单元");
        QStringList order;
        for (const auto& c : loadBoard(env.db, QDate(2024, 5, 1), {}, BoardOrder::Location))
            order << c.fjbh;
        // 李区 before 吴区 puts 101 last. Within 李区, 白楼 comes before 张楼, so 102 follows 103, 104 and
        // 105. Within 白楼, 二单元 comes before 一单元, so 104 and 105 precede 103.
        QCOMPARE(order, QStringList({"104", "105", "103", "102", "101"}));
        QCOMPARE(buildingList(env.db), QStringList({"所有", "白楼", "张楼"}));
    }

    void popupTexts()
    {
        TestEnv env;
        const qint64 t = addTenant(env, "张三", "13800000001");
        addRoom(env, "L1",
                {{"fjzt", "已租"},
                 {"fkxm", "张三"},
                 {"fkiid", t},
                 {"rs", 2},
                 {"ksrq", QDate(2024, 4, 1)},
                 {"dqrq", QDate(2024, 4, 30)},
                 {"htdqrq", QDate(2025, 3, 31)},
                 {"bzsm", "押一付一"},
                 {"fjmj", 45.5}});
        // L2 is let but has no dates, no tenant id and no paid lines, which makes it the bare case
        // checked further down.
        addRoom(env, "L2", {{"fjzt", "已租"}, {"fkxm", "李四"}});
        addRoom(env, "V1");
        addRoom(env, "R1", {{"fjzt", "预订"}});
        // The settled total is summed for the room and its present tenant: 1200.5 + 300 = 1500.5.
        // The 999 stored under another tenant id must stay out of it.
        insertRow(env.db, "zf_fjsfmxb", {{"fjbh", "L1"}, {"fkiid", t}, {"ssje", 1200.5}});
        insertRow(env.db, "zf_fjsfmxb", {{"fjbh", "L1"}, {"fkiid", t}, {"ssje", 300.0}});
        insertRow(env.db, "zf_fjsfmxb", {{"fjbh", "L1"}, {"fkiid", t + 1}, {"ssje", 999.0}});  // former tenant
        // The time has seconds because the note prints the full moment where a lease date is
        // empty.
        const QDateTime now(QDate(2024, 5, 1), QTime(9, 30, 5));

        PopupNote n = popupForRoom(env.db, "L1", now);
        QCOMPARE(n.title, QString("房间信息(已租)"));
        QCOMPARE(QSize(n.width, n.height), QSize(300, 320));
        const QStringList let = n.text.split("\r\n");
        QCOMPARE(let.size(), 18);
        QCOMPARE(let, QStringList({"当前房间号：L1", "房间名称：房L1", "所属区域：A区", "幢名称：1幢",
                                   "所在单元名称：1单元", "房间用途：住宅", "房间面积：45.5", "房间设施：空调",
                                   "日租价格：50", "月租价格：1200", "年租价格：12000", "房客姓名：张三", "住的人数：2",
                                   "租期开始时间：2024-04-01", "租期结束时间：2024-04-30", "合同到期时间：2025-03-31",
                                   "已结算收费：1500.5元", "备注：押一付一"}));
        QVERIFY(!n.text.endsWith("\r\n"));

        // No paid details: total 0; empty lease dates read as now, an empty contract end as nothing.
        const QStringList bare = popupForRoom(env.db, "L2", now).text.split("\r\n");
        // The indexes follow the 18 lines of a let room's note: 13 is the lease start, 15 the
        // contract end and 16 the settled total.
        QCOMPARE(bare[13], QString("租期开始时间：2024-05-01 09:30:05"));
        QCOMPARE(bare[15], QString("合同到期时间："));
        QCOMPARE(bare[16], QString("已结算收费：0元"));

        // Dates as typed or with a time read as the note shows them.
        addRoom(env, "L3",
                {{"fjzt", "已租"}, {"ksrq", "2024-4-1"}, {"dqrq", "2024-04-30 18:00:00"}, {"htdqrq", "2025-03-31 00:00:00"}});
        const QStringList typed = popupForRoom(env.db, "L3", now).text.split("\r\n");
        // "2024-4-1" is padded to two digits, a midnight time is dropped and any other time, such
        // as 18:00:00, is kept.
        QCOMPARE(typed.mid(13, 3), QStringList({"租期开始时间：2024-04-01", "租期结束时间：2024-04-30 18:00:00",
                                                "合同到期时间：2025-03-31"}));

        n = popupForRoom(env.db, "V1", now);
        QCOMPARE(n.title, QString("房间信息(空闲)"));
        QCOMPARE(QSize(n.width, n.height), QSize(200, 240));
        const QStringList vac = n.text.split("\r\n");
        QCOMPARE(vac.size(), 11);
        // The vacant note ends with the prices, and the yearly price stands before the monthly
        // one, the reverse of the let note.
        QCOMPARE(vac.mid(8), QStringList({"日租价格：50", "年租价格：12000", "月租价格：1200"}));

        n = popupForRoom(env.db, "R1", now);
        QCOMPARE(n.title, QString("房间信息(预订)"));
        QCOMPARE(QSize(n.width, n.height), QSize(180, 150));
        // A reserved room's note has just these two lines.
        QCOMPARE(n.text, QString("当前房间号：R1\r\n房间名称：房R1"));

        // An unknown room number gives a note with an empty title, so a caller can tell from the
        // title that there is nothing to show.
        QVERIFY(popupForRoom(env.db, "nope", now).title.isEmpty());
    }

    // Each row is one call of routeAction: six input columns, then the expected route, message and
    // reload flag. The values must follow the order of the addColumn calls. An empty message means
    // that the decision carries no text.
    void routing_data()
    {
        QTest::addColumn<BoardAction>("action");
        QTest::addColumn<bool>("selected");
        QTest::addColumn<bool>("super");
        QTest::addColumn<QString>("fjzt");
        QTest::addColumn<QString>("fjydzt");
        QTest::addColumn<bool>("checkout");
        QTest::addColumn<Route>("route");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("reload");

        using A = BoardAction;
        using R = Route;
        const QString let = "已租", vac = "空闲", res = "预订";
        // no selection
        QTest::newRow("rent-out, none") << A::RentOut << false << true << vac << vac << false << R::Stop
                                        << "请您先选择一个房间！" << false;
        // The rows without a selection set super to true, so the refusal can only come from the
        // missing selection.
        QTest::newRow("renewal, none") << A::Renewal << false << true << let << vac << false << R::Stop
                                       << "请您先选择一个房间！" << false;
        QTest::newRow("check-out, none") << A::CheckOut << false << true << let << vac << false << R::Stop
                                         << "请您先选择一个房间！" << false;
        QTest::newRow("attach, none") << A::Attachments << false << true << let << vac << false << R::Stop
                                      << "请您先选择一个房间！" << false;
        // Charging without a selection stops silently, unlike the other actions, and cancelling
        // has a wording of its own.
        QTest::newRow("charge, none") << A::Charge << false << true << let << vac << false << R::Stop << "" << false;
        QTest::newRow("cancel, none") << A::CancelRentOut << false << true << let << vac << false << R::Stop
                                      << "请您先选择一个房间编号！" << false;
        // rent-out
        QTest::newRow("rent-out vacant") << A::RentOut << true << false << vac << vac << false << R::RentOutVacant << ""
                                         << true;
        QTest::newRow("rent-out reserved")
            << A::RentOut << true << false << res << res << false << R::RentOutReserved << "" << true;
        // The flag fjydzt counts as well as the status: a room marked 空闲 whose flag says 预订 is
        // still let as a reserved one. An empty flag counts as not reserved.
        QTest::newRow("rent-out vacant, flag reserved")
            << A::RentOut << true << false << vac << res << false << R::RentOutReserved << "" << true;
        QTest::newRow("rent-out vacant, flag empty")
            << A::RentOut << true << false << vac << "" << false << R::RentOutVacant << "" << true;
        QTest::newRow("rent-out let") << A::RentOut << true << false << let << vac << false << R::Stop
                                      << "此房间已租,请进行续租操作！" << true;
        // The status is 已租 as in the row above, yet the result differs, so the check-out state has
        // to be tested before the refusal for let rooms.
        QTest::newRow("rent-out check-out state")
            << A::RentOut << true << false << let << vac << true << R::ChargeInstead
            << "此房间已进入退租状态，需先进行退租结算处理" << true;
        // renewal
        QTest::newRow("renewal let") << A::Renewal << true << false << let << vac << false << R::Renewal << "" << true;
        // Renewal lets a reserved room through and refuses the vacant one, whereas check-out below
        // insists on 已租.
        QTest::newRow("renewal reserved")
            << A::Renewal << true << false << res << res << false << R::Renewal << "" << true;
        QTest::newRow("renewal vacant") << A::Renewal << true << false << vac << vac << false << R::Stop
                                        << "此房间还没有出租，不能续租！" << false;
        // The message is the same as for rent-out in this state, but the board is not asked to
        // reload.
        QTest::newRow("renewal check-out state")
            << A::Renewal << true << false << let << vac << true << R::ChargeInstead
            << "此房间已进入退租状态，需先进行退租结算处理" << false;
        // check-out
        QTest::newRow("check-out let") << A::CheckOut << true << false << let << vac << false << R::CheckOut << ""
                                       << true;
        QTest::newRow("check-out reserved") << A::CheckOut << true << false << res << res << false << R::Stop
                                            << "此房间不是已租状态，不能退租！" << true;
        QTest::newRow("check-out vacant") << A::CheckOut << true << false << vac << vac << false << R::Stop
                                          << "此房间不是已租状态，不能退租！" << true;
        // Check-out switches to charging without a message, while rent-out and renewal explain the
        // switch.
        QTest::newRow("check-out check-out state")
            << A::CheckOut << true << false << let << vac << true << R::ChargeInstead << "" << true;
        // charging
        QTest::newRow("charge let") << A::Charge << true << false << let << vac << false << R::Charge << "" << false;
        QTest::newRow("charge reserved") << A::Charge << true << false << res << res << false << R::Charge << ""
                                         << false;
        QTest::newRow("charge vacant") << A::Charge << true << false << vac << vac << false << R::Stop
                                       << "此房间还没有出租，不能收费！" << false;
        // A double click gets the same refusal as the charge action, but its text also tells the
        // operator to let the room first.
        QTest::newRow("double click vacant") << A::ChargeDoubleClick << true << false << vac << vac << false << R::Stop
                                             << "此房间还没有出租，不能收费,请先进行出租操作！" << false;
        // attachments
        QTest::newRow("attach let") << A::Attachments << true << false << let << vac << false << R::Attachments << ""
                                    << false;
        QTest::newRow("attach vacant") << A::Attachments << true << false << vac << vac << false << R::Stop
                                       << "此房间还没有出租，不能进行合同管理！" << false;
        // cancellation
        QTest::newRow("cancel, not super") << A::CancelRentOut << true << false << let << vac << false << R::Stop
                                           << "您不是admin用户不能使用本功能！" << false;
        // The two cancel rows with a selection differ in super alone, so that flag decides between
        // Stop and Cancel.
        QTest::newRow("cancel, super") << A::CancelRentOut << true << true << let << vac << false << R::Cancel << ""
                                       << true;
    }
    void routing()
    {
        QFETCH(BoardAction, action);
        QFETCH(bool, selected);
        QFETCH(bool, super);
        QFETCH(QString, fjzt);
        QFETCH(QString, fjydzt);
        QFETCH(bool, checkout);
        QFETCH(Route, route);
        QFETCH(QString, message);
        QFETCH(bool, reload);
        // The braces fill the room status in member order; its first member is fixed to true, so
        // these rows all describe a room that was found.
        const RouteDecision d = routeAction(action, selected, super, {true, fjzt, fjydzt, checkout});
        QCOMPARE(d.route, route);
        QCOMPARE(d.message, message);
        QCOMPARE(d.reload, reload);
    }

    void roomStatusReadsCheckoutLines()
    {
        TestEnv env;
        addRoom(env, "L1", {{"fjzt", "已租"}});
        QVERIFY(!readRoomStatus(env.db, "L1").inCheckout);
        // A check-out line whose sfsf is 是 does not count, so the room stays out of the check-out
        // state.
        insertRow(env.db, "zf_fjsfmxlsb", {{"fjbh", "L1"}, {"tzbz", "1"}, {"sfsf", "是"}});
        QVERIFY(!readRoomStatus(env.db, "L1").inCheckout);
        // The same line without 是 does count, and one such line is enough even beside the other
        // one.
        insertRow(env.db, "zf_fjsfmxlsb", {{"fjbh", "L1"}, {"tzbz", "1"}});
        const RoomStatus s = readRoomStatus(env.db, "L1");
        QVERIFY(s.exists && s.inCheckout);
        QCOMPARE(s.fjzt, QString("已租"));
        // A number without a room is reported through exists, not as a failure.
        QVERIFY(!readRoomStatus(env.db, "none").exists);
    }
};

// The class uses Q_OBJECT inside a .cpp, so the moc output has to be included after its
// definition.
QTEST_MAIN(TestRoomBoardRules)
#include "tst_roomboardrules.moc"
