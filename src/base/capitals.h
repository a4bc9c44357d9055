#pragma once
// Amounts in Chinese capital numerals, as receipts and payment notices print them.
#include <QString>

namespace lk {

// The wording of a non-negative amount's decimal text: "1200.50" ->
// "壹仟贰佰元伍角整", "10.05" -> "壹拾元零伍分", "0" -> "零元整", "0.5" ->
// "伍角整". The text is digits with an optional point and decimals, blanks
// around it allowed; more than two decimals are rounded to the cent, half
// away from zero ("1.005" -> 壹元零壹分). Empty for any other text (empty,
// a sign, separators, letters, an exponent) and for 10^12 or more: no
// receipt states those.
QString AmountInChineseCapitals(const QString& amountText);

// 1200.5 -> "壹仟贰佰元伍角整", -35 -> "负叁拾伍元整". The amount is first
// rounded to the cent (half away from zero, on the value as shown with 15
// significant digits, so 1.005 gives 壹元零壹分); "负" comes in front when it
// is still below zero then. Empty for NaN, infinities and amounts of 10^12
// or more.
QString SignedAmountInChineseCapitals(double amount);

}  // namespace lk
