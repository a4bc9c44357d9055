/*
 * Turns what is typed in the charge panels into unpaid rows of zf_fjsfmxlsb, and reads, sums,
 * ticks and deletes those rows. The fills (property fee, previous reading) come back as display
 * text; productText and differenceText recompute from such text, and saveLine parses the panel's
 * text itself, trusting no earlier result. In saveLine, control runs from empty checks through
 * parsing, confirmation and text checks to one insert in a transaction, and an exit before that
 * writes nothing. No state is kept between calls except in the database.
 */
#include "charging/chargelines.h"
#include "common/docnumbers.h"
#include <algorithm>
#include <cmath>
#include "base/fieldtext.h"
#include "base/money.h"
#include "base/text.h"
#include "base/words.h"
#include "db/query.h"
#include "db/transaction.h"

namespace lk::charging {

QStringList chargeItems(Tdbhouse& db)
{
    Query q(db);
    // PINYIN is the program's own collation, so it must be registered on the connection before
    // this query runs.
    q.add("select distinct sfmc from zf_sfxmb where sfmc is not null order by sfmc collate PINYIN").open();
    QStringList out;
    for (q.first(); !q.eof(); q.next())
        out << q.asString("sfmc");
    return out;
}

// Names need not be unique in zf_sfxmb: the row with the lowest iid wins, here and in chargeKind,
// so price and kind come from the same row.
std::optional<double> itemPrice(Tdbhouse& db, const QString& item)
{
    Query q(db);
    q.add("select dj from zf_sfxmb where sfmc=:sfmc order by iid").bind("sfmc", item).open();
    // No row is kept apart from a price of 0; the caller decides what a missing item means, as
    // propertyFee does with value_or(0).
    if (q.isEmpty())
        return std::nullopt;
    return q.asFloat("dj");
}

QString meterKind(const QString& item)
{
    // A prefix test, so that the further meters fall under their kind: "电费2" gives "电费".
    if (item.startsWith(words::kPower))
        return words::kPower;
    if (item.startsWith(words::kWater))
        return words::kWater;
    return QString();
}

QString chargeKind(Tdbhouse& db, const QString& item)
{
    // The name decides before the table does: a meter item needs no row in zf_sfxmb, and the sflx
    // of a row it has is not consulted.
    const QString meter = meterKind(item);
    if (!meter.isEmpty())
        return meter;
    Query q(db);
    q.add("select sflx from zf_sfxmb where sfmc=:sfmc order by iid").bind("sfmc", item).open();
    return q.isEmpty() ? QString() : q.asString("sflx");
}

std::optional<QString> lowerReadingQuestion(double previous, double current, double usage)
{
    // Tested first, so that one question covers both oddities. From 120 to 100 with usage -20 the
    // text mentions the negative usage; with usage 30, typed for a replaced meter, it mentions
    // only the lower reading.
    if (current < previous)
        return usage < 0 ? QStringLiteral("本次读数小于上次读数，用量为负数，确定要保存吗？")
                         : QStringLiteral("本次读数小于上次读数，确定要保存吗？");
    // Reached when the readings are in order but the usage was typed below zero, such as 100 to
    // 120 with usage -5.
    if (usage < 0)
        return QStringLiteral("用量为负数，确定要保存吗？");
    return std::nullopt;
}

std::shared_ptr<const ResultSet> pendingLines(Tdbhouse& db, const QString& fjbh)
{
    Query q(db);
    q.add("select * from zf_fjsfmxlsb where fjbh=:fjbh and sfsf=:sfsf order by iid");
    q.bind("fjbh", fjbh).bind("sfsf", words::kPending).open();
    return q.result();
}

double pendingTotal(Tdbhouse& db, const QString& fjbh)
{
    Query q(db);
    // lk_cents adds in whole cents and the sum is converted once at the end, so binary fractions
    // do not build up: 0.10 and 0.20 make 30 cents, then 0.3.
    q.add("select lk_cents(ssje) as expr1001 from zf_fjsfmxlsb where fjbh=:fjbh and sfsf=:sfsf");
    q.bind("fjbh", fjbh).bind("sfsf", words::kPending).open();
    return fromCents(q.asInt("expr1001"));
}

int pendingCount(Tdbhouse& db, const QString& fjbh)
{
    Query q(db);
    q.add("select count(*) as expr1000 from zf_fjsfmxlsb where fjbh=:fjbh and sfsf=:sfsf");
    q.bind("fjbh", fjbh).bind("sfsf", words::kPending).open();
    return int(q.asInt("expr1000"));
}

// Matches sflx, not fymc, so "电费" also brings the lines of "电费1" to "电费3": chargeKind stored the
// common kind with each of them.
std::shared_ptr<const ResultSet> pendingMeterLines(Tdbhouse& db, const QString& fjbh, const QString& kind)
{
    Query q(db);
    q.add("select * from zf_fjsfmxlsb where fjbh=:fjbh and sflx=:sflx and sfsf=:sfsf order by iid");
    q.bind("fjbh", fjbh).bind("sflx", kind).bind("sfsf", words::kPending).open();
    return q.result();
}

// Finds the line by iid alone, as deleteLine does; neither looks at the room or the paid flag, so
// the iid should come from a pending line just read.
void setTick(Tdbhouse& db, qint64 iid, bool ticked)
{
    Query q(db);
    q.add("update zf_fjsfmxlsb set sfxz=:sfxz where iid=:iid").bindBool("sfxz", ticked).bindInt("iid", iid).exec();
}

void setAllTicks(Tdbhouse& db, const QString& fjbh, bool ticked)
{
    Query q(db);
    // The sfsf condition leaves the ticks of paid lines as they are.
    q.add("update zf_fjsfmxlsb set sfxz=:sfxz where fjbh=:fjbh and sfsf=:sfsf");
    q.bindBool("sfxz", ticked).bind("fjbh", fjbh).bind("sfsf", words::kPending).exec();
}

void deleteLine(Tdbhouse& db, qint64 iid)
{
    Query(db, "delete from zf_fjsfmxlsb where iid=:iid").bindInt("iid", iid).exec();
}

// Callers must test isValid() before reading a field, since an unknown fjbh gives an empty Record.
Record roomRow(Tdbhouse& db, const QString& fjbh)
{
    Query q(db);
    q.add("select * from zf_fjb where fjbh=:fjbh order by iid").bind("fjbh", fjbh).open();
    return q.isEmpty() ? Record() : q.current();
}

Record tenantRow(Tdbhouse& db, qint64 fkiid, const QString& fkxm)
{
    // By id, so that a namesake is never taken for the tenant.
    if (fkiid > 0) {
        Query q(db);
        q.add("select * from zf_fkxxb where iid=:iid").bindInt("iid", fkiid).open();
        if (!q.isEmpty())
            return q.current();
    }
    // Without this an empty name would be searched for and could match a tenant row whose name is
    // blank. An id that finds no row also falls through to here.
    if (fkxm.isEmpty())
        return Record();
    Query q(db);
    // Among namesakes the earliest entered row is taken.
    q.add("select * from zf_fkxxb where fkxm=:fkxm order by iid").bind("fkxm", fkxm).open();
    return q.isEmpty() ? Record() : q.current();
}

QString tenantMobile(Tdbhouse& db, qint64 fkiid, const QString& fkxm)
{
    const Record r = tenantRow(db, fkiid, fkxm);
    return r.isValid() ? r.asString("sjhm") : QString();
}

PropertyFeeFill propertyFee(Tdbhouse& db, const QString& strmj, const QString& fjbh)
{
    PropertyFeeFill f;
    if (strmj == words::kYes) {
        const Record room = roomRow(db, fjbh);
        // All three values stay unset, so the panel keeps its text when the room is unknown.
        if (!room.isValid())
            return f;
        const double perM2 = room.asFloat("mpfwyf");
        const double area = room.asFloat("fjmj");
        f.price = fmtNum(perM2);
        f.quantity = fmtNum(area);
        // Only the product is rounded to the cent; price and area are shown as stored. An area of
        // 85.55 at 1.5 is 128.325 before rounding.
        f.amount = fmtNum(roundCents(area * perM2));
        return f;
    }
    // An item without a row fills in price 0, quantity 1 and amount 0 instead of leaving the old
    // text.
    const double dj = itemPrice(db, words::kPropertyFee).value_or(0);
    f.price = fmtNum(dj);
    f.quantity = QStringLiteral("1");
    f.amount = fmtNum(roundCents(dj));
    return f;
}

PreviousReading previousReading(Tdbhouse& db, const QString& fjbh, const QString& item, qint64 year)
{
    const bool power = meterKind(item) == words::kPower;
    PreviousReading r;
    // Counts over all years first, to tell a meter never charged for this room from one charged
    // only in later years. The first case falls back to the room's own reading, the second must
    // not.
    Query any(db);
    // The item name must match exactly: "电费1" is a meter of its own.
    any.add("select count(*) as expr1000 from zf_fjsfmxb where fjbh=:fjbh and fymc=:fymc collate binary");
    any.bind("fjbh", fjbh).bind("fymc", item).open();
    if (any.asInt("expr1000") > 0) {
        Query q(db);
        q.add("select bcdbsl, bcsbsl, dj from zf_fjsfmxb where fjbh=:fjbh and fymc=:fymc collate binary");
        // The latest entry wins, not the highest year: if a 2022 line was entered after a 2023
        // one, asking for 2023 returns the 2022 line.
        q.add("and nf<=:nf order by iid desc limit 1");
        q.bind("fjbh", fjbh).bind("fymc", item).bindInt("nf", year).open();
        if (q.isEmpty()) {
            // Empty strings, not unset values: they clear both fields, so that a reading from
            // another year does not linger there.
            r.reading = QString();
            r.price = QString();
        } else {
            // Power and water readings sit in separate columns; the item's kind picks the one that
            // was filled.
            r.reading = fmtNum(q.asFloat(power ? "bcdbsl" : "bcsbsl"));
            r.price = fmtNum(q.asFloat("dj"));
        }
        return r;
    }
    const Record room = roomRow(db, fjbh);
    // Only the reading is set here. The price stays unset, so the field keeps its text.
    r.reading = room.isValid() ? fmtNum(room.asFloat(power ? "dbds" : "sbds")) : QString();
    return r;
}

// Three outcomes: nullopt while a factor is blank or not a number, an empty text when the product
// is too large, else the product to the cent. "12.5" and "3" give 37.5.
std::optional<QString> productText(const QStringList& factors)
{
    double p = 1;
    for (const QString& f : factors) {
        if (f.trimmed().isEmpty())
            return std::nullopt;
        const auto v = parseNumber(f);
        if (!v)
            return std::nullopt;
        p *= *v;
    }
    // Beyond what can be stated the amount is left empty, so that an old
    // amount is never saved beside the new price; saving then refuses it.
    if (!std::isfinite(p) || std::fabs(p) >= 1e15)
        return QString();
    return fmtNum(roundCents(p));
}

std::optional<QString> differenceText(const QString& a, const QString& b)
{
    // Both texts must parse. The result then keeps the longer fraction of the two: "10.25" less
    // "3.5" is rounded to two places, 6.75.
    const auto x = parseNumber(a), y = parseNumber(b);
    if (!x || !y)
        return std::nullopt;
    // Exact in decimal: the result has no more places than the operands.
    return fmtNum(roundTo(*x - *y, std::max(decimalsOf(a), decimalsOf(b))));
}

namespace {

// The parsed values of either panel. What a panel does not set stays 0 and is stored so: a plain
// line has four zero readings, a power line two zero water readings.
struct Numbers {
    double prevPower = 0, curPower = 0, prevWater = 0, curWater = 0, qty = 0, price = 0, amount = 0;
    qint64 year = 0, month = 0;
};

// A typed number, or a refusal naming the field.
bool number(const QString& text, const QString& label, ChargeField focus, double& out, std::optional<Refusal>& refusal)
{
    const auto v = parseNumber(text);
    if (!v) {
        refusal = Refusal{label + QStringLiteral("必须是数字！"), focus};
        return false;
    }
    // The bound holds for readings, usage and quantities too, not just for prices, and for
    // negative values by their size.
    if (std::fabs(*v) >= kMoneyLimit) {
        refusal = Refusal{tooLargeMessage(label), focus};
        return false;
    }
    // Written only on success, so a refused text leaves the caller's value untouched.
    out = *v;
    return true;
}

// A number that is money: in range and stored to the cent.
bool amount(const QString& text, const QString& label, ChargeField focus, double& out, std::optional<Refusal>& refusal)
{
    if (!number(text, label, focus, out, refusal))
        return false;
    if (!moneyInRange(out)) {
        refusal = Refusal{tooLargeMessage(label), focus};
        return false;
    }
    // Rounded before it is stored, so that the saved amount is the one pendingTotal adds up in
    // cents.
    out = roundCents(out);
    return true;
}

bool integer(const QString& text, const QString& label, ChargeField focus, qint64& out, std::optional<Refusal>& refusal)
{
    const auto v = parseInteger(text);
    if (!v) {
        refusal = Refusal{label + QStringLiteral("必须是整数！"), focus};
        return false;
    }
    out = *v;
    return true;
}

// Looks at unpaid lines only: a deposit already paid does not block a new one.
bool hasPendingDeposit(Tdbhouse& db, const QString& fjbh)
{
    Query q(db);
    q.add("select count(*) as expr1000 from zf_fjsfmxlsb where fjbh=:fjbh and fymc=:fymc and sfsf=:sfsf");
    q.bind("fjbh", fjbh).bind("fymc", words::kDeposit).bind("sfsf", words::kPending).open();
    return q.asInt("expr1000") > 0;
}

}  // namespace

SaveResult saveLine(Tdbhouse& db, const ChargeHandover& ho, LineInput& in, const QDate& today,
                    const Confirm& confirmLower)
{
    SaveResult res;
    auto refuse = [&](const QString& msg, ChargeField focus) {
        res.refusal = Refusal{msg, focus};
        return res;
    };
    if (in.item.isEmpty())
        return refuse(QStringLiteral("项目名称不能为空！"), ChargeField::Item);

    const QString kind = chargeKind(db, in.item);
    // The tenant of this room's own row: another room of the same tenant id
    // may hold an older name.
    const Record room = roomRow(db, ho.fjbh);
    const QString fkxm = room.isValid() ? room.asString("fkxm") : QString();

    Numbers n;
    QString sgdh, note, its;
    // An alias of res.refusal: the parsing helpers write their refusal straight into the result,
    // which is why a plain return of res is enough after they fail.
    std::optional<Refusal>& r = res.refusal;
    if (in.meter) {
        // Empty fields are refused before any is parsed, so the clerk is told that a field is
        // missing, not that it is no number.
        if (in.previous.isEmpty())
            return refuse(QStringLiteral("上月度数不能为空！"), ChargeField::PreviousReading);
        if (in.meterYear.isEmpty())
            return refuse(QStringLiteral("年份不能为空！"), ChargeField::MeterYear);
        if (in.meterMonth.isEmpty())
            return refuse(QStringLiteral("月份不能为空！"), ChargeField::MeterMonth);
        if (in.current.isEmpty())
            return refuse(QStringLiteral("本月度数不能为空！"), ChargeField::CurrentReading);
        if (in.usage.isEmpty())
            return refuse(QStringLiteral("实际用量不能为空！"), ChargeField::Usage);
        if (in.meterPrice.isEmpty())
            return refuse(QStringLiteral("单价不能为空！"), ChargeField::MeterPrice);
        if (in.meterAmount.isEmpty())
            return refuse(QStringLiteral("金额不能为空！"), ChargeField::MeterAmount);
        double prev = 0, cur = 0;
        // The chain stops at the first failure, so its order decides which field gets the focus.
        if (!number(in.previous, QStringLiteral("上月度数"), ChargeField::PreviousReading, prev, r)
            || !number(in.current, QStringLiteral("本月度数"), ChargeField::CurrentReading, cur, r)
            || !number(in.usage, QStringLiteral("实际用量"), ChargeField::Usage, n.qty, r)
            || !number(in.meterPrice, QStringLiteral("单价"), ChargeField::MeterPrice, n.price, r)
            || !amount(in.meterAmount, QStringLiteral("金额"), ChargeField::MeterAmount, n.amount, r)
            || !integer(in.meterYear, QStringLiteral("年份"), ChargeField::MeterYear, n.year, r)
            || !integer(in.meterMonth, QStringLiteral("月份"), ChargeField::MeterMonth, n.month, r))
            return res;
        if (prev < 0)
            return refuse(QStringLiteral("上月度数不能是负数！"), ChargeField::PreviousReading);
        if (cur < 0)
            return refuse(QStringLiteral("本月度数不能是负数！"), ChargeField::CurrentReading);
        // A meter that went backwards (replaced, or mistyped), or a usage
        // typed below zero, is saved only when the clerk says so.
        if (const auto question = lowerReadingQuestion(prev, cur, n.qty);
            question && !(confirmLower && confirmLower(*question))) {
            // A missing confirmLower, the default, counts as no. The refusal stays empty and iid
            // 0, so callers must check cancelled as well.
            res.cancelled = true;
            return res;
        }
        // The usage to the readings' own decimals: 65.6, not 65.5999999999999.
        n.qty = roundTo(n.qty, std::max({decimalsOf(in.previous), decimalsOf(in.current), decimalsOf(in.usage)}));
        const QString mk = meterKind(in.item);
        if (mk == words::kPower) {
            n.prevPower = prev;
            n.curPower = cur;
        } else if (mk == words::kWater) {
            n.prevWater = prev;
            n.curWater = cur;
        }
        sgdh = in.meterSgdh;
        note = in.meterNote;
        // The index is the position in this list, so the order of the entries and the choice of
        // field below must change together.
        if (const auto f = fieldtext::firstRefusal({{u"手工单号", sgdh, fieldtext::kName}, {u"备注", note, fieldtext::kNote}}))
            return refuse(f->message, f->index == 0 ? ChargeField::MeterManualNo : ChargeField::MeterNote);
    } else {
        // Written back before the later checks, so the caller's input shows "0" even when the line
        // is then refused.
        if (in.year.isEmpty())
            in.year = QStringLiteral("0");
        if (in.month.isEmpty())
            in.month = QStringLiteral("0");
        if (in.price.isEmpty())
            return refuse(QStringLiteral("单价不能为空！"), ChargeField::Price);
        if (in.amount.isEmpty())
            return refuse(QStringLiteral("金额 不能为空！"), ChargeField::Amount);
        if (in.quantity.isEmpty())
            in.quantity = QStringLiteral("1");
        if (in.item == words::kDeposit && hasPendingDeposit(db, ho.fjbh))
            return refuse(QStringLiteral("已经存在押金记录了，不能再保存！"), ChargeField::None);
        if (!number(in.price, QStringLiteral("单价"), ChargeField::Price, n.price, r)
            || !number(in.quantity, QStringLiteral("数量"), ChargeField::Quantity, n.qty, r)
            || !amount(in.amount, QStringLiteral("金额"), ChargeField::Amount, n.amount, r)
            || !integer(in.year, QStringLiteral("费用所属年份"), ChargeField::FeeYear, n.year, r)
            || !integer(in.month, QStringLiteral("费用所属月份"), ChargeField::FeeMonth, n.month, r))
            return res;
        sgdh = in.sgdh;
        note = in.note;
        if (const auto f = fieldtext::firstRefusal({{u"手工单号", sgdh, fieldtext::kName}, {u"备注", note, fieldtext::kNote}}))
            return refuse(f->message, f->index == 0 ? ChargeField::ManualNo : ChargeField::Note);
        // The months are kept as typed, without parsing, and only for the property fee; other
        // items store an empty text.
        if (in.item == words::kPropertyFee)
            its = in.months;
    }

    // Opened before NextBillNoSF is called, so that drawing the bill number and inserting the line
    // that carries it belong to one transaction.
    Transaction t(db);
    Query q(db);
    // sfsf, sfxz and tzbz are not listed, so the table supplies them; the new line is found by
    // pendingLines only if sfsf starts as "否".
    q.add("insert into zf_fjsfmxlsb (zdlsh, sgdh, fjbh, fjmc, fjlx, sflx, fymc, scdbsl, bcdbsl,");
    q.add("scsbsl, bcsbsl, sl, dj, ysfje, zkje, ssje, czy, jzrq, nf, yf, fkiid, fkxm, ssqy, its,");
    q.add("sjhm, zmc, dymc, bzsm) values (:zdlsh, :sgdh, :fjbh, :fjmc, :fjlx, :sflx, :fymc,");
    q.add(":scdbsl, :bcdbsl, :scsbsl, :bcsbsl, :sl, :dj, :ysfje, 0, :ssje, :czy, :jzrq, :nf, :yf,");
    q.add(":fkiid, :fkxm, :ssqy, :its, :sjhm, :zmc, :dymc, :bzsm)");
    q.bind("zdlsh", NextBillNoSF(db, today));
    q.bind("sgdh", sgdh).bind("fjbh", ho.fjbh).bind("fjmc", ho.fjmc).bind("fjlx", ho.fjlx);
    q.bind("sflx", kind).bind("fymc", in.item);
    q.bindFloat("scdbsl", n.prevPower).bindFloat("bcdbsl", n.curPower);
    q.bindFloat("scsbsl", n.prevWater).bindFloat("bcsbsl", n.curWater);
    // Due and received start out equal, matching the discount zkje fixed at 0 in the statement.
    q.bindFloat("sl", n.qty).bindFloat("dj", n.price).bindFloat("ysfje", n.amount).bindFloat("ssje", n.amount);
    q.bind("czy", db.currentOperatorCode).bindDate("jzrq", today);
    q.bindInt("nf", n.year).bindInt("yf", n.month).bindInt("fkiid", ho.fkiid);
    q.bind("fkxm", fkxm);
    // A room without a row does not stop the save: area, zmc and dymc are then stored empty, while
    // fjmc and fjlx come from the hand-over.
    q.bind("ssqy", room.isValid() ? room.asString("ssqy") : QString());
    q.bind("its", its);
    q.bind("sjhm", tenantMobile(db, ho.fkiid, fkxm));
    q.bind("zmc", room.isValid() ? room.asString("zmc") : QString());
    q.bind("dymc", room.isValid() ? room.asString("dymc") : QString());
    q.bind("bzsm", note);
    q.exec();
    // Must be read right after the insert, before another insert on this connection replaces it.
    res.iid = q.lastInsertId();
    t.commit();
    return res;
}

}  // namespace lk::charging
