/*
 * Empties the business tables for a fresh start and deletes old meter details, each job inside a
 * single transaction. Step counting and emptying both weigh a table by its highest row id, so the
 * progress ends exactly on the total only when no rows are added between the two calls.
 */
#include "admin/maintenance.h"
#include "db/tdbhouse.h"
#include "base/services.h"
#include "base/words.h"

namespace lk::maintenance {

const QStringList& businessTables()
{
    static const QStringList t = {"zf_fjb",   "zf_fjczbakb", "zf_fjsfhzb", "zf_fjsfmxb", "zf_fjsfmxlsb",
                                  "zf_fkxxb", "zf_sdb",      "zf_spjhb",   "zf_ydb"};
    return t;
}

namespace {

// About the rows of a table, from its highest row id (read from the index
// alone, unlike a count).
qint64 tableWeight(Tdbhouse& db, const QString& table)
{
    Query q(db, "select coalesce(max(rowid), 0) as n from " + table);  // fixed names, never input
    q.open();
    // The added 1 lets an empty table count as a step: a highest id of 0 weighs 1.
    return q.asInt("n") + 1;
}

}  // namespace

qint64 initialisationSteps(Tdbhouse& db)
{
    qint64 n = 0;
    for (const QString& table : businessTables())
        n += tableWeight(db, table);
    return n + 1;  // and the commit
}

void initialiseData(Tdbhouse& db, ProgressTask* progress)
{
    // Weights are read before the deletes, because an emptied table would weigh only 1.
    QVector<qint64> weights;
    if (progress)
        for (const QString& table : businessTables())
            weights << tableWeight(db, table);
    Transaction t(db);
    qint64 done = 0;
    for (int i = 0; i < businessTables().size(); ++i) {
        Query(db, "delete from " + businessTables()[i]).exec();  // fixed names, never input
        if (progress)
            progress->advance(done += weights[i]);
    }
    t.commit();
    if (progress)
        progress->advance(done + 1);
}

int defaultCleanupYear(const QDate& today)
{
    // In a leap year this can stay in the same year: 31 December 2024 goes back to 1 January 2024.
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
    // At most four digits reach this point, so the result lies between 0 and 9999 and cannot
    // overflow.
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
