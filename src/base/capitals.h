#pragma once
// Amounts in Chinese capital numerals, as receipts and payment notices print them.
#include <QString>

namespace lk {

// 1200.5 -> "壹仟贰佰元伍角整", 10.05 -> "壹拾元零伍分", 0 -> "零元整".
// The amount is first rounded to the cent (half away from zero, on the value
// as shown with 15 significant digits, so 1.005 gives 壹元零壹分). The sign is
// not worded: a negative amount gives the wording of its absolute value.
// Empty for NaN, infinities and amounts of 10^12 or more.
QString AmountInChineseCapitals(double amount);

// The same with "负" in front when the amount is still below zero after
// rounding: -35 -> "负叁拾伍元整".
QString SignedAmountInChineseCapitals(double amount);

}  // namespace lk
