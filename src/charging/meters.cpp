/*
 * Turns the typed fields of a meter reading into one row of zf_fjsfmxlsb, and lists or deletes
 * such rows and totals the settled ones in zf_fjsfmxb. On a save, check parses the text into
 * Numbers or returns the first refusal, then the room, the tenant and the lines of that month are
 * looked up, and the clerk is asked about a lower reading. The transaction opens after those
 * steps, for a single insert or update. Usage and amount are taken as they stand in the input and
 * not worked out again from readings and price. The queries build their SQL piece by piece,
 * binding a value where its condition is added.
 */
#include "charging/meters.h"
#include "base/errors.h"
#include "base/fieldtext.h"
#include "base/money.h"
#include "base/text.h"
#include "charging/chargelines.h"
#include "common/docnumbers.h"
#include "base/words.h"
#include "db/query.h"
#include "db/transaction.h"
#include <algorithm>
#include <cmath>

namespace lk::charging {

namespace {

// Holds a reference to the text, so an entry must not outlive the MeterInput it was built from;
// check keeps its arrays as locals for that reason.
struct Required {
    const QString& text;
    const char* label;
    MeterField field;
};

// An empty field is named with "不能为空！".
template <size_t N> std::optional<MeterRefusal> firstEmpty(const Required (&fields)[N])
{
    // The array order decides which field is named when several are empty. Text of spaces alone
    // counts as empty.
    for (const Required& r : fields)
        if (r.text.trimmed().isEmpty())
            return MeterRefusal{QString::fromUtf8(r.label) + QStringLiteral("不能为空！"), r.field};
    return std::nullopt;
}

// A number the line can hold: not text, and below the money limit.
std::optional<MeterRefusal> number(const QString& text, const char* label, MeterField field, double& out)
{
    // out is written only on success, so after a refusal it keeps its old value. The sign is not
    // tested here: a usage below zero passes and is put to the clerk later in saveMeterReading.
    const auto v = parseNumber(text);
    if (!v)
        return MeterRefusal{QString::fromUtf8(label) + QStringLiteral("必须是数字！"), field};
    if (!moneyInRange(*v))
        return MeterRefusal{tooLargeMessage(QString::fromUtf8(label)), field};
    out = *v;
    return std::nullopt;
}

// Filled step by step by check, and complete only when check returns nullopt; after a refusal some
// members may still be 0.
struct Numbers {
    double previous = 0, current = 0, usage = 0, price = 0, amount = 0;
    qint64 year = 0, month = 0;
};

// The checks in the dialog's order. The readings are read before the fields
// computed from them, so that a reading too large to give an amount is
// named itself rather than the amount it left empty.
std::optional<MeterRefusal> check(const MeterInput& in, Numbers& n)
{
    const Required typed[] = {
        {in.item, "项目名称", MeterField::Item},       {in.fjbh, "房间编号", MeterField::Room},
        {in.fjmc, "房间名称", MeterField::RoomName},   {in.previous, "上月度数", MeterField::Previous},
        {in.year, "年份", MeterField::Year},           {in.month, "月份", MeterField::Month},
        {in.current, "本月度数", MeterField::Current},
    };
    if (auto r = firstEmpty(typed))
        return r;
    // The kind found here is also what saveMeterReading stores as sflx and uses to pick the pair
    // of reading columns, so an item without a kind cannot go further.
    if (meterKind(in.item).isEmpty())
        return MeterRefusal{QStringLiteral("项目名称必须是水费或电费！"), MeterField::Item};
    if (auto m = readingRefusal(QStringLiteral("上月度数"), in.previous))
        return MeterRefusal{*m, MeterField::Previous};
    if (auto m = readingRefusal(QStringLiteral("本月度数"), in.current))
        return MeterRefusal{*m, MeterField::Current};
    // Dereferencing without a test relies on the two readingRefusal calls above: they return
    // nothing only for text that parseNumber accepts.
    n.previous = *parseNumber(in.previous);
    n.current = *parseNumber(in.current);

    const Required computed[] = {
        {in.usage, "实际用量", MeterField::Usage},
        {in.price, "单价", MeterField::Price},
    };
    if (auto r = firstEmpty(computed))
        return r;
    if (auto r = number(in.usage, "实际用量", MeterField::Usage, n.usage))
        return r;
    if (auto r = number(in.price, "单价", MeterField::Price, n.price))
        return r;
    // An empty amount has two possible reasons, told apart here. Usage 2000000 at price 1000000
    // gives 2 x 10^12, which is past the money limit, so meterAmount returns nothing and the
    // refusal says too large. When the product fits, the field was simply left blank.
    if (in.amount.trimmed().isEmpty()) {
        // Left empty because usage times price cannot be stated.
        if (!moneyInRange(n.usage * n.price))
            return MeterRefusal{tooLargeMessage(QStringLiteral("金额")), MeterField::Amount};
        return MeterRefusal{QStringLiteral("金额不能为空！"), MeterField::Amount};
    }
    if (auto r = number(in.amount, "金额", MeterField::Amount, n.amount))
        return r;

    // Year and month were tested for emptiness at the start, but their range is tested last, so a
    // bad amount is reported before a month of 13.
    const auto year = parseInteger(in.year);
    if (!year || *year < 1900 || *year > 9999)
        return MeterRefusal{QStringLiteral("年份必须是四位数字！"), MeterField::Year};
    const auto month = parseInteger(in.month);
    if (!month || *month < 1 || *month > 12)
        return MeterRefusal{QStringLiteral("月份必须是1到12的数字！"), MeterField::Month};
    n.year = *year;
    n.month = *month;
    // To the readings' decimals, or the typed usage's own when it has more:
    // 0.5 typed over whole readings stays 0.5, as its amount was computed.
    n.usage = roundTo(n.usage, std::max({decimalsOf(in.previous), decimalsOf(in.current), decimalsOf(in.usage)}));
    // Rounded on its own rather than recomputed, so an amount typed over the product is the one
    // stored.
    n.amount = round2(n.amount);
    return std::nullopt;
}

}  // namespace

std::optional<QString> readingRefusal(const QString& label, const QString& text)
{
    // The tests go from text to size to sign, and the first that fails is reported. A result of
    // nullopt promises that parseNumber succeeds on the same text, which check depends on.
    const auto v = parseNumber(text);
    if (!v)
        return label + QStringLiteral("必须是数字！");
    if (!moneyInRange(*v))
        return tooLargeMessage(label);
    if (*v < 0)
        return label + QStringLiteral("不能是负数！");
    return std::nullopt;
}

QStringList meterItems()
{
    return words::meterItems(words::kWater) + words::meterItems(words::kPower) + QStringList{QString()};
}

std::optional<QString> meterUsage(const QString& previous, const QString& current)
{
    // The arguments are swapped on purpose: the current reading comes first, so 100 and then 120
    // gives a usage of 20.
    return differenceText(current, previous);
}

std::optional<QString> meterAmount(const QString& usage, const QString& price)
{
    if (usage.trimmed().isEmpty() || price.trimmed().isEmpty())
        return std::nullopt;
    // The limit is tested on the absolute value, so a large negative product yields nothing too.
    // check relies on this result when it explains an empty amount.
    const auto u = parseNumber(usage), p = parseNumber(price);
    if (!u || !p || std::fabs(*u * *p) >= kMoneyLimit)
        return std::nullopt;
    // Rounding comes after the multiplication: usage 3 at price 1.234 is 3.702, which becomes
    // 3.70.
    return fmtNum(round2(*u * *p));
}

MeterSaveResult saveMeterReading(Tdbhouse& db, const MeterInput& in, const QString& operatorCode, const QDate& today,
                                 const std::function<bool(const QString& question)>& confirmLower)
{
    MeterSaveResult result;
    Numbers n;
    // Assigns and tests in one step. Past this point n is complete, and its year and month are
    // within range.
    if ((result.refusal = check(in, n)))
        return result;
    const QString kind = meterKind(in.item);
    const bool power = kind == words::kPower;

    const Record room = roomRow(db, in.fjbh);
    if (!room.isValid()) {
        result.refusal = MeterRefusal{QStringLiteral("没有这个房间编号！"), MeterField::Room};
        return result;
    }
    // A reading without a chosen tenant belongs to the room's tenant now.
    qint64 fkiid = parseInteger(in.fkiid).value_or(0);
    // Empty text, "0" and text that is no whole number all end up as 0 or less here and take the
    // room's tenant.
    if (fkiid <= 0)
        fkiid = room.asInt("fkiid");
    // A tenant that is not found does not stop the save; name and phone are then empty.
    const Record tenant = tenantRow(db, fkiid, QString());
    const QString fkxm = tenant.isValid() ? tenant.asString("fkxm") : QString();
    const QString sjhm = tenant.isValid() ? tenant.asString("sjhm") : QString();

    Query found(db);
    // The lines are selected whatever their sfsf, so that a paid one is seen and can block the
    // save. The binary collation makes the item name match exactly.
    found.add("select iid, sfsf, sgdh, bzsm from zf_fjsfmxlsb where fjbh=:fjbh and fymc=:fymc collate binary");
    found.add("and nf=:nf and yf=:yf");
    found.bind("fjbh", in.fjbh).bind("fymc", in.item).bindInt("nf", n.year).bindInt("yf", n.month).open();
    // Looks through all matches, because one paid line refuses the save even if a pending line of
    // the same month stands beside it.
    for (found.first(); !found.eof(); found.next())
        if (found.asString("sfsf") == words::kPaid) {
            result.refusal = MeterRefusal{in.fjbh + QStringLiteral("房间") + QString::number(n.year)
                                              + QStringLiteral("年") + QString::number(n.month) + QStringLiteral("月的")
                                              + in.item + QStringLiteral("已经收费，不能再修改！"),
                                          MeterField::Item};
            return result;
        }
    // The slip number and note a line already holds never block its update.
    const Record held = found.at(0);  // none: a new line
    if (const auto f = fieldtext::firstRefusal({{u"手工单号", in.sgdh, fieldtext::kName, held.storedText("sgdh")},
                                                {u"备注说明", in.note, fieldtext::kNote, held.storedText("bzsm")}})) {
        // The index is the position in the list passed to firstRefusal: 0 is the slip number,
        // anything else the note. Reordering that list means changing this mapping.
        result.refusal = MeterRefusal{f->message, f->index == 0 ? MeterField::SlipNo : MeterField::Note};
        return result;
    }
    // A meter that went backwards (replaced, or mistyped), or a usage typed
    // below zero, is saved only when the clerk says so.
    if (const auto question = lowerReadingQuestion(n.previous, n.current, n.usage);
        question && !(confirmLower && confirmLower(*question))) {
        // refusal stays empty in this case, so a caller has to look at saved as well to know that
        // nothing was written. Without a confirmLower callback the answer counts as no.
        result.saved = MeterSaved::Cancelled;
        return result;
    }

    // Opened only after the question is answered, so no transaction is held while the clerk
    // decides. The new bill number is drawn inside it, together with the insert that uses it.
    Transaction tx(db);
    Query q(db);
    if (found.isEmpty()) {
        // sfsf is not among the columns, so this statement leaves its value to the database. The
        // one parameter :je fills both ysfje and ssje while zkje is 0: with no discount, the two
        // amounts are equal.
        q.add("insert into zf_fjsfmxlsb (zdlsh, sgdh, fjbh, fjmc, fjlx, sflx, fymc, scdbsl, bcdbsl,");
        q.add("scsbsl, bcsbsl, sl, dj, ysfje, zkje, ssje, czy, jzrq, nf, yf, fkiid, fkxm, ssqy, sjhm,");
        q.add("zmc, dymc, bzsm) values (:zdlsh, :sgdh, :fjbh, :fjmc, '', :sflx, :fymc, :scdbsl, :bcdbsl,");
        q.add(":scsbsl, :bcsbsl, :sl, :dj, :je, 0, :je, :czy, :jzrq, :nf, :yf, :fkiid, :fkxm, :ssqy, :sjhm,");
        q.add(":zmc, :dymc, :bzsm)");
        q.bind("zdlsh", NextBillNoSF(db, today)).bind("fjmc", in.fjmc).bind("fymc", in.item);
        q.bind("czy", operatorCode).bindDate("jzrq", today).bindInt("fkiid", fkiid).bind("fkxm", fkxm);
        q.bindInt("nf", n.year).bindInt("yf", n.month);
        result.saved = MeterSaved::Inserted;
    } else {
        // zdlsh, czy and jzrq are not in the set list, so a corrected line keeps its bill number,
        // operator and registration date. The sfsf condition repeats the paid check inside the
        // statement, so a line settled since the select is not overwritten.
        q.add("update zf_fjsfmxlsb set sgdh=:sgdh, fjlx='', sflx=:sflx, scdbsl=:scdbsl, bcdbsl=:bcdbsl,");
        q.add("scsbsl=:scsbsl, bcsbsl=:bcsbsl, sl=:sl, dj=:dj, ysfje=:je, zkje=0, ssje=:je, ssqy=:ssqy,");
        q.add("sjhm=:sjhm, zmc=:zmc, dymc=:dymc, bzsm=:bzsm");
        q.add("where fjbh=:fjbh and fymc=:fymc collate binary and nf=:nf and yf=:yf and sfsf=:pending");
        q.bind("fymc", in.item).bindInt("nf", n.year).bindInt("yf", n.month).bind("pending", words::kPending);
        result.saved = MeterSaved::Updated;
    }
    // From here the bindings serve both statements, so these placeholders have to appear in the
    // insert as well as in the update.
    q.bind("sgdh", in.sgdh).bind("fjbh", in.fjbh).bind("sflx", kind);
    // Electricity uses scdbsl and bcdbsl, water scsbsl and bcsbsl, and the other pair is set to 0.
    // Electricity from 100 to 120 stores 100, 120, 0, 0; water with the same readings stores 0, 0,
    // 100, 120.
    q.bindFloat("scdbsl", power ? n.previous : 0).bindFloat("bcdbsl", power ? n.current : 0);
    q.bindFloat("scsbsl", power ? 0 : n.previous).bindFloat("bcsbsl", power ? 0 : n.current);
    q.bindFloat("sl", n.usage).bindFloat("dj", n.price).bindFloat("je", n.amount);
    q.bind("ssqy", in.area).bind("sjhm", sjhm).bind("zmc", in.building).bind("dymc", in.unit);
    q.bind("bzsm", in.note);
    q.exec();
    tx.commit();
    return result;
}

std::shared_ptr<const ResultSet> meterLines(Tdbhouse& db, const MeterListFilter& f)
{
    Query q(db);
    q.add("select * from zf_fjsfmxlsb where fjbh like :fjbh");
    q.bindStartsWith("fjbh", f.roomPrefix);
    if (f.from)
        q.add("and jzrq >= :rq0").bindDate("rq0", *f.from);
    // With 31 March as the last day the condition is jzrq below 1 April, so a stamp of 31 March
    // 15:00 is still listed.
    if (f.to)  // the whole last day, also for stamps with a time
        q.add("and jzrq < :rq1").bindDate("rq1", f.to->addDays(1));
    if (!f.area.isEmpty())
        q.add("and ssqy = :ssqy").bind("ssqy", f.area);
    // Both an empty building and the "all" entry drop the condition, while for the area only empty
    // text does.
    if (!f.building.isEmpty() && f.building != words::kAll)
        q.add("and zmc = :zmc").bind("zmc", f.building);
    q.add("and sflx = :sflx").bind("sflx", f.power ? words::kPower : words::kWater);
    // Ending on iid gives lines that tie on the other columns a fixed order, that of entry. PINYIN
    // has to be a collation known to the connection, or the query fails.
    switch (f.order) {
    case MeterListFilter::Order::ByRoom:
        q.add("order by ssqy collate PINYIN, zmc collate PINYIN, dymc collate PINYIN, fjbh, iid");
        break;
    case MeterListFilter::Order::ByMonth:
        q.add("order by nf, yf, fjbh, iid");
        break;
    case MeterListFilter::Order::ByEntry:
        q.add("order by iid");
        break;
    }
    q.open();
    return q.result();
}

void deleteMeterLine(Tdbhouse& db, qint64 iid)
{
    Query q(db);
    // The iid is the sole condition; one that matches no row deletes nothing.
    q.add("delete from zf_fjsfmxlsb where iid=:iid").bindInt("iid", iid).exec();
}

std::shared_ptr<const ResultSet> roomsForReading(Tdbhouse& db, const QString& area, const QString& prefix)
{
    Query q(db);
    // What the dialog takes and what the room picker's grid shows.
    q.add("select fjbh, fjmc, ssqy, fkiid, fjlx, zmc, dymc, fjmj, fjzxqk, fjsb, fjyt from zf_fjb");
    // The area is compared for equality even when empty, so an empty area does not mean all areas
    // as it does in meterLines.
    q.add("where fjbh like :fjbh and ssqy = :ssqy order by iid");
    q.bindStartsWith("fjbh", prefix).bind("ssqy", area).open();
    return q.result();
}

PaidUtilities paidUtilities(Tdbhouse& db, const PaidUtilityFilter& f)
{
    // An unset value means no condition. Both fields are parsed before a query is built, so bad
    // text throws before anything is read. The range is not tested: month 13 becomes a condition
    // like any other number.
    std::optional<qint64> year, month;
    if (!f.year.trimmed().isEmpty() && !(year = parseInteger(f.year)))
        throw AppError(QStringLiteral("年份必须是数字！"));
    if (!f.month.trimmed().isEmpty() && !(month = parseInteger(f.month)))
        throw AppError(QStringLiteral("月份必须是数字！"));
    // Shared by the list and the sum, so that the total covers exactly the conditions of the
    // listed rows. A new condition belongs in here, not in one of the two queries.
    const auto where = [&](Query& q) {
        q.add("where (fjbh like :p or fjmc like :p)").bindStartsWith("p", f.roomText);
        if (!f.tenant.isEmpty())
            q.add("and fkxm = :fkxm").bind("fkxm", f.tenant);
        if (year)
            q.add("and nf = :nf").bindInt("nf", *year);
        if (month)
            q.add("and yf = :yf").bindInt("yf", *month);
        if (!f.building.isEmpty() && f.building != words::kAll)
            q.add("and zmc = :zmc").bind("zmc", f.building);
        q.add("and sflx = :sflx").bind("sflx", f.power ? words::kPower : words::kWater);
    };
    PaidUtilities r;
    Query list(db);
    list.add("select * from zf_fjsfmxb");
    where(list);
    switch (f.order) {
    case PaidUtilityFilter::Order::ByRoom:
        list.add("order by ssqy collate PINYIN, zmc collate PINYIN, dymc collate PINYIN, fjbh, iid");
        break;
    case PaidUtilityFilter::Order::ByMonth:
        list.add("order by nf, yf, fjbh, iid");
        break;
    case PaidUtilityFilter::Order::ByEntry:
        list.add("order by iid");
        break;
    case PaidUtilityFilter::Order::ByRoomYearMonth:
        list.add("order by fjbh, nf, yf, iid");
        break;
    }
    list.open();
    r.rows = list.result();
    Query sum(db);
    // The sum comes back as a whole number of cents and is converted once, which avoids the drift
    // of adding fractions: 0.10 and 0.20 give 30 cents, then 0.30.
    sum.add("select lk_cents(ssje) as expr1001 from zf_fjsfmxb");
    where(sum);
    sum.open();
    r.total = fromCents(sum.asInt("expr1001"));
    return r;
}

}  // namespace lk::charging
