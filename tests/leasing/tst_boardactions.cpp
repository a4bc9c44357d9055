/*
 * Exercises the actions on a room that is reserved or let: turning a reservation into a negative
 * deposit line, cancelling a let, and collecting the room data handed on to charging. Each test
 * seeds its own TestEnv, calls the function under test with a fixed date where it takes one, and
 * reads the tables back through count and scalar. Whole-table counts therefore rely on nothing but
 * the rows seeded in that test.
 */
#include "leasing/boardactions.h"
#include "leasing/leasingfixture.h"
#include <QtTest>

using namespace lk;
using namespace lk::leasing;
using namespace lk::test;

class TestBoardActions : public QObject {
    Q_OBJECT
private slots:
    // Follows one reservation through the prompt, its terms and the conversion, then checks the
    // receipt line, the receipt header and the room flag it leaves behind.
    void reservationConversion()
    {
        TestEnv env;
        // The room lies in B区 while the reservation row says A区, so the later check on ssqy shows
        // that the location is taken from the room.
        addRoom(env, "R1", {{"fjzt", "预订"}, {"fjydzt", "预订"}, {"ssqy", "B区"}, {"zmc", "3幢"}, {"dymc", "2单元"}});
        addReservation(env, "R1", 500, "13700000007", "周末来");
        // The deposit the reservation booked, and a receipt of today with serial 00001.
        insertRow(env.db, "zf_fjsfmxb",
                  {{"zdlsh", "SF24050100100001"},
                   {"fjbh", "R1"},
                   {"sflx", "押金"},
                   {"fymc", "押金"},
                   {"ssje", 500.0},
                   {"fkiid", 0}});
        insertRow(env.db, "zf_fjsfhzb", {{"zdlsh", "SF24050100100001"}, {"fjbh", "R1"}, {"ssje", 500.0}});

        // The prompt ends with the reservation's tell, two spaces and its note.
        QCOMPARE(reservationQuestion(env.db, "R1"),
                 QString("此房间被预订了，请您确定是否是预订的客人来租房,预定客人信息电话：13700000007  周末来"));
        QCOMPARE(reservationTerms(env.db, "R1").deposit, 500.0);
        QCOMPARE(reservationTerms(env.db, "R1").start, QDate(2024, 5, 10));
        // A room without a reservation yields a deposit of 0 rather than a failure.
        QCOMPARE(reservationTerms(env.db, "R9").deposit, 0.0);

        convertReservation(env.db, QDate(2024, 5, 1), "R1");

        QCOMPARE(env.count("zf_ydb"), qint64(0));
        QCOMPARE(env.scalar("select fjydzt from zf_fjb where fjbh = 'R1'"), QString("空闲"));
        // The seeded deposit line has sflx 押金 and the new one 定金, so this filter picks out just
        // the line the conversion wrote.
        const QString w = "sflx = '定金'";
        QCOMPARE(env.count("zf_fjsfmxb", w), qint64(1));
        auto mx = [&](const QString& c) { return env.scalar("select " + c + " from zf_fjsfmxb where " + w); };
        // The receipt seeded for the same day ends in 00001, so the next one must end in 00002.
        QCOMPARE(mx("zdlsh"), QString("SF24050100100002"));
        // The adjacent slashes show that sgdh and fjlx are empty strings. A null in either would
        // turn the whole concatenation into null. The room's own type, 单间, is not copied.
        QCOMPARE(mx("fymc || '/' || sgdh || '/' || fjlx || '/' || fjmc"), QString("定金///房R1"));
        // The minus sign sits in the price, not the quantity: 1 * -500 = -500 due, less a discount
        // of 0, leaves -500 received.
        QCOMPARE(mx("sl || '/' || dj || '/' || ysfje || '/' || zkje || '/' || ssje"),
                 QString("1.0/-500.0/-500.0/0.0/-500.0"));
        // Adding the four readings checks them together, and also that none is null, since a null
        // would make the sum null.
        QCOMPARE(mx("scdbsl + bcdbsl + scsbsl + bcsbsl"), QString("0"));
        QCOMPARE(mx("czy || '/' || jzrq || '/' || sfrq || '/' || nf || '/' || yf"),
                 QString("admin/2024-05-01/2024-05-01/2024/5"));
        // A reservation has no tenant record, so fkiid is 0 and the contact from tell fills both
        // the name and the phone.
        QCOMPARE(mx("fkiid || '/' || fkxm || '/' || sjhm"), QString("0/13700000007/13700000007"));
        QCOMPARE(mx("ssqy || zmc || dymc"), QString("B区3幢2单元"));
        // The deposit and its cancellation sum to nothing.
        QCOMPARE(env.scalar("select sum(ssje) from zf_fjsfmxb where fjbh = 'R1'"), QString("0"));

        QCOMPARE(env.count("zf_fjsfhzb", "zdlsh = 'SF24050100100002'"), qint64(1));
        auto hz = [&](const QString& c) {
            return env.scalar("select " + c + " from zf_fjsfhzb where zdlsh = 'SF24050100100002'");
        };
        // The header repeats the amounts of its single line.
        QCOMPARE(hz("ysfje || '/' || zkje || '/' || ssje"), QString("-500.0/0.0/-500.0"));
        QCOMPARE(hz("fkiid || '/' || fkxm || '/' || sjhm || '/' || ssqy || '/' || nf || '/' || yf"),
                 QString("0/13700000007/13700000007/B区/2024/5"));
        // Unlike the detail line, the header carries the area but no building.
        QVERIFY(hz("zmc").isEmpty());
        QCOMPARE(env.count("zf_cwb"), qint64(0));  // no book entry
    }

