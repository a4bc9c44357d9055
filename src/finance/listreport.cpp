/*
 * Turns a result set into A4 table pages with rows of fixed height, for the preview or straight
 * into a PDF file. The ListReportPages constructor works out column positions, rows per page and
 * column sums once. After that page() can build a single page from those figures and the shared
 * rows without laying out the ones before it. The preview hands the page source to the print
 * service, while the PDF path paints the pages in order and then checks the closed file.
 */
#include "finance/listreport.h"
#include "base/pdftext.h"
#include "base/errors.h"
#include "base/money.h"
#include "base/services.h"
#include "base/text.h"
#include <QFileInfo>
#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QPageSize>
#include <QPdfWriter>
#include <cmath>
#include <memory>

namespace lk::finance {

namespace {

// The constructor counts rows and pages with these heights and page() moves y down by the same
// ones. If the two differed, rows could run into the footer or the summary could land on the wrong
// page.
constexpr double kTitleHeight = 12;  // mm
constexpr double kHeadHeight = 7;
constexpr double kRowHeight = 6;
constexpr double kSummaryHeight = 7;
constexpr double kFooterHeight = 6;
constexpr double kCellPad = 0.8;
// In points, unlike the heights above.
constexpr double kMinPoints = 5;

Qt::Alignment qtAlign(ListAlign a)
{
    switch (a) {
    case ListAlign::Center:
        return Qt::AlignHCenter | Qt::AlignVCenter;
    case ListAlign::Right:
        return Qt::AlignRight | Qt::AlignVCenter;
    case ListAlign::Left:
        break;
    }
    return Qt::AlignLeft | Qt::AlignVCenter;
}

// Width of the text in mm at the given size, measured at a large pixel size
// so the result does not depend on a screen. The metrics are made once per
// face: a long list measures every cell.
double textWidthMm(const QString& text, const ReportFont& f, double points)
{
    // The key leaves out the size because the advance is reduced to em units and scaled
    // afterwards. A text 2 em wide at 8 points gives 2 * 8 * 25.4 / 72, about 5.6 mm.
    static QHash<QPair<QString, bool>, std::shared_ptr<QFontMetricsF>> metrics;
    auto& m = metrics[qMakePair(f.family, f.bold)];
    if (!m) {
        QFont font(f.family);
        font.setPixelSize(400);
        font.setBold(f.bold);
        font.setStyleStrategy(QFont::PreferNoShaping);
        m = std::make_shared<QFontMetricsF>(font);
    }
    const double em = m->horizontalAdvance(text) / 400.0;
    return em * points * 25.4 / 72.0;
}

// The text shrinks until it fits its box; past the smallest size it wraps.
ReportTextBox cell(const QRectF& rect, const QString& text, ReportFont font, Qt::Alignment align, ReportBandType band)
{
    ReportTextBox tb;
    tb.rect = rect;
    tb.text = text;
    tb.alignment = align;
    tb.band = band;
    const double room = rect.width() - 2 * kCellPad;
    const double need = textWidthMm(text, font, font.size);
    // With 20 mm of room, an 8 point text needing 30 mm goes to 5.3 points, rounded down to a
    // tenth so it still fits. One needing 50 mm would go to 3.2, is held at 5, still needs about
    // 31 mm and therefore wraps. An empty text needs 0 and skips the division.
    if (need > room && need > 0) {
        const double fitted = std::floor(font.size * room / need * 10) / 10;
        font.size = std::max(kMinPoints, fitted);
        tb.wordWrap = textWidthMm(text, font, font.size) > room;
    }
    tb.font = font;
    tb.rect = rect.adjusted(kCellPad, 0, -kCellPad, 0);
    return tb;
}

QString cellText(const Record& r, const QString& field)
{
    const QVariant v = r.value(field);
    // This rounding is for display only; the summary band adds up the values of the rows, not
    // these texts.
    if (v.typeId() == QMetaType::Double)
        return fmtNum(round2(v.toDouble()));
    return valueToString(v);
}

ReportFont textFont(const ListReport& rep, bool bold)
{
    ReportFont f;
    f.size = rep.textPoints;
    f.bold = bold;
    return f;
}

}  // namespace

// Every page holds the same number of rows, so any page is laid out on its
// own from its first row.
struct ListReportPages::Layout {
    QVector<double> x, w;
    QVector<int> fieldOk;
    double left = 0, width = 0, bottom = 0;
    double rowsTop = 0;   // y of the first row of every page
    int perPage = 1;      // rows a page holds
    int rowPages = 1;     // pages with rows (one at least)
    int pages = 1;        // with the page the summary band may need
    QVector<qint64> sums;  // cents of each summed column
};

ListReportPages::ListReportPages(ListReport report, std::shared_ptr<const ResultSet> rows)
    : m_rep(std::move(report)), m_rows(std::move(rows)), m_l(std::make_unique<Layout>())
{
    Layout& l = *m_l;
    const QSizeF paper = QPageSize(QPageSize::A4).size(QPageSize::Millimeter);
    const bool land = m_rep.orientation == QPageLayout::Landscape;
    const double pageW = land ? paper.height() : paper.width();
    const double pageH = land ? paper.width() : paper.height();
    l.left = m_rep.marginLeft;
    l.width = pageW - m_rep.marginLeft - m_rep.marginRight;
    l.bottom = pageH - m_rep.marginBottom - kFooterHeight;
    double total = 0;
    // Weights are relative, so they need not add up to anything: 1 and 3 on a 194 mm line give
    // 48.5 and 145.5 mm. A negative weight counts as 0, and if the total is 0 each column gets
    // width 0 instead of a division by zero.
    for (const auto& c : m_rep.columns)
        total += std::max(0.0, c.weight);
    double x = l.left;
    for (const auto& c : m_rep.columns) {
        const double w = total > 0 ? l.width * std::max(0.0, c.weight) / total : 0;
        l.x << x;
        l.w << w;
        x += w;
        // A column whose field is absent from the rows keeps its heading and width, but page()
        // leaves its cells and its sum blank.
        l.fieldOk << (m_rows->column(c.field) >= 0 ? 1 : 0);
        l.sums << (c.sum ? columnCents(*m_rows, c.field) : 0);
    }
    l.rowsTop = m_rep.marginTop;
    l.rowsTop += kTitleHeight;
    l.rowsTop += kHeadHeight;
    // Rows are placed while they fit above the footer, y summed row by row
    // as they are drawn.
    int fit = 0;
    // In portrait with the default margins rows start at 29 mm and must end by 281 mm, so exactly
    // 42 fit. The small tolerance keeps rounding in the repeated additions from losing a row that
    // fits exactly.
    for (double y = l.rowsTop; y + kRowHeight <= l.bottom + 1e-9; y += kRowHeight)
        ++fit;
    l.perPage = std::max(1, fit);
    const int n = m_rows->size();
    // Rounds up: 43 rows at 42 a page give 2 pages. No rows would give 0, hence the minimum of 1.
    l.rowPages = std::max(1, (n + l.perPage - 1) / l.perPage);
    l.pages = l.rowPages;
    if (!m_rep.summaryLabel.isEmpty()) {
        // The summary band is taller than a row, so it can need a page of its own. With 42 rows a
        // page, 40 rows on the last page end at 269 mm and leave space for it, but 41 end at 275
        // mm and the band would reach 282, past the limit of 281.
        const int onLast = n - (l.rowPages - 1) * l.perPage;
        double y = l.rowsTop;
        for (int i = 0; i < onLast; ++i)
            y += kRowHeight;
        if (y + kSummaryHeight > l.bottom + 1e-9)
            ++l.pages;
    }
}

ListReportPages::~ListReportPages() = default;

int ListReportPages::pageCount() const
{
    return m_l->pages;
}

// The index counts from 0 and must be below pageCount(); it is not checked here. The y position
// runs from the top margin through title, headings, rows and summary, so the blocks must be added
// in this order.
ReportPage ListReportPages::page(int index) const
{
    const Layout& l = *m_l;
    ReportPage pg;
    pg.number = index + 1;
    auto rule = [&](double y, double width) { pg.lines.append({QLineF(l.left, y, l.left + l.width, y), width}); };

    double y = m_rep.marginTop;
    ReportFont tf;
    tf.size = m_rep.titlePoints;
    tf.bold = true;
    pg.texts << cell(QRectF(l.left, y, l.width, kTitleHeight), m_rep.title, tf, Qt::AlignHCenter | Qt::AlignVCenter,
                     ReportBandType::PageHeader);
    y += kTitleHeight;
    rule(y, 0.3);
    for (int c = 0; c < m_rep.columns.size(); ++c)
        pg.texts << cell(QRectF(l.x[c], y, l.w[c], kHeadHeight), m_rep.columns[c].title, textFont(m_rep, true),
                         qtAlign(m_rep.columns[c].align), ReportBandType::PageHeader);
    y += kHeadHeight;
    rule(y, 0.3);

    // False only for an extra page that carries just the summary band; it still has the title and
    // headings, and y stays at the first row position.
    if (index < l.rowPages) {
        const int from = index * l.perPage, to = std::min(m_rows->size(), from + l.perPage);
        for (int i = from; i < to; ++i) {
            const Record r(m_rows, i);
            for (int c = 0; c < m_rep.columns.size(); ++c) {
                if (!l.fieldOk[c])
                    continue;
                const QString t = cellText(r, m_rep.columns[c].field);
                if (!t.isEmpty())
                    pg.texts << cell(QRectF(l.x[c], y, l.w[c], kRowHeight), t, textFont(m_rep, false),
                                     qtAlign(m_rep.columns[c].align), ReportBandType::Detail);
            }
            y += kRowHeight;
            rule(y, 0.1);
        }
    }

    if (index == l.pages - 1 && !m_rep.summaryLabel.isEmpty()) {
        // The label spans the columns up to the first sum.
        int firstSum = int(m_rep.columns.size());
        for (int c = 0; c < m_rep.columns.size(); ++c)
            if (m_rep.columns[c].sum) {
                firstSum = c;
                break;
            }
        // Without a summed column firstSum equals the column count, and the label gets the width
        // of all columns.
        const double labelW = firstSum > 0 ? l.x.value(firstSum - 1) + l.w.value(firstSum - 1) - l.left : l.width;
        pg.texts << cell(QRectF(l.left, y, firstSum > 0 ? labelW : l.width / 4, kSummaryHeight), m_rep.summaryLabel,
                         textFont(m_rep, true), Qt::AlignLeft | Qt::AlignVCenter, ReportBandType::Footer);
        for (int c = 0; c < m_rep.columns.size(); ++c) {
            if (!m_rep.columns[c].sum || !l.fieldOk[c])
                continue;
            pg.texts << cell(QRectF(l.x[c], y, l.w[c], kSummaryHeight), centsText(l.sums[c]), textFont(m_rep, true),
                             qtAlign(m_rep.columns[c].align), ReportBandType::Footer);
        }
        y += kSummaryHeight;
        rule(y, 0.3);
    }

    pg.texts << cell(QRectF(l.left, l.bottom, l.width, kFooterHeight), QStringLiteral("当前页数：%1").arg(pg.number),
                     textFont(m_rep, false), Qt::AlignRight | Qt::AlignVCenter, ReportBandType::PageFooter);
    return pg;
}

void ListReportPages::paintPage(QPainter& painter, int index) const
{
    paintReportPage(painter, page(index));
}


QPageLayout ListReport::pageLayout() const
{
    return QPageLayout(QPageSize(QPageSize::A4), orientation,
                       QMarginsF(marginLeft, marginTop, marginRight, marginBottom), QPageLayout::Millimeter);
}

// Each value becomes whole cents before it is added, so 0.1 and 0.2 add up as 10 + 20 = 30. An
// unknown field gives 0, the same as an empty list.
qint64 columnCents(const ResultSet& rows, const QString& field)
{
    const int c = rows.column(field);
    if (c < 0)
        return 0;
    qint64 cents = 0;
    for (int r = 0, n = rows.size(); r < n; ++r)
        cents += amountCents(rows.rows.number(r, c));
    return cents;
}

QString centsText(qint64 cents)
{
    return fmtNum(double(cents) / 100.0);
}

QList<ReportPage> layoutListReport(const ListReport& report, const ResultSet& rows)
{
    // The page source wants shared ownership and the caller gives only a reference, so one
    // ResultSet is copied here and then used for all pages.
    const ListReportPages pages(report, std::make_shared<ResultSet>(rows));
    QList<ReportPage> out;
    for (int i = 0; i < pages.pageCount(); ++i)
        out << pages.page(i);
    return out;
}

void previewListReport(PrintService& printer, QWidget* parent, const ListReport& report,
                       std::shared_ptr<const ResultSet> rows)
{
    // This object lives only until previewPages returns, so the pages must not be used after that
    // call.
    const ListReportPages pages(report, std::move(rows));
    printer.previewPages(parent, report.pageLayout(), report.title, pages);
}

void listReportToPdf(const ListReport& report, const ResultSet& rows, const QString& pdfPath)
{
    {
        // The inner block ends the painter first and then the writer, so the file is complete and
        // closed before its size is read and mendPdfFile works on it.
        QPdfWriter writer(pdfPath);
        writer.setTitle(report.title);
        writer.setCreator(QStringLiteral("lodgekeel"));
        writer.setPageLayout(report.pageLayout());
        const ListReportPages pages(report, std::make_shared<ResultSet>(rows));
        QPainter painter;
        if (!painter.begin(&writer))
            throw AppError(QStringLiteral("无法写入文件：%1").arg(pdfPath));
        for (int i = 0; i < pages.pageCount(); ++i) {
            // The writer already starts on its first page; calling newPage() for index 0 too would
            // put a blank page in front.
            if (i > 0)
                writer.newPage();
            pages.paintPage(painter, i);
        }
    }
    if (QFileInfo(pdfPath).size() <= 0 || !mendPdfFile(pdfPath))
        throw AppError(QStringLiteral("无法写入文件：%1").arg(pdfPath));
}

}  // namespace lk::finance
