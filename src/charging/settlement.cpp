/*
 * Turns a room's ticked pending charge lines into a stored receipt, in three steps meant to run in
 * order. prepareSettlement stamps the pending lines and returns the sum to collect,
 * validateSettlement turns the typed fields into cent-rounded values, and settle writes the
 * receipt with those values and closes the lines. The steps share no object in memory: they meet
 * in the rows of zf_fjsfmxlsb, where sfsf tells pending from paid and sfxz holds the tick. settle
 * reads those rows again, so it charges the ticks as they stand at that moment, not those
 * prepareSettlement saw.
 */
#include "charging/settlement.h"
#include "common/docnumbers.h"
#include "base/money.h"
#include "register/roomreset.h"
#include "base/text.h"
#include "base/words.h"
#include "base/errors.h"
#include "db/query.h"
#include "db/resultrows.h"
#include "db/transaction.h"

namespace lk::charging {

namespace {

// The sum leaves the database as whole cents and becomes a double once, in fromCents, so adding
// many lines gathers no binary fractions.
double tickedTotal(Tdbhouse& db, const QString& fjbh)
{
    Query q(db);
    q.add("select lk_cents(ssje) as expr1001 from zf_fjsfmxlsb where fjbh=:fjbh and sfsf=:sfsf and sfxz<>0");
    q.bind("fjbh", fjbh).bind("sfsf", words::kPending).open();
    return fromCents(q.asInt("expr1001"));
}

// Uses the same filter as tickedTotal, so a count of 0 means that sum has no line behind it.
// Change the two conditions together.
int tickedCount(Tdbhouse& db, const QString& fjbh)
{
    Query q(db);
    q.add("select count(*) as expr1000 from zf_fjsfmxlsb where fjbh=:fjbh and sfsf=:sfsf and sfxz<>0");
    q.bind("fjbh", fjbh).bind("sfsf", words::kPending).open();
    return int(q.asInt("expr1000"));
}

}  // namespace

SettlementStart prepareSettlement(Tdbhouse& db, const QString& fjbh, const QDate& today)
{
    SettlementStart s;
    // Checked before the transaction opens: with no tick nothing is stamped, and the pending lines
    // keep their serial and fee month.
    if (tickedCount(db, fjbh) == 0) {
        s.nothingTicked = true;
        return s;
    }
    Transaction t(db);
    // The fallback to an empty serial is there because Record(lines, 0) needs a first row.
    const auto lines = pendingLines(db, fjbh);
    // The receipt takes the serial of the first pending line.
    stampPendingLines(db, fjbh, lines->size() > 0 ? Record(lines, 0).asString("zdlsh") : QString(), today);
    // Looks at every pending line, ticked or not: a check-out line whose tick was taken off still
    // makes this a check-out.
    Query co(db);
    co.add("select count(*) as expr1000 from zf_fjsfmxlsb where fjbh=:fjbh and sfsf=:sfsf and tzbz=:tzbz");
    co.bind("fjbh", fjbh).bind("sfsf", words::kPending).bind("tzbz", words::kCheckOutLine).open();
    if (co.asInt("expr1000") > 0) {
        // A check-out settles everything the room still owes.
        s.checkout = true;
        setAllTicks(db, fjbh, true);
    }
    t.commit();
    // Read after setAllTicks, so the sum of a check-out includes the lines ticked just now. With
    // lines of 100 and 50 and only the 100 ticked, due is 100 normally and 150 when one of them is
    // the check-out line.
    s.due = tickedTotal(db, fjbh);
    return s;
}

void stampPendingLines(Tdbhouse& db, const QString& fjbh, const QString& serial, const QDate& today)
{
    Transaction t(db);
    Query(db, "update zf_fjsfmxlsb set zdlsh=:zdlsh where fjbh=:fjbh and sfsf=:sfsf")
        .bind("zdlsh", serial)
        .bind("fjbh", fjbh)
        .bind("sfsf", words::kPending)
        .exec();
    // Lines other than rent keep the nf and yf they already hold, which settle later copies into
    // the receipt.
    Query(db, "update zf_fjsfmxlsb set nf=:nf, yf=:yf where fjbh=:fjbh and sfsf=:sfsf and sflx=:sflx")
        .bindInt("nf", today.year())
        .bindInt("yf", today.month())
        .bind("fjbh", fjbh)
        .bind("sfsf", words::kPending)
        .bind("sflx", words::kRent)
        .exec();
    t.commit();
}

// Returns the first refusal it meets, with the field to focus, or nullopt when all checks pass.
// Missing amounts come first, then text that is no number, then the range, then the date. `out` is
// filled only after the last check, so refused input leaves it untouched; the "0" put in for an
// empty discount stays in `in` even when a later check refuses.
std::optional<Refusal> validateSettlement(SettlementInput& in, SettlementValues& out)
{
    if (in.due.isEmpty())
        return Refusal{QStringLiteral("应收金额不能为空！"), ChargeField::Due};
    if (in.discount.isEmpty())
        in.discount = QStringLiteral("0");
    if (in.received.isEmpty())
        return Refusal{QStringLiteral("实收金额不能为空！"), ChargeField::Received};
    const auto due = parseNumber(in.due);
    if (!due)
        return Refusal{QStringLiteral("应收金额必须是数字！"), ChargeField::Due};
    const auto discount = parseNumber(in.discount);
    if (!discount)
        return Refusal{QStringLiteral("折扣金额必须是数字！"), ChargeField::Discount};
    const auto received = parseNumber(in.received);
    if (!received)
        return Refusal{QStringLiteral("实收金额必须是数字！"), ChargeField::Received};
    if (!moneyInRange(*due))
        return Refusal{tooLargeMessage(QStringLiteral("应收金额")), ChargeField::Due};
    if (!moneyInRange(*discount))
        return Refusal{tooLargeMessage(QStringLiteral("折扣金额")), ChargeField::Discount};
    if (!moneyInRange(*received))
        return Refusal{tooLargeMessage(QStringLiteral("实收金额")), ChargeField::Received};
    if (in.chargeDate.trimmed().isEmpty())
        return Refusal{QStringLiteral("收费日期不能为空！"), ChargeField::ChargeDate};
    const QDateTime date = parseDateTime(in.chargeDate);
    if (!date.isValid())
        return Refusal{QStringLiteral("收费日期格式不对！"), ChargeField::ChargeDate};
    out.due = roundCents(*due);
    out.discount = roundCents(*discount);
    out.received = roundCents(*received);
    // The printouts show what is stored: the text as typed unless rounding changed it.
    const auto shown = [](const QString& typed, double stored) {
        return *parseNumber(typed) == stored ? typed.trimmed() : fmtNum(stored);
    };
    // shown may dereference parseNumber without a test because each text has already passed it
    // above. A typed 12.50 equals the stored 12.5 and keeps its zero in print; when rounding moved
    // the value, fmtNum gives the stored one.
    out.dueText = shown(in.due, out.due);
    out.discountText = shown(in.discount, out.discount);
    out.receivedText = shown(in.received, out.received);
    out.chargeDate = date;
    out.remark = in.remark;
    return std::nullopt;
}

QString nextReceiptSerial(Tdbhouse& db, const QDate& today)
{
    return NextBillNoSF(db, today);
}

// Makes one pass over the pending lines, copying the ticked ones and collecting their iid; the
// summary, the income entry and the paid marks then build on what the loop gathered. A throw at
// any step leaves before the commit, which keeps the tables in step with each other.
SettlementResult settle(Tdbhouse& db, const QString& fjbh, const SettlementValues& v, const QDate& today)
{
    SettlementResult res;
    Transaction t(db);
    // Holds ticked and unticked lines alike. The loop skips the unticked ones, yet `last` further
    // down may be one of them.
    const auto lines = pendingLines(db, fjbh);
    if (lines->size() == 0)
        throw AppError(QStringLiteral("没有收费记录要结算！"));
    res.zdlsh = nextReceiptSerial(db, today);

    for (int i = 0; i < lines->size(); ++i) {
        const Record l(lines, i);
        if (!l.asBool("sfxz"))
            continue;
        res.lineIids << l.asInt("iid");
        if (l.asString("tzbz") == words::kCheckOutLine)
            res.checkout = true;
        Query d(db);
        d.add("insert into zf_fjsfmxb (zdlsh, sgdh, fjbh, fjmc, fjlx, sflx, fymc, scdbsl, bcdbsl,");
        d.add("scsbsl, bcsbsl, sl, dj, ysfje, zkje, ssje, czy, jzrq, sfrq, nf, yf, fkiid, fkxm, ssqy,");
        d.add("its, zmc, dymc, bzsm, sjhm) values (:zdlsh, :sgdh, :fjbh, :fjmc, :fjlx, :sflx, :fymc,");
        d.add(":scdbsl, :bcdbsl, :scsbsl, :bcsbsl, :sl, :dj, :ysfje, :zkje, :ssje, :czy, :jzrq, :sfrq,");
        d.add(":nf, :yf, :fkiid, :fkxm, :ssqy, :its, :zmc, :dymc, :bzsm, :sjhm)");
        d.bind("zdlsh", res.zdlsh);
        for (const char* f :
             {"sgdh", "fjbh", "fjmc", "fjlx", "sflx", "fymc", "fkxm", "ssqy", "its", "zmc", "dymc", "bzsm"})
            d.bind(QString::fromLatin1(f), l.asString(QString::fromLatin1(f)));
        for (const char* f : {"scdbsl", "bcdbsl", "scsbsl", "bcsbsl", "sl", "dj"})
            d.bindFloat(QString::fromLatin1(f), l.asFloat(QString::fromLatin1(f)));
        // Money is rounded to cents on its way into the receipt; the readings, quantity and unit
        // price above are stored as the line holds them.
        for (const char* f : {"ysfje", "zkje", "ssje"})
            d.bindFloat(QString::fromLatin1(f), roundCents(l.asFloat(QString::fromLatin1(f))));
        for (const char* f : {"nf", "yf", "fkiid"})
            d.bindInt(QString::fromLatin1(f), l.asInt(QString::fromLatin1(f)));
        d.bind("czy", db.currentOperatorCode);
        d.bindDateTime("jzrq", v.chargeDate).bindDateTime("sfrq", v.chargeDate);
        d.bind("sjhm", tenantMobile(db, l.asInt("fkiid"), l.asString("fkxm")));
        d.exec();

        const QString item = l.asString("fymc");
        if (item == words::kDeposit || item == words::kGuarantee)
            Query(db, "update zf_fjb set yjje=:yjje where fjbh=:fjbh")
                .bindFloat("yjje", roundCents(l.asFloat("ssje")))
                .bind("fjbh", l.asString("fjbh"))
                .exec();
    }
    // Reached when pending lines exist but none is ticked. No detail has been inserted by then.
    if (res.lineIids.isEmpty())
        throw AppError(QStringLiteral("请至少钩选一条记录！"));

    // The summary and the book entry take the room data of the last listed line.
    const Record last(lines, lines->size() - 1);
    Query s(db);
    s.add("insert into zf_fjsfhzb (zdlsh, sgdh, fjbh, fjmc, fjlx, ysfje, zkje, ssje, czy, jzrq, nf, yf,");
    s.add("fkxm, fkiid, ssqy, sjhm, zmc, dymc) values (:zdlsh, :sgdh, :fjbh, :fjmc, :fjlx, :ysfje,");
    s.add(":zkje, :ssje, :czy, :jzrq, :nf, :yf, :fkxm, :fkiid, :ssqy, :sjhm, :zmc, :dymc)");
    s.bind("zdlsh", res.zdlsh);
    for (const char* f : {"sgdh", "fjbh", "fjmc", "fjlx", "fkxm", "ssqy", "zmc", "dymc"})
        s.bind(QString::fromLatin1(f), last.asString(QString::fromLatin1(f)));
    for (const char* f : {"nf", "yf", "fkiid"})
        s.bindInt(QString::fromLatin1(f), last.asInt(QString::fromLatin1(f)));
    // These sums are the dialog's values, not a total over the lines, so the clerk's discount and
    // received amount are what the summary stores.
    s.bindFloat("ysfje", v.due).bindFloat("zkje", v.discount).bindFloat("ssje", v.received);
    s.bind("czy", db.currentOperatorCode).bindDateTime("jzrq", v.chargeDate);
    s.bind("sjhm", tenantMobile(db, last.asInt("fkiid"), last.asString("fkxm")));
    s.exec();

    Query c(db);
    c.add("insert into zf_cwb (bz, sm, rq, je, czy, zdlsh, fjbh, fjmc, bzsm)");
    c.add("values (:bz, :sm, :rq, :je, :czy, :zdlsh, :fjbh, :fjmc, :bzsm)");
    c.bind("bz", words::kIncome).bind("sm", QStringLiteral("房屋收费记录"));
    // The income entry is dated today, while the receipt's dates come from the charge date typed
    // in the dialog: a receipt dated back to yesterday still books as income of today.
    c.bindDate("rq", today).bindFloat("je", v.received).bind("czy", db.currentOperatorCode);
    c.bind("zdlsh", res.zdlsh).bind("fjbh", last.asString("fjbh")).bind("fjmc", last.asString("fjmc"));
    c.bind("bzsm", v.remark);
    c.exec();

    // Paid in the same transaction, so a stored receipt never leaves its
    // lines open to a second charge.
    for (const qint64 iid : std::as_const(res.lineIids))
        Query(db, "update zf_fjsfmxlsb set sfsf=:sfsf where iid=:iid")
            .bind("sfsf", words::kPaid)
            .bindInt("iid", iid)
            .exec();

    // Set only when a ticked line was the check-out line. The reset stays ahead of the commit so
    // that the receipt and the vacant room are stored together.
    if (res.checkout)
        rooms::resetRoom(db, fjbh, rooms::RoomReset::Settlement);
    setAllTicks(db, fjbh, false);  // the lines still pending
    t.commit();
    return res;
}

}  // namespace lk::charging