    // With the flag set but no reservation row there is no deposit to offset: no line is written,
    // yet the flag is still cleared.
    void conversionWithoutReservationRow()
    {
        TestEnv env;
        addRoom(env, "R2", {{"fjydzt", "预订"}});
        convertReservation(env.db, QDate(2024, 5, 1), "R2");
        QCOMPARE(env.count("zf_fjsfmxb"), qint64(0));
        QCOMPARE(env.scalar("select fjydzt from zf_fjb where fjbh = 'R2'"), QString("空闲"));
    }

    void cancellation()
    {
        TestEnv env;
        // Two tenants share a name, so a cancellation that looked the tenant up by name instead of
        // id would also change the second one's sfrz.
        const qint64 t = addTenant(env, "王五", "1", "是");
        const qint64 namesake = addTenant(env, "王五", "2", "是");
        // Fills the columns the cancellation must clear along with some it must keep, so that
        // neither outcome can pass merely because a column was empty from the start.
        addRoom(env, "L1",
                {{"fjzt", "已租"},
                 {"fkxm", "王五"},
                 {"fkiid", t},
                 {"ksrq", QDate(2024, 4, 1)},
                 {"dqrq", QDate(2024, 4, 30)},
                 {"htdqrq", QDate(2025, 3, 31)},
                 {"yjje", 800.0},
                 {"htbhz", "HT24040100100001"},
                 {"yfsl", 1},
                 {"zqts", 30},
                 {"rs", 2},
                 {"dbds", 10.0},
                 {"sbds", 4.0},
                 {"fjydzt", "预订"}});
        addRoom(env, "L2", {{"fjzt", "已租"}, {"fkiid", namesake}});
        // pending lines of any tenant go; paid details and history of other tenants stay
        insertRow(env.db, "zf_fjsfmxlsb", {{"fjbh", "L1"}, {"fkiid", t}});
        insertRow(env.db, "zf_fjsfmxlsb", {{"fjbh", "L1"}, {"fkiid", 77}});
        // This line is marked as paid through sfsf, which is what saves it from the deletion of
        // the room's pending lines.
        insertRow(env.db, "zf_fjsfmxlsb", {{"fjbh", "L1"}, {"fkiid", t}, {"sfsf", "是"}});
        insertRow(env.db, "zf_fjsfmxlsb", {{"fjbh", "L2"}, {"fkiid", namesake}});
        insertRow(env.db, "zf_fjsfmxb", {{"fjbh", "L1"}, {"fkiid", t}});
        insertRow(env.db, "zf_fjsfmxb", {{"fjbh", "L1"}, {"fkiid", 77}});
        insertRow(env.db, "zf_fjczbakb", {{"fjbh", "L1"}, {"fkiid", t}});
        insertRow(env.db, "zf_fjczbakb", {{"fjbh", "L1"}, {"fkiid", 77}});
        insertRow(env.db, "zf_fjsfhzb", {{"fjbh", "L1"}, {"fkiid", t}});

        // An empty string means success; a refusal comes back as the message to show.
        QCOMPARE(cancelRentOut(env.db, QDate(2024, 5, 1), "L1"), QString());

        QCOMPARE(env.count("zf_fjsfmxlsb", "fjbh = 'L1'"), qint64(1));  // the paid one
        QCOMPARE(env.count("zf_fjsfmxlsb", "fjbh = 'L2'"), qint64(1));
        // Of the two rows seeded in each of these tables, the cancelled tenant's is deleted and
        // that of tenant 77 remains.
        QCOMPARE(env.scalar("select fkiid from zf_fjsfmxb"), QString("77"));
        QCOMPARE(env.scalar("select fkiid from zf_fjczbakb"), QString("77"));
        // The receipt header stays although the tenant's detail lines are gone.
        QCOMPARE(env.count("zf_fjsfhzb"), qint64(1));
        QCOMPARE(env.scalar("select sfrz from zf_fkxxb where iid = " + QString::number(t)), QString("否"));
        QCOMPARE(env.scalar("select sfrz from zf_fkxxb where iid = " + QString::number(namesake)), QString("是"));

        auto room = [&](const QString& c) { return env.scalar("select " + c + " from zf_fjb where fjbh = 'L1'"); };
        QCOMPARE(room("fjzt"), QString("空闲"));
        // yjrq is set to 1200 days after the given date: 2024-05-01 becomes 2027-08-14.
        QCOMPARE(room("yjrq"), QDate(2024, 5, 1).addDays(1200).toString("yyyy-MM-dd"));
        // Text columns are reset to empty strings, whereas the dates below become null, which
        // coalesce makes visible as n.
        QCOMPARE(room("fkxm || '/' || htbhz"), QString("/"));
        QCOMPARE(room("coalesce(ksrq, 'n') || coalesce(dqrq, 'n') || coalesce(htdqrq, 'n')"), QString("nnn"));
        QCOMPARE(room("yjje || '/' || yfsl || '/' || zqts || '/' || rs || '/' || fkiid"), QString("0.0/0/0/0/0"));
        // flag, prices and readings stay
        QCOMPARE(room("fjydzt || '/' || yzjg || '/' || dbds || '/' || sbds"), QString("预订/1200.0/10.0/4.0"));
    }

