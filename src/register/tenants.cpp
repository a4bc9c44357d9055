/*
 * Keeps the tenant records in zf_fkxxb: builds the list and search queries, checks and writes
 * tenants, and tells whether one may be deleted. The build functions only fill a Query, which the
 * caller then opens. Insert and update both run the text checks first, so a refused text writes
 * nothing, and both recompute the pinyin initials that the picker searches. deleteTenant does not
 * consult deleteRefusal, so the caller has to ask it beforehand.
 */
#include "register/tenants.h"
#include "base/errors.h"
#include "base/pinyin.h"
#include "base/words.h"
#include <QFileInfo>

namespace lk::tenants {

QStringList nations()
{
    return QStringList{
        QStringLiteral("汉族"),     QStringLiteral("蒙古族"),   QStringLiteral("回族"),
        QStringLiteral("藏族"),     QStringLiteral("维吾尔族"), QStringLiteral("苗族"),
        QStringLiteral("壮族"),     QStringLiteral("布依族"),   QStringLiteral("朝鲜族"),
        QStringLiteral("满族"),     QStringLiteral("侗族"),     QStringLiteral("瑶族"),
        QStringLiteral("白族"),     QStringLiteral("土家族"),   QStringLiteral("啥尼族"),
        QStringLiteral("傣族"),     QStringLiteral("黎族"),     QStringLiteral("高山族"),
        QStringLiteral("拉祜族"),   QStringLiteral("水族"),     QStringLiteral("东乡族"),
        QStringLiteral("纳西族"),   QStringLiteral("景颇族"),   QStringLiteral("柯尔克孜族"),
        QStringLiteral("布朗族"),   QStringLiteral("撒拉族"),   QStringLiteral("毛难族"),
        QStringLiteral("仡佬族"),   QStringLiteral("锡伯族"),   QStringLiteral("阿昌族"),
        QStringLiteral("普米族"),   QStringLiteral("塔吉克族"), QStringLiteral("怒族"),
        QStringLiteral("俄罗斯族"), QStringLiteral("鄂温克族"), QStringLiteral("德昂族"),
        QStringLiteral("保安族"),   QStringLiteral("裕固族"),   QStringLiteral("京族"),
        QStringLiteral("塔塔尔族"), QStringLiteral("独龙族"),   QStringLiteral("基诺族"),
    };
}

QStringList documentKinds()
{
    return {QStringLiteral("身份证"), QStringLiteral("军官证"), QStringLiteral("驾驶证"), QStringLiteral("学生证")};
}

QStringList sexes()
{
    return {QStringLiteral("男"), QStringLiteral("女")};
}

void buildListQuery(Query& q)
{
    q.clear();
    q.add("select * from zf_fkxxb order by iid");
}

void buildSearchQuery(Query& q, const QString& text, const QString& movedIn)
{
    q.clear();
    // The parentheses keep the three alternatives together when the sfrz condition is appended;
    // otherwise a match on the name would ignore that filter.
    q.add("select * from zf_fkxxb where (fkxm like :fkxm or sjhm like :sjhm or dhhm like :dhhm)");
    q.bindStartsWith("fkxm", text).bindStartsWith("sjhm", text).bindStartsWith("dhhm", text);
    // An empty movedIn means no filter on sfrz, so tenants of either state are found.
    if (!movedIn.isEmpty()) {
        q.add("and sfrz = :sfrz");
        q.bind("sfrz", movedIn);
    }
    q.add("order by iid");
}

// Besides the name it searches the stored initials in pyzjh, so a tenant can be found by typing
// the first letters of the name's pinyin.
void buildPickerSearch(Query& q, const QString& text)
{
    q.clear();
    q.add("select * from zf_fkxxb where (fkxm like :fkxm or pyzjh like :pyzjh) order by fkxm collate PINYIN");
    q.bindStartsWith("fkxm", text).bindStartsWith("pyzjh", text);
}

void buildPickerList(Query& q)
{
    q.clear();
    q.add("select * from zf_fkxxb order by fkxm collate PINYIN");
}

// Reports only the first text refused, in the order listed. The stored row supplies the old texts,
// so a field left unchanged does not block an edit of the others.
std::optional<fieldtext::Refused> badText(const TenantInput& in, const Record& stored)
{
    using namespace fieldtext;
    const auto was = [&stored](const char* column) { return stored.storedText(QString::fromLatin1(column)); };
    return firstRefusal({{u"姓名", in.fkxm, kName, was("fkxm")},
                         {u"民族", in.mz, kName, was("mz")},
                         {u"证件", in.zjlx, kName, was("zjlx")},
                         {u"证件号码", in.zjhm, kName, was("zjhm")},
                         {u"性别", in.xb, kName, was("xb")},
                         {u"户籍", in.fkhj, kNote, was("fkhj")},
                         {u"电话号码", in.dhhm, kName, was("dhhm")},
                         {u"手机号码", in.sjhm, kName, was("sjhm")},
                         {u"现行职业", in.zy, kName, was("zy")},
                         {u"工作单位", in.zzdw, kNote, was("zzdw")},
                         {u"备注信息", in.bzsm, kNote, was("bzsm")}});
}

namespace {

// Turns a refusal into an AppError for the two writers. Without a stored row, as for a new tenant,
// there are no old texts to excuse.
void throwOnBadText(const TenantInput& in, const Record& stored = Record())
{
    if (const auto r = badText(in, stored))
        throw AppError(r->message);
}

}  // namespace

// A new tenant starts as not moved in, whatever in.sfrz holds, and today becomes the entry date
// djrq. Returns the iid of the new row.
qint64 insertTenant(Tdbhouse& db, const TenantInput& in, const QDate& today, const QString& picpath)
{
    throwOnBadText(in);
    const QString initials = PinyinInitials(in.fkxm);
    Query q(db);
    q.add("insert into zf_fkxxb (fkxm, mz, zjlx, zjhm, xb, fkhj, dhhm, sjhm, zy, zzdw, bzsm, djrq, pyzjh,");
    q.add("  sfrz, picpath)");
    q.add("values (:fkxm, :mz, :zjlx, :zjhm, :xb, :fkhj, :dhhm, :sjhm, :zy, :zzdw, :bzsm, :djrq, :pyzjh,");
    q.add("  :sfrz, :picpath)");
    q.bind("fkxm", in.fkxm).bind("mz", in.mz).bind("zjlx", in.zjlx).bind("zjhm", in.zjhm).bind("xb", in.xb);
    q.bind("fkhj", in.fkhj).bind("dhhm", in.dhhm).bind("sjhm", in.sjhm).bind("zy", in.zy);
    q.bind("zzdw", in.zzdw).bind("bzsm", in.bzsm).bindDate("djrq", today).bind("pyzjh", initials);
    // The path is bound as Exact, unlike the other texts: existingPicture later looks the file up
    // by this string, and an altered path would miss it.
    q.bind("sfrz", words::kNo).bind("picpath", picpath, fieldtext::Stored::Exact);
    q.exec();
    // Must be read from the query that ran the insert, after exec.
    return q.lastInsertId();
}

// Leaves djrq and picpath out of the update, so the entry date and the picture path survive an
// edit.
void updateTenant(Tdbhouse& db, qint64 iid, const TenantInput& in)
{
    // deleteRefusal protects a tenant only when sfrz is exactly words::kYes, so a third value here
    // would let a tenant who has moved in be deleted.
    if (in.sfrz != words::kYes && in.sfrz != words::kNo)
        throw AppError(QStringLiteral("“是否入住”只能是“是”或“否”！"));
    Query stored(db);
    // Read before the update, while the row still holds the texts the input is compared with.
    stored.add("select * from zf_fkxxb where iid = :iid").bindInt("iid", iid).open();
    throwOnBadText(in, stored.current());
    // The name may have changed, and initials left over from the old one would make the picker
    // search find the tenant under the wrong letters.
    const QString initials = PinyinInitials(in.fkxm);
    Query q(db);
    q.add("update zf_fkxxb set fkxm = :fkxm, mz = :mz, zjlx = :zjlx, zjhm = :zjhm, xb = :xb, fkhj = :fkhj,");
    q.add("  dhhm = :dhhm, sjhm = :sjhm, zy = :zy, zzdw = :zzdw, bzsm = :bzsm, pyzjh = :pyzjh, sfrz = :sfrz");
    q.add("where iid = :iid");
    q.bind("fkxm", in.fkxm).bind("mz", in.mz).bind("zjlx", in.zjlx).bind("zjhm", in.zjhm).bind("xb", in.xb);
    q.bind("fkhj", in.fkhj).bind("dhhm", in.dhhm).bind("sjhm", in.sjhm).bind("zy", in.zy);
    q.bind("zzdw", in.zzdw).bind("bzsm", in.bzsm).bind("pyzjh", initials).bind("sfrz", in.sfrz);
    q.bindInt("iid", iid);
    q.exec();
}

// A tenant whose row is already gone is not refused; the delete that follows then matches nothing.
std::optional<QString> deleteRefusal(Tdbhouse& db, qint64 iid)
{
    Query q(db);
    q.add("select sfrz from zf_fkxxb where iid = :iid").bindInt("iid", iid).open();
    if (!q.isEmpty() && q.asString("sfrz") == words::kYes)
        return QStringLiteral("此用户为入住状态不能删除！");
    return std::nullopt;
}

void deleteTenant(Tdbhouse& db, qint64 iid)
{
    Query(db, "delete from zf_fkxxb where iid = :iid").bindInt("iid", iid).exec();
}

// Gives an absolute path only when picpath names an existing file; a directory or a missing file
// gives an empty string. A relative path is resolved against the current directory of the process.
QString existingPicture(const QString& picpath)
{
    if (picpath.trimmed().isEmpty())
        return {};
    const QFileInfo fi(picpath);
    return fi.isFile() ? fi.absoluteFilePath() : QString();
}

}  // namespace lk::tenants
