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
    void limit();
};

void TestMoney::cents_data()
{
    QTest::addColumn<double>("v");
    QTest::addColumn<double>("rounded");
    QTest::addColumn<QString>("shown");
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
}

void TestMoney::cents()
{
    QFETCH(double, v);
    QFETCH(double, rounded);
    QFETCH(QString, shown);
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
    QVERIFY(!moneyInRange(std::nan("")));
    QCOMPARE(money(52.4799999999999), std::optional<double>(52.48));
    QVERIFY(!money(1e308));
}

QTEST_GUILESS_MAIN(TestMoney)
#include "tst_money.moc"
