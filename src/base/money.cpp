#include "base/money.h"
#include "base/text.h"
#include <QLocale>
#include <algorithm>
#include <cmath>
#include <cstdint>

namespace lk {

double roundTo(double v, int decimals)
{
    if (!std::isfinite(v) || v == 0)
        return v;
    decimals = std::clamp(decimals, 0, 12);
    const double a = std::fabs(v);
    if (a >= 1e15)
        return v;  // no digit after the point survives 15 significant digits
    const int intDigits = a >= 1 ? int(std::floor(std::log10(a))) + 1 : 1;
    const int shown = std::max(0, 15 - intDigits);
    if (shown < decimals) {
        // 15 digits cannot hold the places (a total of 10^13 or more): the
        // double itself is rounded, as long as it holds every unit.
        const double p = std::pow(10.0, decimals);
        return a * p < 9e15 ? std::copysign(std::round(a * p) / p, v) : v;
    }
    const QString text = QLocale::c().toString(a, 'f', shown).remove(QLatin1Char(','));
    if (shown == decimals)
        return std::copysign(text.toDouble(), v);
    // Whole units of 10^-decimals from the text's digits, then the next digit
    // decides: at most 15 digits, so it fits an integer exactly.
    const qsizetype point = text.indexOf(QLatin1Char('.'));
    const QString digits = text.left(point) + text.mid(point + 1, decimals);
    std::int64_t units = digits.toLongLong();
    if (text.at(point + 1 + decimals).digitValue() >= 5)
        ++units;
    if (units == 0)
        return 0.0;
    return std::copysign(double(units) / std::pow(10.0, decimals), v);
}

QString fmtCents(qint64 cents)
{
    // Unsigned, so that the lowest qint64 has a magnitude too.
    const quint64 c = cents < 0 ? 0 - quint64(cents) : quint64(cents);
    QString s = QString::number(c / 100);
    if (c % 100 != 0) {
        s += QLatin1Char('.');
        s += QLatin1Char(char('0' + c % 100 / 10));
        if (c % 10 != 0)
            s += QLatin1Char(char('0' + c % 10));
    }
    return cents < 0 ? QLatin1Char('-') + s : s;
}

double roundCents(double v)
{
    return roundTo(v, 2);
}

qint64 amountCents(double v)
{
    // A stored amount is nearly always whole cents already, and far from
    // any half cent its rounding cannot differ: no decimal text needed.
    const double hundred = v * 100;
    const double whole = std::nearbyint(hundred);
    if (std::fabs(v) < kMoneyLimit && std::fabs(hundred - whole) < 1e-6)
        return qint64(whole);
    return std::llround(roundCents(v) * 100);
}

bool moneyInRange(double v)
{
    return std::isfinite(v) && std::fabs(roundCents(v)) < kMoneyLimit;
}

std::optional<double> money(double v)
{
    if (!moneyInRange(v))
        return std::nullopt;
    return roundCents(v);
}

int decimalsOf(const QString& number)
{
    QString t = number.trimmed();
    const qsizetype e = t.indexOf(QLatin1Char('e'), 0, Qt::CaseInsensitive);
    int exponent = 0;
    if (e >= 0) {
        exponent = t.mid(e + 1).toInt();
        t = t.left(e);
    }
    const qsizetype point = t.indexOf(QLatin1Char('.'));
    const int places = point < 0 ? 0 : int(t.size() - point - 1);
    return std::clamp(places - exponent, 0, 12);
}

QString tooLargeMessage(const QString& label)
{
    return label + QStringLiteral("太大，必须小于1000000000000！");
}

}  // namespace lk
