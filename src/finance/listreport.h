#pragma once
// Printed list reports of the query windows: a title and the column titles
// between two rules at the top of every page, one ruled line per row, a
// summary band after the last row and the page number at the foot of every
// page. Laid out as the receipt engine's pages, so both print alike.
#include "charging/report/reportengine.h"
#include "base/services.h"
#include "db/tdbhouse.h"
#include <QPageLayout>
#include <QString>
#include <QVector>
#include <memory>

class QWidget;

namespace lk {

class PrintService;

namespace finance {

enum class ListAlign { Left, Center, Right };

struct ListColumn {
    QString title;
    QString field;      // column of the rows
    double weight = 1;  // share of the page width
    ListAlign align = ListAlign::Left;
    bool sum = false;  // summed in the summary band (money, to the cent)
};

struct ListReport {
    QString title;
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    QVector<ListColumn> columns;
    QString summaryLabel;  // "合计栏：" in the summary band; empty: no sums
    double titlePoints = 16;
    double textPoints = 8;
    // A4, millimetres.
    double marginTop = 10, marginBottom = 10, marginLeft = 8, marginRight = 8;

    QPageLayout pageLayout() const;
};

// Sum of a money column over the rows, in whole cents (no float drift).
qint64 columnCents(const ResultSet& rows, const QString& field);
// The sum as shown: "1234.5", "0".
QString centsText(qint64 cents);

// The pages of a list report, each laid out when it is asked for: one page at
// least (an empty list gives its header and the summary band). The rows are
// shared, not copied.
class ListReportPages : public PageSource {
public:
    ListReportPages(ListReport report, std::shared_ptr<const ResultSet> rows);
    ~ListReportPages() override;
    int pageCount() const override;
    ReportPage page(int index) const;
    void paintPage(QPainter& painter, int index) const override;

private:
    struct Layout;
    ListReport m_rep;
    std::shared_ptr<const ResultSet> m_rows;
    std::unique_ptr<Layout> m_l;
};

// Every page at once.
QList<ReportPage> layoutListReport(const ListReport& report, const ResultSet& rows);

// Preview through the print service (print and PDF from there); a page is
// laid out and drawn when it is shown.
void previewListReport(PrintService& printer, QWidget* parent, const ListReport& report,
                       std::shared_ptr<const ResultSet> rows);
// Straight into a PDF file. Throws AppError when it cannot be written.
void listReportToPdf(const ListReport& report, const ResultSet& rows, const QString& pdfPath);

}  // namespace finance
}  // namespace lk
