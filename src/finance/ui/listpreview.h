#pragma once
// Shows a list report in the print service's preview (print and PDF from there).
#include "finance/listreport.h"

class QWidget;

namespace lk {
class PrintService;
}

namespace lk::finance {

void previewListReport(PrintService& printer, QWidget* parent, const ListReport& report, const ResultSet& rows);

} // namespace lk::finance
