/*
 * Adds, edits and deletes operators and changes their passwords, handing a refusal back to the
 * caller instead of writing. Input is first brought to its meant form, then checked field by
 * field, then compared with the other rows, and only then written. Where an operator's rights rows
 * are touched too, both tables change in one transaction. The rights rows are tied to the operator
 * by code, not by row id, so a rename or a deletion has to handle both.
 */
#include "admin/operators.h"
#include "base/passwords.h"
#include "db/tdbhouse.h"
#include "db/query.h"
#include "db/transaction.h"
#include "base/errors.h"
#include "base/fieldtext.h"
#include "base/text.h"

namespace lk::operators {

const QString kPasswordRule = QStringLiteral("密码只能为数字，且最大长度为7");
const QString kIdTaken = QStringLiteral("用户ID不能重复！");

bool isValidPassword(const QString& text)
{
    return isDigits(text) && text.size() <= 7;
}

namespace {

// The code and the id as the clerk meant them, as a room number is taken.
OperatorInput asMeant(const OperatorInput& typed)
{
    // The name goes through as typed; only the code and the id are normalised, as these are the
    // values compared with other rows.
    return {codeAsMeant(typed.code), typed.name, codeAsMeant(typed.userId)};
}

}  // namespace

// Stops at the first failed check, so the order of the tests decides which message and which field
// the clerk sees. The input is normalised here as well, so callers may pass either the typed or
// the meant form.
std::optional<Refusal> validate(Tdbhouse& db, const OperatorInput& typed, bool isNew)
{
    const OperatorInput in = asMeant(typed);
    if (in.code.isEmpty())
        return Refusal{QStringLiteral("请输入用户代号!"), Field::Code};
    // A code with a line break could never be typed at the login.
    if (hasControlChars(in.code))
        return Refusal{QStringLiteral("用户代号不能含有换行或控制字符！"), Field::Code};
    // "admin" with a zero-width space would be another operator reading "admin".
    if (fieldtext::hasInvisibleChars(in.code))
        return Refusal{QStringLiteral("用户代号不能含有不可见的字符！"), Field::Code};
    if (fieldtext::charCount(in.code) > kCodeMaxLength)
        return Refusal{QStringLiteral("用户代号最长为%1个字符！").arg(kCodeMaxLength), Field::Code};
    // Trimming is for this test only: a name of blanks is refused, but blanks around a real name
    // are kept and count towards its length.
    if (in.name.trimmed().isEmpty())
        return Refusal{QStringLiteral("请输入用户姓名!"), Field::Name};
    if (hasControlChars(in.name))
        return Refusal{QStringLiteral("用户姓名不能含有换行或控制字符！"), Field::Name};
    if (fieldtext::charCount(in.name) > kNameMaxLength)
        return Refusal{QStringLiteral("用户姓名最长为%1个字符！").arg(kNameMaxLength), Field::Name};
    if (in.userId.isEmpty())
        return Refusal{QStringLiteral("请输入用户ID号!"), Field::Id};
    if (hasControlChars(in.userId))
        return Refusal{QStringLiteral("用户ID号不能含有换行或控制字符！"), Field::Id};
    if (fieldtext::hasInvisibleChars(in.userId))
        return Refusal{QStringLiteral("用户ID号不能含有不可见的字符！"), Field::Id};
    if (fieldtext::charCount(in.userId) != 3)
        return Refusal{QStringLiteral("输入用户ID号长度应为3位!"), Field::Id};
    // An edited operator already holds its own id, so this lookup would refuse every edit that
    // keeps the id. updateOperator uses idTaken() instead, which leaves out the row being edited.
    if (isNew) {
        Query q(db, "select * from userk where userid=:userid");
        q.bind("userid", in.userId).open();
        if (!q.isEmpty())
            return Refusal{kIdTaken, Field::Id};
    }
    return std::nullopt;
}

namespace {

const Refusal kDuplicate{QStringLiteral("用户重复，请重新输入!"), Field::Code};

bool codeTaken(Tdbhouse& db, const QString& code, qint64 exceptIid)
{
    // The stored code is trimmed and compared without regard to ASCII case, so a stored " Admin"
    // blocks a new "admin". exceptIid leaves out the operator being edited; addOperator passes 0
    // because it has no row yet.
    Query q(db, "select iid from userk where trim(dm)=:dm collate nocase and iid<>:iid");
    q.bind("dm", code).bindInt("iid", exceptIid).open();
    return !q.isEmpty();
}

bool idTaken(Tdbhouse& db, const QString& userId, qint64 exceptIid)
{
    Query q(db, "select iid from userk where userid=:userid and iid<>:iid");
    q.bind("userid", userId).bindInt("iid", exceptIid).open();
    return !q.isEmpty();
}

}  // namespace

std::optional<Refusal> addOperator(Tdbhouse& db, const OperatorInput& typed, const QString& password,
                                   const QString& initialPassword)
{
    if (auto r = validate(db, typed, true))
        return r;
    const OperatorInput in = asMeant(typed);
    // The rule is applied after this choice, so the initial password has to satisfy it as well.
    const QString plain = password.isEmpty() ? initialPassword : password;
    if (!isValidPassword(plain))
        return Refusal{kPasswordRule, Field::Password};
    if (codeTaken(db, in.code, 0))
        return kDuplicate;
    // cskl: the login dialog's hint reads it instead of hashing
    Query q(db, "insert into userk (dm, loginuser, pd, userid, cskl) values (:dm, :loginuser, :pd, :userid, :cskl)");
    q.bind("dm", in.code)
        .bind("loginuser", in.name)
        .bind("pd", hashPassword(plain), fieldtext::Stored::Exact)
        .bind("userid", in.userId);
    // Typing the initial password by hand sets the flag just as leaving the field empty does.
    q.bindBool("cskl", plain == initialPassword);
    try {
        q.exec();
    } catch (const AppError&) {
        return kDuplicate;  // the unique indexes have the last word
    }
    return std::nullopt;
}

std::optional<Refusal> updateOperator(Tdbhouse& db, qint64 iid, const OperatorInput& typed)
{
    // The super operator test and both uniqueness lookups below need the normalised code and id,
    // not the typed text.
    const OperatorInput in = asMeant(typed);
    Query cur(db, "select dm from userk where iid=:iid");
    cur.bindInt("iid", iid).open();
    if (cur.isEmpty())
        return Refusal{QStringLiteral("没有数据记录可修改了!"), Field::Code};
    // Testing the stored and the new code blocks both directions: editing the super operator, and
    // renaming another operator to its code.
    if (isSuperOperator(cur.asString("dm")) || isSuperOperator(in.code))
        return Refusal{QStringLiteral("超级用户不能修改！"), Field::Code};
    if (auto r = validate(db, in, false))
        return r;
    if (codeTaken(db, in.code, iid))
        return kDuplicate;
    // The ids stay unique for the document numbers that carry them.
    if (idTaken(db, in.userId, iid))
        return Refusal{kIdTaken, Field::Id};
    // Both updates belong together: a new code without its rights rows would leave those rows
    // under the old one. The old code comes from the row read above, before it is overwritten.
    Transaction t(db);
    // The rights rows follow a renamed code.
    Query(db, "update yhqxb set loginuser=:new where loginuser=:old")
        .bind("new", in.code)
        .bind("old", cur.asString("dm").trimmed())
        .exec();
    Query(db, "update userk set dm=:dm, loginuser=:loginuser, userid=:userid where iid=:iid")
        .bind("dm", in.code)
        .bind("loginuser", in.name)
        .bind("userid", in.userId)
        .bindInt("iid", iid)
        .exec();
    t.commit();
    return std::nullopt;
}

QString deleteOperator(Tdbhouse& db, qint64 iid, const std::function<bool()>& confirm)
{
    Query all(db, "select * from userk");
    all.open();
    // The last remaining operator is refused before the question is asked, so the clerk is not
    // made to confirm something that cannot happen.
    if (all.recordCount() == 1)
        return QStringLiteral("系统至少要有一条用户登录记录!");
    if (all.isEmpty())
        return QStringLiteral("没有数据记录可删除了!");
    // Declining returns the same empty text as a finished deletion, so a caller that must tell
    // them apart has to remember the answer itself.
    if (confirm && !confirm())
        return QString();
    // Read after the question, so a row that disappeared while it was open is noticed here.
    Query cur(db, "select dm from userk where iid=:iid");
    cur.bindInt("iid", iid).open();
    if (cur.isEmpty())
        return QStringLiteral("没有数据记录可删除了!");
    if (isSuperOperator(cur.asString("dm")))
        return QStringLiteral("超级用户，不能删除!");
    Transaction t(db);
    Query(db, "delete from yhqxb where loginuser=:dm").bind("dm", cur.asString("dm").trimmed()).exec();
    Query(db, "delete from userk where iid=:iid").bindInt("iid", iid).exec();
    t.commit();
    return QString();
}

ChangeResult changePassword(Tdbhouse& db, const QString& code, const QString& oldPassword, const QString& newPassword)
{
    Query q(db, "select iid, pd from userk where dm=:sm");
    q.bind("sm", code).open();
    // An unknown code, a code matching several rows and a wrong password all give the same result.
    // The old password is judged before the new one, so when both are bad the caller hears about
    // the old one.
    if (q.recordCount() != 1 || !verifyPassword(q.asString("pd"), oldPassword))
        return ChangeResult::WrongOldPassword;
    if (!isValidPassword(newPassword))
        return ChangeResult::InvalidNewPassword;
    // Still the initial password only if it was and stays the same text.
    Query(db, "update userk set pd=:aaspd, cskl = (cskl <> 0 and :same) where iid=:iid")
        .bind("aaspd", hashPassword(newPassword), fieldtext::Stored::Exact)
        .bindBool("same", newPassword == oldPassword)
        .bindInt("iid", q.asInt("iid"))
        .exec();
    return ChangeResult::Changed;
}

}  // namespace lk::operators
