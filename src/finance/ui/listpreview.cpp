#include "finance/ui/listpreview.h"
#include "common/errors.h"
#include "common/services.h"
#include <QPrinter>
#include <memory>

namespace lk::finance {

namespace {

// The service runs the renderer inside its own loop: no exception may leave
// it, so an error is kept and raised once the service has returned.
struct SafeListRenderer {
    QList<ReportPage> pages;
    std::shared_ptr<QString> error = std::make_shared<QString>();
    void operator()(QPrinter& p) const
    {
        try {
            paintReport(p, pages);
        } catch (const AppError& e) {
            *error = e.message();
        }
    }
};

} // namespace

void previewListReport(PrintService& printer, QWidget* parent, const ListReport& report, const ResultSet& rows)
{
    const SafeListRenderer render{layoutListReport(report, rows)};
    printer.preview(parent, report.pageLayout(), report.title, render);
    if (!render.error->isEmpty())
        throw AppError(*render.error);
}

} // namespace lk::finance
