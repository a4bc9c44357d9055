/*
 * Reads and changes the rows of yhqxb, which give an operator rights to menus and their commands.
 * The readers return whole result sets in iid order, and the grants build on them, copying names
 * and captions from fcd and scd into yhqxb. Grants write inside a transaction that takes effect at
 * its commit. Writers return an empty string when done, or a refusal text before anything is
 * written.
 */
#include "admin/grants.h"
#include "base/text.h"
#include "db/query.h"
#include "db/transaction.h"

namespace lk::grants {

const QString kNoCode = QStringLiteral("代号不能为空！");
const QString kSuperRefused = QStringLiteral("超级用户不能修改");

QStringList operatorCodes(Tdbhouse& db)
{
    Query q(db, "select loginuser, dm from userk order by iid");
    q.open();
    QStringList out;
    for (q.first(); !q.eof(); q.next())
        out << q.asString("dm").trimmed();
    return out;
}

// In userk the code is dm and loginuser is the name, while in yhqxb loginuser holds the code. Case
// and outer blanks are ignored here: " a1 " finds a dm of "A1".
QString operatorName(Tdbhouse& db, const QString& code)
{
    Query q(db, "select loginuser, dm from userk where trim(dm)=:tj collate nocase");
    q.bind("tj", code.trimmed()).open();
    return q.isEmpty() ? QString() : q.asString("loginuser");
}

std::shared_ptr<const ResultSet> menus(Tdbhouse& db)
{
    Query q(db, "select * from fcd order by iid");
    return q.open().result();
}

std::shared_ptr<const ResultSet> commandsOf(Tdbhouse& db, const QString& menu)
{
    Query q(db, "select * from scd where ownerename=:o order by iid");
    return q.bind("o", menu).open().result();
}

std::shared_ptr<const ResultSet> rightsOf(Tdbhouse& db, const QString& code)
{
    Query q(db, "select * from yhqxb where loginuser=:tj order by iid");
    return q.bind("tj", code.trimmed()).open().result();
}

namespace {

// Deleting first keeps one row per operator and right, so granting again refreshes the caption
// instead of adding a duplicate. Callers pass a trimmed code and hold the transaction that joins
// both statements.
void grantOne(Tdbhouse& db, const QString& code, const Right& r)
{
    Query(db, "delete from yhqxb where funcename=:fdde and loginuser=:user")
        .bind("fdde", r.name)
        .bind("user", code)
        .exec();
    Query(db, "insert into yhqxb(loginuser,funcename,funccname) values(:t0,:t1,:t2)")
        .bind("t0", code)
        .bind("t1", r.name)
        .bind("t2", r.caption)
        .exec();
}

}  // namespace

QString grantMenu(Tdbhouse& db, const QString& code, const Right& menu)
{
    const QString c = code.trimmed();
    if (c.isEmpty())
        return kNoCode;
    auto cmds = commandsOf(db, menu.name);
    Transaction t(db);
    grantOne(db, c, menu);
    for (int i = 0; i < cmds->size(); ++i) {
        const Record r(cmds, i);
        grantOne(db, c, {r.asString("funcename"), r.asString("funccname")});
    }
    t.commit();
    return QString();
}

QString grantCommand(Tdbhouse& db, const QString& code, const Right& menu, const Right& command)
{
    const QString c = code.trimmed();
    if (c.isEmpty())
        return kNoCode;
    Transaction t(db);
    // The menu is granted along with the command, so a command granted here has its menu's row
    // too.
    grantOne(db, c, menu);
    grantOne(db, c, command);
    t.commit();
    return QString();
}

QString revoke(Tdbhouse& db, const QString& code, qint64 rightIid)
{
    if (code.trimmed().isEmpty())
        return kNoCode;
    if (isSuperOperator(code))
        return kSuperRefused;
    // Matching the operator as well as the iid means another operator's row is left alone; a pair
    // that matches nothing still returns "".
    Query(db, "delete from yhqxb where iid=:iid and loginuser=:u")
        .bindInt("iid", rightIid)
        .bind("u", code.trimmed())
        .exec();
    return QString();
}

QString revokeAll(Tdbhouse& db, const QString& code)
{
    if (code.trimmed().isEmpty())
        return kNoCode;
    if (isSuperOperator(code))
        return kSuperRefused;
    Query(db, "delete from yhqxb where loginuser=:ssw2").bind("ssw2", code.trimmed()).exec();
    return QString();
}

QString grantAll(Tdbhouse& db, const QString& code)
{
    const QString c = code.trimmed();
    if (c.isEmpty())
        return kNoCode;
    auto top = menus(db);
    Query sub(db, "select * from scd order by iid");
    sub.open();
    Transaction t(db);
    // With the old rows gone, plain inserts suffice: 3 menus and 10 commands give 13 rows.
    Query(db, "delete from yhqxb where loginuser=:swqdqq").bind("swqdqq", c).exec();
    Query ins(db, "insert into yhqxb(loginuser,funcename,funccname) values(:t0,:t1,:t2)");
    for (int i = 0; i < top->size(); ++i) {
        const Record r(top, i);
        ins.bind("t0", c).bind("t1", r.asString("ownerename")).bind("t2", r.asString("ownercname")).exec();
    }
    for (sub.first(); !sub.eof(); sub.next())
        ins.bind("t0", c).bind("t1", sub.asString("funcename")).bind("t2", sub.asString("funccname")).exec();
    t.commit();
    return QString();
}

}  // namespace lk::grants
