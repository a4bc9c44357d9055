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
// An amount in whole cents, exactly: 1199999999999988 -> "11999999999999.88",
// 150 -> "1.5", -5 -> "-0.05". fmtNum writes amounts and totals this way
// from their cents up to kCentsExact, where every cent has a double of its
// own, also past the 15 significant digits of other numbers.
QString fmtCents(qint64 cents);
inline constexpr double kCentsExact = 7e13;  // below 2^46: a double's step is under a cent
// Whole cents as an amount: the double nearest to it, which the program
// writes back from its cents (fmtNum).
inline double fromCents(qint64 cents)
{
    return double(cents) / 100.0;
}

// Decimal places of a typed number: "1300.1" -> 1, "12" -> 0, "1.50" -> 2.
int decimalsOf(const QString& number);

// The message for a number that is too large, naming the field.
QString tooLargeMessage(const QString& label);

}  // namespace lk