    void cancellationRefusals_data()
    {
        QTest::addColumn<QString>("fjzt");
        QTest::addColumn<QString>("message");
        QTest::newRow("vacant") << "空闲"
                                << "此房间号是空闲状态，不用取消！";
        QTest::newRow("reserved") << "预订"
                                  << "此房间不是已租状态，不能取消出租！";
    }
    // A refusal must leave the details, the pending lines and the room state as they were.
    void cancellationRefusals()
    {
        QFETCH(QString, fjzt);
        QFETCH(QString, message);
        TestEnv env;
        // The room and both lines carry fkiid 0, so a deletion by room and tenant that ran before
        // the state check would match them and show up in the counts.
        addRoom(env, "R1", {{"fjzt", fjzt}, {"fkiid", 0}});
        insertRow(env.db, "zf_fjsfmxb", {{"fjbh", "R1"}, {"fkiid", 0}, {"sflx", "押金"}});
        insertRow(env.db, "zf_fjsfmxlsb", {{"fjbh", "R1"}, {"fkiid", 0}});
        QCOMPARE(cancelRentOut(env.db, QDate(2024, 5, 1), "R1"), message);
        QCOMPARE(env.count("zf_fjsfmxb"), qint64(1));
        QCOMPARE(env.count("zf_fjsfmxlsb"), qint64(1));
        QCOMPARE(env.scalar("select fjzt from zf_fjb"), fjzt);
        // An unknown room has its own message, distinct from those for a wrong state.
        QCOMPARE(cancelRentOut(env.db, QDate(2024, 5, 1), "nope"), QString("没有找到此房间，请刷新房间！"));
    }

    void chargeHandover()
    {
        TestEnv env;
        // The area differs from the fixture's default of 50, so the value checked below must have
        // been read from this row.
        addRoom(env, "L1", {{"fjzt", "已租"}, {"fkiid", 42}, {"fjmj", 61.5}});
        const ChargeHandover h = chargeHandoverFor(env.db, "L1");
        QCOMPARE(h.fjbh, QString("L1"));
        QCOMPARE(h.fjmc, QString("房L1"));
        QCOMPARE(h.fjlx, QString("单间"));
        QCOMPARE(h.fkiid, qint64(42));
        QCOMPARE(h.fjmj, 61.5);
        // For an unknown room the result has an empty fjbh, by which a caller can tell that
        // nothing was found.
        QVERIFY(chargeHandoverFor(env.db, "none").fjbh.isEmpty());
    }
};

QTEST_MAIN(TestBoardActions)
#include "tst_boardactions.moc"
