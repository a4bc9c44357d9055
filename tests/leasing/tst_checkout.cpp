// Check-out rules: the deposit held, the checks, the lines written and the
// room reset.
#include "leasing/checkout.h"
#include "leasing/leasingfixture.h"
#include "register/roomreset.h"
#include <QtTest>

using namespace lk;
using namespace lk::leasing;
using namespace lk::test;
using lk::rooms::resetRoom;
using lk::rooms::RoomReset;

namespace {

// Writes one settled line with the item as both fymc and sflx. The receipt number is the same each
// time, so lines differ only in room, tenant, item and amount.
void addPaidLine(TestEnv& env, const QString& fjbh, qint64 fkiid, const QString& item, double ssje)
{
    insertRow(env.db, "zf_fjsfmxb",
              {{"zdlsh", "SF1"}, {"fjbh", fjbh}, {"fymc", item}, {"sflx", item}, {"fkiid", fkiid}, {"ssje", ssje}});
}

// A let room 101 with its tenant, ready for check-out. It owns the environment, so each test that
// creates one starts from the same state.
struct LetRoom {
    TestEnv env;
    qint64 tenant = 0;
    LetRoom()
    {
        // The tenant goes in first because the room row needs the id in fkiid.
        tenant = addTenant(env, "张三", "13800000001", "是");
        addRoom(env, "101",
                {{"fjzt", "已租"},
                 {"fkiid", tenant},
                 {"fkxm", "张三"},
                 {"ksrq", QDate(2024, 1, 1)},
                 {"dqrq", QDate(2024, 6, 30)},
                 {"htbhz", "HT2401010010001"},
                 {"yjje", 1000.0},
                 {"dbds", 12.0},
                 {"rs", 2}});
    }
    // Fills the form as text, the way saveCheckOut takes it. The overstay begins on 2024-07-01,
    // the day after the room's dqrq, and runs five days to 2024-07-05. Rent due equals rent
    // received here; a test that needs a discount sets both fields afterwards.
    CheckOutInput input(const QString& received, const QString& deposit) const
    {
        CheckOutInput in;
        in.fjbh = "101";
        in.fjmc = "房101";
        in.fkxm = "张三";
        in.fkiid = QString::number(tenant);
        in.count = "5";
        in.start = "2024-07-01";
        in.end = "2024-07-05";
        in.contractEnd = "2024-07-05";
        in.rentDue = received;
        in.received = received;
        in.deposit = deposit;
        in.serial = "XZ2407050010001";
        return in;
    }
};

}  // namespace

class TestCheckOut : public QObject {
    Q_OBJECT
private slots:
    // Adds one line for each way a deposit could be miscounted. Only 1500 - 500 + 0.1 + 0.2 =
    // 1000.3 belongs to this tenant, room and item; the 800, 300, 200 and 100 each differ in one
    // of these and must stay out.
    void depositHeldCountsThisTenantsDepositsOnly()
    {
        LetRoom r;
        const qint64 other = addTenant(r.env, "李四", "13900000002");
        // With no lines at all the sum is 0.
        QCOMPARE(depositHeld(r.env.db, "101", r.tenant), 0.0);
        addPaidLine(r.env, "101", r.tenant, "押金", 1500);
        addPaidLine(r.env, "101", r.tenant, "押金", -500);  // an earlier refund
        addPaidLine(r.env, "101", other, "押金", 800);      // another tenant's
        addPaidLine(r.env, "101", 0, "押金", 300);          // a reservation's, no tenant
        addPaidLine(r.env, "101", r.tenant, "保证金", 200);
        addPaidLine(r.env, "102", r.tenant, "押金", 100);  // another room
        addPaidLine(r.env, "101", r.tenant, "押金", 0.1);
        addPaidLine(r.env, "101", r.tenant, "押金", 0.2);
        QCOMPARE(depositHeld(r.env.db, "101", r.tenant), 1000.3);
    }

