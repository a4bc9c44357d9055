/*
 * Removes one receipt's rows from three tables inside one transaction, after turning away a blank
 * serial.
 */
#include "charging/receipts_delete.h"
#include "db/query.h"
#include "db/transaction.h"

namespace lk::charging {

std::optional<QString> deleteReceipt(Tdbhouse& db, const QString& zdlsh, const QString& fjbh)
{
    if (zdlsh.trimmed().isEmpty())
        return QStringLiteral("这条记录没有收费单号，不能删除整张单据！");
    Transaction t(db);
    // A table name cannot be bound, so it comes from this fixed list.
    for (const char* table : {"zf_cwb", "zf_fjsfhzb", "zf_fjsfmxb"})
        Query(db, QStringLiteral("delete from %1 where zdlsh= :zdlsh and fjbh= :fjbh").arg(QLatin1String(table)))
            .bind("zdlsh", zdlsh)
            .bind("fjbh", fjbh)
            .exec();
    t.commit();
    return std::nullopt;
}

}  // namespace lk::charging
