/*
 * Turns numbers, dates and typed codes into text and back. Dates take a hand-written path for the
 * plain stored form and fall back to Qt's pattern or a regular expression otherwise. The date-time
 * functions build on the date ones, a date alone standing for midnight. Parsers report bad input
 * through an empty optional or an invalid QDateTime and do not throw.
 */
#include "base/text.h"
#include "base/fieldtext.h"
#include "base/money.h"
#include <QLocale>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>

namespace lk {

QString fmtNum(double v)
{
    if (!std::isfinite(v))
        return QStringLiteral("0");
    // Also catches -0.0, which compares equal to 0.
    if (v == 0)
        return QStringLiteral("0");
    const double a = std::fabs(v);
    if (a < kCentsExact) {
        // Amounts and totals are written from their cents: when v is the
        // double nearest to a number of cents, that number is what it holds,
        // also past the 15 significant digits of other numbers (a total of
        // 11999999999999.88 keeps its cents).
        const qint64 cents = std::llround(v * 100);
        if (double(cents) / 100.0 == v)
            return fmtCents(cents);
    }
    // The digits before the point leave the rest of the 15 for decimals: 1234.5678 has log10 of
    // about 3.09, so 4 digits and 11 decimals.
    int intDigits = a >= 1 ? int(std::floor(std::log10(a))) + 1 : 1;
    int decimals = 15 - intDigits;
    // Zeros after the point are not significant, so small values get more decimals: 0.00123 has a
    // floor of -3, giving 15 - (-2) = 17.
    if (a < 1)
        decimals = 15 - (int(std::floor(std::log10(a))) + 1);
    decimals = std::clamp(decimals, 0, 20);
    QString s = QLocale::c().toString(v, 'f', decimals);
    s.remove(QLatin1Char(','));
    if (s.contains(QLatin1Char('.'))) {
        while (s.endsWith(QLatin1Char('0')))
            s.chop(1);
        if (s.endsWith(QLatin1Char('.')))
            s.chop(1);
    }
    // A tiny negative such as -1e-30 rounds to zero at the 20 decimals allowed and may keep its
    // sign.
    if (s == QLatin1String("-0"))
        s = QStringLiteral("0");
    return s;
}

double round2(double v)
{
    return roundCents(v);
}

namespace {

// Dates of four-digit years are written by hand: QDate::toString goes
// through the locale and calendar for every date, and statements bind many.
void putDigits(QChar*& out, int v, int digits)
{
    // Fills from the last place back, so 7 in two digits becomes "07"; the caller's pointer then
    // moves past them.
    for (int i = digits - 1; i >= 0; --i, v /= 10)
        out[i] = QLatin1Char(char('0' + v % 10));
    out += digits;
}

bool fourDigitYear(const QDate& d)
{
    return d.year() >= 1000 && d.year() <= 9999;
}

QString writeDate(const QDate& d, const QTime* t)
{
    // The text starts uninitialized, so the writes below must fill exactly 10 or 19 characters.
    QString s(t ? 19 : 10, Qt::Uninitialized);
    QChar* out = s.data();
    int y = 0, m = 0, day = 0;
    d.getDate(&y, &m, &day);
    putDigits(out, y, 4);
    *out++ = QLatin1Char('-');
    putDigits(out, m, 2);
    *out++ = QLatin1Char('-');
    putDigits(out, day, 2);
    if (t) {
        *out++ = QLatin1Char(' ');
        putDigits(out, t->hour(), 2);
        *out++ = QLatin1Char(':');
        putDigits(out, t->minute(), 2);
        *out++ = QLatin1Char(':');
        putDigits(out, t->second(), 2);
    }
    return s;
}

int digitAt(const QString& s, int i)
{
    const char16_t c = s.at(i).unicode();
    return c >= u'0' && c <= u'9' ? int(c - u'0') : -1;
}

}  // namespace

QString fmtDate(const QDate& d)
{
    if (!d.isValid())
        return QString();
    if (fourDigitYear(d))
        return writeDate(d, nullptr);
    return d.toString(QStringLiteral("yyyy-MM-dd"));
}

std::optional<QDate> parseDate(const QString& text)
{
    // "yyyy-MM-dd" as stored, without the pattern
    if (text.size() == 10 && text.at(4) == QLatin1Char('-') && text.at(7) == QLatin1Char('-')) {
        static constexpr int kAt[8] = {0, 1, 2, 3, 5, 6, 8, 9};
        int v[8];
        // The loop stops at the first character that is no digit and leaves the rest of v unset,
        // so v is read only when all eight passed.
        bool digits = true;
        for (int k = 0; k < 8 && digits; ++k)
            digits = (v[k] = digitAt(text, kAt[k])) >= 0;
        if (digits) {
            const QDate d(v[0] * 1000 + v[1] * 100 + v[2] * 10 + v[3], v[4] * 10 + v[5], v[6] * 10 + v[7]);
            // The form was right but the day does not exist, as in "2023-02-30"; the pattern below
            // could not save it.
            if (!d.isValid())
                return std::nullopt;
            return d;
        }
    }
    static const QRegularExpression re(QStringLiteral("^\\s*(\\d{4})-(\\d{1,2})-(\\d{1,2})\\s*$"));
    const auto m = re.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    QDate d(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    if (!d.isValid())
        return std::nullopt;
    return d;
}

QString fmtDateTime(const QDateTime& dt)
{
    if (!dt.isValid())
        return QString();
    const QDate d = dt.date();
    const QTime t = dt.time();
    // Compared to the millisecond: half a second past midnight is still written with "00:00:00".
    if (t == QTime(0, 0))
        return fmtDate(d);
    if (fourDigitYear(d))
        return writeDate(d, &t);
    return dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QDateTime parseDateTime(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return {};
    if (auto d = parseDate(t))
        return QDateTime(*d, QTime(0, 0));
    return QDateTime::fromString(t, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

std::optional<double> parseNumber(const QString& text)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

std::optional<qint64> parseInteger(const QString& text)
{
    bool ok = false;
    const qint64 v = text.trimmed().toLongLong(&ok);
    // Also refuses empty text, decimals such as "12.0" and values beyond 64 bits.
    if (!ok)
        return std::nullopt;
    return v;
}

namespace {
bool isControl(QChar c)
{
    return fieldtext::isControl(c.unicode());
}
}  // namespace

bool hasControlChars(const QString& text)
{
    return std::any_of(text.begin(), text.end(), isControl);
}

QString withoutControlChars(QString text)
{
    text.removeIf(isControl);
    return text;
}

bool isSuperOperator(const QString& operatorCode)
{
    return operatorCode.trimmed().toUpper() == QLatin1String("ADMIN");
}

QString codeAsMeant(const QString& typed)
{
    qsizetype from = 0, to = typed.size();
    // Text of blanks alone brings from up to to, so the second loop does not run and the result is
    // empty.
    while (from < to && fieldtext::isBlank(typed.at(from).unicode()))
        ++from;
    while (to > from && fieldtext::isBlank(typed.at(to - 1).unicode()))
        --to;
    return typed.mid(from, to - from);
}

bool isDigits(const QString& text)
{
    // all_of is true for empty text, hence the separate test.
    return !text.isEmpty()
           && std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

}  // namespace lk
