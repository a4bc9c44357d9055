/*
 * Checks how amounts are written in Chinese capitals, through two functions with a table each. The
 * one that takes text accepts plain unsigned decimals and rounds on the digits as typed, while the
 * one that takes a double also words negative amounts. Both round to the cent, and both give an
 * empty string from 10^12 upwards or for input that is no usable amount. The tables share many
 * amounts, so a change to the wording usually has to be made in both.
 */
#include "base/capitals.h"

#include <QtTest>

#include <cmath>
#include <limits>

using namespace lk;
using namespace Qt::StringLiterals;

class TestCapitals : public QObject {
    Q_OBJECT
private slots:
    void textWording_data();
    void textWording();
    void wording_data();
    void wording();
};

void TestCapitals::textWording_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("wording");

    // The input also serves as the row's name. The two rows with non-ASCII digits at the end are
    // added directly, with a readable name.
    const auto row = [](const char* text, const QString& wording) { QTest::newRow(text) << QString(text) << wording; };
    row("1", u"壹元整"_s);
    row("15", u"壹拾伍元整"_s);
    row("105", u"壹佰零伍元整"_s);
    row("1005", u"壹仟零伍元整"_s);
    row("10005", u"壹万零伍元整"_s);
    row("100000", u"壹拾万元整"_s);
    row("12345678", u"壹仟贰佰叁拾肆万伍仟陆佰柒拾捌元整"_s);
    row("100000001", u"壹亿零壹元整"_s);
    row("100010000", u"壹亿零壹万元整"_s);
    row("10.5", u"壹拾元伍角整"_s);
    row("1200.50", u"壹仟贰佰元伍角整"_s);
    row("10.05", u"壹拾元零伍分"_s);
    row("2.34", u"贰元叁角肆分"_s);
    row("999999999999.99", u"玖仟玖佰玖拾玖亿玖仟玖佰玖拾玖万玖仟玖佰玖拾玖元玖角玖分"_s);
    // A zero amount and one below a yuan are read as people say them.
    row("0", u"零元整"_s);
    row("0.00", u"零元整"_s);
    row("0.5", u"伍角整"_s);
    row("0.05", u"伍分"_s);
    // Forms a field's text may take.
    row("007", u"柒元整"_s);
    row("000000000000001", u"壹元整"_s);
    row("12.", u"壹拾贰元整"_s);
    row(".5", u"伍角整"_s);
    row(" 15 ", u"壹拾伍元整"_s);
    row("1200.500", u"壹仟贰佰元伍角整"_s);
    // Past the cent: half away from zero on the text itself.
    row("1.005", u"壹元零壹分"_s);
    row("1.00499999", u"壹元整"_s);
    // The carry runs through every digit: 9.995 becomes 10.00, which has no cents left and so ends
    // in 整.
    row("9.995", u"壹拾元整"_s);
    row("0.004", u"零元整"_s);
    // What no receipt can state, and what is not a plain amount, gets no wording.
    row("1000000000000", QString());
    // Below the limit as typed, but rounding to the cent gives 1000000000000.00. The limit has to
    // be tested after rounding.
    row("999999999999.995", QString());
    row("", QString());
    row(" ", QString());
    row(".", QString());
    row("-35", QString());
    row("+35", QString());
    row("1,200", QString());
    row("1e3", QString());
    row("1.2.3", QString());
    row("12 3", QString());
    row("abc", QString());
    QTest::newRow("full-width digits") << u"１２"_s << QString();
    QTest::newRow("a digit of another script") << u"١٢"_s << QString();
}

void TestCapitals::textWording()
{
    QFETCH(QString, text);
    QFETCH(QString, wording);
    // QCOMPARE treats a null and an empty QString as equal, so the rows without wording accept
    // either.
    QCOMPARE(AmountInChineseCapitals(text), wording);
}

