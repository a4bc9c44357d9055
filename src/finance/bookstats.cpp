/*
 * Turns a room or owner filter into two statements over zf_cwb, one for the rows and one for their
 * sum. Nothing ties the two together but the conditions, so each is built by the same helpers from
 * the same arguments, and a condition added to one must be added to the other. Dates are parsed
 * before the first Query is made, so a bad date stops the call before any statement runs.
 */
#include "finance/bookstats.h"
#include "base/money.h"
#include "base/errors.h"
#include "base/text.h"
#include "finance/input.h"
#include "base/words.h"
#include "db/query.h"

namespace lk::finance {

namespace {

void addDates(Query& q, const QDate& from, const QDate& to)
{
    // Both ends are inclusive and independent: 2024-03-01 with an invalid end lists everything
    // from that day on.
    if (from.isValid())
        q.add("and rq >= :rq0").bindDate("rq0", from);
    if (to.isValid())
        q.add("and rq <= :rq1").bindDate("rq1", to);
}

// Expects a query whose one column is lk_cents(je) under the name expr1001. The sum stays in whole
// cents until here, so 1250 becomes 12.5 without adding up rounding errors.
double total(Query& s)
{
    s.open();
    const double v = fromCents(s.asInt("expr1001"));
    s.close();
    return v;
}

// The owner statistics name empty dates before anything runs.
std::pair<QDate, QDate> requiredRange(const QString& from, const QString& to)
{
    // Both boxes are tested before either is parsed, so an empty end date is reported first even
    // when the start date is unreadable.
    if (from.trimmed().isEmpty() || to.trimmed().isEmpty())
        throw AppError(QStringLiteral("日期不能为空！"));
    return {requiredDate(from), requiredDate(to)};
}

// skipUnnamed matters only for "所有". Its test drops rows whose yzxm is null as well as empty ones,
// since a comparison with null is not true.
void addOwner(Query& q, const QString& owner, bool skipUnnamed)
{
    if (owner != words::kAll)
        q.add("and yzxm = :yzxm").bind("yzxm", owner);
    else if (skipUnnamed)
        q.add("and yzxm <> ''");
}

}  // namespace

StatsResult roomEntries(Tdbhouse& db, const QString& room, const QString& from, const QString& to, RoomOrder order)
{
    const QDate d0 = optionalDate(from), d1 = optionalDate(to);
    StatsResult r;
    Query q(db);
    q.add("select * from zf_cwb where fjbh like :fjbh").bindStartsWith("fjbh", room);
    addDates(q, d0, d1);
    // iid settles ties, so entries of one room or one day keep their entry order.
    q.add(order == RoomOrder::Room ? "order by fjbh, iid" : "order by rq, iid");
    q.open();
    r.rows = q.result();
    Query s(db);
    s.add("select lk_cents(je) as expr1001 from zf_cwb where fjbh like :fjbh").bindStartsWith("fjbh", room);
    addDates(s, d0, d1);
    r.total = total(s);
    return r;
}

StatsResult roomSums(Tdbhouse& db, const QString& room, const QString& from, const QString& to)
{
    const QDate d0 = optionalDate(from), d1 = optionalDate(to);
    StatsResult r;
    Query q(db);
    // The divisor is 100.0 because whole-number division would lose the cents: 1250 / 100 gives
    // 12.
    q.add("select fjbh, fjmc, lk_cents(je) / 100.0 as expr1001 from zf_cwb where fjbh like :fjbh");
    q.bindStartsWith("fjbh", room);
    addDates(q, d0, d1);
    // A room number entered under two names gives two rows.
    q.add("group by fjbh, fjmc order by fjbh, fjmc");
    q.open();
    r.rows = q.result();
    Query s(db);
    s.add("select lk_cents(je) as expr1001 from zf_cwb where fjbh like :fjbh").bindStartsWith("fjbh", room);
    addDates(s, d0, d1);
    r.total = total(s);
    return r;
}

StatsResult ownerEntries(Tdbhouse& db, const QString& owner, const QString& from, const QString& to, OwnerOrder order)
{
    const auto [d0, d1] = requiredRange(from, to);
    StatsResult r;
    Query q(db);
    // Both dates are present here, so they stand in the statement itself instead of going through
    // addDates.
    q.add("select * from zf_cwb where rq >= :rq0 and rq <= :rq1").bindDate("rq0", d0).bindDate("rq1", d1);
    addOwner(q, owner, false);
    switch (order) {
    case OwnerOrder::Owner:
        q.add("order by yzxm collate PINYIN, iid");
        break;
    case OwnerOrder::Date:
        q.add("order by rq, iid");
        break;
    case OwnerOrder::Room:
        q.add("order by fjbh, iid");
        break;
    }
    q.open();
    r.rows = q.result();
    Query s(db);
    s.add("select lk_cents(je) as expr1001 from zf_cwb where rq >= :rq0 and rq <= :rq1")
        .bindDate("rq0", d0)
        .bindDate("rq1", d1);
    // The flag must match the one given for the list, or the total would cover other entries than
    // those shown.
    addOwner(s, owner, false);
    r.total = total(s);
    return r;
}

StatsResult ownerSums(Tdbhouse& db, const QString& owner, const QString& from, const QString& to)
{
    const auto [d0, d1] = requiredRange(from, to);
    StatsResult r;
    Query q(db);
    q.add("select yzxm, lk_cents(je) / 100.0 as expr1001 from zf_cwb where rq >= :rq0 and rq <= :rq1");
    q.bindDate("rq0", d0).bindDate("rq1", d1);
    addOwner(q, owner, true);
    q.add("group by yzxm order by yzxm collate PINYIN");
    q.open();
    r.rows = q.result();
    Query s(db);
    s.add("select lk_cents(je) as expr1001 from zf_cwb where rq >= :rq0 and rq <= :rq1")
        .bindDate("rq0", d0)
        .bindDate("rq1", d1);
    addOwner(s, owner, true);
    r.total = total(s);
    return r;
}

}  // namespace lk::finance
