/*
 * Reads settled lines from zf_fjsfmxb for one room and one tenant, without writing anything.
 * paidDetails runs one shared condition through two queries, for the rows and for their total,
 * while paidMeterLines adds year and month to its SQL only when they are given.
 */
#include "charging/paidviews.h"
#include "base/money.h"
#include "base/errors.h"
#include "base/text.h"
#include "charging/chargelines.h"
#include "base/words.h"
#include "db/query.h"

namespace lk::charging {

PaidDetails paidDetails(Tdbhouse& db, const QString& fjbh, qint64 fkiid, const QDate& from, const QDate& to)
{
    // Charge dates may carry a time: the end day counts whole.
    const auto where = [&](Query& q) {
        // From 1 May to 31 May selects sfrq from 1 May up to, but not including, 1 June.
        q.add("where fjbh=:fjbh and fkiid=:fkiid and sfrq >= :rq0 and sfrq < :rq1");
        q.bind("fjbh", fjbh).bindInt("fkiid", fkiid).bindDate("rq0", from).bindDate("rq1", to.addDays(1));
    };
    PaidDetails d;
    Query list(db);
    list.add("select * from zf_fjsfmxb");
    where(list);
    list.add("order by iid");
    list.open();
    d.rows = list.result();
    Query sum(db);
    // Summed in whole cents and converted once, so fractions do not drift.
    sum.add("select lk_cents(ssje) as expr1001 from zf_fjsfmxb");
    where(sum);
    sum.open();
    d.total = fromCents(sum.asInt("expr1001"));
    return d;
}

std::shared_ptr<const ResultSet> paidMeterLines(Tdbhouse& db, const QString& fjbh, qint64 fkiid, bool power,
                                                const QString& year, const QString& month)
{
    Query q(db);
    q.add("select * from zf_fjsfmxb where fjbh=:fjbh and sflx=:sflx and fkiid=:fkiid");
    q.bind("fjbh", fjbh).bind("sflx", power ? words::kPower : words::kWater).bindInt("fkiid", fkiid);
    // Blank text adds no condition; text that is no whole number throws before the query is
    // opened.
    if (!year.trimmed().isEmpty()) {
        const auto y = parseInteger(year);
        if (!y)
            throw AppError(QStringLiteral("年份必须是数字！"));
        q.add("and nf=:nf").bindInt("nf", *y);
    }
    if (!month.trimmed().isEmpty()) {
        const auto m = parseInteger(month);
        if (!m)
            throw AppError(QStringLiteral("月份必须是数字！"));
        q.add("and yf=:yf").bindInt("yf", *m);
    }
    q.add("order by yf, iid");
    q.open();
    return q.result();
}

}  // namespace lk::charging
