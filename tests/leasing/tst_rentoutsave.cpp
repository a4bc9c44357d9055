/*
 * Tests the rent-out rules and their database writes without any dialog. Fixture seeds two tenants
 * of the same name and three rooms, and input() gives a complete valid request that a test then
 * alters. checkRentOut() comes first: it fills in defaults and returns a refusal if something is
 * wrong. saveRentOut() then writes the room row, a charge line, a history row and the tenant's
 * flag, all or none of them. The tests read the rows back with SQL and compare them as text;
 * openingReading() is tested separately on meter lines of several years.
 */
#include "leasing/leasingfixture.h"
#include "leasing/rentout.h"
#include <QtTest>

using namespace lk;
using namespace lk::leasing;
using namespace lk::test;
// Lets PeriodMode travel through QVariant, which addColumn() and QFETCH rely on. The macro has to
// stand outside the namespaces.
Q_DECLARE_METATYPE(PeriodMode)

namespace {

// Room 101 is free, 102 has no lead days (bjts is null) and 103 is already let, so a test picks
// its situation by the room number alone.
struct Fixture {
    TestEnv env;
    qint64 tenant = 0;
    Fixture()
    {
        // A namesake entered first: lookups by name would take his number.
        addTenant(env, "张三", "13900000000");
        tenant = addTenant(env, "张三", "13800000001");
        addRoom(env, "101");
        addRoom(env, "102", {{"bjts", QVariant()}});
        addRoom(env, "103", {{"fjzt", "已租"}});
    }
    // Values are text, as they would come from input fields, and agree with each other: 1200 due
    // less 100 discount is 1100 received, and May has 31 days. Keep them consistent, because
    // refusals() counts on its one changed field being the only thing wrong.
    RentOutInput input(const QString& room = "101") const
    {
        RentOutInput in;
        in.fjbh = room;
        in.fjmc = "房" + room;
        in.fjlx = "单间";
        in.ssqy = "A区";
        in.zmc = "1幢";
        in.dymc = "1单元";
        in.sgdh = "S-7";
        in.fkxm = "张三";
        in.fkiid = QString::number(tenant);
        in.rs = "2";
        in.mode = PeriodMode::Month;
        in.count = "1";
        in.start = "2024-05-01";
        in.end = "2024-05-31";
        in.days = "31";
        in.contractEnd = "2025-04-30";
        in.rentDue = "1200";
        in.discount = "100";
        in.received = "1100";
        in.dbds = "12.5";
        in.sbds = "3";
        in.note = "押一付三";
        in.serial = "SF24050100100001";
        in.price = "1200";
        return in;
    }
    // The column may be any SQL expression, so one comparison can cover several columns joined
    // with '/'. The condition should match a single row, since one value is returned.
    QString field(const QString& table, const QString& col, const QString& where)
    {
        return env.scalar("select " + col + " from " + table + " where " + where);
    }
};

}  // namespace

