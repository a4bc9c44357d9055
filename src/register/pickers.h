#pragma once
// Room and tenant pickers. The caller fills the rows; the picker shows them
// (and may replace them with a search of its own) and returns the chosen row,
// or nothing when it was left without a choice ("返回", Escape, close box,
// or "确定" on an empty grid).
#include "db/resultrows.h"
#include "base/services.h"
#include <optional>

class QWidget;

namespace lk {

class RoomPicker {
public:
    virtual ~RoomPicker() = default;
    virtual std::optional<Record> pick(QWidget* parent, std::shared_ptr<const ResultSet> rows) = 0;
};

class TenantPicker {
public:
    virtual ~TenantPicker() = default;
    virtual std::optional<Record> pick(QWidget* parent, std::shared_ptr<const ResultSet> rows) = 0;
};

// The room callers' protocol: no row shows "没有您需要查询的数据！" and gives
// nothing; one row is taken without showing the picker; more rows go to
// ctx.roomPicker.
std::optional<Record> pickRoom(AppContext& ctx, QWidget* parent, std::shared_ptr<const ResultSet> rows);

// The tenant callers' protocol: the picker is always shown.
std::optional<Record> pickTenant(AppContext& ctx, QWidget* parent, std::shared_ptr<const ResultSet> rows);

}  // namespace lk
