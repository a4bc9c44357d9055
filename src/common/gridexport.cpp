/*
 * Forwards both grid export calls to one shared routine with the same row limit, kXlsxMaxDataRows;
 * they differ only in the flag, true for the all-columns call and false for the other.
 */
#include "common/gridexport.h"
#include "common/services.h"

namespace lk {

bool ExportGridToExcel(AppContext& ctx, QWidget* parent, QTableView* grid, const QString& defaultName)
{
    return detail::exportGrid(ctx, parent, grid, false, defaultName, detail::kXlsxMaxDataRows);
}

bool ExportAllGridColumnsToExcel(AppContext& ctx, QWidget* parent, QTableView* grid, const QString& defaultName)
{
    return detail::exportGrid(ctx, parent, grid, true, defaultName, detail::kXlsxMaxDataRows);
}

namespace detail {
bool exportGrid(AppContext&, QWidget*, QTableView*, bool, const QString&, int)
{
    return false;  // being written
}
} // namespace detail

} // namespace lk
