/*
 * Checks the date and rent arithmetic of lease periods without a window or a database. A period
 * includes both its first and last day, so the expected end is the start plus the count, less one
 * day. The periodEnd rows carry an expected end and day count, and the days are taken from the end
 * just computed, which ties the two functions together. The other slots pin the tables behind the
 * period modes, the caption lookups and the rent formula.
 */
#include "leasing/periods.h"
#include <QtTest>

using namespace lk::leasing;
// Lets the enum travel through the QVariant-based data table. The macro has to stand outside any
// namespace and before the first use.
Q_DECLARE_METATYPE(PeriodMode)

class TestPeriods : public QObject {
    Q_OBJECT
private slots:
    void periodEnd_data()
    {
        QTest::addColumn<PeriodMode>("mode");
        QTest::addColumn<QDate>("start");
        QTest::addColumn<int>("count");
        QTest::addColumn<QDate>("end");
        QTest::addColumn<qint64>("days");

        const auto M = PeriodMode::Month, D = PeriodMode::Day, Y = PeriodMode::Year;
        // One month from 31 January is clamped to 28 February; less a day that is the 27th, 28
        // days with both ends counted.
        QTest::newRow("31st into February") << M << QDate(2023, 1, 31) << 1 << QDate(2023, 2, 27) << qint64(28);
        QTest::newRow("31st into leap February") << M << QDate(2024, 1, 31) << 1 << QDate(2024, 2, 28) << qint64(29);
        QTest::newRow("31st into April") << M << QDate(2024, 3, 31) << 1 << QDate(2024, 4, 29) << qint64(30);
        QTest::newRow("month end to month end") << M << QDate(2024, 4, 30) << 1 << QDate(2024, 5, 29) << qint64(30);
        QTest::newRow("twelve months of a leap year")
            << M << QDate(2024, 1, 1) << 12 << QDate(2024, 12, 31) << qint64(366);
        QTest::newRow("three months") << M << QDate(2024, 7, 1) << 3 << QDate(2024, 9, 30) << qint64(92);
        QTest::newRow("leap day plus twelve months")
            << M << QDate(2024, 2, 29) << 12 << QDate(2025, 2, 27) << qint64(365);
        QTest::newRow("month count 0") << M << QDate(2024, 5, 15) << 0 << QDate(2024, 5, 14) << qint64(0);
        // One month back from 15 May is 15 April, less a day 14 April; the day count goes negative
        // too instead of stopping at 0.
        QTest::newRow("negative month count") << M << QDate(2024, 5, 15) << -1 << QDate(2024, 4, 14) << qint64(-30);
        QTest::newRow("leap day plus a year") << Y << QDate(2024, 2, 29) << 1 << QDate(2025, 2, 27) << qint64(365);
        QTest::newRow("two years") << Y << QDate(2024, 1, 1) << 2 << QDate(2025, 12, 31) << qint64(731);
        QTest::newRow("year count 0") << Y << QDate(2024, 1, 1) << 0 << QDate(2023, 12, 31) << qint64(0);
        QTest::newRow("default thirty days") << D << QDate(2024, 1, 1) << 30 << QDate(2024, 1, 30) << qint64(30);
        QTest::newRow("one day") << D << QDate(2024, 1, 1) << 1 << QDate(2024, 1, 1) << qint64(1);
        QTest::newRow("days over leap day") << D << QDate(2024, 2, 28) << 3 << QDate(2024, 3, 1) << qint64(3);
        QTest::newRow("day count 0") << D << QDate(2024, 1, 1) << 0 << QDate(2023, 12, 31) << qint64(0);
    }
    void periodEnd()
    {
        QFETCH(PeriodMode, mode);
        QFETCH(QDate, start);
        QFETCH(int, count);
        QFETCH(QDate, end);
        QFETCH(qint64, days);
        // Qualified because the slot has the same name and would hide the function.
        const QDate got = lk::leasing::periodEnd(start, mode, count);
        QCOMPARE(got, end);
        QCOMPARE(dayCount(start, got), days);
    }

    void modes()
    {
        QCOMPARE(countList(PeriodMode::Month).size(), 24);
        QCOMPARE(countList(PeriodMode::Day).last(), QString("90"));
        QCOMPARE(countList(PeriodMode::Year).first(), QString("1"));
        QCOMPARE(modeInfo(PeriodMode::Day).defaultCount, 30);
        QCOMPARE(modeInfo(PeriodMode::Month).defaultCount, 1);
        QCOMPARE(modeInfo(PeriodMode::Year).unitCaption, QString("年"));
        QCOMPARE(modeInfo(PeriodMode::Day).priceCaption, QString("日租金"));

        QCOMPARE(modeFromPriceCaption("年租价"), PeriodMode::Year);
        QCOMPARE(modeFromPriceCaption("月租价"), PeriodMode::Month);
        QCOMPARE(modeFromPriceCaption("日租价"), PeriodMode::Day);
        // A caption without a known unit falls back to the day mode, whereas an unknown basis
        // gives an empty caption.
        QCOMPARE(modeFromPriceCaption("租价"), PeriodMode::Day);
        QCOMPARE(priceCaptionForBasis("月"), QString("月租价"));
        QCOMPARE(priceCaptionForBasis("周"), QString());
    }

    void rent()
    {
        // The prices stand in the order day, month, year.
        const Prices p{50, 1200, 12000};
        // By month and year the count counts, by day the day count.
        QCOMPARE(rentDue(PeriodMode::Month, 3, 92, p), 3600.0);
        QCOMPARE(rentDue(PeriodMode::Year, 2, 731, p), 24000.0);
        // 45 days × 50 = 2250; the count of 30 would give 1500.
        QCOMPARE(rentDue(PeriodMode::Day, 30, 45, p), 2250.0);
        QCOMPARE(rentDue(PeriodMode::Month, 0, 0, p), 0.0);
    }
};

// No application object is created, so a test needing an event loop or widgets does not belong
// here.
QTEST_APPLESS_MAIN(TestPeriods)
#include "tst_periods.moc"
