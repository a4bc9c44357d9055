/*
 * Runs rounding, printing and range checks on money amounts as Qt tests, most of them
 * table-driven. A _data function fills a table, and the slot it is named after runs once per row,
 * fetching columns by the names and types declared there. Amounts appear both as doubles and as
 * whole cents in a qint64, and the two forms must print the same text wherever a double can still
 * tell cents apart.
 */
#include "base/money.h"
#include "base/text.h"

#include <QtTest>

#include <cmath>
#include <limits>

using namespace lk;

class TestMoney : public QObject {
    Q_OBJECT
private slots:
    void cents_data();
    void cents();
    void centsText_data();
    void centsText();
    void limit();
};

void TestMoney::cents_data()
{
    QTest::addColumn<double>("v");
    QTest::addColumn<double>("rounded");
    QTest::addColumn<QString>("shown");
    // The nearest double to 1.005 lies just below it, so plain scaling by 100 and rounding would
    // give 1.00. The expected 1.01 follows the decimal the user sees.
    QTest::newRow("1.005 as shown") << 1.005 << 1.01 << "1.01";
    QTest::newRow("2.675 as shown") << 2.675 << 2.68 << "2.68";
    QTest::newRow("-1.005 away from zero") << -1.005 << -1.01 << "-1.01";
    QTest::newRow("0.004") << 0.004 << 0.0 << "0";
    QTest::newRow("float product") << 65.6 * 0.8 << 52.48 << "52.48";
    QTest::newRow("binary artefact") << 52.4799999999999 << 52.48 << "52.48";
    QTest::newRow("12345678.125") << 12345678.125 << 12345678.13 << "12345678.13";
    // No nudge that grows with the amount.
    QTest::newRow("5e9") << 5e9 << 5e9 << "5000000000";
    QTest::newRow("999999999999.99") << 999999999999.99 << 999999999999.99 << "999999999999.99";
    QTest::newRow("1.0e14 untouched") << 1e14 << 1e14 << "100000000000000";
    // Totals past 15 significant digits keep their cents.
    QTest::newRow("twelve of 999999999999.99") << 11999999999999.88 << 11999999999999.88 << "11999999999999.88";
    QTest::newRow("negative total") << -11999999999999.88 << -11999999999999.88 << "-11999999999999.88";
    QTest::newRow("total with a cent to round") << 12345678901234.565 << 12345678901234.57 << "12345678901234.57";
    // Below 2^46 (about 7.04e13) neighbouring doubles are 1/128 apart, less than a cent; above it
    // the gap is 1/64 and cents start to merge.
    QTest::newRow("highest exact total") << 69999999999999.99 << 69999999999999.99 << "69999999999999.99";
}

void TestMoney::centsText_data()
{
    QTest::addColumn<qint64>("cents");
    QTest::addColumn<QString>("shown");
    QTest::newRow("twelve receipts") << qint64(1199999999999988) << "11999999999999.88";
    // 2^53 + 1 has no exact double, so this text only comes out right if the cents stay an integer
    // throughout.
    QTest::newRow("past a double's cents") << qint64(9007199254740993) << "90071992547409.93";
    QTest::newRow("one cent below zero") << qint64(-5) << "-0.05";
    QTest::newRow("tenths") << qint64(150) << "1.5";
    QTest::newRow("whole") << qint64(-800) << "-8";
    QTest::newRow("zero") << qint64(0) << "0";
    // The lowest qint64 has no positive counterpart: negating it to print the digits would
    // overflow.
    QTest::newRow("lowest") << std::numeric_limits<qint64>::min() << "-92233720368547758.08";
}

void TestMoney::centsText()
{
    QFETCH(qint64, cents);
    QFETCH(QString, shown);
    QCOMPARE(fmtCents(cents), shown);
    // 7e15 cents is 7e13 in money, still under 2^46. Rows beyond that test the integer path alone.
    if (cents > -7000000000000000 && cents < 7000000000000000)
        QCOMPARE(fmtNum(fromCents(cents)), shown);
}

void TestMoney::cents()
{
    QFETCH(double, v);
    QFETCH(double, rounded);
    QFETCH(QString, shown);
    // QCOMPARE allows doubles a relative difference of about 1e-12, which is several whole units
    // at 1.2e13. The text comparison at the end is what pins the cents of large totals.
    QCOMPARE(roundCents(v), rounded);
    QCOMPARE(round2(v), rounded);
    QCOMPARE(fmtNum(roundCents(v)), shown);
}

void TestMoney::limit()
{
    QVERIFY(moneyInRange(999999999999.99));
    QVERIFY(moneyInRange(-999999999999.99));
    QVERIFY(!moneyInRange(999999999999.995));  // a cent more is 10^12
    QVERIFY(!moneyInRange(1e12));
    QVERIFY(!moneyInRange(-1e12));
    QVERIFY(!moneyInRange(1e308));
    QVERIFY(!moneyInRange(std::numeric_limits<double>::infinity()));
    // NaN compares false with everything, so a range check that only asks whether the amount is
    // too large would let it through.
    QVERIFY(!moneyInRange(std::nan("")));
    QCOMPARE(money(52.4799999999999), std::optional<double>(52.48));
    QVERIFY(!money(1e308));
}

QTEST_GUILESS_MAIN(TestMoney)
#include "tst_money.moc"
