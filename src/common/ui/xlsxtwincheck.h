#pragma once
// Whether libxlsxwriter packed a workbook whole.
#include "common/ui/xlsxworkbook.h"

namespace lk::detail {

// The packing copies the row file into another file of the temporary folder,
// again unchecked, before it zips it. A workbook packed whole has every part
// as long as a twin packed from a sheet of the same shape, and its sheet as
// much longer as its rows are: anything else was cut short. Returns what
// went wrong; empty when nothing did.
QString packedWhole(const QString& path, const SheetShape& shape, qint64 rowBytes, const QString& tmpDir);

}  // namespace lk::detail
