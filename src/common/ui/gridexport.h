#pragma once
// "导出Excel": writes a grid's visible columns and every row to an .xlsx
// file, each cell as text, then opens it with the desktop's program. A long
// export shows its progress first and keeps the window painting: the rows of
// a paged list not read yet are read as the export reaches them, and the
// workbook is packed on a thread of its own. The file is written beside the
// target and moved onto it only when whole.
#include <QString>
#include <functional>

class QWidget;
class QTableView;

namespace lk {

struct AppContext;

// From the second column on (the "序号" column is left out). Returns false
// when nothing was written (empty grid, refused overwrite, failed write);
// a cancelled save dialog returns true, as the list windows expect.
bool ExportGridToExcel(AppContext& ctx, QWidget* parent, QTableView* grid, const QString& defaultName = QString());
// The same from the first column on (the row-number column too when visible).
bool ExportAllGridColumnsToExcel(AppContext& ctx, QWidget* parent, QTableView* grid,
                                 const QString& defaultName = QString());

namespace detail {
// Rows of data a sheet holds below its header row.
constexpr int kXlsxMaxDataRows = 1048575;
bool exportGrid(AppContext& ctx, QWidget* parent, QTableView* grid, bool fromFirstColumn, const QString& defaultName,
                int maxDataRows);
// Runs on the packing thread before the workbook is packed; tests hold the
// packing back with it.
std::function<void()>& packingHook();
}  // namespace detail

}  // namespace lk
