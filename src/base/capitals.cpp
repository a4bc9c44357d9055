#include "base/capitals.h"
#include "base/money.h"

#include <QStringView>

#include <cmath>
#include <cstdint>
#include <optional>

namespace lk {

namespace {

const QString& capitalDigit(int d)
{
    static const QString digits[10] = {
        QStringLiteral("零"), QStringLiteral("壹"), QStringLiteral("贰"), QStringLiteral("叁"), QStringLiteral("肆"),
        QStringLiteral("伍"), QStringLiteral("陆"), QStringLiteral("柒"), QStringLiteral("捌"), QStringLiteral("玖")};
    return digits[d];
}

// Unit of the integer digit that has k digits to its right.
QString integerUnit(int k)
{
    if (k == 0)
        return QStringLiteral("元");
    switch (k % 4) {
    case 1:
        return QStringLiteral("拾");
    case 2:
        return QStringLiteral("佰");
    case 3:
        return QStringLiteral("仟");
    default:
        return k % 8 == 4 ? QStringLiteral("万") : QStringLiteral("亿");
    }
}

// |amount| in cents, rounded half away from zero on the text the user sees.
std::optional<std::int64_t> absoluteCents(double amount)
{
    if (!moneyInRange(amount))
        return std::nullopt;
    return std::llround(std::fabs(roundCents(amount)) * 100.0);
}

bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// Cents of a plain decimal text, rounded half away from zero; nullopt for
// anything else and for 10^12 or more.
std::optional<std::int64_t> centsOfText(const QString& amountText)
{
    const QString t = amountText.trimmed();
    const qsizetype point = t.indexOf(QLatin1Char('.'));
    const QStringView whole = QStringView(t).left(point < 0 ? t.size() : point);
    const QStringView decimals = point < 0 ? QStringView() : QStringView(t).mid(point + 1);
    if (whole.isEmpty() && decimals.isEmpty())
        return std::nullopt;  // empty, or a point alone
    for (const QStringView part : {whole, decimals})
        for (QChar c : part)
            if (!isDigit(c))
                return std::nullopt;

    std::int64_t yuan = 0;
    int significant = 0;
    for (QChar c : whole) {
        if (significant == 0 && c == QLatin1Char('0'))
            continue;  // leading zeros say nothing
        if (++significant > 12)
            return std::nullopt;
        yuan = yuan * 10 + c.digitValue();
    }
    std::int64_t cents = yuan * 100;
    for (int k = 0; k < 2 && k < decimals.size(); ++k)
        cents += decimals.at(k).digitValue() * (k == 0 ? 10 : 1);
    // The third decimal alone decides: the text is exact.
    if (decimals.size() > 2 && decimals.at(2).digitValue() >= 5)
        ++cents;
    if (cents >= std::int64_t(kMoneyLimit) * 100)
        return std::nullopt;
    return cents;
}

QString wording(std::int64_t cents)
{
    if (cents == 0)
        return QStringLiteral("零元整");

    QString result;
    bool pendingZero = false;

    // Below one yuan the wording starts at the first non-zero unit.
    const std::int64_t yuan = cents / 100;
    if (yuan > 0) {
        const QString digits = QString::number(yuan);
        const int n = int(digits.size());
        for (int i = 0; i < n; ++i) {
            const int d = digits.at(i).digitValue();
            const int k = n - 1 - i;
            if (d == 0) {
                pendingZero = true;
                // A section of zeros still closes with its unit, unless a
                // higher section unit already stands there (壹亿元, not 壹亿万元).
                if (k == 0)
                    result += QStringLiteral("元");
                else if (k % 8 == 0)
                    result += QStringLiteral("亿");
                else if (k % 4 == 0 && !result.endsWith(QStringLiteral("亿")))
                    result += QStringLiteral("万");
            } else {
                if (pendingZero)
                    result += QStringLiteral("零");
                result += capitalDigit(d) + integerUnit(k);
                pendingZero = false;
            }
        }
    }

    const int decimals[2] = {int(cents / 10 % 10), int(cents % 10)};
    for (int k = 1; k <= 2; ++k) {
        const int d = decimals[k - 1];
        if (d == 0) {
            pendingZero = true;
            continue;
        }
        // A zero before the 角 digit is not spoken (壹拾元伍角), one before the
        // 分 digit is (壹拾元零伍分); nothing is spoken before the first digit.
        if (pendingZero && k == 2 && !result.isEmpty())
            result += QStringLiteral("零");
        result += capitalDigit(d) + (k == 1 ? QStringLiteral("角") : QStringLiteral("分"));
        pendingZero = false;
    }

    if (!result.contains(QStringLiteral("分")))
        result += QStringLiteral("整");
    return result;
}

}  // namespace

QString AmountInChineseCapitals(const QString& amountText)
{
    const auto cents = centsOfText(amountText);
    return cents ? wording(*cents) : QString();
}

QString SignedAmountInChineseCapitals(double amount)
{
    const auto cents = absoluteCents(amount);
    if (!cents)
        return {};
    return (amount < 0 && *cents > 0 ? QStringLiteral("负") : QString()) + AmountInChineseCapitals(fmtCents(*cents));
}

}  // namespace lk
