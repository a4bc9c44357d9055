#pragma once
// Lays a receipt template out over the rows of the print tables and draws
// the pages on any paged device (printer, preview, PDF).
#include "charging/report/reporttemplate.h"
#include <QLineF>
#include <QList>
#include <QRectF>
#include <QString>
#include <QVariant>
#include <QVariantMap>

class QPagedPaintDevice;
class QPainter;
class QWidget;

namespace lk {

class PrintService;

// What a printout shows: the rows of tb_khb (one per receipt page key) and
// of tb_mxb (one per charge line), keyed by column name (any letter case).
// A header row's lines are the detail rows with the same "zdjh"; details
// keep their order.
struct ReportData {
    QList<QVariantMap> headers;
    QList<QVariantMap> details;
};

// A laid-out page; all positions in mm from the paper's top-left corner.
struct ReportTextBox {
    QRectF rect;
    QString text;
    ReportFont font;
    Qt::Alignment alignment;
    bool wordWrap = false;
    ReportBandType band = ReportBandType::Header;
    QString itemName;
};
struct ReportLine {
    QLineF line;
    double width = 0.2;
};
struct ReportFrame {
    QRectF rect;
    double width = 0.2;
};
struct ReportPage {
    int number = 0;  // 1-based over the printout
    QString key;     // zdjh of the header row it belongs to
    QList<ReportTextBox> texts;
    QList<ReportLine> lines;
    QList<ReportFrame> frames;

    QStringList textList() const;                          // texts in layout order
    const ReportTextBox* find(const QString& text) const;  // first box with this exact text
    const ReportTextBox* findItem(const QString& itemName) const;
};

// Header rows in the numeric order of their page keys ("2_2" before
// "10_10"); equal keys keep their order.
QList<QVariantMap> sortedReportHeaders(const QList<QVariantMap>& headers);
bool reportKeyLess(const QString& a, const QString& b);

// One or more pages per header row. No header rows: no pages.
QList<ReportPage> layoutReport(const ReportTemplate& tpl, const ReportData& data);

// A field value as printed: numbers without trailing zeros, dates as
// "yyyy-MM-dd"; with a format, a number mask ("0.00", "#,##0.00", "00.00",
// sections "pos;neg;zero") or a date pattern ("yyyy-MM-dd HH:mm").
QString formatReportValue(const QVariant& value, const QString& format);
// True for a number equal to 0, a text reading as 0, and empty values.
bool isZeroReportValue(const QVariant& value);

// Draws the pages on the device, one device page each (the device's page
// layout should be tpl.page.pageLayout()). Throws lk::AppError when the
// device cannot be painted on.
void paintReport(QPagedPaintDevice& device, const QList<ReportPage>& pages);
void paintReportPage(QPainter& painter, const ReportPage& page);

// Lays out and writes a PDF file. Throws lk::AppError (no pages, or the file
// cannot be written).
void renderToPdf(const ReportTemplate& tpl, const ReportData& data, const QString& pdfPath);

// The charge window's entry points. They load the template at templatePath
// and throw lk::AppError, before anything is shown or printed, when it is
// missing, unreadable or invalid, or when the data give no page.
void previewReport(PrintService& printer, QWidget* parent, const QString& templatePath, const ReportData& data,
                   const QString& title);
bool printReport(PrintService& printer, QWidget* parent, const QString& templatePath, const ReportData& data,
                 const QString& title);  // with the print dialog
bool printReportDirect(PrintService& printer, const QString& templatePath, const ReportData& data,
                       const QString& title);

}  // namespace lk
