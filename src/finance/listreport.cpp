#include "finance/listreport.h"
#include "base/pdftext.h"
#include "base/errors.h"
#include "base/money.h"
#include "base/services.h"
#include "base/text.h"
#include <QFileInfo>
#include <QFont>
#include <QFontMetricsF>
#include <QPageSize>
#include <QPdfWriter>
#include <cmath>
#include <memory>

namespace lk::finance {

namespace {

constexpr double kTitleHeight = 12;  // mm
constexpr double kHeadHeight = 7;
constexpr double kRowHeight = 6;
constexpr double kSummaryHeight = 7;
constexpr double kFooterHeight = 6;
constexpr double kCellPad = 0.8;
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

// Width of the text in mm at the given size, measured once at a large pixel
// size so the result does not depend on a screen.
double textWidthMm(const QString& text, const ReportFont& f, double points)
{
    QFont font(f.family);
    font.setPixelSize(400);
    font.setBold(f.bold);
    font.setStyleStrategy(QFont::PreferNoShaping);
    const double em = QFontMetricsF(font).horizontalAdvance(text) / 400.0;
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
    if (v.typeId() == QMetaType::Double)
        return fmtNum(round2(v.toDouble()));
    return valueToString(v);
}

class ListLayouter {
public:
    ListLayouter(const ListReport& rep) : m_rep(rep)
    {
        const QSizeF paper = QPageSize(QPageSize::A4).size(QPageSize::Millimeter);
        const bool land = rep.orientation == QPageLayout::Landscape;
        m_pageW = land ? paper.height() : paper.width();
        m_pageH = land ? paper.width() : paper.height();
        m_left = rep.marginLeft;
        m_width = m_pageW - rep.marginLeft - rep.marginRight;
        m_bottom = m_pageH - rep.marginBottom - kFooterHeight;
        double total = 0;
        for (const auto& c : rep.columns)
            total += std::max(0.0, c.weight);
        double x = m_left;
        for (const auto& c : rep.columns) {
            const double w = total > 0 ? m_width * std::max(0.0, c.weight) / total : 0;
            m_x << x;
            m_w << w;
            x += w;
        }
    }

    QList<ReportPage> run(const ResultSet& rows)
    {
        auto rs = std::make_shared<ResultSet>(rows);
        QVector<int> fieldOk;
        for (const auto& c : m_rep.columns)
            fieldOk << (rs->column(c.field) >= 0 ? 1 : 0);
        startPage();
        for (int i = 0; i < rs->size(); ++i) {
            if (m_y + kRowHeight > m_bottom + 1e-9)
                startPage();
            const Record r(rs, i);
            ReportPage& pg = m_pages.last();
            for (int c = 0; c < m_rep.columns.size(); ++c) {
                if (!fieldOk[c])
                    continue;
                const QString t = cellText(r, m_rep.columns[c].field);
                if (!t.isEmpty())
                    pg.texts << cell(QRectF(m_x[c], m_y, m_w[c], kRowHeight), t, textFont(false),
                                     qtAlign(m_rep.columns[c].align), ReportBandType::Detail);
            }
            m_y += kRowHeight;
            rule(m_y, 0.1);
        }
        summary(*rs, fieldOk);
        closePage();
        return m_pages;
    }

private:
    ReportFont textFont(bool bold) const
    {
        ReportFont f;
        f.size = m_rep.textPoints;
        f.bold = bold;
        return f;
    }

    void rule(double y, double width) { m_pages.last().lines.append({QLineF(m_left, y, m_left + m_width, y), width}); }

    void startPage()
    {
        closePage();
        ReportPage pg;
        pg.number = m_pages.size() + 1;
        m_pages.append(pg);
        m_open = true;
        m_y = m_rep.marginTop;
        ReportFont tf;
        tf.size = m_rep.titlePoints;
        tf.bold = true;
        m_pages.last().texts << cell(QRectF(m_left, m_y, m_width, kTitleHeight), m_rep.title, tf,
                                     Qt::AlignHCenter | Qt::AlignVCenter, ReportBandType::PageHeader);
        m_y += kTitleHeight;
        rule(m_y, 0.3);
        for (int c = 0; c < m_rep.columns.size(); ++c)
            m_pages.last().texts << cell(QRectF(m_x[c], m_y, m_w[c], kHeadHeight), m_rep.columns[c].title,
                                         textFont(true), qtAlign(m_rep.columns[c].align), ReportBandType::PageHeader);
        m_y += kHeadHeight;
        rule(m_y, 0.3);
    }

