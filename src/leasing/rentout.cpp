/*
 * Checks and stores a lease, for a new rent-out and for a renewal alike. The public functions pick
 * a LeaseKind and share checkLease, which completes and tests the input, and saveLease, which
 * writes the rows. Both save functions run the check themselves, so a caller need not check first.
 * The save updates the room row, adds a pending rent line and a history row, sets the tenant's
 * flag and then runs the caller's extra step, all before a single commit. openingReading stands
 * apart and only reads, giving the meter figure a new lease can start from.
 */
#include "leasing/rentout.h"
#include "common/docnumbers.h"
#include "base/errors.h"
#include "base/fieldtext.h"
#include "base/money.h"
#include "base/text.h"
#include "leasing/roomboard.h"
#include "base/words.h"
#include "charging/meters.h"

namespace lk::leasing {

namespace {

std::optional<SaveRefusal> refuse(const QString& message, LeaseField field = LeaseField::None)
{
    return SaveRefusal{message, field, false};
}

bool isNumber(const QString& s)
{
    return parseNumber(s).has_value();
}
bool isInteger(const QString& s)
{
    return parseInteger(s).has_value();
}

// Decides the points where the two cases part: whether a tenant must have been picked and still
// exist, whether the contract end is compared with the start, which room state is required, and
// whether a contract number is drawn or kept.
enum class LeaseKind { RentOut, Renewal };

// Runs in three stages: empty fields, then formats and ranges, then the database. The queries
// therefore run only for input that already reads correctly. Defaults are written into the
// caller's input and remain there after a refusal, so the dialog's data may differ from what was
// typed.
std::optional<SaveRefusal> checkLease(Tdbhouse& db, RentOutInput& in, LeaseKind kind)
{
    if (in.fjbh.isEmpty())
        return SaveRefusal{QStringLiteral("房间编号不能为空！"), LeaseField::None, true};
    if (in.rs.isEmpty())
        in.rs = QStringLiteral("1");
    if (in.fkxm.isEmpty())
        return refuse(QStringLiteral("房客姓名不能为空！"), LeaseField::Tenant);
    // The price is only given a default here. The stored line takes its unit price from the room
    // row, not from this text.
    if (in.price.isEmpty())
        in.price = QStringLiteral("0");
    if (in.count.isEmpty())
        return refuse(QStringLiteral("月份数量不能为空！"), LeaseField::Count);
    if (in.start.isEmpty())
        return refuse(QStringLiteral("合同起始日期不能为空！"), LeaseField::Start);
    if (in.end.isEmpty())
        return refuse(QStringLiteral("租赁结束日期不能为空！"), LeaseField::End);
    if (in.dbds.isEmpty())
        return refuse(QStringLiteral("开租时电表度数不能为空！您也可以填写0"));
    if (in.sbds.isEmpty())
        return refuse(QStringLiteral("开租时水表度数不能为空！您也可以填写0"));
    if (in.rentDue.isEmpty())
        return refuse(QStringLiteral("应收金额不能为空！"));
    if (in.discount.isEmpty())
        in.discount = QStringLiteral("0");
    if (in.received.isEmpty())
        return refuse(QStringLiteral("实收金额不能为空！"));
    if (in.contractEnd.isEmpty())
        return refuse(QStringLiteral("合同到期日不能为空！"));
    if (in.days.isEmpty())
        in.days = QStringLiteral("0");

    // The note goes into the room row and the history row.
    if (const auto r = fieldtext::firstRefusal(
            {{u"手工单号", in.sgdh, fieldtext::kName}, {u"单据备注", in.note, fieldtext::kNote}})) {
        // Indexed by the position of the refused entry in the list above, so both must keep the
        // same order: 0 is the slip number, 1 the note.
        static const LeaseField fields[] = {LeaseField::SlipNo, LeaseField::Note};
        return refuse(r->message, fields[r->index]);
    }

    // Everything is read before the first write, so a bad field writes nothing.
    const auto fkiid = parseInteger(in.fkiid);
    // A rent-out needs an id above 0, which means a tenant was picked. The next check then matters
    // for a renewal, where 0 passes but a negative or unreadable id is refused.
    if (kind == LeaseKind::RentOut && (!fkiid || *fkiid <= 0))
        return refuse(QStringLiteral("请用“选择”按钮选择房客！"), LeaseField::Tenant);
    if (!fkiid || *fkiid < 0)
        return refuse(QStringLiteral("房客编号不对，请重新打开续租窗口！"), LeaseField::Tenant);
    // The value is dereferenced only after isInteger has accepted it; swapping the two conditions
    // would read an empty optional.
    if (!isInteger(in.rs) || *parseInteger(in.rs) < 0)
        return refuse(QStringLiteral("房客人数必须是整数！"), LeaseField::Occupants);
    if (!isInteger(in.count))
        return refuse(QStringLiteral("数据格式不对！"), LeaseField::Count);
    if (*parseInteger(in.count) < 0)
        return refuse(QStringLiteral("租期数量不能是负数！"), LeaseField::Count);
    const auto start = parseDate(in.start);
    if (!start)
        return refuse(QStringLiteral("合同起始日期格式不对！"), LeaseField::Start);
    const auto end = parseDate(in.end);
    if (!end)
        return refuse(QStringLiteral("租赁结束日期格式不对！"), LeaseField::End);
    // An end on the start day is accepted as a lease of one day. A count of 0 puts the end on the
    // day before the start and is refused here, whereas the check-out accepts that date.
    if (*end < *start)
        return refuse(QStringLiteral("租赁结束日期不能早于起始日期！"), LeaseField::End);
    const auto contractEnd = parseDate(in.contractEnd);
    if (!contractEnd)
        return refuse(QStringLiteral("合同到期日格式不对！"), LeaseField::ContractEnd);
    if (kind == LeaseKind::RentOut && *contractEnd < *start)
        return refuse(QStringLiteral("合同到期日不能早于租赁起始日期！"), LeaseField::ContractEnd);
    if (!isInteger(in.days))
        return refuse(QStringLiteral("租期天数必须是整数！"), LeaseField::DayCount);
    // The opening readings are meter readings and follow their rules.
    if (auto m = charging::readingRefusal(QStringLiteral("开租时电表度数"), in.dbds))
        return refuse(*m, LeaseField::PowerReading);
    if (auto m = charging::readingRefusal(QStringLiteral("开租时水表度数"), in.sbds))
        return refuse(*m, LeaseField::WaterReading);
    if (!isNumber(in.rentDue))
        return refuse(QStringLiteral("应收金额必须是数字！"), LeaseField::RentDue);
    if (!isNumber(in.discount))
        return refuse(QStringLiteral("折扣金额必须是数字！"), LeaseField::Discount);
    if (!isNumber(in.received))
        return refuse(QStringLiteral("实收金额必须是数字！"), LeaseField::Received);
    // The range checks dereference the parsed amounts, so they must stay below the three isNumber
    // checks.
    if (!moneyInRange(*parseNumber(in.rentDue)))
        return refuse(tooLargeMessage(QStringLiteral("应收金额")), LeaseField::RentDue);
    if (!moneyInRange(*parseNumber(in.discount)))
        return refuse(tooLargeMessage(QStringLiteral("折扣金额")), LeaseField::Discount);
    if (!moneyInRange(*parseNumber(in.received)))
        return refuse(tooLargeMessage(QStringLiteral("实收金额")), LeaseField::Received);

    // The tenant may have been deleted since being picked. Only a rent-out looks; a renewal goes
    // on with the id it was given, and saveLease copes with a tenant row that is not found.
    if (kind == LeaseKind::RentOut) {
        Query tenant(db);
        tenant.add(QStringLiteral("select count(*) as expr1001 from zf_fkxxb where iid = :iid"));
        tenant.bindInt(QStringLiteral("iid"), *fkiid);
        tenant.open();
        if (tenant.asInt(QStringLiteral("expr1001")) == 0)
            return refuse(QStringLiteral("所选房客已不存在，请重新选择房客！"), LeaseField::Tenant);
    }

    Query room(db);
    room.add(QStringLiteral("select fjzt from zf_fjb where fjbh = :fjbh"));
    room.bind(QStringLiteral("fjbh"), in.fjbh);
    room.open();
    if (room.isEmpty())
        return refuse(QStringLiteral("没有找到此房间，请刷新房间！"));
    // The board may be stale: never let a room twice, nor renew a free one.
    const bool let = room.asString(QStringLiteral("fjzt")) == words::kLet;
    if (kind == LeaseKind::RentOut && let)
        return refuse(QStringLiteral("此房间已租,请进行续租操作！"));
    if (kind == LeaseKind::Renewal && !let)
        return refuse(QStringLiteral("此房间不是已租状态，不能续租！"));
    return std::nullopt;
}

// Expects input that checkLease has accepted for the same kind. Returns the contract number of the
// tenancy, new or carried over, and throws AppError when a date is unreadable or the room row is
// gone.
QString saveLease(Tdbhouse& db, const QDate& today, const RentOutInput& in, LeaseKind kind,
                  const std::function<void()>& alsoInside)
{
    // The fallbacks keep these helpers from dereferencing an empty optional; checkLease has
    // already refused the texts that would need them. Amounts go through cents, while meter
    // readings use num and are not rounded here.
    auto num = [](const QString& s) { return parseNumber(s).value_or(0.0); };
    auto whole = [](const QString& s) { return parseInteger(s).value_or(0); };
    auto cents = [&](const QString& s) { return roundCents(num(s)); };
    const QDate start = parseDate(in.start).value_or(QDate());
    const QDate end = parseDate(in.end).value_or(QDate());
    const QDate contractEnd = parseDate(in.contractEnd).value_or(QDate());
    if (!start.isValid() || !end.isValid() || !contractEnd.isValid())
        throw AppError(QStringLiteral("日期格式不对！"));
    const qint64 fkiid = whole(in.fkiid);
    const qint64 count = whole(in.count);
    const qint64 days = whole(in.days);

    // Opened before the contract and bill numbers are drawn, so taking a number and using it
    // belong to the same transaction.
    Transaction t(db);
    // The room is read before it is updated: its old htbhz is needed for a renewal, and the prices
    // and bjts feed the rows below.
    Query room(db);
    room.add(QStringLiteral("select bjts, rzjg, yzjg, nzjg, htbhz from zf_fjb where fjbh = :fjbh"));
    room.bind(QStringLiteral("fjbh"), in.fjbh);
    room.open();
    if (room.isEmpty())
        throw AppError(QStringLiteral("没有找到此房间，请刷新房间！"));
    // A renewal goes on under the contract the rent-out made.
    const QString contractNo = kind == LeaseKind::RentOut ? NextContractNo(db, today)
                                                          : room.asString(QStringLiteral("htbhz"));
    // Days by which yjrq precedes the end of the period: with bjts 5 and an end on 30 June, yjrq
    // becomes 25 June.
    const qint64 leadDays = room.asInt(QStringLiteral("bjts"));
    const Prices prices{room.asFloat(QStringLiteral("rzjg")), room.asFloat(QStringLiteral("yzjg")),
                        room.asFloat(QStringLiteral("nzjg"))};

    // The same update serves both kinds, so a renewal replaces the dates, opening readings and
    // note of the previous period in the room row. The earlier periods remain only as rows of
    // zf_fjczbakb. wysfrq is set to the new start as well.
    Query up(db);
    up.add(QStringLiteral("update zf_fjb set fkxm = :fkxm, ksrq = :ksrq, dqrq = :dqrq, yjrq = :yjrq,"
                          " dbds = :dbds, sbds = :sbds, bzsm = :bzsm, yfsl = :yfsl, zqts = :zqts, fjzt = :fjzt,"
                          " rs = :rs, fkiid = :fkiid, htdqrq = :htdqrq, wysfrq = :wysfrq, htbhz = :htbhz"));
    up.add(QStringLiteral("where fjbh = :fjbh"));
    up.bind(QStringLiteral("fkxm"), in.fkxm)
        .bindDate(QStringLiteral("ksrq"), start)
        .bindDate(QStringLiteral("dqrq"), end)
        .bindDate(QStringLiteral("yjrq"), end.addDays(-leadDays))
        .bindFloat(QStringLiteral("dbds"), num(in.dbds))
        .bindFloat(QStringLiteral("sbds"), num(in.sbds))
        .bind(QStringLiteral("bzsm"), in.note)
        .bindInt(QStringLiteral("yfsl"), count)
        .bindInt(QStringLiteral("zqts"), days)
        .bind(QStringLiteral("fjzt"), words::kLet)
        .bindInt(QStringLiteral("rs"), whole(in.rs))
        .bindInt(QStringLiteral("fkiid"), fkiid)
        .bindDate(QStringLiteral("htdqrq"), contractEnd)
        .bindDate(QStringLiteral("wysfrq"), start)
        .bind(QStringLiteral("htbhz"), contractNo)
        .bind(QStringLiteral("fjbh"), in.fjbh);
    up.exec();

    // The tenant's mobile by id, so a namesake's number is never used.
    Query phone(db);
    phone.add(QStringLiteral("select sjhm from zf_fkxxb where iid = :iid"));
    phone.bindInt(QStringLiteral("iid"), fkiid);
    phone.open();
    // A missing tenant row gives an empty number and does not stop the save; a renewal can get
    // here without its tenant having been looked up.
    const QString sjhm = phone.isEmpty() ? QString() : phone.asString(QStringLiteral("sjhm"));

    // A serial already in the input is used as it is; a new one is drawn only when the field is
    // empty.
    const QString serial = in.serial.isEmpty() ? NextBillNoSF(db, today) : in.serial;
    // The pending rent line. :kind is named once in the binding but fills both sflx and fymc, and
    // the meter columns are 0 because this is not a meter charge. The amounts are those typed in
    // the dialog, not recomputed from dj and sl. bzsm holds the period as text here, while the
    // clerk's note goes to the room and history rows.
    Query line(db);
    line.add(QStringLiteral("insert into zf_fjsfmxlsb (zdlsh, sgdh, fjbh, fjmc, fjlx, sflx, fymc, scdbsl, bcdbsl,"
                            " scsbsl, bcsbsl, dj, ysfje, zkje, ssje, czy, jzrq, sl, fkxm, fkiid, ssqy, sjhm, zmc,"
                            " dymc, bzsm)"));
    line.add(QStringLiteral("values (:zdlsh, :sgdh, :fjbh, :fjmc, :fjlx, :kind, :kind, 0, 0, 0, 0, :dj, :ysfje,"
                            " :zkje, :ssje, :czy, :jzrq, :sl, :fkxm, :fkiid, :ssqy, :sjhm, :zmc, :dymc, :bzsm)"));
    line.bind(QStringLiteral("zdlsh"), serial)
        .bind(QStringLiteral("sgdh"), in.sgdh)
        .bind(QStringLiteral("fjbh"), in.fjbh)
        .bind(QStringLiteral("fjmc"), in.fjmc)
        .bind(QStringLiteral("fjlx"), in.fjlx)
        .bind(QStringLiteral("kind"), words::kRent)
        .bindFloat(QStringLiteral("dj"), priceFor(in.mode, prices))
        .bindFloat(QStringLiteral("ysfje"), cents(in.rentDue))
        .bindFloat(QStringLiteral("zkje"), cents(in.discount))
        .bindFloat(QStringLiteral("ssje"), cents(in.received))
        .bind(QStringLiteral("czy"), db.currentOperatorCode)
        .bindDate(QStringLiteral("jzrq"), today)
        .bindFloat(QStringLiteral("sl"), double(in.mode == PeriodMode::Day ? days : count))
        .bind(QStringLiteral("fkxm"), in.fkxm)
        .bindInt(QStringLiteral("fkiid"), fkiid)
        .bind(QStringLiteral("ssqy"), in.ssqy)
        .bind(QStringLiteral("sjhm"), sjhm)
        .bind(QStringLiteral("zmc"), in.zmc)
        .bind(QStringLiteral("dymc"), in.dymc)
        .bind(QStringLiteral("bzsm"), fmtDate(start) + QStringLiteral(" 到") + fmtDate(end));
    line.exec();

    // Each rent-out and each renewal adds its own history row, so a tenancy renewed twice has
    // three rows under one contract number.
    Query hist(db);
    hist.add(QStringLiteral("insert into zf_fjczbakb (fjbh, fjmc, fjlx, ksrq, dqrq, dbds, sbds, fkxm, fkiid, rs,"
                            " ssqy, htbhz, bzsm)"));
    hist.add(QStringLiteral("values (:fjbh, :fjmc, :fjlx, :ksrq, :dqrq, :dbds, :sbds, :fkxm, :fkiid, :rs, :ssqy,"
                            " :htbhz, :bzsm)"));
    hist.bind(QStringLiteral("fjbh"), in.fjbh)
        .bind(QStringLiteral("fjmc"), in.fjmc)
        .bind(QStringLiteral("fjlx"), in.fjlx)
        .bindDate(QStringLiteral("ksrq"), start)
        .bindDate(QStringLiteral("dqrq"), end)
        .bindFloat(QStringLiteral("dbds"), num(in.dbds))
        .bindFloat(QStringLiteral("sbds"), num(in.sbds))
        .bind(QStringLiteral("fkxm"), in.fkxm)
        .bindInt(QStringLiteral("fkiid"), fkiid)
        .bindInt(QStringLiteral("rs"), whole(in.rs))
        .bind(QStringLiteral("ssqy"), in.ssqy)
        .bind(QStringLiteral("htbhz"), contractNo)
        .bind(QStringLiteral("bzsm"), in.note);
    hist.exec();

    // Set on a renewal too, where it normally is set already; the check-out puts it back to no.
    Query flag(db);
    flag.add(QStringLiteral("update zf_fkxxb set sfrz = :yes where iid = :iid"));
    flag.bind(QStringLiteral("yes"), words::kYes).bindInt(QStringLiteral("iid"), fkiid);
    flag.exec();

    // Runs after the lease's rows are written and before the commit, so it can see them, and an
    // exception from it leaves the function without committing.
    if (alsoInside)
        alsoInside();
    t.commit();
    return contractNo;
}

}  // namespace

std::optional<SaveRefusal> checkRentOut(Tdbhouse& db, RentOutInput& in)
{
    return checkLease(db, in, LeaseKind::RentOut);
}

std::optional<SaveRefusal> checkRenewal(Tdbhouse& db, RentOutInput& in)
{
    return checkLease(db, in, LeaseKind::Renewal);
}

// A refusal comes back with an empty contract number, and alsoInside is then not called. Otherwise
// the refusal is empty and the number is the one just drawn.
LeaseSaved saveRentOut(Tdbhouse& db, const QDate& today, RentOutInput& in, const std::function<void()>& alsoInside)
{
    if (auto refusal = checkLease(db, in, LeaseKind::RentOut))
        return {refusal, QString()};
    return {std::nullopt, saveLease(db, today, in, LeaseKind::RentOut, alsoInside)};
}

// Has no extra step to run, so it passes an empty function, which saveLease skips.
LeaseSaved saveRenewal(Tdbhouse& db, const QDate& today, RentOutInput& in)
{
    if (auto refusal = checkLease(db, in, LeaseKind::Renewal))
        return {refusal, QString()};
    return {std::nullopt, saveLease(db, today, in, LeaseKind::Renewal, {})};
}

// Two queries tell two cases apart: a room with no line of this kind starts at "0", while a room
// whose lines all lie after the year gets an empty text, so the caller can see that no figure was
// found.
QString openingReading(Tdbhouse& db, const QString& fjbh, bool electricity, int year)
{
    const QString kind = electricity ? words::kPower : words::kWater;
    const QString column = electricity ? QStringLiteral("bcdbsl") : QStringLiteral("bcsbsl");
    Query any(db);
    any.add(QStringLiteral("select count(*) as expr1001 from zf_fjsfmxb where fjbh = :fjbh and sflx = :kind"));
    any.bind(QStringLiteral("fjbh"), fjbh).bind(QStringLiteral("kind"), kind);
    any.open();
    if (any.asInt(QStringLiteral("expr1001")) == 0)
        return QStringLiteral("0");
    Query q(db);
    // A column name cannot be bound as a parameter, so it is inserted into the text, and only from
    // the two literals above. The row with the highest iid wins, not the one with the highest
    // reading: with 120 stored for 2023 and then 180 for 2024, asking for 2023 gives 120 and
    // asking for 2024 gives 180.
    q.add(QStringLiteral("select %1 as reading from zf_fjsfmxb where fjbh = :fjbh and sflx = :kind and nf <= :nf"
                         " order by iid desc limit 1")
              .arg(column));
    q.bind(QStringLiteral("fjbh"), fjbh).bind(QStringLiteral("kind"), kind).bindInt(QStringLiteral("nf"), year);
    q.open();
    return q.isEmpty() ? QString() : q.asString(QStringLiteral("reading"));
}

}  // namespace lk::leasing
