#pragma once
// The words the program stores in the database and compares against. Each is
// defined here once; rules, windows and seeds use these names, never a copy.
#include <QString>
#include <QStringList>

namespace lk::words {

// Room state (zf_fjb.fjzt) and reservation flag (zf_fjb.fjydzt).
inline const QString kVacant = QStringLiteral("空闲");    // fjzt: nobody rents it; fjydzt: not reserved
inline const QString kLet = QStringLiteral("已租");       // fjzt: let to a tenant
inline const QString kReserved = QStringLiteral("预订");  // reserved for a coming tenant (fjydzt, or fjzt)

// Yes/no texts of the flag columns (zf_fkxxb.sfrz, zf_fjb.sffj, the strmj setting).
inline const QString kYes = QStringLiteral("是");  // set: tenant moved in, fee by floor area
inline const QString kNo = QStringLiteral("否");   // not set

// Switches of the settings file: strdysd (receipts print the meter readings)
// and strfdxr (connect the SMS modem at start-up).
inline const QString kPrintReadingsOn = QStringLiteral("1");
inline const QString kPrintReadingsOff = QStringLiteral("0");
inline const QString kSmsOn = QStringLiteral("Y");
inline const QString kSmsOff = QStringLiteral("N");

// Paid flag of a charge line (zf_fjsfmxlsb.sfsf).
inline const QString kPending = QStringLiteral("否");  // not yet paid: the line waits in the charge window
inline const QString kPaid = QStringLiteral("是");     // paid by a settlement

// Check-out flag of a pending line (zf_fjsfmxlsb.tzbz): paying it ends the lease.
inline const QString kCheckOutLine = QStringLiteral("1");

// Kind of a book row (zf_cwb.bz).
inline const QString kIncome = QStringLiteral("收入");   // money received
inline const QString kExpense = QStringLiteral("支出");  // money paid out, stored as a negative amount

// Rent basis of a room (zf_fjb.czlx): which price applies.
inline const QString kPerDay = QStringLiteral("日");    // rzjg, per day
inline const QString kPerMonth = QStringLiteral("月");  // yzjg, per month
inline const QString kPerYear = QStringLiteral("年");   // nzjg, per year

// Charge items and kinds (zf_sfxmb.sfmc/sflx, zf_fjsfmxlsb.fymc/sflx).
inline const QString kRent = QStringLiteral("房租租金");  // the periodic rent
inline const QString kDeposit = QStringLiteral("押金");   // deposit; paying it sets the room's yjje
inline const QString kEarnest = QStringLiteral("定金");   // money paid with a reservation
inline const QString kWater = QStringLiteral("水费");     // water meter (also the kind of "水费1".."水费3")
inline const QString kPower = QStringLiteral("电费");     // electricity meter (also the kind of "电费1".."电费3")
inline const QString kPropertyFee = QStringLiteral("物业管理费");  // property fee; the item always exists
inline const QString kGuarantee = QStringLiteral("保证金");  // security money; paying it sets yjje like the deposit

// Kinds of the lookup lists (zf_fjfzszb.fzbz) the room dialogs offer.
inline const QString kKindType = QStringLiteral("房间类型");        // room type (fjlx)
inline const QString kKindDecoration = QStringLiteral("装修状况");  // decoration state (fjzxqk)
inline const QString kKindFacilities = QStringLiteral("房间设施");  // facilities (fjsb)
inline const QString kKindUse = QStringLiteral("房间用途");         // use of the room (fjyt)
inline const QString kKindNote = QStringLiteral("房间备注");        // note (bzsm)
inline const QString kKindName = QStringLiteral("房间名称");        // room name (fjmc)
inline const QString kKindArea = QStringLiteral("所属区域");        // area (ssqy)

// The first entry of a filter list: no filter.
inline const QString kAll = QStringLiteral("所有");

// A meter item of a kind: meter 0 is the kind itself ("电费"), 1..3 the
// further meters of a room ("电费1".."电费3").
inline QString meterItem(const QString& kind, int meter)
{
    return meter <= 0 ? kind : kind + QString::number(meter);
}

// Every meter item of a kind, the kind itself first.
inline QStringList meterItems(const QString& kind)
{
    return {meterItem(kind, 0), meterItem(kind, 1), meterItem(kind, 2), meterItem(kind, 3)};
}

}  // namespace lk::words
