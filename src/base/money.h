#pragma once
// Exact money and meter arithmetic: amounts to the cent, half away from zero,
// on the decimal text the user sees; meter usage to the readings' decimals;
// nothing of 10^12 or more, which no receipt can state.
#include <QString>
#include <optional>

namespace lk {

// Amounts (and the numbers that multiply into them) must stay below this.
inline constexpr double kMoneyLimit = 1e12;

// v rounded half away from zero to `decimals` places, on its
// 15-significant-digit decimal form (1.005 -> 1.01, 2.675 -> 2.68).
double roundTo(double v, int decimals);
// Money to the cent: roundTo(v, 2).
double roundCents(double v);
// False for NaN, infinities and |v| >= 10^12 (after rounding to the cent).
bool moneyInRange(double v);
// The cent-rounded amount, or nullopt when it is out of range.
std::optional<double> money(double v);
// A stored amount in whole cents, as column totals add it up.
qint64 amountCents(double v);

// Decimal places of a typed number: "1300.1" -> 1, "12" -> 0, "1.50" -> 2.
int decimalsOf(const QString& number);

// The message for a number that is too large, naming the field.
QString tooLargeMessage(const QString& label);

}  // namespace lk
