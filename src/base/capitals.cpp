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

QString SignedAmountInChineseCapitals(double amount)
{
    const auto cents = absoluteCents(amount);
    if (!cents)
        return {};
    return (amount < 0 && *cents > 0 ? QStringLiteral("负") : QString()) + wording(*cents);
}

}  // namespace lk
