#include "base/text.h"
#include "base/money.h"
#include <QLocale>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>

namespace lk {

QString fmtNum(double v)
{
    if (!std::isfinite(v))
        return QStringLiteral("0");
    if (v == 0)
        return QStringLiteral("0");
    const double a = std::fabs(v);
    int intDigits = a >= 1 ? int(std::floor(std::log10(a))) + 1 : 1;
    int decimals = 15 - intDigits;
    if (a < 1)
        decimals = 15 - (int(std::floor(std::log10(a))) + 1);
    decimals = std::clamp(decimals, 0, 20);
    QString s = QLocale::c().toString(v, 'f', decimals);
    s.remove(QLatin1Char(','));
    if (s.contains(QLatin1Char('.'))) {
        while (s.endsWith(QLatin1Char('0')))
            s.chop(1);
        if (s.endsWith(QLatin1Char('.')))
            s.chop(1);
    }
    if (s == QLatin1String("-0"))
        s = QStringLiteral("0");
    return s;
}

double round2(double v)
{
    return roundCents(v);
}

QString fmtDate(const QDate& d)
{
    return d.isValid() ? d.toString(QStringLiteral("yyyy-MM-dd")) : QString();
}

std::optional<QDate> parseDate(const QString& text)
{
    static const QRegularExpression re(QStringLiteral("^\\s*(\\d{4})-(\\d{1,2})-(\\d{1,2})\\s*$"));
    const auto m = re.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    QDate d(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    if (!d.isValid())
        return std::nullopt;
    return d;
}

QString fmtDateTime(const QDateTime& dt)
{
    if (!dt.isValid())
        return QString();
    if (dt.time() == QTime(0, 0))
        return fmtDate(dt.date());
    return dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QDateTime parseDateTime(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return {};
    if (auto d = parseDate(t))
        return QDateTime(*d, QTime(0, 0));
    return QDateTime::fromString(t, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

std::optional<double> parseNumber(const QString& text)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

std::optional<qint64> parseInteger(const QString& text)
{
    bool ok = false;
    const qint64 v = text.trimmed().toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return v;
}

namespace {
bool isControl(QChar c)
{
    const char16_t u = c.unicode();
    return u < 0x20 || (u >= 0x7F && u <= 0x9F) || u == 0x2028 || u == 0x2029;
}
}  // namespace

bool hasControlChars(const QString& text)
{
    return std::any_of(text.begin(), text.end(), isControl);
}

QString withoutControlChars(QString text)
{
    text.removeIf(isControl);
    return text;
}

bool isSuperOperator(const QString& operatorCode)
{
    return operatorCode.trimmed().toUpper() == QLatin1String("ADMIN");
}

}  // namespace lk
