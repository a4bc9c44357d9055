/*
 * Reads the flag cskl of userk for the login, and writes it back once a password has been
 * accepted.
 */
#include "db/operators.h"
#include "base/passwords.h"
#include "db/tdbhouse.h"
#include "db/query.h"
#include "db/transaction.h"

namespace lk {

bool initialPasswordInUse(Tdbhouse& db)
{
    Query q(db, "select cskl from userk where dm = 'admin'");
    q.open();
    // Without an admin row the answer is false.
    return !q.isEmpty() && q.asInt("cskl") != 0;
}

void passwordAccepted(Tdbhouse& db, qint64 iid, const QString& stored, const QString& plain,
                      const QString& initialPassword)
{
    Transaction t(db);
    if (needsRehash(stored))
        Query(db, "update userk set pd = :pd where iid = :iid")
            .bind("pd", hashPassword(plain), fieldtext::Stored::Exact)
            .bindInt("iid", iid)
            .exec();
    // The last condition matches no row when the flag is already right, so an ordinary login
    // changes nothing here.
    Query(db, "update userk set cskl = :cskl where iid = :iid and cskl <> :cskl")
        .bindBool("cskl", plain == initialPassword)
        .bindInt("iid", iid)
        .exec();
    t.commit();
}

}  // namespace lk
