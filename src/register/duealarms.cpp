#include "register/duealarms.h"
#include "base/words.h"
#include "db/query.h"

namespace lk {

// "+fjbh" sorts the few rows found through the date index instead of
// walking every room in number order.
std::shared_ptr<const ResultSet> queryDueAlarm(Tdbhouse& db, const QDate& today, bool withState)
{
    Query q(db);
    if (withState) {
        q.add("select * from zf_fjb where yjrq<= :yjrq and fjzt= :fjzt order by +fjbh ");
        q.bind("fjzt", words::kLet);
    } else {
        q.add("select * from zf_fjb where yjrq<= :yjrq order by +fjbh ");
    }
    q.bindDate("yjrq", today).open();
    return q.result();
}

std::shared_ptr<const ResultSet> queryLeaseEnded(Tdbhouse& db, const QDate& today)
{
    Query q(db);
    q.add("select * from zf_fjb where dqrq<= :dqrq order by +fjbh ").bindDate("dqrq", today).open();
    return q.result();
}

QString contactLine(const QString& prefix, const smssend::Contact& c)
{
    return prefix + c.dhhm + QStringLiteral("   ") + c.sjhm;
}

}  // namespace lk
