/*
 * Turns typed text into cent-rounded amounts and dates: a refused amount comes back as nullopt,
 * with its message left to a second call, while the date readers throw theirs.
 */
#include "finance/input.h"
#include "base/errors.h"
#include "base/money.h"
#include "base/text.h"
#include <cmath>

namespace lk::finance {

std::optional<double> readAmount(const QString& text)
{
    const auto v = parseNumber(text);
    if (!v || !moneyInRange(*v))
        return std::nullopt;
    return roundCents(*v);
}

QString amountError(const QString& text)
{
    // Parses again to tell the two refusals apart: a number out of range gets the size message,
    // text such as "abc" the other one.
    const auto v = parseNumber(text);
    if (v && !moneyInRange(*v))
        return QStringLiteral("金额“%1”太大，不能超过一万亿！").arg(text.trimmed());
    return QStringLiteral("“%1”不是有效的数字！").arg(text.trimmed());
}

QString dateError(const QString& text)
{
    return QStringLiteral("“%1”不是有效的日期！").arg(text.trimmed());
}

QDate optionalDate(const QString& text)
{
    if (text.trimmed().isEmpty())
        return {};
    const auto d = parseDate(text);
    if (!d)
        throw AppError(dateError(text));
    return *d;
}

QDate requiredDate(const QString& text)
{
    const auto d = parseDate(text);
    if (!d)
        throw AppError(dateError(text));
    return *d;
}

}  // namespace lk::finance
