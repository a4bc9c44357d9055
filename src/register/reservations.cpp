/*
 * Takes, cancels and lists room reservations in zf_ydb, together with the deposit receipt that
 * belongs to each. save runs check first, then in one transaction stores the reservation, marks
 * the room as reserved and books the deposit in zf_fjsfmxb and zf_fjsfhzb under one serial. remove
 * uses that serial to take the receipt out again and releases the room, so a change to what save
 * writes must be matched there.
 */
#include "register/reservations.h"
#include "base/money.h"
#include "base/text.h"
#include "common/docnumbers.h"
#include "base/fieldtext.h"
#include <array>
#include "base/words.h"
#include "db/query.h"
#include "db/transaction.h"
#include "db/values.h"

namespace lk::reservations {

namespace {

std::optional<Refusal> refuse(const QString& message, Field field = Field::None)
{
    return Refusal{message, field};
}

// Blank text is a deposit of 0, while nullopt means that the text is no number; check refuses only
// the second.
std::optional<double> depositOf(const QString& text)
{
    if (text.trimmed().isEmpty())
        return 0.0;
    return parseNumber(text);
}

}  // namespace

std::optional<Refusal> check(Tdbhouse& db, const Input& in)
{
    if (codeAsMeant(in.fjbh).isEmpty())
        return refuse(QStringLiteral("房间编号不能为空！"), Field::RoomNo);
    if (in.ksrq.trimmed().isEmpty())
        return refuse(QStringLiteral("租期开始日期不能为空！"), Field::StartDate);
    if (in.jsrq.trimmed().isEmpty())
        return refuse(QStringLiteral("租期结束日期不能为空！"), Field::EndDate);
    if (in.ssqy.trimmed().isEmpty())
        return refuse(QStringLiteral("所属区域不能为空！"), Field::Area);
    // Parsed after the tests for blank text, so an empty date gets its own message and not the one
    // about the format.
    const QDateTime start = parseDateTime(in.ksrq.trimmed()), end = parseDateTime(in.jsrq.trimmed());
    if (!start.isValid() || !end.isValid())
        return refuse(QStringLiteral("日期格式不对！"));
    // The same start and end is accepted.
    if (end < start)
        return refuse(QStringLiteral("租期结束日期不能早于租期开始日期！"), Field::EndDate);
    if (in.tell.trimmed().isEmpty())
        return refuse(QStringLiteral("联系电话不能为空！"), Field::Phone);
    const auto yj = depositOf(in.yj);
    if (!yj)
        return refuse(QStringLiteral("押金必须是数字！"), Field::Deposit);
    if (!moneyInRange(*yj))
        return refuse(QStringLiteral("押金金额太大！"), Field::Deposit);
    if (*yj < 0)
        return refuse(QStringLiteral("押金不能为负数！"), Field::Deposit);
    using namespace fieldtext;
    // save derives the room number and phone in the same way, so what is tested here is what gets
    // stored.
    const QString fjbh = codeAsMeant(in.fjbh), tell = in.tell.trimmed();
    // r->index is the position in the list of texts, so the array of fields must keep the same
    // order: index 2 is the note in both.
    if (const auto r = firstRefusal(
            {{u"房屋编号", fjbh, kRoomNo, std::nullopt, true}, {u"联系电话", tell, kName}, {u"备注", in.bz, kNote}, {u"所属区域", in.ssqy, kName}}))
        return refuse(r->message, std::array{Field::RoomNo, Field::Phone, Field::Note, Field::Area}[r->index]);

    Query q(db);
    // A room holds one reservation at a time: an existing row refuses the new one whatever its
    // dates are.
    q.add("select count(*) as expr1001  from zf_ydb where  fjbh= :fjbh ").bind("fjbh", fjbh).open();
    if (q.asInt("expr1001") != 0)
        return refuse(QStringLiteral("此房间存在预定记录,不能保存！"));
    Query room(db);
    room.add("select fjzt from zf_fjb where fjbh= :fjbh ").bind("fjbh", fjbh).open();
    if (room.isEmpty())  // a typing mistake would reserve and take a deposit for nothing
        return refuse(QStringLiteral("此房间编号不存在,不能预定！"), Field::RoomNo);
    if (room.asString("fjzt") == words::kLet)
        return refuse(QStringLiteral("此房间已经出租,不能预定！"), Field::RoomNo);
    return std::nullopt;
}

std::optional<Refusal> save(Tdbhouse& db, const Input& in, const QDate& today)
{
    // A refusal returns before a serial is drawn or anything is written.
    if (auto r = check(db, in))
        return r;
    const QString fjbh = codeAsMeant(in.fjbh);
    const QString tell = in.tell.trimmed();
    // Dereferenced without a test because check has already refused text that is no number.
    const double yj = roundCents(*depositOf(in.yj));
    // A number typed rather than picked comes without the room's name.
    QString fjmc = in.fjmc;
    if (fjmc.trimmed().isEmpty()) {
        Query name(db);
        name.add("select fjmc from zf_fjb where fjbh= :fjbh ").bind("fjbh", fjbh).open();
        fjmc = name.asString("fjmc");
    }

    Transaction t(db);
    // Stored in the reservation and in both receipt rows; it is the link by which remove finds
    // them.
    const QString serial = NextBillNoSF(db, today);
    Query ins(db);
    ins.add("insert into zf_ydb(fjbh,fjmc,ksrq,jsrq,yj,djrq,czy,tell,bz,ssqy,zdlsh)");
    ins.add("values (:fjbh,:fjmc,:ksrq,:jsrq,:yj,:djrq,:czy,:tell,:bz,:ssqy,:zdlsh)");
    ins.bind("fjbh", fjbh)
        .bind("fjmc", fjmc)
        .bindDateTime("ksrq", parseDateTime(in.ksrq.trimmed()))
        .bindDateTime("jsrq", parseDateTime(in.jsrq.trimmed()))
        .bindFloat("yj", yj)
        .bindDate("djrq", today)
        .bind("czy", db.currentOperatorCode)
        .bind("tell", tell)
        .bind("bz", in.bz)
        .bind("ssqy", in.ssqy)
        .bind("zdlsh", serial)
        .exec();

    Query up(db);
    // Both state columns are set here, but remove resets them by different rules.
    up.add("update zf_fjb set fjydzt= :fjydzt,fjzt= :fjzt where fjbh= :fjbh ");
    up.bind("fjydzt", words::kReserved).bind("fjzt", words::kReserved).bind("fjbh", fjbh).exec();

    // The person who reserved has no tenant row: the phone stands in for
    // both the name and the mobile number.
    Query mx(db);
    mx.add("insert into zf_fjsfmxb (zdlsh, sgdh, fjbh, fjmc, fjlx, sflx, fymc, scdbsl, bcdbsl, scsbsl, bcsbsl,"
           " sl, dj, ysfje, zkje, ssje, czy, jzrq, sfrq, nf, yf, fkiid, fkxm, ssqy, its, sjhm)");
    mx.add("values (:zdlsh, '', :fjbh, :fjmc, '', :kind, :kind, 0, 0, 0, 0, 1, :yj, :yj, 0, :yj, :czy, :jzrq,"
           " :sfrq, :nf, :yf, 0, :tell, :ssqy, '0', :tell)");
    // A deposit of 500 gives sl 1, with dj, ysfje and ssje all 500 and zkje 0. One bound kind
    // fills both sflx and fymc. The fkiid of 0 stands for "no tenant", which remove relies on when
    // a reservation has no serial.
    mx.bind("zdlsh", serial)
        .bind("fjbh", fjbh)
        .bind("fjmc", fjmc)
        .bind("kind", words::kDeposit)
        .bindFloat("yj", yj)
        .bind("czy", db.currentOperatorCode)
        .bindDate("jzrq", today)
        .bindDate("sfrq", today)
        .bindInt("nf", today.year())
        .bindInt("yf", today.month())
        .bind("tell", tell)
        .bind("ssqy", in.ssqy)
        .exec();
    Query hz(db);
    // The receipt has a single line, so this row repeats that line's amounts. Both rows are
    // written for a deposit of 0 as well.
    hz.add("insert into zf_fjsfhzb (zdlsh, sgdh, fjbh, fjmc, fjlx, ysfje, zkje, ssje, czy, jzrq, nf, yf, fkiid,"
           " fkxm, ssqy, sjhm)");
    hz.add("values (:zdlsh, '', :fjbh, :fjmc, '', :yj, 0, :yj, :czy, :jzrq, :nf, :yf, 0, :tell, :ssqy, :tell)");
    hz.bind("zdlsh", serial)
        .bind("fjbh", fjbh)
        .bind("fjmc", fjmc)
        .bindFloat("yj", yj)
        .bind("czy", db.currentOperatorCode)
        .bindDate("jzrq", today)
        .bindInt("nf", today.year())
        .bindInt("yf", today.month())
        .bind("tell", tell)
        .bind("ssqy", in.ssqy)
        .exec();
    // The reservation, the room's state and both receipt rows take effect together here.
    t.commit();
    return std::nullopt;
}

void remove(Tdbhouse& db, qint64 iid)
{
    Transaction t(db);
    Query yd(db);
    yd.add("select * from zf_ydb where iid= :iid ").bindInt("iid", iid).open();
    // A reservation that is already gone leaves nothing to undo, neither receipt nor room state.
    if (yd.isEmpty())
        return;
    const QString serial = yd.asString("zdlsh").trimmed();
    const QString fjbh = yd.asString("fjbh");
    // With a serial the receipt is found directly; the room number in the condition keeps the
    // deletion to this room's rows.
    if (!serial.isEmpty()) {
        for (const char* table : {"zf_fjsfmxb", "zf_fjsfhzb"})
            Query(db, QStringLiteral("delete from %1 where zdlsh= :zdlsh and fjbh= :fjbh ").arg(QLatin1String(table)))
                .bind("zdlsh", serial)
                .bind("fjbh", fjbh)
                .exec();
    } else {
        // A reservation from before serials were kept: its deposit receipt
        // is the tenant-less "押金" receipt of that phone, day and room.
        Query old(db);
        // Distinct, because several receipt lines can share a serial and each serial needs only
        // one pass below.
        old.add("select distinct zdlsh from zf_fjsfmxb where sjhm= :sjhm and jzrq= :jzrq and fjbh= :fjbh");
        old.add("and fymc= :kind and fkiid=0");
        // The reservation's phone and entry date are compared with the receipt's sjhm and jzrq,
        // the date in its stored text form.
        old.bind("sjhm", yd.asString("tell"))
            .bind("jzrq", valueToString(yd.current().value("djrq")), fieldtext::Stored::Exact)
            .bind("fjbh", fjbh)
            .bind("kind", words::kDeposit)
            .open();
        // The deletions repeat fkiid=0, so rows that belong to a tenant stay even under a serial
        // found here.
        for (old.first(); !old.eof(); old.next())
            for (const char* table : {"zf_fjsfmxb", "zf_fjsfhzb"})
                Query(db, QStringLiteral("delete from %1 where zdlsh= :zdlsh and fjbh= :fjbh and fkiid=0")
                              .arg(QLatin1String(table)))
                    .bind("zdlsh", old.asString("zdlsh"))
                    .bind("fjbh", fjbh)
                    .exec();
    }
    Query up(db);
    // The reservation mark is cleared in any case, but fjzt only becomes vacant if it is still
    // reserved: a room that has been let in the meantime stays let.
    up.add("update zf_fjb set fjydzt= :vacant, fjzt= case when fjzt= :reserved then :vacant else fjzt end");
    up.add("where fjbh= :fjbh ");
    up.bind("vacant", words::kVacant).bind("reserved", words::kReserved).bind("fjbh", fjbh).exec();
    Query(db, "delete from zf_ydb where iid= :iid ").bindInt("iid", iid).exec();
    t.commit();
}

std::shared_ptr<const ResultSet> list(Tdbhouse& db)
{
    Query q(db, "select * from zf_ydb order by iid");
    q.open();
    return q.result();
}

double depositTotal(Tdbhouse& db)
{
    // The query delivers the total in whole cents, and only the finished sum is converted: 123450
    // becomes 1234.5.
    Query q(db, "select lk_cents(yj) as expr1001 from zf_ydb ");
    q.open();
    return fromCents(q.asInt("expr1001"));
}

}  // namespace lk::reservations
