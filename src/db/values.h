#pragma once
// Field conversions of the program, the one place where a stored value
// becomes a text, number, date or flag: null reads as "" / 0 / an invalid
// date / false, numbers show with up to 15 significant digits and no
// exponent, dates are read as stored ("yyyy-MM-dd" or "yyyy-MM-dd HH:mm:ss").
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVariant>

namespace lk {

QString valueToString(const QVariant& v);
double valueToFloat(const QVariant& v);
qint64 valueToInt(const QVariant& v);
QDate valueToDate(const QVariant& v);
bool valueToBool(const QVariant& v);

}  // namespace lk
