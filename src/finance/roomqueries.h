#pragma once
// Rooms by state, the rental history and the deposits held, with the
// tenant rename of the room status list and their printed lists.
#include "db/tdbhouse.h"
#include "db/resultrows.h"
#include "finance/chargequeries.h"
#include "base/words.h"
#include <QString>
#include <memory>
#include <optional>

namespace lk::finance {

inline const QString kStateReservedItem = QStringLiteral("预定");  // the list item

enum class RoomOrder { Entry, Location, LeaseStart };  // rb1, rb2, rb3

struct RoomStatusFilter {
    QString text;   // start of the room number or name
    QString state;  // "空闲", "已租" or "预定"
    QString area;
    QString building = words::kAll;  // not for reserved rooms
    RoomOrder order = RoomOrder::Entry;
};
// Throws AppError "房间状态不能为空！" for an empty state.
std::shared_ptr<const ResultSet> roomStatus(Tdbhouse& db, const RoomStatusFilter& f);

// "用户联系方式:" line of a row: the tenant's phone, three blanks, mobile.
// By tenant id when the row has one, else by name.
QString contactLine(Tdbhouse& db, qint64 fkiid, const QString& fkxm);

enum class RenameRefusal { None, EmptyName, BadName, NoTenant, NoRoom };
// The message; BadName names what is wrong with newName.
QString renameRefusalText(RenameRefusal r, const QString& newName = {});
// New name for the tenant of a room row: the room row and that one tenant
// (by id; by name only when the row has no id and exactly one tenant bears
// the name), in one transaction. Nothing changes on a refusal, which is also
// given for a name with a line break or longer than a tenant's name.
RenameRefusal renameTenant(Tdbhouse& db, qint64 roomIid, const QString& newName);

struct RentalHistoryFilter {
    QString room;    // start of the room number
    QString tenant;  // whole name
    QString area;
};
std::shared_ptr<const ResultSet> rentalHistory(Tdbhouse& db, const RentalHistoryFilter& f);
void deleteHistoryRow(Tdbhouse& db, qint64 iid);

// The columns the deposit list shows.
inline const QString kDepositColumns = QStringLiteral(
    "iid, ssqy, fjbh, fjmc, fjlx, fjzt, fkxm, fjmj, yjje, ksrq, dqrq, htdqrq, bzsm");

struct DepositFilter {
    QString text;  // start of the room number or name
    QString area;
};
// Let rooms with their deposits (total of yjje, in cents).
ListResult deposits(Tdbhouse& db, const DepositFilter& f);

ListReport roomStatusReport();     // "房间出租情况报表", A4 landscape
ListReport rentalHistoryReport();  // "房间出租历史报表"

}  // namespace lk::finance