    void closePage()
    {
        if (!m_open)
            return;
        m_open = false;
        const QString text = QStringLiteral("当前页数：%1").arg(m_pages.last().number);
        m_pages.last().texts << cell(QRectF(m_left, m_bottom, m_width, kFooterHeight), text, textFont(false),
                                     Qt::AlignRight | Qt::AlignVCenter, ReportBandType::PageFooter);
    }

    void summary(const ResultSet& rows, const QVector<int>& fieldOk)
    {
        if (m_rep.summaryLabel.isEmpty())
            return;
        if (m_y + kSummaryHeight > m_bottom + 1e-9)
            startPage();
        ReportPage& pg = m_pages.last();
        // The label spans the columns up to the first sum.
        int firstSum = int(m_rep.columns.size());
        for (int c = 0; c < m_rep.columns.size(); ++c)
            if (m_rep.columns[c].sum) {
                firstSum = c;
                break;
            }
        const double labelW = firstSum > 0 ? m_x.value(firstSum - 1) + m_w.value(firstSum - 1) - m_left : m_width;
        pg.texts << cell(QRectF(m_left, m_y, firstSum > 0 ? labelW : m_width / 4, kSummaryHeight), m_rep.summaryLabel,
                         textFont(true), Qt::AlignLeft | Qt::AlignVCenter, ReportBandType::Footer);
        for (int c = 0; c < m_rep.columns.size(); ++c) {
            if (!m_rep.columns[c].sum || !fieldOk[c])
                continue;
            pg.texts << cell(QRectF(m_x[c], m_y, m_w[c], kSummaryHeight),
                             centsText(columnCents(rows, m_rep.columns[c].field)), textFont(true),
                             qtAlign(m_rep.columns[c].align), ReportBandType::Footer);
        }
        m_y += kSummaryHeight;
        rule(m_y, 0.3);
    }

    const ListReport& m_rep;
    QList<ReportPage> m_pages;
    QVector<double> m_x, m_w;
    double m_pageW = 0, m_pageH = 0, m_left = 0, m_width = 0, m_bottom = 0, m_y = 0;
    bool m_open = false;
};

// The service runs the renderer inside its own loop: no exception may leave
// it, so an error is kept and raised once the service has returned.
struct SafeListRenderer {
    QList<ReportPage> pages;
    std::shared_ptr<QString> error = std::make_shared<QString>();
    void operator()(QPagedPaintDevice& device) const
    {
        try {
            paintReport(device, pages);
        } catch (const AppError& e) {
            *error = e.message();
        }
    }
};

}  // namespace

QPageLayout ListReport::pageLayout() const
{
    return QPageLayout(QPageSize(QPageSize::A4), orientation,
                       QMarginsF(marginLeft, marginTop, marginRight, marginBottom), QPageLayout::Millimeter);
}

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
    return fmtCents(cents);
}

QList<ReportPage> layoutListReport(const ListReport& report, const ResultSet& rows)
{
    return ListLayouter(report).run(rows);
}

void previewListReport(PrintService& printer, QWidget* parent, const ListReport& report, const ResultSet& rows)
{
    const SafeListRenderer render{layoutListReport(report, rows)};
    printer.preview(parent, report.pageLayout(), report.title, render);
    if (!render.error->isEmpty())
        throw AppError(*render.error);
}

void listReportToPdf(const ListReport& report, const ResultSet& rows, const QString& pdfPath)
{
    {
        QPdfWriter writer(pdfPath);
        writer.setTitle(report.title);
        writer.setCreator(QStringLiteral("lodgekeel"));
        writer.setPageLayout(report.pageLayout());
        paintReport(writer, layoutListReport(report, rows));
    }
    if (QFileInfo(pdfPath).size() <= 0 || !mendPdfFile(pdfPath))
        throw AppError(QStringLiteral("无法写入文件：%1").arg(pdfPath));
}

}  // namespace lk::finance
