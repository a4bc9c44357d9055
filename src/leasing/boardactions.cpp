/*
 * Decides what an action on the room board may do for a room, and carries out the board's own
 * database changes. readRoomStatus() takes a snapshot of the room, and routeAction() turns it into
 * a route, a message and two flags without touching the database, so the caller does the opening
 * and asking. For a reserved room, reservationQuestion() and reservationTerms() must come before
 * convertReservation(), as that deletes the row they read. cancelRentOut() reads the room afresh
 * and does not rely on an earlier snapshot.
 */
#include "leasing/boardactions.h"
#include "register/roomreset.h"
#include "common/docnumbers.h"
#include "leasing/roomboard.h"
#include "base/words.h"
#include "db/query.h"
#include "db/transaction.h"

namespace lk::leasing {

namespace {

const QString kRoomGone = QStringLiteral("没有找到此房间，请刷新房间！");

// A refusal neither reloads the board nor holds its timer unless the caller asks for it.
RouteDecision stop(const QString& message, bool reload = false, bool timerOff = false)
{
    return {Route::Stop, message, reload, timerOff};
}

// A room is reserved by its state, or by its reservation flag while vacant.
// An empty flag (rows from before the flag existed) means no reservation.
bool reserved(const RoomStatus& r)
{
    if (r.fjzt == words::kReserved)
        return true;
    // With fjzt vacant, a flag of blanks gives false, and other text than the vacant word gives
    // true. A let room is not reserved, whatever its flag says.
    return r.fjzt == words::kVacant && !r.fjydzt.trimmed().isEmpty() && r.fjydzt != words::kVacant;
}

}  // namespace

RoomStatus readRoomStatus(Tdbhouse& db, const QString& fjbh)
{
    RoomStatus s;
    Query q(db);
    // The subselect counts the room's pending check-out lines. As a count it yields one value even
    // with no lines, so the room's row still comes back, with 0.
    q.add(QStringLiteral("select fjzt, fjydzt, (select count(*) from zf_fjsfmxlsb m where m.fjbh = :fjbh"
                         " and m.tzbz = :checkout and m.sfsf = :pending) as expr1001 from zf_fjb where fjbh = :fjbh"));
    q.bind(QStringLiteral("fjbh"), fjbh).bind(QStringLiteral("pending"), words::kPending);
    q.bind(QStringLiteral("checkout"), words::kCheckOutLine);
    q.open();
    // exists stays false, which routeAction() needs to tell a missing room from one with empty
    // states.
    if (q.isEmpty())
        return s;
    s.exists = true;
    s.fjzt = q.asString(QStringLiteral("fjzt"));
    s.fjydzt = q.asString(QStringLiteral("fjydzt"));
    s.inCheckout = q.asInt(QStringLiteral("expr1001")) > 0;
    return s;
}

RouteDecision routeAction(BoardAction action, bool hasSelection, bool superOperator, const RoomStatus& room)
{
    const bool isCharge = action == BoardAction::Charge || action == BoardAction::ChargeDoubleClick;
    if (!hasSelection) {
        // The charge actions stop silently, as an empty message means none is shown.
        if (isCharge)
            return stop({});
        if (action == BoardAction::CancelRentOut)
            return stop(QStringLiteral("请您先选择一个房间编号！"));
        return stop(QStringLiteral("请您先选择一个房间！"));
    }
    const QString checkoutFirst = QStringLiteral("此房间已进入退租状态，需先进行退租结算处理");

    switch (action) {
    case BoardAction::RentOut:
        if (!room.exists)
            return stop(kRoomGone, true);
        // The order of these tests matters. A pending check-out comes first, whatever the state.
        // The reservation comes before the vacancy, because a vacant room with a reservation flag
        // meets both: tested the other way round, it would be let as an ordinary vacant room and
        // the reservation would not be asked about.
        if (room.inCheckout)
            return {Route::ChargeInstead, checkoutFirst, true, false};
        if (reserved(room))
            return {Route::RentOutReserved, {}, true, true};
        if (room.fjzt == words::kVacant)
            return {Route::RentOutVacant, {}, true, true};
        // All states left over end here, not just the let one.
        return stop(QStringLiteral("此房间已租,请进行续租操作！"), true, true);

    case BoardAction::Renewal:
        if (!room.exists)
            return stop(kRoomGone);
        if (room.inCheckout)
            return {Route::ChargeInstead, checkoutFirst, false, false};
        if (room.fjzt == words::kVacant)
            return stop(QStringLiteral("此房间还没有出租，不能续租！"), false, true);
        return {Route::Renewal, {}, true, true};

    case BoardAction::CheckOut:
        if (!room.exists)
            return stop(kRoomGone);
        // Goes to the charge window without a message, unlike rent-out and renewal.
        if (room.inCheckout)
            return {Route::ChargeInstead, {}, true, false};
        if (room.fjzt != words::kLet)
            return stop(QStringLiteral("此房间不是已租状态，不能退租！"), true, true);
        return {Route::CheckOut, {}, true, true};

    case BoardAction::Charge:
    case BoardAction::ChargeDoubleClick:
        if (!room.exists)
            return stop(kRoomGone);
        // inCheckout is not asked about here: the charge window is where the other actions send
        // such a room anyway.
        if (room.fjzt == words::kVacant)
            return stop(action == BoardAction::ChargeDoubleClick
                            ? QStringLiteral("此房间还没有出租，不能收费,请先进行出租操作！")
                            : QStringLiteral("此房间还没有出租，不能收费！"));
        return {Route::Charge, {}, false, false};

    case BoardAction::Attachments:
        if (!room.exists)
            return stop(kRoomGone);
        if (room.fjzt == words::kVacant)
            return stop(QStringLiteral("此房间还没有出租，不能进行合同管理！"));
        return {Route::Attachments, {}, false, false};

    case BoardAction::CancelRentOut:
        // The room is not looked at here; cancelRentOut() does its own check for a missing, vacant
        // or unlet room.
        if (!superOperator)
            return stop(QStringLiteral("您不是admin用户不能使用本功能！"));
        return {Route::Cancel, {}, true, true};
    }
    // Reached only by a value outside the enum; each listed action returns within the switch.
    return stop({});
}

ChargeHandover chargeHandoverFor(Tdbhouse& db, const QString& fjbh)
{
    ChargeHandover h;
    Query q(db);
    q.add(QStringLiteral("select fjbh, fjmc, fjlx, fkiid, fjmj from zf_fjb where fjbh = :fjbh"));
    q.bind(QStringLiteral("fjbh"), fjbh);
    q.open();
    if (q.isEmpty())
        return h;
    h.fjbh = q.asString(QStringLiteral("fjbh"));
    h.fjmc = q.asString(QStringLiteral("fjmc"));
    h.fjlx = q.asString(QStringLiteral("fjlx"));
    h.fkiid = q.asInt(QStringLiteral("fkiid"));
    h.fjmj = q.asFloat(QStringLiteral("fjmj"));
    return h;
}

namespace {

Query reservationRow(Tdbhouse& db, const QString& fjbh)
{
    Query q(db);
    // The lowest iid wins when a room has several rows, so the question, the terms and the
    // conversion all speak of the same reservation.
    q.add(QStringLiteral("select * from zf_ydb where fjbh = :fjbh order by iid limit 1"));
    q.bind(QStringLiteral("fjbh"), fjbh);
    q.open();
    return q;
}

}  // namespace

QString reservationQuestion(Tdbhouse& db, const QString& fjbh)
{
    Query q = reservationRow(db, fjbh);
    QString tell, bz;
    if (!q.isEmpty()) {
        tell = q.asString(QStringLiteral("tell"));
        bz = q.asString(QStringLiteral("bz"));
    }
    return QStringLiteral("此房间被预订了，请您确定是否是预订的客人来租房,预定客人信息电话：") + tell
           + QStringLiteral("  ") + bz;
}

ReservationTerms reservationTerms(Tdbhouse& db, const QString& fjbh)
{
    Query q = reservationRow(db, fjbh);
    if (q.isEmpty())
        return {};
    return {q.asFloat(QStringLiteral("yj")), q.asDate(QStringLiteral("ksrq"))};
}

void convertReservation(Tdbhouse& db, const QDate& today, const QString& fjbh)
{
    Transaction t(db);
    // Both rows are read before the writes. A missing room row is allowed for: ssqy, zmc and dymc
    // are then booked empty.
    Query yd = reservationRow(db, fjbh);
    Query room(db);
    room.add(QStringLiteral("select ssqy, zmc, dymc from zf_fjb where fjbh = :fjbh"));
    room.bind(QStringLiteral("fjbh"), fjbh);
    room.open();

    // Without a reservation row there is no deposit to cancel.
    if (!yd.isEmpty()) {
        const double yj = yd.asFloat(QStringLiteral("yj"));
        const QString tell = yd.asString(QStringLiteral("tell"));
        const QString serial = NextBillNoSF(db, today);
        const QString ssqy = room.isEmpty() ? QString() : room.asString(QStringLiteral("ssqy"));

        Query mx(db);
        mx.add(QStringLiteral("insert into zf_fjsfmxb (zdlsh, sgdh, fjbh, fjmc, fjlx, sflx, fymc, scdbsl, bcdbsl,"
                              " scsbsl, bcsbsl, sl, dj, ysfje, zkje, ssje, czy, jzrq, sfrq, nf, yf, fkiid, fkxm,"
                              " ssqy, sjhm, zmc, dymc)"));
        // A deposit of 500 gives sl 1, dj -500, ysfje -500, zkje 0 and ssje -500. fkiid is 0, and
        // the reservation's phone fills both fkxm and sjhm.
        mx.add(
            QStringLiteral("values (:zdlsh, '', :fjbh, :fjmc, '', :kind, :kind, 0, 0, 0, 0, 1, :amount,"
                           " :amount, 0, :amount, :czy, :jzrq, :sfrq, :nf, :yf, 0, :tell, :ssqy, :tell, :zmc, :dymc)"));
        mx.bind(QStringLiteral("zdlsh"), serial)
            .bind(QStringLiteral("fjbh"), yd.asString(QStringLiteral("fjbh")))
            .bind(QStringLiteral("fjmc"), yd.asString(QStringLiteral("fjmc")))
            .bind(QStringLiteral("kind"), words::kEarnest)
            .bindFloat(QStringLiteral("amount"), -yj)
            .bind(QStringLiteral("czy"), db.currentOperatorCode)
            .bindDate(QStringLiteral("jzrq"), today)
            .bindDate(QStringLiteral("sfrq"), today)
            .bindInt(QStringLiteral("nf"), today.year())
            .bindInt(QStringLiteral("yf"), today.month())
            .bind(QStringLiteral("tell"), tell)
            .bind(QStringLiteral("ssqy"), ssqy)
            .bind(QStringLiteral("zmc"), room.isEmpty() ? QString() : room.asString(QStringLiteral("zmc")))
            .bind(QStringLiteral("dymc"), room.isEmpty() ? QString() : room.asString(QStringLiteral("dymc")));
        mx.exec();

        // This row carries the serial and the negative amount of the detail row, which ties the
        // two together; change one amount and the other must follow.
        Query hz(db);
        hz.add(QStringLiteral("insert into zf_fjsfhzb (zdlsh, sgdh, fjbh, fjmc, fjlx, ysfje, zkje, ssje, czy, jzrq,"
                              " nf, yf, fkiid, fkxm, ssqy, sjhm)"));
        hz.add(QStringLiteral("values (:zdlsh, '', :fjbh, :fjmc, '', :amount, 0, :amount, :czy, :jzrq, :nf, :yf,"
                              " 0, :tell, :ssqy, :tell)"));
        hz.bind(QStringLiteral("zdlsh"), serial)
            .bind(QStringLiteral("fjbh"), yd.asString(QStringLiteral("fjbh")))
            .bind(QStringLiteral("fjmc"), yd.asString(QStringLiteral("fjmc")))
            .bindFloat(QStringLiteral("amount"), -yj)
            .bind(QStringLiteral("czy"), db.currentOperatorCode)
            .bindDate(QStringLiteral("jzrq"), today)
            .bindInt(QStringLiteral("nf"), today.year())
            .bindInt(QStringLiteral("yf"), today.month())
            .bind(QStringLiteral("tell"), tell)
            .bind(QStringLiteral("ssqy"), ssqy);
        hz.exec();
    }

    Query del(db);
    del.add(QStringLiteral("delete from zf_ydb where fjbh = :fjbh"));
    del.bind(QStringLiteral("fjbh"), fjbh);
    del.exec();
    Query up(db);
    // Runs even without a reservation row, so a leftover flag is cleared too. fjzt is not touched,
    // so the room's state stays as it is.
    up.add(QStringLiteral("update zf_fjb set fjydzt = :vacant where fjbh = :fjbh"));
    up.bind(QStringLiteral("vacant"), words::kVacant).bind(QStringLiteral("fjbh"), fjbh);
    up.exec();
    t.commit();
}

QString cancelRentOut(Tdbhouse& db, const QDate& today, const QString& fjbh)
{
    Query room(db);
    room.add(QStringLiteral("select fjzt, fkxm, fkiid from zf_fjb where fjbh = :fjbh"));
    room.bind(QStringLiteral("fjbh"), fjbh);
    room.open();
    if (room.isEmpty())
        return kRoomGone;
    const QString fjzt = room.asString(QStringLiteral("fjzt"));
    if (fjzt == words::kVacant)
        return QStringLiteral("此房间号是空闲状态，不用取消！");
    // A reserved room has no tenancy: its deposit rows must stay.
    if (fjzt != words::kLet)
        return QStringLiteral("此房间不是已租状态，不能取消出租！");
    const qint64 fkiid = room.asInt(QStringLiteral("fkiid"));
    const QString fkxm = room.asString(QStringLiteral("fkxm"));

    Transaction t(db);
    // Binds both names, so it fits only statements that use :fjbh and :fkiid. The pending lines
    // are deleted on their own because they go by room and state, not by tenant.
    auto run = [&](const QString& sql) {
        Query(db, sql).bind(QStringLiteral("fjbh"), fjbh).bindInt(QStringLiteral("fkiid"), fkiid).exec();
    };
    Query(db, QStringLiteral("delete from zf_fjsfmxlsb where fjbh = :fjbh and sfsf = :pending"))
        .bind(QStringLiteral("fjbh"), fjbh)
        .bind(QStringLiteral("pending"), words::kPending)
        .exec();
    // Lines of other tenants stay, as fkiid must match. The negative row from convertReservation()
    // has fkiid 0 and so survives for a tenant with another id.
    run(QStringLiteral("delete from zf_fjsfmxb where fjbh = :fjbh and fkiid = :fkiid"));
    run(QStringLiteral("delete from zf_fjczbakb where fjbh = :fjbh and fkiid = :fkiid"));

    // The flag belongs to this tenant only; a namesake keeps his.
    Query flag(db);
    if (fkiid != 0) {
        flag.add(QStringLiteral("update zf_fkxxb set sfrz = :no where iid = :iid"));
        flag.bindInt(QStringLiteral("iid"), fkiid);
    } else {
        flag.add(QStringLiteral("update zf_fkxxb set sfrz = :no where fkxm = :fkxm"));
        flag.bind(QStringLiteral("fkxm"), fkxm);
    }
    flag.bind(QStringLiteral("no"), words::kNo);
    // With no id and no name the update would hit rows with an empty fkxm, so it is skipped.
    if (fkiid != 0 || !fkxm.isEmpty())
        flag.exec();

    // Must run before the commit, so that the room is reset together with the deletions.
    rooms::resetRoom(db, fjbh, rooms::RoomReset::Cancellation, today);
    t.commit();
    return {};
}

}  // namespace lk::leasing
