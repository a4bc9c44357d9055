#pragma once
// Statistics over the book by room and by owner: single entries with their
// net total, and net sums per room or per owner with the grand total.
#include "db/tdbhouse.h"
#include "db/resultrows.h"
#include "base/words.h"
#include <QString>
#include <memory>

namespace lk::finance {

struct StatsResult {
    std::shared_ptr<const ResultSet> rows;
    double total = 0;
};

enum class RoomOrder { Room, Date };
enum class OwnerOrder { Owner, Date, Room };

// Entries whose room number starts with `room`; dates optional. Throws
// AppError for a date box that holds no date.
StatsResult roomEntries(Tdbhouse& db, const QString& room, const QString& from, const QString& to, RoomOrder order);
// fjbh, fjmc, expr1001 per room number and name.
StatsResult roomSums(Tdbhouse& db, const QString& room, const QString& from, const QString& to);

// Both dates are required ("日期不能为空！"); owner "所有" adds no owner
// condition to the list, while the sums then leave out entries without an
// owner name.
StatsResult ownerEntries(Tdbhouse& db, const QString& owner, const QString& from, const QString& to, OwnerOrder order);
// yzxm, expr1001 per owner.
StatsResult ownerSums(Tdbhouse& db, const QString& owner, const QString& from, const QString& to);

}  // namespace lk::finance