class TestRentOutSave : public QObject {
    Q_OBJECT
private slots:
    void savesTheTenancyRows()
    {
        Fixture f;
        RentOutInput in = f.input();
        // The day is passed in, so the expected contract number does not depend on when the test
        // runs.
        const QString no = saveRentOut(f.env.db, QDate(2024, 5, 1), in).contractNo;
        QCOMPARE(no, QString("HT24050100100001"));

        const QString room = "fjbh = '101'";
        QCOMPARE(f.field("zf_fjb", "fjzt", room), QString("已租"));
        QCOMPARE(f.field("zf_fjb", "fkxm", room), QString("张三"));
        QCOMPARE(f.field("zf_fjb", "fkiid", room), QString::number(f.tenant));
        QCOMPARE(f.field("zf_fjb", "ksrq", room), QString("2024-05-01"));
        QCOMPARE(f.field("zf_fjb", "dqrq", room), QString("2024-05-31"));
        // The period end of 05-31 less the room's lead days gives 05-26.
        QCOMPARE(f.field("zf_fjb", "yjrq", room), QString("2024-05-26"));  // 5 lead days
        QCOMPARE(f.field("zf_fjb", "htdqrq", room), QString("2025-04-30"));
        QCOMPARE(f.field("zf_fjb", "wysfrq", room), QString("2024-05-01"));
        QCOMPARE(f.field("zf_fjb", "htbhz", room), no);
        QCOMPARE(f.field("zf_fjb", "yfsl || '/' || zqts || '/' || rs", room), QString("1/31/2"));
        // The joining is done by the database on real numbers, so a reading entered as "3" comes
        // back as "3.0". The amounts of the charge line below behave the same way.
        QCOMPARE(f.field("zf_fjb", "dbds || '/' || sbds", room), QString("12.5/3.0"));
        QCOMPARE(f.field("zf_fjb", "bzsm", room), QString("押一付三"));

        QCOMPARE(f.env.count("zf_fjsfmxlsb"), qint64(1));
        auto line = [&](const QString& c) { return f.field("zf_fjsfmxlsb", c, room); };
        QCOMPARE(line("zdlsh"), QString("SF24050100100001"));
        QCOMPARE(line("sgdh"), QString("S-7"));
        QCOMPARE(line("fjmc || fjlx"), QString("房101单间"));
        QCOMPARE(line("sflx || '/' || fymc"), QString("房租租金/房租租金"));
        QCOMPARE(line("dj"), QString("1200"));
        QCOMPARE(line("sl"), QString("1"));
        QCOMPARE(line("ysfje || '/' || zkje || '/' || ssje"), QString("1200.0/100.0/1100.0"));
        // A rent line carries no meter readings. The sum also shows that all four are stored as 0
        // and not null, because one null would make the whole sum null.
        QCOMPARE(line("scdbsl + bcdbsl + scsbsl + bcsbsl"), QString("0"));
        QCOMPARE(line("czy"), QString("admin"));
        QCOMPARE(line("jzrq"), QString("2024-05-01"));
        QCOMPARE(line("fkxm"), QString("张三"));
        QCOMPARE(line("fkiid"), QString::number(f.tenant));
        QCOMPARE(line("sjhm"), QString("13800000001"));  // by id, not the namesake's
        QCOMPARE(line("ssqy || zmc || dymc"), QString("A区1幢1单元"));
        // The remark of the charge line is the rent period. The clerk's own note goes to the room
        // row and the history row instead.
        QCOMPARE(line("bzsm"), QString("2024-05-01 到2024-05-31"));
        QCOMPARE(line("sfsf"), QString("否"));
        QVERIFY(line("tzbz").isEmpty() && line("nf").isEmpty());

        QCOMPARE(f.env.count("zf_fjczbakb"), qint64(1));
        auto hist = [&](const QString& c) { return f.field("zf_fjczbakb", c, room); };
        QCOMPARE(hist("fjmc || '/' || fjlx || '/' || ksrq || '/' || dqrq"),
                 QString("房101/单间/2024-05-01/2024-05-31"));
        QCOMPARE(hist("fkxm || '/' || fkiid || '/' || rs || '/' || ssqy"), QString("张三/%1/2/A区").arg(f.tenant));
        QCOMPARE(hist("htbhz"), no);
        QCOMPARE(hist("bzsm"), QString("押一付三"));

        // The flag is set by tenant id. Counting the flagged rows afterwards shows that the other
        // tenant of the same name was not touched.
        QCOMPARE(f.field("zf_fkxxb", "sfrz", "iid = " + QString::number(f.tenant)), QString("是"));
        QCOMPARE(f.env.count("zf_fkxxb", "sfrz = '是'"), qint64(1));  // the namesake keeps his flag

        // The next contract of the day counts on.
        RentOutInput second = f.input("102");
        QCOMPARE(saveRentOut(f.env.db, QDate(2024, 5, 1), second).contractNo, QString("HT24050100100002"));
    }

