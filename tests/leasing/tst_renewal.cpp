// Renewal rules: the same rows as a rent-out under the room's contract
// number, only for a let room.
#include "base/text.h"
#include "leasing/leasingfixture.h"
#include "leasing/periods.h"
#include "leasing/rentout.h"
#include <QtTest>

using namespace lk;
using namespace lk::leasing;
using namespace lk::test;

namespace {

// A room let until 2024-06-30 under a known contract number. The tenant starts with "否", so that a
// renewal can be seen to change it.
struct Renewal {
    TestEnv env;
    qint64 tenant = 0;
    Renewal()
    {
        tenant = addTenant(env, "张三", "13800000001", "否");
        addRoom(env, "101",
                {{"fjzt", "已租"},
                 {"fkiid", tenant},
                 {"fkxm", "张三"},
                 {"ksrq", QDate(2024, 6, 1)},
                 {"dqrq", QDate(2024, 6, 30)},
                 {"htbhz", "HT2406010010001"}});
    }
    // Builds the input as text, the way form fields deliver it, with dates and amounts that agree.
    // For three months: start 2024-07-01, end 2024-09-30, 92 days, rent due 3 × 1200 = 3600,
    // received in full. Tests that need a contradiction change single fields afterwards.
    RentOutInput input(int months) const
    {
        const QDate start = QDate(2024, 6, 30).addDays(1);
        const QDate end = periodEnd(start, PeriodMode::Month, months);
        RentOutInput in;
        in.fjbh = "101";
        in.fjmc = "房101";
        in.ssqy = "A区";
        in.fkxm = "张三";
        in.fkiid = QString::number(tenant);
        in.count = QString::number(months);
        in.start = fmtDate(start);
        in.end = fmtDate(end);
        in.days = QString::number(dayCount(start, end));
        in.contractEnd = in.end;
        in.rentDue = QString::number(1200 * months);
        in.received = in.rentDue;
        in.dbds = "0";
        in.sbds = "0";
        in.serial = "SF2407010010001";
        return in;
    }
};

}  // namespace

class TestRenewal : public QObject {
    Q_OBJECT
private slots:
    void periodStartsTheDayAfterTheEnd_data()
    {
        QTest::addColumn<int>("months");
        QTest::addColumn<QString>("end");
        QTest::addColumn<QString>("days");
        QTest::newRow("one month") << 1 << "2024-07-31"
                                   << "31";
        QTest::newRow("three months") << 3 << "2024-09-30"
                                      << "92";
    }
    void periodStartsTheDayAfterTheEnd()
    {
        QFETCH(int, months);
        Renewal r;
        RentOutInput in = r.input(months);
        QCOMPARE(in.start, QString("2024-07-01"));
        // QTEST compares with the column of that name in the current data row, so no QFETCH is
        // needed.
        QTEST(in.end, "end");
        QTEST(in.days, "days");
        in.contractEnd = "2024-06-30";  // as the rent-out left it: its lease end
        // The saving date lies before the old lease ends; the new period still comes from the
        // input.
        const LeaseSaved saved = saveRenewal(r.env.db, QDate(2024, 6, 28), in);
        QVERIFY(!saved.refusal);
        QCOMPARE(saved.contractNo, QString("HT2406010010001"));
        QCOMPARE(r.env.scalar("select dqrq from zf_fjb"), in.end);
        QCOMPARE(r.env.scalar("select htbhz from zf_fjb"), QString("HT2406010010001"));
        // The contract end stays as given although the new lease end is later.
        QCOMPARE(r.env.scalar("select htdqrq from zf_fjb"), QString("2024-06-30"));
        // Five days before the new end: 2024-07-31 gives 2024-07-26.
        QCOMPARE(r.env.scalar("select yjrq from zf_fjb"), fmtDate(parseDate(in.end)->addDays(-5)));
        QCOMPARE(r.env.scalar("select ssje from zf_fjsfmxlsb where fymc='房租租金'"), QString::number(1200 * months));
        QCOMPARE(r.env.scalar("select sfrz from zf_fkxxb"), QString("是"));
    }

    void renewingTwiceKeepsTheContractInTheHistory()
    {
        Renewal r;
        RentOutInput in = r.input(1);
        saveRenewal(r.env.db, QDate(2024, 6, 28), in);
        in.fkxm = "张三丰";  // an edited name goes everywhere, the id stays
        saveRenewal(r.env.db, QDate(2024, 6, 28), in);
        // Each renewal adds its own history row under the unchanged contract number. Only the
        // second row has the new name; the first keeps the old one.
        QCOMPARE(r.env.count("zf_fjczbakb", "htbhz='HT2406010010001'"), 2);
        QCOMPARE(r.env.count("zf_fjczbakb", "fkxm='张三丰'"), 1);
        QCOMPARE(r.env.scalar("select fkxm from zf_fjb"), QString("张三丰"));
        QCOMPARE(r.env.scalar("select fkiid from zf_fjb"), QString::number(r.tenant));
        QCOMPARE(r.env.count("zf_fjb", "htbhz like 'HT%'"), 1);
    }

    void onlyALetRoomIsRenewed()
    {
        Renewal r;
        // Changes the room in the database only. The input says nothing about it, so the refusal
        // must come from the stored state.
        r.env.db.execRaw("update zf_fjb set fjzt='空闲'");
        RentOutInput in = r.input(1);
        const auto refusal = saveRenewal(r.env.db, QDate(2024, 6, 28), in).refusal;
        QVERIFY(refusal);
        QCOMPARE(refusal->message, QString("此房间不是已租状态，不能续租！"));
        in = r.input(1);
        in.received = "abc";
        // The room is let again, so this refusal can only be about the amount.
        r.env.db.execRaw("update zf_fjb set fjzt='已租'");
        QCOMPARE(saveRenewal(r.env.db, QDate(2024, 6, 28), in).refusal->message, QString("实收金额必须是数字！"));
        // No charge line, no history row and the old lease end: a refused renewal writes nothing.
        QCOMPARE(r.env.count("zf_fjsfmxlsb"), 0);
        QCOMPARE(r.env.count("zf_fjczbakb"), 0);
        QCOMPARE(r.env.scalar("select dqrq from zf_fjb"), QString("2024-06-30"));
    }
};

QTEST_MAIN(TestRenewal)
#include "tst_renewal.moc"
