/*
 * Turns a database value held in a QVariant into a text, number, date or flag, choosing the
 * conversion by the type it holds. The functions share no state, and a text that cannot be read as
 * a number counts as 0.
 */
#include "db/values.h"
#include "base/text.h"
#include "base/words.h"
#include <cmath>

namespace lk {

QString valueToString(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::UnknownType:
        return QString();
    case QMetaType::Double:
        return fmtNum(v.toDouble());
    case QMetaType::LongLong:
    case QMetaType::Int:
        return QString::number(v.toLongLong());
    case QMetaType::QByteArray:
        return QString::fromUtf8(v.toByteArray());
    default:
        return v.isNull() ? QString() : v.toString();
    }
}

double valueToFloat(const QVariant& v)
{
    if (v.isNull())
        return 0;
    if (v.typeId() == QMetaType::QString)
        return parseNumber(v.toString()).value_or(0);
    return v.toDouble();
}

qint64 valueToInt(const QVariant& v)
{
    if (v.isNull())
        return 0;
    if (v.typeId() == QMetaType::Double)
        return qint64(std::llround(v.toDouble()));
    if (v.typeId() == QMetaType::QString) {
        // Whole numbers are tried first because a double cannot hold every integer above 2^53:
        // 9007199254740993 would lose its last digit. A text such as "12.6" takes the second way
        // and rounds to 13.
        if (auto i = parseInteger(v.toString()))
            return *i;
        return qint64(std::llround(parseNumber(v.toString()).value_or(0)));
    }
    return v.toLongLong();
}

QDate valueToDate(const QVariant& v)
{
    if (v.isNull())
        return {};
    return parseDateTime(v.toString()).date();
}

bool valueToBool(const QVariant& v)
{
    if (v.isNull())
        return false;
    // Texts are matched by word, not by value: "2" is false, while the number 2 is true.
    if (v.typeId() == QMetaType::QString) {
        const QString s = v.toString().trimmed();
        return s == QLatin1String("1") || s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0
               || s == words::kYes;
    }
    return v.toLongLong() != 0;
}

}  // namespace lk