    void writesTheOverstayAndRefundLines()
    {
        LetRoom r;
        CheckOutInput in = r.input("200", "1000");
        // The result is empty on success and holds the refusal otherwise, hence the negation.
        QVERIFY(!saveCheckOut(r.env.db, QDate(2024, 7, 5), in));
        // Ordering by iid gives the order of insertion, which puts the rent line before the
        // refund.
        Query q(r.env.db, "select * from zf_fjsfmxlsb order by iid");
        q.open();
        QCOMPARE(q.recordCount(), 2);
        QCOMPARE(q.asString("fymc"), QString("房租租金"));
        QCOMPARE(q.asFloat("ssje"), 200.0);
        // The overstay is charged as one unit at the full amount, although the form's count is 5.
        QCOMPARE(q.asFloat("sl"), 1.0);
        QCOMPARE(q.asString("tzbz"), QString("1"));
        QCOMPARE(q.asString("zdlsh"), QString("XZ2407050010001"));
        // The form filled by input() sets no phone; this is the one stored with the tenant.
        QCOMPARE(q.asString("sjhm"), QString("13800000001"));
        q.next();
        QCOMPARE(q.asString("fymc"), QString("押金"));
        // A refund keeps a positive price and turns the quantity negative: 1000 * -1 = -1000.
        QCOMPARE(q.asFloat("dj"), 1000.0);
        QCOMPARE(q.asFloat("sl"), -1.0);
        QCOMPARE(q.asFloat("ysfje"), -1000.0);
        QCOMPARE(q.asFloat("ssje"), -1000.0);
        QCOMPARE(q.asString("tzbz"), QString("1"));
        // Saving already moves the room's dqrq from 2024-06-30 to the end of the overstay and sets
        // the tenant's sfrz back to 否, while both lines are still pending.
        QCOMPARE(r.env.scalar("select dqrq from zf_fjb"), QString("2024-07-05"));
        QCOMPARE(r.env.scalar("select sfrz from zf_fkxxb"), QString("否"));
        // The total is rent received minus deposit returned, so 200 - 1000 = -800 means money goes
        // back to the tenant. QCOMPARE compares doubles approximately, so 0.3 - 0.1 need not be
        // exactly 0.2 in binary.
        QCOMPARE(*checkOutTotal("200", "1000"), -800.0);
        QCOMPARE(*checkOutTotal("0.3", "0.1"), 0.2);
    }

    // The rent line follows the rent received, not the rent due; the deposit
    // line follows any deposit other than 0.
    void linesWritten_data()
    {
        QTest::addColumn<QString>("due");
        QTest::addColumn<QString>("discount");
        QTest::addColumn<QString>("received");
        QTest::addColumn<QString>("deposit");
        QTest::addColumn<QStringList>("lines");  // item:dj:sl:ysfje:ssje, in order
        // A discount equal to the rent leaves nothing received, so there is no rent line even
        // though 200 was due.
        QTest::newRow("due, nothing received") << "200"
                                               << "200"
                                               << "0"
                                               << "0" << QStringList{};
        QTest::newRow("received, no deposit") << "200"
                                              << "0"
                                              << "200"
                                              << "0" << QStringList{"房租租金:200:1:200:200"};
        QTest::newRow("deposit only") << "0"
                                      << "0"
                                      << "0"
                                      << "1500" << QStringList{"押金:1500:-1:-1500:-1500"};
        // The quantity stays -1 for a negative deposit, so the signs cancel: -300 * -1 = 300, an
        // amount the tenant pays.
        QTest::newRow("negative deposit held") << "0"
                                               << "0"
                                               << "0"
                                               << "-300" << QStringList{"押金:-300:-1:300:300"};
        // The rent line keeps the price before discount: 250 due, less 50, gives 200 received. The
        // refund line is not affected by the discount.
        QTest::newRow("both") << "250"
                              << "50"
                              << "200"
                              << "1000" << QStringList{"房租租金:250:1:250:200", "押金:1000:-1:-1000:-1000"};
    }
    void linesWritten()
    {
        QFETCH(QString, due);
        QFETCH(QString, discount);
        QFETCH(QString, received);
        QFETCH(QString, deposit);
        LetRoom r;
        // input() copies the received amount into rentDue, so the row's own due amount has to be
        // set after this call.
        CheckOutInput in = r.input(received, deposit);
        in.rentDue = due;
        in.discount = discount;
        QVERIFY(!saveCheckOut(r.env.db, QDate(2024, 7, 5), in));
        QStringList lines;
        Query q(r.env.db, "select * from zf_fjsfmxlsb order by iid");
        q.open();
        for (q.first(); !q.eof(); q.next()) {
            QCOMPARE(q.asString("tzbz"), QString("1"));
            // Each line becomes one string, so a single list comparison covers the number of
            // lines, their order and their amounts.
            lines << QStringList{q.asString("fymc"), q.asString("dj"), q.asString("sl"), q.asString("ysfje"),
                                 q.asString("ssje")}
                         .join(':');
        }
        // QTEST compares with the named column of the current data row.
        QTEST(lines, "lines");
    }

