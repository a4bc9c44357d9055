#pragma once
// Period rules of the lease dialogs: a rent period is counted by month, by
// day or by year from a start date; the count gives the end date, the number
// of days (both ends included) and the rent due.
#include <QDate>
#include <QString>
#include <QStringList>

namespace lk::leasing {

enum class PeriodMode { Month, Day, Year };

struct PeriodModeInfo {
    int maxCount;  // count list 1..maxCount
    int defaultCount;
    QString unitCaption;   // "月", "天", "年"
    QString priceCaption;  // caption of the price after a period switch
    QString priceColumn;   // zf_fjb column holding the price of this mode
};

const PeriodModeInfo& modeInfo(PeriodMode mode);
QStringList countList(PeriodMode mode);

// End of a period of `count` units from `start`. Calendar months keep the
// day of the month, clamped to the end of a shorter month; then one day back.
// Count 0 gives the day before the start; negative counts are used as they are.
QDate periodEnd(const QDate& start, PeriodMode mode, int count);
// Days from start to end, both included (0 when end is the day before start).
qint64 dayCount(const QDate& start, const QDate& end);

// Rent due: by month and by year the count times the price, by day the day
// count times the day price.
struct Prices {
    double rzjg = 0;  // per day
    double yzjg = 0;  // per month
    double nzjg = 0;  // per year
};
double priceFor(PeriodMode mode, const Prices& p);
double rentDue(PeriodMode mode, qint64 count, qint64 days, const Prices& p);

// The mode the lease dialogs choose from the price caption the board set:
// "年租价" by year, "月租价" by month, anything else by day.
PeriodMode modeFromPriceCaption(const QString& caption);
// The board's price caption for a room's rent basis czlx ("月", "日", "年");
// empty for any other basis (the dialog keeps its design caption).
QString priceCaptionForBasis(const QString& czlx);
// The zf_fjb price column for a rent basis; empty for any other basis.
QString priceColumnForBasis(const QString& czlx);

}  // namespace lk::leasing
