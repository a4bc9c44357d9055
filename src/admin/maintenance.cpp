#include "admin/maintenance.h"
#include "db/tdbhouse.h"
#include "db/query.h"
#include "db/transaction.h"
#include "base/words.h"

namespace lk::maintenance {

const QStringList& businessTables()
{
    static const QStringList t = {"zf_fjb",   "zf_fjczbakb", "zf_fjsfhzb", "zf_fjsfmxb", "zf_fjsfmxlsb",
                                  "zf_fkxxb", "zf_sdb",      "zf_spjhb",   "zf_ydb"};
    return t;
}

void initialiseData(Tdbhouse& db)
{
    Transaction t(db);
    for (const QString& table : businessTables())
        Query(db, "delete from " + table).exec();  // fixed names, never input
    t.commit();
}

int defaultCleanupYear(const QDate& today)
{
    return today.addDays(-365).year();
}

std::optional<int> parseYear(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty() || t.size() > 4)
        return std::nullopt;
    for (const QChar c : t)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    return t.toInt();
}

int clearMeterDetailsBefore(Tdbhouse& db, int year)
{
    Transaction t(db);
    int n = 0;
    for (const QString& kind : {words::kPower, words::kWater})
        n += Query(db, "delete from zf_fjsfmxb where sflx=:sflx and nf<:nf")
                 .bind("sflx", kind)
                 .bindInt("nf", year)
                 .exec();
    t.commit();
    return n;
}

}  // namespace lk::maintenance
