/*
 * Lists, saves and deletes the owners in zf_yzb. saveOwner finds its rows by name and adds an
 * owner when there is none, while updateOwner goes by iid. Both put the input through badText
 * first and throw its message; a window can call badText beforehand to show the same message
 * without an exception.
 */
#include "register/owners.h"
#include "base/fieldtext.h"
#include "base/errors.h"
#include "db/transaction.h"

namespace lk::owners {

std::optional<QString> badText(const OwnerInput& in)
{
    using namespace fieldtext;
    // The order of this list decides which message appears when several fields are bad.
    const auto r = firstRefusal({{u"业主姓名", in.yzxm, kName},
                                 {u"业主电话", in.dh, kName},
                                 {u"地址", in.dz, kMaxText},
                                 {u"备注说明", in.bzsm, kMaxText}});
    return r ? std::optional<QString>(r->message) : std::nullopt;
}

namespace {

void throwOnBadText(const OwnerInput& in)
{
    if (const auto m = badText(in))
        throw AppError(*m);
}

}  // namespace

void buildListQuery(Query& q)
{
    q.clear();
    q.add("select * from zf_yzb order by iid");
}

bool saveOwner(Tdbhouse& db, const OwnerInput& in)
{
    throwOnBadText(in);
    // Looked up as it will be stored: a name typed with an invisible
    // character is the owner already there.
    const QString name = fieldtext::cleaned(in.yzxm);
    Transaction t(db);
    Query q(db);
    q.add("select count(*) as expr1000 from zf_yzb where yzxm = :yzxm").bind("yzxm", name).open();
    // Fixed before anything is written, since it chooses the statement and is also the result. The
    // count and the write that depends on it share one transaction.
    const bool add = q.asInt("expr1000") == 0;
    if (add)
        Query(db, "insert into zf_yzb (yzxm, dh, dz, bzsm) values (:yzxm, :dh, :dz, :bzsm)")
            .bind("yzxm", name)
            .bind("dh", in.dh)
            .bind("dz", in.dz.left(kMaxText))
            .bind("bzsm", in.bzsm.left(kMaxText))
            .exec();
    else
        Query(db, "update zf_yzb set dh = :dh, dz = :dz, bzsm = :bzsm where yzxm = :yzxm")
            .bind("dh", in.dh)
            .bind("dz", in.dz.left(kMaxText))
            .bind("bzsm", in.bzsm.left(kMaxText))
            .bind("yzxm", name)
            .exec();
    t.commit();
    return add;
}

void updateOwner(Tdbhouse& db, qint64 iid, const OwnerInput& in)
{
    throwOnBadText(in);
    // Selected by iid, so the name itself can be changed and other owners of the same name are
    // left alone, unlike in saveOwner.
    Query(db, "update zf_yzb set yzxm = :yzxm, dh = :dh, dz = :dz, bzsm = :bzsm where iid = :iid")
        .bind("yzxm", in.yzxm)
        .bind("dh", in.dh)
        .bind("dz", in.dz.left(kMaxText))
        .bind("bzsm", in.bzsm.left(kMaxText))
        .bindInt("iid", iid)
        .exec();
}

void deleteOwner(Tdbhouse& db, qint64 iid)
{
    Query(db, "delete from zf_yzb where iid = :iid").bindInt("iid", iid).exec();
}

}  // namespace lk::owners
