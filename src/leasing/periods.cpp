/*
 * Turns a period mode, a start date and a count into the end date, the day count and the rent of a
 * lease. The functions keep no state beyond the constant table in modeInfo and do not touch the
 * database. The mode itself comes from a price caption, which in turn comes from the room's rent
 * basis.
 */
#include "leasing/periods.h"
#include "base/money.h"
#include "base/words.h"

namespace lk::leasing {

// The entries are built once and live until the program ends, so callers may keep the reference.
const PeriodModeInfo& modeInfo(PeriodMode mode)
{
    static const PeriodModeInfo month{24, 1, QStringLiteral("月"), QStringLiteral("月租金"), QStringLiteral("yzjg")};
    static const PeriodModeInfo day{90, 30, QStringLiteral("天"), QStringLiteral("日租金"), QStringLiteral("rzjg")};
    static const PeriodModeInfo year{50, 1, QStringLiteral("年"), QStringLiteral("年租金"), QStringLiteral("nzjg")};
    switch (mode) {
    case PeriodMode::Month:
        return month;
    case PeriodMode::Day:
        return day;
    case PeriodMode::Year:
        return year;
    }
    return month;
}

QStringList countList(PeriodMode mode)
{
    QStringList out;
    const int n = modeInfo(mode).maxCount;
    out.reserve(n);
    for (int i = 1; i <= n; ++i)
        out << QString::number(i);
    return out;
}

// Adds the whole period first and steps back one day last: one month from 31 January 2024 reaches
// 29 February and ends on 28 February. Thirty days from 1 June end on 30 June.
QDate periodEnd(const QDate& start, PeriodMode mode, int count)
{
    if (!start.isValid())
        return {};
    switch (mode) {
    case PeriodMode::Month:
        return start.addMonths(count).addDays(-1);
    case PeriodMode::Year:
        return start.addMonths(12 * count).addDays(-1);
    case PeriodMode::Day:
        return start.addDays(qint64(count) - 1);
    }
    return {};
}

qint64 dayCount(const QDate& start, const QDate& end)
{
    return start.daysTo(end) + 1;
}

double priceFor(PeriodMode mode, const Prices& p)
{
    switch (mode) {
    case PeriodMode::Month:
        return p.yzjg;
    case PeriodMode::Day:
        return p.rzjg;
    case PeriodMode::Year:
        return p.nzjg;
    }
    return 0;
}

// By day the count is ignored: 45 days at 50 give 2250, whatever count says.
double rentDue(PeriodMode mode, qint64 count, qint64 days, const Prices& p)
{
    return roundCents(double(mode == PeriodMode::Day ? days : count) * priceFor(mode, p));
}

// Knows the captions of priceCaptionForBasis, not those of modeInfo: "月租金" would come back as Day.
PeriodMode modeFromPriceCaption(const QString& caption)
{
    if (caption == QStringLiteral("年租价"))
        return PeriodMode::Year;
    if (caption == QStringLiteral("月租价"))
        return PeriodMode::Month;
    return PeriodMode::Day;
}

QString priceCaptionForBasis(const QString& czlx)
{
    if (czlx == words::kPerMonth)
        return QStringLiteral("月租价");
    if (czlx == words::kPerDay)
        return QStringLiteral("日租价");
    if (czlx == words::kPerYear)
        return QStringLiteral("年租价");
    return {};
}

QString priceColumnForBasis(const QString& czlx)
{
    if (czlx == words::kPerMonth)
        return QStringLiteral("yzjg");
    if (czlx == words::kPerDay)
        return QStringLiteral("rzjg");
    if (czlx == words::kPerYear)
        return QStringLiteral("nzjg");
    return {};
}

}  // namespace lk::leasing
