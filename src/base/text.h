#pragma once
#include <QDate>
#include <QDateTime>
#include <QString>
#include <optional>

namespace lk {

// A number as the program shows it: up to 15 significant digits, no
// exponent, no trailing zeros (8 -> "8", 0.1+0.2 -> "0.3").
QString fmtNum(double v);
// Money rounded to two decimals the way receipts round (half away from zero).
double round2(double v);

// Dates are shown and typed as "yyyy-MM-dd"; "yyyy-M-d" is accepted too.
QString fmtDate(const QDate& d);
std::optional<QDate> parseDate(const QString& text);
// "yyyy-MM-dd HH:mm:ss", or the date alone when the time is midnight.
QString fmtDateTime(const QDateTime& dt);
// A date alone, or "yyyy-MM-dd HH:mm:ss"; invalid otherwise.
QDateTime parseDateTime(const QString& text);

// Number typed by the user: std::nullopt when it is not a number.
std::optional<double> parseNumber(const QString& text);
std::optional<qint64> parseInteger(const QString& text);

// Line breaks and other control characters (C0, DEL, C1, U+2028/U+2029),
// which must never reach a one-line setting or code.
bool hasControlChars(const QString& text);
QString withoutControlChars(QString text);

// The super operator test: trimmed code, upper case, equal to "ADMIN".
bool isSuperOperator(const QString& operatorCode);

// A code (room number, operator code or id) as the clerk meant it: the
// blanks at its ends dropped, a copied cell's line break among them; what
// lies inside is left to the code's rules.
QString codeAsMeant(const QString& typed);

// At least one digit 0-9 and nothing else, not even a line break at the end.
bool isDigits(const QString& text);

}  // namespace lk