void TestCapitals::wording_data()
{
    QTest::addColumn<double>("amount");
    QTest::addColumn<QString>("signedText");

    const auto row = [](const char* name, double amount, const QString& text) {
        QTest::newRow(name) << amount << text;
    };
    row("1", 1, u"壹元整"_s);
    row("15", 15, u"壹拾伍元整"_s);
    row("95", 95, u"玖拾伍元整"_s);
    row("105", 105, u"壹佰零伍元整"_s);
    row("1000", 1000, u"壹仟元整"_s);
    row("1005", 1005, u"壹仟零伍元整"_s);
    row("1200", 1200, u"壹仟贰佰元整"_s);
    row("10005", 10005, u"壹万零伍元整"_s);
    // The gap between 万 and the tens is read with a single 零, although both the thousands and the
    // hundreds are missing.
    row("10010", 10010, u"壹万零壹拾元整"_s);
    row("100000", 100000, u"壹拾万元整"_s);
    row("120000", 120000, u"壹拾贰万元整"_s);
    row("1000001", 1000001, u"壹佰万零壹元整"_s);
    row("12345678", 12345678, u"壹仟贰佰叁拾肆万伍仟陆佰柒拾捌元整"_s);
    row("100000000", 100000000, u"壹亿元整"_s);
    row("100000001", 100000001, u"壹亿零壹元整"_s);
    row("100010000", 100010000, u"壹亿零壹万元整"_s);
    row("100005000", 100005000, u"壹亿零伍仟元整"_s);
    row("1000000000", 1000000000, u"壹拾亿元整"_s);
    row("1234567890.12", 1234567890.12, u"壹拾贰亿叁仟肆佰伍拾陆万柒仟捌佰玖拾元壹角贰分"_s);
    row("5000000000", 5e9, u"伍拾亿元整"_s);
    row("987654321098.76", 987654321098.76, u"玖仟捌佰柒拾陆亿伍仟肆佰叁拾贰万壹仟零玖拾捌元柒角陆分"_s);
    row("999999999999.99", 999999999999.99, u"玖仟玖佰玖拾玖亿玖仟玖佰玖拾玖万玖仟玖佰玖拾玖元玖角玖分"_s);
    row("10.5", 10.5, u"壹拾元伍角整"_s);
    row("1200.50", 1200.50, u"壹仟贰佰元伍角整"_s);
    row("10.05", 10.05, u"壹拾元零伍分"_s);
    row("101.1", 101.1, u"壹佰零壹元壹角整"_s);
    row("2.34", 2.34, u"贰元叁角肆分"_s);
    row("2.04", 2.04, u"贰元零肆分"_s);
    row("0", 0, u"零元整"_s);
    row("0.5", 0.5, u"伍角整"_s);
    row("0.05", 0.05, u"伍分"_s);
    row("0.55", 0.55, u"伍角伍分"_s);
    // The sum is 0.30000000000000004 as a double, and the tail must not leak into the wording.
    row("0.1+0.2", 0.1 + 0.2, u"叁角整"_s);
    row("0.005 rounds up", 0.005, u"壹分"_s);
    row("0.004 rounds down", 0.004, u"零元整"_s);
    // The nearest double lies just below 1.005, so rounding its exact value would give 1.00. The
    // expected 1.01 comes from rounding the number as it is displayed, and the same holds for
    // 2.675.
    row("1.005 as shown", 1.005, u"壹元零壹分"_s);
    row("2.675 as shown", 2.675, u"贰元陆角捌分"_s);
    row("9.995 carries", 9.995, u"壹拾元整"_s);

    // The sign is worded as 负 here, whereas the text function gives no wording for "-35".
    QTest::newRow("-35") << -35.0 << u"负叁拾伍元整"_s;
    QTest::newRow("-50") << -50.0 << u"负伍拾元整"_s;
    QTest::newRow("-0.05") << -0.05 << u"负伍分"_s;
    // The sign is decided after rounding: -0.001 becomes zero, and zero carries no 负.
    QTest::newRow("-0.001 is zero") << -0.001 << u"零元整"_s;
    QTest::newRow("-0.0") << -0.0 << u"零元整"_s;

    // Amounts a receipt cannot state are not worded at all.
    QTest::newRow("10^12") << 1e12 << QString();
    QTest::newRow("rounds to 10^12") << 999999999999.995 << QString();
    QTest::newRow("-10^12") << -1e12 << QString();
    QTest::newRow("1e308") << 1e308 << QString();
    // NaN compares false with every limit, so a plain range test would not catch it.
    QTest::newRow("NaN") << std::nan("") << QString();
    QTest::newRow("infinity") << -std::numeric_limits<double>::infinity() << QString();
}

void TestCapitals::wording()
{
    QFETCH(double, amount);
    QFETCH(QString, signedText);
    QCOMPARE(SignedAmountInChineseCapitals(amount), signedText);
}

QTEST_MAIN(TestCapitals)
#include "tst_capitals.moc"