    void modesAndLeadDays_data()
    {
        QTest::addColumn<QString>("room");
        QTest::addColumn<PeriodMode>("mode");
        QTest::addColumn<QString>("count");
        QTest::addColumn<QString>("end");
        QTest::addColumn<QString>("days");
        QTest::addColumn<QString>("yjrq");
        QTest::addColumn<QString>("sl");
        QTest::addColumn<QString>("dj");
        // The end date was moved beyond the 30 days first counted: 05-01 to 06-14 is 31 + 14 = 45
        // days. The line charges those 45 days at 50, while the room row keeps the typed count of
        // 30. Five lead days before 06-14 is 06-09.
        QTest::newRow("by day") << "101" << PeriodMode::Day << "30"
                                << "2024-06-14"
                                << "45"
                                << "2024-06-09"
                                << "45"
                                << "50";
        // Charged by the year, so the quantity is 2 and not 730. The 730 days contain no leap day,
        // because 2024-02-29 lies before the start.
        QTest::newRow("by year") << "101" << PeriodMode::Year << "2"
                                 << "2026-04-30"
                                 << "730"
                                 << "2026-04-25"
                                 << "2"
                                 << "12000";
        // Without lead days the reminder date yjrq is the period end itself.
        QTest::newRow("no lead days") << "102" << PeriodMode::Month << "3"
                                      << "2024-07-31"
                                      << "92"
                                      << "2024-07-31"
                                      << "3"
                                      << "1200";
    }
    void modesAndLeadDays()
    {
        QFETCH(QString, room);
        QFETCH(PeriodMode, mode);
        QFETCH(QString, count);
        QFETCH(QString, end);
        QFETCH(QString, days);
        QFETCH(QString, yjrq);
        QFETCH(QString, sl);
        QFETCH(QString, dj);
        Fixture f;
        // The price in the input stays at 1200 for each row, yet the expected dj is 50, 12000 or
        // 1200. The unit price on the line therefore follows the mode and not in.price.
        RentOutInput in = f.input(room);
        in.mode = mode;
        in.count = count;
        in.end = end;
        in.days = days;
        // Comes before the save, as in real use, because the check also completes the input.
        QVERIFY(!checkRentOut(f.env.db, in));
        saveRentOut(f.env.db, QDate(2024, 5, 1), in);
        const QString w = "fjbh = '" + room + "'";
        QCOMPARE(f.field("zf_fjb", "yjrq", w), yjrq);
        QCOMPARE(f.field("zf_fjb", "yfsl", w), count);
        QCOMPARE(f.field("zf_fjb", "zqts", w), days);
        QCOMPARE(f.field("zf_fjsfmxlsb", "sl", w), sl);
        QCOMPARE(f.field("zf_fjsfmxlsb", "dj", w), dj);
    }

    // These four fields may be left empty. checkRentOut() takes the input by reference and writes
    // the defaults into it, so the caller must save the same object it had checked.
    void defaults()
    {
        Fixture f;
        RentOutInput in = f.input();
        in.rs.clear();
        in.discount.clear();
        in.price.clear();
        in.days.clear();
        QVERIFY(!checkRentOut(f.env.db, in));
        QCOMPARE(in.rs, QString("1"));
        QCOMPARE(in.discount, QString("0"));
        QCOMPARE(in.price, QString("0"));
        QCOMPARE(in.days, QString("0"));
    }

