/*
 * Brings the stored alarm dates of the let rooms up to date for a given lead, then lists those
 * that are due. The update must come first, because the list is chosen by the dates it writes.
 */
#include "finance/contractalarm.h"
#include "base/text.h"
#include "base/words.h"
#include "db/query.h"
#include "db/transaction.h"
#include <cstdlib>

namespace lk::contractalarm {

namespace {
constexpr qint64 kMaxDays = 100000;
}

std::optional<int> leadDays(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return 1;
    const auto n = parseInteger(t);
    if (!n || std::llabs(*n) > kMaxDays)
        return std::nullopt;
    // The limit above keeps the value well inside an int.
    return int(*n);
}

std::shared_ptr<const ResultSet> run(Tdbhouse& db, int leadDays, const QDate& today)
{
    Transaction t(db);
    Query up(db);
    up.add("update zf_fjb set cxhtdqrq= date(coalesce(nullif(trim(htdqrq),''), '1899-12-30'), :shift)");
    // Rooms whose alarm date is already right are not written again: a
    // second query with the same lead writes nothing.
    up.add("where fjzt= :fjzt ");
    // "is not" also counts a null alarm date as different; with "<>" such a room would never get
    // one.
    up.add("and cxhtdqrq is not date(coalesce(nullif(trim(htdqrq),''), '1899-12-30'), :shift)");
    // The sign is turned: a lead of 30 becomes "-30 days", so a contract ending 2024-05-31 is due
    // from 2024-05-01.
    up.bind("shift", QStringLiteral("%1 days").arg(-leadDays)).bind("fjzt", words::kLet).exec();
    Query q(db);
    q.add("select * from zf_fjb where cxhtdqrq<= :t0 and fjzt= :fjzt order by iid ");
    q.bindDate("t0", today).bind("fjzt", words::kLet).open();
    t.commit();
    return q.result();
}

}  // namespace lk::contractalarm
