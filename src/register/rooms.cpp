/*
 * Validates room fields typed as text, writes them to zf_fjb, and builds the queries behind the
 * room list and the choices. Both saves take the same path: required fields, then normalise, which
 * rewrites the caller's input and parses the numbers, then the text checks, and only then a
 * transaction that writes the row and extends the lookup table zf_fjfzszb. Missing fields and bad
 * texts come back as a Refusal, while bad numbers throw AppError. As normalise runs before the
 * text checks, a refused save may already have changed the input.
 */
#include "register/rooms.h"
#include "base/fieldtext.h"
#include "base/money.h"
#include "base/tglobal.h"
#include "base/text.h"
#include "base/words.h"
#include "base/errors.h"
#include "db/transaction.h"

namespace lk::rooms {

namespace {

// Parsed numbers of a room.
struct RoomNumbers {
    double fjmj = 0, rzjg = 0, yzjg = 0, nzjg = 0, mpfwyf = 0, dbds = 0, sbds = 0;
    qint64 bjts = 0;
};

// Only a truly empty string is replaced; a text of blanks goes on to the parser as it is.
void zeroIfEmpty(QString& s)
{
    if (s.isEmpty())
        s = QStringLiteral("0");
}

// Parses one amount and puts the field's label into the message of whatever it throws. Zero
// passes; a negative value does not.
double number(const QString& text, const QString& label)
{
    const auto v = parseNumber(text);
    if (!v)
        throw AppError(QStringLiteral("“%1”不是有效的数字：%2").arg(label, text));
    if (!moneyInRange(*v))
        throw AppError(tooLargeMessage(QStringLiteral("“%1”").arg(label)));
    if (*v < 0)
        throw AppError(QStringLiteral("“%1”不能为负数：%2").arg(label, text));
    return *v;
}

// Empty numbers become "0" (the dialog shows them so), number and name are
// trimmed; then every number must parse, before anything is written.
RoomNumbers normalise(RoomInput& in, const QString& leadDaysLabel)
{
    // Has to run before the parsing below, so that a field left empty is read as 0. The pointers
    // reach into the caller's input, which is how the dialog gets to see the zeros.
    for (QString* s : {&in.mpfwyf, &in.fjmj, &in.nzjg, &in.bjts, &in.rzjg, &in.yzjg, &in.dbds, &in.sbds})
        zeroIfEmpty(*s);
    // missingCommon and roomNumberExists apply codeAsMeant too, so the empty check, the duplicate
    // check and the stored number all work on the same form.
    in.fjbh = codeAsMeant(in.fjbh);
    in.fjmc = in.fjmc.trimmed();

    RoomNumbers n;
    n.fjmj = number(in.fjmj, QStringLiteral("房屋面积"));
    // Lead days are a whole number of days, so they bypass number() and have their own limits;
    // both 0 and kMaxLeadDays are accepted.
    const auto days = parseInteger(in.bjts);
    if (!days)
        throw AppError(QStringLiteral("“%1”必须是整数：%2").arg(leadDaysLabel, in.bjts));
    if (*days < 0 || *days > kMaxLeadDays)
        throw AppError(QStringLiteral("“%1”必须在0到%2之间：%3").arg(leadDaysLabel).arg(kMaxLeadDays).arg(in.bjts));
    n.bjts = *days;
    n.rzjg = number(in.rzjg, QStringLiteral("日租价格"));
    n.yzjg = number(in.yzjg, QStringLiteral("月租价格"));
    n.nzjg = number(in.nzjg, QStringLiteral("年租价格"));
    n.mpfwyf = number(in.mpfwyf, QStringLiteral("每平方物业费"));
    n.dbds = number(in.dbds, QStringLiteral("电表度数"));
    n.sbds = number(in.sbds, QStringLiteral("水表度数"));
    return n;
}

// The texts a room keeps, with their labels and widths; the number only
// when it is written (a new room). An edited room passes the stored row: a
// field left as stored is not refused.
std::optional<Refusal> badText(const RoomInput& in, bool withNumber, const Record& stored = Record())
{
    using namespace fieldtext;
    // Must stay in the same order as the list given to firstRefusal below, because the index of
    // the refused entry picks the field here: index 2 is the fjlx entry and gives RoomField::Type.
    // A new text needs its entry at the same place in both.
    static const RoomField fields[] = {RoomField::Number,     RoomField::Name,       RoomField::Type,
                                       RoomField::Decoration, RoomField::Facilities, RoomField::Use,
                                       RoomField::MonthlyBasis, RoomField::Note,     RoomField::Area,
                                       RoomField::Building,   RoomField::Unit};
    const auto was = [&stored](const char* column) { return stored.storedText(QString::fromLatin1(column)); };
    const QString noNumber;
    // For an edit the number is replaced by an empty text instead of being left out, which keeps
    // the positions of the other entries. It has no stored value to compare with, as a new room
    // has none.
    const auto r = firstRefusal({{u"房屋编号", withNumber ? in.fjbh : noNumber, kRoomNo, std::nullopt, true},
                                 {u"房屋名称", in.fjmc, kName, was("fjmc")},
                                 {u"房屋类型", in.fjlx, kName, was("fjlx")},
                                 {u"装修状况", in.fjzxqk, kName, was("fjzxqk")},
                                 {u"房屋设施", in.fjsb, kName, was("fjsb")},
                                 {u"房屋用途", in.fjyt, kName, was("fjyt")},
                                 {u"出租类型", in.czlx, kName, was("czlx")},
                                 {u"房屋备注", in.bzsm, kNote, was("bzsm")},
                                 {u"所属区域", in.ssqy, kName, was("ssqy")},
                                 {u"幢名称", in.zmc, kName, was("zmc")},
                                 {u"单元名称", in.dymc, kName, was("dymc")}});
    if (!r)
        return std::nullopt;
    return Refusal{r->message, fields[r->index]};
}

// Required fields shared by both dialogs, in the order they are checked.
std::optional<Refusal> missingCommon(const RoomInput& in)
{
    // normalise has not run yet, so number and name are tested in the form it will give them.
    // Without that, a name of blanks would pass here and be stored empty.
    if (codeAsMeant(in.fjbh).isEmpty())
        return Refusal{QStringLiteral("房间编号不能为空！"), RoomField::Number};
    if (in.fjmc.trimmed().isEmpty())
        return Refusal{QStringLiteral("房间名称不能为空！"), RoomField::Name};
    if (in.fjlx.isEmpty())
        return Refusal{QStringLiteral("房间类型不能为空！"), RoomField::Type};
    if (in.czlx.isEmpty())
        return Refusal{QStringLiteral("是否按月出租不能为空！"), RoomField::MonthlyBasis};
    return std::nullopt;
}

// Runs between the start of the caller's transaction and its commit, so the new choices are
// written together with the room. The area is left out; saveNewRoom adds it on its own.
void addEditLookups(Tdbhouse& db, const RoomInput& in)
{
    addLookup(db, words::kKindType, in.fjlx);
    addLookup(db, words::kKindDecoration, in.fjzxqk);
    addLookup(db, words::kKindFacilities, in.fjsb);
    addLookup(db, words::kKindUse, in.fjyt);
    addLookup(db, words::kKindNote, in.bzsm);
    addLookup(db, words::kKindName, in.fjmc);
}

// A column name cannot be bound as a parameter, so it is put into the SQL text; pass only fixed
// names, as buildings and units do. Null and empty values fold into one entry, so the list can
// hold an empty string.
QStringList distinctColumn(Tdbhouse& db, const QString& column)
{
    Query q(db);
    q.add(QStringLiteral("select distinct coalesce(%1, '') as v from zf_fjb order by v collate PINYIN").arg(column));
    q.open();
    QStringList out;
    for (q.first(); !q.eof(); q.next())
        out << q.asString("v");
    return out;
}

}  // namespace

QStringList lookupList(Tdbhouse& db, const QString& kind)
{
    Query q(db);
    q.add("select fznr from zf_fjfzszb where fzbz = :fzbz order by iid").bind("fzbz", kind).open();
    QStringList out;
    for (q.first(); !q.eof(); q.next())
        out << q.asString("fznr");
    return out;
}

// The kind is checked before the value, so when both are bad the refusal points at the kind.
std::optional<LookupRefusal> lookupRefusal(const QString& kind, const QString& value)
{
    if (const auto m = fieldtext::refusal(QStringLiteral("参数标题"), kind, fieldtext::kName))
        return LookupRefusal{*m, true};
    const int width = kind == words::kKindNote ? fieldtext::kNote : fieldtext::kName;
    if (const auto m = fieldtext::refusal(QStringLiteral("参数内容"), value, width))
        return LookupRefusal{*m, false};
    return std::nullopt;
}

// False also covers a value that is already listed, so it does not signal an error. The room saves
// ignore the result: a text that is no use as a choice must not stop the room from being saved.
bool addLookup(Tdbhouse& db, const QString& kind, const QString& value)
{
    // nothing to offer as a choice, or nothing a room dialog could take
    if (value.trimmed().isEmpty() || lookupRefusal(kind, value))
        return false;
    return addIfNew(db, "zf_fjfzszb", {{"fzbz", kind}, {"fznr", value}});
}

QStringList buildings(Tdbhouse& db)
{
    return distinctColumn(db, QStringLiteral("zmc"));
}

QStringList units(Tdbhouse& db)
{
    return distinctColumn(db, QStringLiteral("dymc"));
}

// Only fills in the text and bindings; opening the query is left to the caller. Clearing first
// lets the same Query be filled again with another filter.
void buildRoomQuery(Query& q, const std::optional<RoomFilter>& filter)
{
    q.clear();
    if (!filter) {
        q.add("select * from zf_fjb order by fjbh");
        return;
    }
    // The parentheses matter once conditions are appended: "and" binds tighter than "or", so
    // without them a room matching by number would slip past the area and building filters.
    q.add("select * from zf_fjb where (fjbh like :p or fjmc like :p)");
    q.bindStartsWith("p", filter->text);
    if (!filter->area.isEmpty()) {
        q.add("and ssqy = :ssqy");
        q.bind("ssqy", filter->area);
    }
    // An empty building is a real choice here, meaning rooms without one, and coalesce finds them
    // whether the column is null or empty. This matches the empty entry buildings() can return;
    // for the area, empty means no filter.
    if (filter->building != words::kAll) {
        q.add("and coalesce(zmc, '') = :zmc");
        q.bind("zmc", filter->building);
    }
    q.add(filter->byEntry ? "order by iid" : "order by ssqy collate PINYIN, zmc collate PINYIN, dymc collate PINYIN, fjbh");
}

bool roomNumberExists(Tdbhouse& db, const QString& fjbh)
{
    Query q(db);
    // count(*) yields one row even when nothing matches, so the result is read without testing for
    // an empty set.
    q.add("select count(*) as expr1000 from zf_fjb where fjbh = :fjbh").bind("fjbh", codeAsMeant(fjbh)).open();
    return q.asInt("expr1000") > 0;
}

// A lease ending on the 31st with 15 lead days gives the 16th of the same month; 0 lead days gives
// the lease end itself.
QDate alarmDate(const QDate& leaseEnd, qint64 leadDays)
{
    if (!leaseEnd.isValid())
        return {};
    return leaseEnd.addDays(-leadDays);
}

Record lastRoom(Tdbhouse& db)
{
    Query q(db);
    q.add("select * from zf_fjb order by iid desc limit 1").open();
    return q.current();
}

std::optional<Refusal> saveNewRoom(Tdbhouse& db, RoomInput& in)
{
    if (auto r = missingCommon(in))
        return r;
    // The area is required only for a new room; an edit may leave it empty.
    if (in.ssqy.isEmpty())
        return Refusal{QStringLiteral("所属区域不能为空！"), RoomField::Area};
    const RoomNumbers n = normalise(in, QStringLiteral("租赁到期提前报警天数"));
    if (auto r = badText(in, true))
        return r;
    // Comes after normalise, so in.fjbh already has the form that is inserted. This refusal names
    // no field and leaves it at RoomField::None.
    if (roomNumberExists(db, in.fjbh))
        return Refusal{QStringLiteral("系统已存在相同的房间编号，不能保存！")};

    Transaction t(db);
    Query q(db);
    // The tenancy columns get fixed starting values rather than input: both states vacant, the
    // lease dates null and the counts 0.
    q.add("insert into zf_fjb (fjbh, fjmc, fjlx, fjmj, fjzxqk, fjsb, fjyt, bjts, rzjg, yzjg, dbds, sbds,");
    q.add("  czlx, fjzt, bzsm, ksrq, dqrq, yfsl, sffj, zqts, fjydzt, ssqy, htdqrq, mpfwyf, nzjg, zmc, dymc)");
    q.add("values (:fjbh, :fjmc, :fjlx, :fjmj, :fjzxqk, :fjsb, :fjyt, :bjts, :rzjg, :yzjg, :dbds, :sbds,");
    q.add("  :czlx, :fjzt, :bzsm, null, null, 0, :sffj, 0, :fjydzt, :ssqy, null, :mpfwyf, :nzjg, :zmc, :dymc)");
    q.bind("fjbh", in.fjbh).bind("fjmc", in.fjmc).bind("fjlx", in.fjlx).bindFloat("fjmj", n.fjmj);
    q.bind("fjzxqk", in.fjzxqk).bind("fjsb", in.fjsb).bind("fjyt", in.fjyt).bindInt("bjts", n.bjts);
    q.bindFloat("rzjg", n.rzjg).bindFloat("yzjg", n.yzjg).bindFloat("dbds", n.dbds).bindFloat("sbds", n.sbds);
    q.bind("czlx", in.czlx).bind("fjzt", words::kVacant).bind("bzsm", in.bzsm).bind("sffj", words::kYes);
    q.bind("fjydzt", words::kVacant).bind("ssqy", in.ssqy).bindFloat("mpfwyf", n.mpfwyf).bindFloat("nzjg", n.nzjg);
    q.bind("zmc", in.zmc).bind("dymc", in.dymc);
    q.exec();

    addEditLookups(db, in);
    addLookup(db, words::kKindArea, in.ssqy);
    t.commit();
    return std::nullopt;
}

std::optional<Refusal> saveEditedRoom(Tdbhouse& db, RoomInput& in)
{
    if (auto r = missingCommon(in))
        return r;
    const RoomNumbers n = normalise(in, QStringLiteral("租期到提前报警天数"));

    // The stored row is needed before the update for three things: whether the room still exists,
    // the old texts that badText lets stand, and the state and lease end behind the alarm date.
    Query cur(db);
    cur.add("select * from zf_fjb where fjbh = :fjbh").bind("fjbh", in.fjbh).open();
    // An update that matches no row is no error in SQL, so without this test the edit would be
    // lost while the save reported success.
    if (cur.isEmpty())
        throw AppError(QStringLiteral("房间“%1”已不存在，不能保存！").arg(in.fjbh));
    if (auto r = badText(in, false, cur.current()))
        return r;
    const bool let = cur.asString("fjzt") == words::kLet;

    Transaction t(db);
    Query q(db);
    q.add("update zf_fjb set fjmc = :fjmc, fjlx = :fjlx, fjmj = :fjmj, fjzxqk = :fjzxqk, fjsb = :fjsb,");
    q.add("  fjyt = :fjyt, bjts = :bjts, rzjg = :rzjg, yzjg = :yzjg, dbds = :dbds, sbds = :sbds,");
    q.add("  czlx = :czlx, bzsm = :bzsm, ssqy = :ssqy, mpfwyf = :mpfwyf, nzjg = :nzjg, zmc = :zmc,");
    // yjrq appears in the statement only for a let room, and the bind below depends on the same
    // flag; the two must change together. A room that is not let keeps the yjrq it has.
    q.add(let ? "  dymc = :dymc, yjrq = :yjrq" : "  dymc = :dymc");
    q.add("where fjbh = :fjbh");
    q.bind("fjmc", in.fjmc).bind("fjlx", in.fjlx).bindFloat("fjmj", n.fjmj).bind("fjzxqk", in.fjzxqk);
    q.bind("fjsb", in.fjsb).bind("fjyt", in.fjyt).bindInt("bjts", n.bjts).bindFloat("rzjg", n.rzjg);
    q.bindFloat("yzjg", n.yzjg).bindFloat("dbds", n.dbds).bindFloat("sbds", n.sbds).bind("czlx", in.czlx);
    q.bind("bzsm", in.bzsm).bind("ssqy", in.ssqy).bindFloat("mpfwyf", n.mpfwyf).bindFloat("nzjg", n.nzjg);
    q.bind("zmc", in.zmc).bind("dymc", in.dymc).bind("fjbh", in.fjbh);
    // The lease end comes from the stored row because the dialog's input has none; the lead days
    // are the ones just typed.
    if (let)
        q.bindDate("yjrq", alarmDate(cur.asDate("dqrq"), n.bjts));
    q.exec();

    addEditLookups(db, in);
    t.commit();
    return std::nullopt;
}

}  // namespace lk::rooms