    // A row names one field, the bad value for it, the message and the field that should get the
    // focus. LeaseField::None means that the refusal points to no field.
    void refusals_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("message");
        QTest::addColumn<LeaseField>("focus");
        QTest::newRow("room") << "fjbh"
                              << ""
                              << "房间编号不能为空！" << LeaseField::None;
        QTest::newRow("tenant") << "fkxm"
                                << ""
                                << "房客姓名不能为空！" << LeaseField::Tenant;
        QTest::newRow("count") << "count"
                               << ""
                               << "月份数量不能为空！" << LeaseField::Count;
        QTest::newRow("start") << "start"
                               << ""
                               << "合同起始日期不能为空！" << LeaseField::Start;
        QTest::newRow("end") << "end"
                             << ""
                             << "租赁结束日期不能为空！" << LeaseField::End;
        // An empty reading is refused without a field to focus, whereas the malformed, negative
        // and too large readings further down name theirs. The amounts and the contract end differ
        // in the same way.
        QTest::newRow("electricity") << "dbds"
                                     << ""
                                     << "开租时电表度数不能为空！您也可以填写0" << LeaseField::None;
        QTest::newRow("water") << "sbds"
                               << ""
                               << "开租时水表度数不能为空！您也可以填写0" << LeaseField::None;
        QTest::newRow("rent due") << "rentDue"
                                  << ""
                                  << "应收金额不能为空！" << LeaseField::None;
        QTest::newRow("received") << "received"
                                  << ""
                                  << "实收金额不能为空！" << LeaseField::None;
        QTest::newRow("contract end") << "contractEnd"
                                      << ""
                                      << "合同到期日不能为空！" << LeaseField::None;
        // One day before the start, the nearest end date that must be refused.
        QTest::newRow("end before start") << "end"
                                          << "2024-04-30"
                                          << "租赁结束日期不能早于起始日期！" << LeaseField::End;
        QTest::newRow("count not whole") << "count"
                                         << "1a"
                                         << "数据格式不对！" << LeaseField::Count;
        QTest::newRow("start not a date") << "start"
                                          << "2024-13-01"
                                          << "合同起始日期格式不对！" << LeaseField::Start;
        QTest::newRow("pasted amount") << "rentDue"
                                       << "12x"
                                       << "应收金额必须是数字！" << LeaseField::RentDue;
        QTest::newRow("pasted reading") << "sbds"
                                        << "--"
                                        << "开租时水表度数必须是数字！" << LeaseField::WaterReading;
        QTest::newRow("negative reading") << "dbds"
                                          << "-5"
                                          << "开租时电表度数不能是负数！" << LeaseField::PowerReading;
        // 1e15 is read as a number, so the digits check passes and the upper limit of 10^12 has to
        // catch it.
        QTest::newRow("reading of 10^15") << "sbds"
                                          << "1e15"
                                          << "开租时水表度数太大，必须小于1000000000000！" << LeaseField::WaterReading;
        QTest::newRow("reading of 1e308") << "dbds"
                                          << "1e308"
                                          << "开租时电表度数太大，必须小于1000000000000！" << LeaseField::PowerReading;
        QTest::newRow("no tenant id") << "fkiid"
                                      << ""
                                      << "请用“选择”按钮选择房客！" << LeaseField::Tenant;
        // The id is well formed but belongs to neither of the two seeded tenants, so the refusal
        // depends on a database lookup.
        QTest::newRow("tenant gone") << "fkiid"
                                     << "999"
                                     << "所选房客已不存在，请重新选择房客！" << LeaseField::Tenant;
        // Room 103 was seeded as let. The check reads the state from the database, since the input
        // does not carry it.
        QTest::newRow("room let") << "fjbh"
                                  << "103"
                                  << "此房间已租,请进行续租操作！" << LeaseField::None;
        QTest::newRow("room gone") << "fjbh"
                                   << "999"
                                   << "没有找到此房间，请刷新房间！" << LeaseField::None;
        QTest::newRow("negative count") << "count"
                                        << "-3"
                                        << "租期数量不能是负数！" << LeaseField::Count;
        QTest::newRow("contract ends before the start")
            << "contractEnd"
            << "2024-04-30"
            << "合同到期日不能早于租赁起始日期！" << LeaseField::ContractEnd;
    }
    void refusals()
    {
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(QString, message);
        QFETCH(LeaseField, focus);
        Fixture f;
        RentOutInput in = f.input();
        // Maps the names used in the data rows to the members of in, so that the assignment below
        // changes the input itself. A new row needs its field listed here, because value() returns
        // a null pointer for an unknown name.
        QHash<QString, QString*> fields{{"fjbh", &in.fjbh},         {"fkxm", &in.fkxm},
                                        {"count", &in.count},       {"start", &in.start},
                                        {"end", &in.end},           {"dbds", &in.dbds},
                                        {"sbds", &in.sbds},         {"rentDue", &in.rentDue},
                                        {"received", &in.received}, {"contractEnd", &in.contractEnd},
                                        {"fkiid", &in.fkiid}};
        *fields.value(field) = value;
        const auto refusal = checkRentOut(f.env.db, in);
        QVERIFY(refusal);
        QCOMPARE(refusal->message, message);
        QCOMPARE(refusal->field, focus);
        // Only an empty room number asks for the dialog to be closed. A room that is let or not
        // found is refused too, but leaves it open.
        QCOMPARE(refusal->closeDialog, field == "fjbh" && value.isEmpty());
    }

    // A failure inside the save undoes every row written before it.
    void failureWritesNothing()
    {
        Fixture f;
        RentOutInput in = f.input();
        QVERIFY(!checkRentOut(f.env.db, in));
        // The last argument is a callback run inside the save; throwing from it plays the part of
        // a failing write. The exception must also reach the caller, which the macro checks.
        QVERIFY_THROWS_EXCEPTION(AppError,
                                 saveRentOut(f.env.db, QDate(2024, 5, 1), in, [] { throw AppError("磁盘已满"); }));
        QCOMPARE(f.field("zf_fjb", "fjzt", "fjbh = '101'"), QString("空闲"));
        // coalesce makes a null contract number and an empty one compare alike; either means that
        // none was stored.
        QCOMPARE(f.field("zf_fjb", "coalesce(htbhz, '')", "fjbh = '101'"), QString());
        QCOMPARE(f.env.count("zf_fjsfmxlsb"), qint64(0));
        QCOMPARE(f.env.count("zf_fjczbakb"), qint64(0));
        QCOMPARE(f.env.count("zf_fkxxb", "sfrz = '是'"), qint64(0));
    }

    void openingReadings()
    {
        Fixture f;
        // With no meter lines for the room the reading starts at "0". The third argument selects
        // electricity when true and water when false.
        QCOMPARE(openingReading(f.env.db, "101", true, 2024), QString("0"));
        insertRow(f.env.db, "zf_fjsfmxb", {{"fjbh", "101"}, {"sflx", "电费"}, {"nf", 2023}, {"bcdbsl", 120.0}});
        insertRow(f.env.db, "zf_fjsfmxb", {{"fjbh", "101"}, {"sflx", "电费"}, {"nf", 2024}, {"bcdbsl", 180.5}});
        insertRow(f.env.db, "zf_fjsfmxb", {{"fjbh", "101"}, {"sflx", "电费"}, {"nf", 2025}, {"bcdbsl", 300.0}});
        // The line of the asked year wins over the older 120 and the later 300.
        QCOMPARE(openingReading(f.env.db, "101", true, 2024), QString("180.5"));
        // Room 101 has electricity lines only. They do not count for water, so the answer is "0"
        // as for a new room.
        QCOMPARE(openingReading(f.env.db, "101", false, 2024), QString("0"));
        // Only lines of later years: no opening reading at all.
        insertRow(f.env.db, "zf_fjsfmxb", {{"fjbh", "102"}, {"sflx", "水费"}, {"nf", 2026}, {"bcsbsl", 9.0}});
        // An empty text is different from "0": lines exist, but none up to the asked year, so no
        // starting value is offered.
        QCOMPARE(openingReading(f.env.db, "102", false, 2024), QString());
    }
};

QTEST_MAIN(TestRentOutSave)
#include "tst_rentoutsave.moc"
