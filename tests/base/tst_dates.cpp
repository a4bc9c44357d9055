/*
 * Checks the conversions between dates and their text: fmtDate() and fmtDateTime() one way,
 * parseDate() and parseDateTime() the other. Each "_data" slot fills a table, and QtTest runs the
 * slot of the same name once for each row. The two parsers refuse differently: parseDate() returns
 * an empty optional, parseDateTime() an invalid QDateTime.
 */
#include "base/text.h"

#include <QtTest>

using namespace lk;

// Dates as stored and shown: the usual four-digit years and the rest.
class TestDates : public QObject {
    Q_OBJECT
private slots:
    void shown_data()
    {
        QTest::addColumn<QDateTime>("dt");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("dateTime");
        // Without a time the value is midnight, which fmtDateTime() shows as the date alone.
        const auto at = [](int y, int m, int d, QTime t = QTime(0, 0)) { return QDateTime(QDate(y, m, d), t); };
        QTest::newRow("midnight") << at(2024, 1, 5) << "2024-01-05" << "2024-01-05";
        QTest::newRow("time") << at(2024, 12, 31, QTime(9, 5, 7)) << "2024-12-31" << "2024-12-31 09:05:07";
        // Only exact midnight drops the time: half a second later it is written, although the cut
        // milliseconds leave 00:00:00.
        QTest::newRow("just after midnight") << at(2024, 3, 1, QTime(0, 0, 0, 500)) << "2024-03-01"
                                             << "2024-03-01 00:00:00";
        QTest::newRow("last second") << at(9999, 12, 31, QTime(23, 59, 59)) << "9999-12-31" << "9999-12-31 23:59:59";
        QTest::newRow("year 1000") << at(1000, 2, 3, QTime(1, 2, 3)) << "1000-02-03" << "1000-02-03 01:02:03";
        // Years are filled up to four digits, and a fifth digit is kept, as the next row shows.
        QTest::newRow("year 999") << at(999, 2, 3) << "0999-02-03" << "0999-02-03";
        QTest::newRow("year 10000") << at(10000, 2, 3, QTime(4, 5, 6)) << "10000-02-03" << "10000-02-03 04:05:06";
        QTest::newRow("invalid") << QDateTime() << "" << "";
    }
    void shown()
    {
        QFETCH(QDateTime, dt);
        QFETCH(QString, date);
        QFETCH(QString, dateTime);
        QCOMPARE(fmtDate(dt.date()), date);
        QCOMPARE(fmtDateTime(dt), dateTime);
    }

    void typed_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDate>("date");  // invalid: refused
        QTest::newRow("stored") << "2024-02-29" << QDate(2024, 2, 29);
        QTest::newRow("no such day") << "2023-02-29" << QDate();
        QTest::newRow("month 13") << "2024-13-01" << QDate();
        QTest::newRow("month 00") << "2024-00-10" << QDate();
        // One-digit months and days are accepted, as are blanks around the text.
        QTest::newRow("short parts") << "2024-4-1" << QDate(2024, 4, 1);
        QTest::newRow("spaces") << " 2024-04-01 " << QDate(2024, 4, 1);
        QTest::newRow("ten characters, not a date") << "2024-0a-01" << QDate();
        QTest::newRow("slashes") << "2024/04/01" << QDate();
        // parseDate() takes no time part; such a text is for parseDateTime().
        QTest::newRow("with time") << "2024-04-01 10:00:00" << QDate();
        QTest::newRow("empty") << "" << QDate();
    }
    void typed()
    {
        QFETCH(QString, text);
        QFETCH(QDate, date);
        const auto got = parseDate(text);
        QCOMPARE(got.has_value(), date.isValid());
        // A refused text has no value to compare, and reading an empty optional is undefined.
        if (got)
            QCOMPARE(*got, date);
    }

    void storedDateTimes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDateTime>("dt");
        // The counterpart of fmtDateTime(): a date alone is read as midnight.
        QTest::newRow("date") << "2024-04-01" << QDateTime(QDate(2024, 4, 1), QTime(0, 0));
        QTest::newRow("date and time") << "2024-04-01 10:20:30" << QDateTime(QDate(2024, 4, 1), QTime(10, 20, 30));
        QTest::newRow("no such day") << "2024-04-31" << QDateTime();
        QTest::newRow("blank") << "  " << QDateTime();
    }
    void storedDateTimes()
    {
        QFETCH(QString, text);
        QFETCH(QDateTime, dt);
        // For refused texts both sides are invalid, and these compare equal.
        QCOMPARE(parseDateTime(text), dt);
    }
};

QTEST_GUILESS_MAIN(TestDates)
#include "tst_dates.moc"
