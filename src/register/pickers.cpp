/*
 * Runs the choice of a room or a tenant and records in ctx.db whether one was made. Both functions
 * clear their flag first and set it only after the choice, so an early return leaves it false and
 * not at the value of an earlier pick.
 */
#include "register/pickers.h"
#include "db/tdbhouse.h"

namespace lk {

std::optional<Record> pickRoom(AppContext& ctx, QWidget* parent, std::shared_ptr<const ResultSet> rows)
{
    if (ctx.db)
        ctx.db->roomPickConfirmed = false;
    if (!rows || rows->size() == 0) {
        ctx.prompter->message(QStringLiteral("没有您需要查询的数据！"));
        return std::nullopt;
    }
    // Stays empty when there are several rows but no room picker.
    std::optional<Record> chosen;
    if (rows->size() == 1)
        chosen = Record(rows, 0);
    else if (ctx.roomPicker)
        chosen = ctx.roomPicker->pick(parent, rows);
    // An invalid record counts as no choice, so callers need to test only the optional.
    if (chosen && !chosen->isValid())
        chosen.reset();
    if (ctx.db)
        ctx.db->roomPickConfirmed = chosen.has_value();
    return chosen;
}

std::optional<Record> pickTenant(AppContext& ctx, QWidget* parent, std::shared_ptr<const ResultSet> rows)
{
    if (ctx.db)
        ctx.db->tenantPickConfirmed = false;
    if (!ctx.tenantPicker)
        return std::nullopt;
    // The picker gets an empty result instead of a null pointer.
    if (!rows)
        rows = std::make_shared<const ResultSet>();
    std::optional<Record> chosen = ctx.tenantPicker->pick(parent, rows);
    if (chosen && !chosen->isValid())
        chosen.reset();
    if (ctx.db)
        ctx.db->tenantPickConfirmed = chosen.has_value();
    return chosen;
}

}  // namespace lk
