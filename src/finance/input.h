#pragma once
// Reading typed amounts and dates for the finance windows: clear Chinese
// messages instead of a raw conversion failure, money to the cent.
#include <QDate>
#include <QString>
#include <optional>

namespace lk::finance {

// A refused save: the message and the field to correct.
template <class Field> struct FieldRefusal {
    QString message;
    Field field;
};

// Amounts of this size or more are refused.
constexpr double kMaxAmount = 1e12;

// A typed amount rounded to the cent; nullopt when it is no number or too large.
std::optional<double> readAmount(const QString& text);
// "“abc”不是有效的数字！" or the size message, for a text readAmount refused.
QString amountError(const QString& text);

// An optional date box: empty gives an invalid QDate (no condition), a text
// that is no date throws AppError "“abc”不是有效的日期！".
QDate optionalDate(const QString& text);
// A required date: empty or no date throws with the same message.
QDate requiredDate(const QString& text);
QString dateError(const QString& text);

}  // namespace lk::finance