    // Saves the same zero amounts twice. The first time no line is pending and none is written;
    // the second time another line is pending, and a zero line marked tzbz 1 is added beside it.
    void nothingOwedWithOtherLinesPendingStillEndsTheTenancy()
    {
        LetRoom r;
        CheckOutInput in = r.input("0", "0");
        QVERIFY(!saveCheckOut(r.env.db, QDate(2024, 7, 5), in));
        QCOMPARE(r.env.count("zf_fjsfmxlsb"), 0);  // nothing pending: the dialog asks and resets

        insertRow(r.env.db, "zf_fjsfmxlsb", {{"fjbh", "101"}, {"fymc", "水费"}, {"ssje", 30.0}});
        saveCheckOut(r.env.db, QDate(2024, 7, 5), in);
        QCOMPARE(r.env.count("zf_fjsfmxlsb", "tzbz='1' and ssje=0"), 1);  // settling the water line frees the room
    }

    // Each row spoils one field of an otherwise valid form, so the message can only come from that
    // field.
    void refusalsWriteNothing_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("message");
        QTest::newRow("tenant") << "fkxm"
                                << ""
                                << "房客姓名不能为空！";
        QTest::newRow("rent due") << "rentDue"
                                  << ""
                                  << "应收金额不能为空,可以填0！";
        QTest::newRow("received") << "received"
                                  << ""
                                  << "实收金额不能为空,可以填0！";
        QTest::newRow("received text") << "received"
                                       << "abc"
                                       << "实收金额必须是数字！";
        // A thousands separator is not accepted as part of a number.
        QTest::newRow("deposit text") << "deposit"
                                      << "1,000"
                                      << "应退还押金必须是数字！";
        // This text does parse as a number, so the refusal shows that amounts also have an upper
        // bound, reported with the same message as non-numeric text.
        QTest::newRow("huge") << "received"
                              << "1e12"
                              << "实收金额必须是数字！";
        QTest::newRow("negative count") << "count"
                                        << "-3"
                                        << "月份数量必须是不小于0的整数！";
        // The start stays at 2024-07-01, which puts this end a month before it.
        QTest::newRow("end before start") << "end"
                                          << "2024-06-01"
                                          << "租赁结束日期不能早于起始日期！";
        QTest::newRow("contract end") << "contractEnd"
                                      << ""
                                      << "合同到期日不能为空！";
        QTest::newRow("line break in the slip number") << "sgdh"
                                                       << "T\n1"
                                                       << "手工单号不能含有换行或控制字符！";
    }
    void refusalsWriteNothing()
    {
        QFETCH(QString, field);
        QFETCH(QString, value);
        LetRoom r;
        CheckOutInput in = r.input("200", "1000");
        // Maps the name in the data row to the form field to overwrite. A new data row needs its
        // field listed here, because value() returns a null pointer for an unknown key and the
        // next line writes through it.
        QHash<QString, QString*> f{
            {"fkxm", &in.fkxm},   {"rentDue", &in.rentDue}, {"received", &in.received},      {"deposit", &in.deposit},
            {"count", &in.count}, {"end", &in.end},         {"contractEnd", &in.contractEnd}, {"sgdh", &in.sgdh}};
        *f.value(field) = value;
        const auto refusal = saveCheckOut(r.env.db, QDate(2024, 7, 5), in);
        // QVERIFY leaves the test on failure, so the refusal is dereferenced below only when there
        // is one.
        QVERIFY(refusal);
        QTEST(refusal->message, "message");
        // No line is added, and the room's dqrq and the tenant's sfrz keep their seeded values, so
        // a refused form leaves no partial check-out.
        QCOMPARE(r.env.count("zf_fjsfmxlsb"), 0);
        QCOMPARE(r.env.scalar("select dqrq from zf_fjb"), QString("2024-06-30"));
        QCOMPARE(r.env.scalar("select sfrz from zf_fkxxb"), QString("是"));
    }

    // Both amounts are 0 and the form is otherwise valid, which leaves the room's state as the
    // only ground for refusal.
    void vacantRoomIsRefused()
    {
        LetRoom r;
        // No where clause is needed, as room 101 is the only room in this environment.
        r.env.db.execRaw("update zf_fjb set fjzt='空闲'");
        CheckOutInput in = r.input("0", "0");
        QCOMPARE(checkCheckOut(r.env.db, in)->message, QString("此房间不是已租状态，不能退租！"));
    }

    // Lists the three columns in which the variants differ. Check-out clears the contract number
    // and the reading, settlement keeps the contract number, and cancellation keeps the reading;
    // only cancellation moves yjrq.
    void resetVariantsClearWhatTheyOwn_data()
    {
        QTest::addColumn<int>("variant");
        QTest::addColumn<QString>("htbhz");
        QTest::addColumn<QString>("dbds");
        QTest::addColumn<QString>("yjrq");
        QTest::newRow("check-out") << int(RoomReset::CheckOut) << ""
                                   << "0"
                                   << "2024-06-25";
        QTest::newRow("settlement") << int(RoomReset::Settlement) << "HT2401010010001"
                                    << "0"
                                    << "2024-06-25";
        // yjrq becomes the reset date plus 1200 days: 2024-07-29 gives 2027-11-11.
        QTest::newRow("cancellation") << int(RoomReset::Cancellation) << ""
                                      << "12"
                                      << "2027-11-11";
    }
    void resetVariantsClearWhatTheyOwn()
    {
        QFETCH(int, variant);
        LetRoom r;
        // Gives yjrq a known value first, so that a variant leaving it alone can be told from one
        // that clears or moves it.
        r.env.db.execRaw("update zf_fjb set yjrq='2024-06-25', fjydzt='预订'");
        resetRoom(r.env.db, "101", RoomReset(variant), QDate(2024, 7, 29));
        Query q(r.env.db, "select * from zf_fjb");
        q.open();
        // From here to the null dates, the expectations hold for all three variants: the room is
        // vacant, the tenant is detached and the amounts are zero.
        QCOMPARE(q.asString("fjzt"), QString("空闲"));
        QCOMPARE(q.asString("fkxm"), QString());
        QCOMPARE(q.asInt("fkiid"), 0);
        QCOMPARE(q.asInt("rs"), 0);
        QCOMPARE(q.asFloat("yjje"), 0.0);
        // The dates must be null; an empty string or a placeholder date would not pass.
        QVERIFY(q.isNull("ksrq") && q.isNull("dqrq") && q.isNull("htdqrq"));
        QTEST(q.asString("htbhz"), "htbhz");
        QTEST(q.asString("dbds"), "dbds");
        QTEST(q.asString("yjrq"), "yjrq");
    }
};

QTEST_MAIN(TestCheckOut)
#include "tst_checkout.moc"
