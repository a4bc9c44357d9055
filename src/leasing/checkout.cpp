/*
 * Ends a tenancy: it works out the deposit held and the balance to collect, checks the dialog's
 * text, and stores the check-out. saveCheckOut runs checkCheckOut itself, then writes the dates,
 * up to two pending lines and the tenant's flag in one transaction. Those lines go to
 * zf_fjsfmxlsb, while depositHeld sums zf_fjsfmxb, so a refund line does not change the held sum
 * while it sits in the first table. The room's state fjzt is not touched by the save; freeing the
 * room is left to finishCheckOut, which runs in a transaction of its own.
 */
#include "leasing/checkout.h"
#include "base/errors.h"
#include "base/fieldtext.h"
#include "base/money.h"
#include "base/text.h"
#include "charging/chargelines.h"
#include "leasing/roomboard.h"
#include "register/roomreset.h"
#include "base/words.h"

namespace lk::leasing {

namespace {

std::optional<CheckOutRefusal> refuse(const QString& message, CheckOutField field)
{
    return CheckOutRefusal{message, field, false};
}

// The one reading of an amount in this dialog: no value for text that is not a number or is out of
// range, else the amount rounded to cents. Checks, total and save share it, so what was accepted
// is also what is stored.
std::optional<double> money(const QString& text)
{
    const auto v = parseNumber(text);
    if (!v || !moneyInRange(*v))
        return std::nullopt;
    return roundCents(*v);
}

}  // namespace

// The fee name is compared byte for byte (collate binary), so a name that merely collates as equal
// is not counted. Refund rows carry negative ssje: 800 received and 300 refunded leave 500.
double depositHeld(Tdbhouse& db, const QString& fjbh, qint64 fkiid)
{
    Query q(db);
    q.add(
        "select sum(ssje) as expr1000 from zf_fjsfmxb where fjbh=:fjbh and fkiid=:fkiid and fymc=:fymc collate binary");
    q.bind("fjbh", fjbh).bindInt("fkiid", fkiid).bind("fymc", words::kDeposit).open();
    return round2(q.asFloat("expr1000"));
}

// Gives no value as soon as one of the two texts cannot be read, so a caller must handle that case
// apart from a total of 0. The result may be negative: 500 received against a deposit of 800 gives
// -300, money that goes back to the tenant.
std::optional<double> checkOutTotal(const QString& received, const QString& deposit)
{
    const auto r = money(received), d = money(deposit);
    if (!r || !d)
        return std::nullopt;
    return round2(*r - *d);
}

// Works in two passes, blanks first and then formats, so an empty later field is reported before a
// malformed earlier one. Defaults are written back into the caller's input, and stay there even
// when a later check refuses.
std::optional<CheckOutRefusal> checkCheckOut(Tdbhouse& db, CheckOutInput& in)
{
    if (in.fjbh.trimmed().isEmpty())
        return CheckOutRefusal{QStringLiteral("房间编号不能为空！"), CheckOutField::None, true};
    if (in.rs.trimmed().isEmpty())
        in.rs = QStringLiteral("1");
    if (in.fkxm.trimmed().isEmpty())
        return refuse(QStringLiteral("房客姓名不能为空！"), CheckOutField::Tenant);
    if (in.count.trimmed().isEmpty())
        return refuse(QStringLiteral("月份数量不能为空！"), CheckOutField::Count);
    if (in.start.trimmed().isEmpty())
        return refuse(QStringLiteral("合同起始日期不能为空！"), CheckOutField::Start);
    if (in.end.trimmed().isEmpty())
        return refuse(QStringLiteral("租赁结束日期不能为空！"), CheckOutField::End);
    if (in.rentDue.trimmed().isEmpty())
        return refuse(QStringLiteral("应收金额不能为空,可以填0！"), CheckOutField::RentDue);
    if (in.discount.trimmed().isEmpty())
        in.discount = QStringLiteral("0");
    if (in.received.trimmed().isEmpty())
        return refuse(QStringLiteral("实收金额不能为空,可以填0！"), CheckOutField::Received);
    if (in.contractEnd.trimmed().isEmpty())
        return refuse(QStringLiteral("合同到期日不能为空！"), CheckOutField::ContractEnd);

    // Every field is read before the first write.
    if (!parseInteger(in.rs) || *parseInteger(in.rs) < 0)
        return refuse(QStringLiteral("房客人数必须是整数！"), CheckOutField::Occupants);
    if (!parseInteger(in.count) || *parseInteger(in.count) < 0)
        return refuse(QStringLiteral("月份数量必须是不小于0的整数！"), CheckOutField::Count);
    const auto start = parseDate(in.start);
    if (!start)
        return refuse(QStringLiteral("合同起始日期格式不对！"), CheckOutField::Start);
    const auto end = parseDate(in.end);
    if (!end)
        return refuse(QStringLiteral("租赁结束日期格式不对！"), CheckOutField::End);
    // One day before the start is still accepted, because a period of count 0 ends there: with a
    // start on 10 March, 9 March passes and 8 March is refused.
    if (*end < start->addDays(-1))
        return refuse(QStringLiteral("租赁结束日期不能早于起始日期！"), CheckOutField::End);
    if (!parseDate(in.contractEnd))
        return refuse(QStringLiteral("合同到期日格式不对！"), CheckOutField::ContractEnd);
    if (!money(in.rentDue))
        return refuse(QStringLiteral("应收金额必须是数字！"), CheckOutField::RentDue);
    if (!money(in.discount))
        return refuse(QStringLiteral("折扣金额必须是数字！"), CheckOutField::Discount);
    if (!money(in.received))
        return refuse(QStringLiteral("实收金额必须是数字！"), CheckOutField::Received);
    if (in.deposit.trimmed().isEmpty())
        in.deposit = QStringLiteral("0");
    if (!money(in.deposit))
        return refuse(QStringLiteral("应退还押金必须是数字！"), CheckOutField::Deposit);
    if (const auto m = fieldtext::refusal(QStringLiteral("手工单号"), in.sgdh, fieldtext::kName))
        return refuse(*m, CheckOutField::SlipNo);

    // The room is looked up in the database last, since the dialog may have been opened from a
    // board that is out of date. A room that is no longer let is refused here, which also stops a
    // second check-out once the room has been freed.
    Query room(db);
    room.add("select fjzt from zf_fjb where fjbh=:fjbh").bind("fjbh", in.fjbh).open();
    if (room.isEmpty())
        return refuse(QStringLiteral("没有找到此房间，请刷新房间！"), CheckOutField::None);
    if (room.asString("fjzt") != words::kLet)
        return refuse(QStringLiteral("此房间不是已租状态，不能退租！"), CheckOutField::None);
    return std::nullopt;
}

// The input is changed by the defaults checkCheckOut fills in, and the values below are parsed
// from that completed text. A refusal is returned before the transaction opens; a value that still
// fails to parse throws instead.
std::optional<CheckOutRefusal> saveCheckOut(Tdbhouse& db, const QDate& today, CheckOutInput& in)
{
    if (auto refusal = checkCheckOut(db, in))
        return refusal;
    const QDate start = parseDate(in.start).value_or(QDate());
    const QDate end = parseDate(in.end).value_or(QDate());
    const QDate contractEnd = parseDate(in.contractEnd).value_or(QDate());
    const auto rentDue = money(in.rentDue), discount = money(in.discount), received = money(in.received);
    const auto deposit = money(in.deposit);
    if (!start.isValid() || !end.isValid() || !contractEnd.isValid() || !rentDue || !discount || !received || !deposit)
        throw AppError(QStringLiteral("数据格式不对！"));
    const qint64 fkiid = parseInteger(in.fkiid).value_or(0);

    Transaction t(db);
    Query dates(db);
    dates.add("update zf_fjb set ksrq=:ksrq, dqrq=:dqrq, htdqrq=:htdqrq where fjbh=:fjbh");
    dates.bindDate("ksrq", start).bindDate("dqrq", end).bindDate("htdqrq", contractEnd).bind("fjbh", in.fjbh);
    dates.exec();

    const QString sjhm = charging::tenantMobile(db, fkiid, in.fkxm);
    // Adds one check-out line. The item name fills both sflx and fymc, the four meter columns are
    // 0, and tzbz carries the mark that tells these lines from ordinary charges.
    const auto line = [&](const QString& item, double price, double quantity, double due, double off, double paid) {
        Query q(db);
        q.add("insert into zf_fjsfmxlsb (zdlsh, sgdh, fjbh, fjmc, fjlx, sflx, fymc, scdbsl, bcdbsl, scsbsl,");
        q.add("bcsbsl, dj, ysfje, zkje, ssje, czy, jzrq, sl, fkxm, fkiid, tzbz, ssqy, sjhm, zmc, dymc)");
        q.add("values (:zdlsh, :sgdh, :fjbh, :fjmc, :fjlx, :item, :item, 0, 0, 0, 0, :dj, :ysfje, :zkje, :ssje,");
        q.add(":czy, :jzrq, :sl, :fkxm, :fkiid, :tzbz, :ssqy, :sjhm, :zmc, :dymc)");
        q.bind("tzbz", words::kCheckOutLine);
        q.bind("zdlsh", in.serial).bind("sgdh", in.sgdh).bind("fjbh", in.fjbh).bind("fjmc", in.fjmc);
        q.bind("fjlx", in.fjlx).bind("item", item).bindFloat("dj", price).bindFloat("ysfje", due);
        q.bindFloat("zkje", off).bindFloat("ssje", paid).bind("czy", db.currentOperatorCode);
        q.bindDate("jzrq", today).bindFloat("sl", quantity).bind("fkxm", in.fkxm).bindInt("fkiid", fkiid);
        q.bind("ssqy", in.ssqy).bind("sjhm", sjhm).bind("zmc", in.zmc).bind("dymc", in.dymc);
        q.exec();
    };
    // Both amounts are already rounded to cents, so the comparison with 0 is made on the rounded
    // sums.
    const bool rentLine = *received != 0;
    const bool depositLine = *deposit != 0;
    if (rentLine)
        line(words::kRent, *rentDue, 1, *rentDue, *discount, *received);
    // A refund keeps a positive price and turns the quantity and amounts negative: a deposit of
    // 800 is stored as dj 800, sl -1, ysfje -800 and ssje -800.
    if (depositLine)
        line(words::kDeposit, *deposit, -1, -*deposit, 0, -*deposit);
    // The pending count is taken only when neither line above was written. This line receives 0
    // but still records the rent due and the discount. With nothing pending no line is added, and
    // the room has to be freed through finishCheckOut.
    if (!rentLine && !depositLine && charging::pendingCount(db, in.fjbh) > 0)
        line(words::kRent, 0, 1, *rentDue, *discount, 0);

    Query flag(db);
    flag.add("update zf_fkxxb set sfrz=:no where iid=:iid").bind("no", words::kNo).bindInt("iid", fkiid);
    flag.exec();
    t.commit();
    return std::nullopt;
}

// Does not count pending lines itself, so the caller must know that none is left. It runs after
// the save has committed.
void finishCheckOut(Tdbhouse& db, const QString& fjbh)
{
    Transaction t(db);
    rooms::resetRoom(db, fjbh, rooms::RoomReset::CheckOut);
    t.commit();
}

}  // namespace lk::leasing
