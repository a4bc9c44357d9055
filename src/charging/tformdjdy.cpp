#include "charging/tformdjdy.h"
#include "charging/report/reportengine.h"
#include "base/errors.h"
#include "base/services.h"
#include <QFont>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace lk {

namespace {

// Layout of the strip, in millimetres from the top-left of the printable area.
constexpr double kStripWidth = 190 * 25.4 / 96;  // 190 screen pixels
constexpr double kRow = 5.0;
constexpr double kHeaderHeight = 44.0;
constexpr double kSummaryRows = 14;
constexpr double kSummaryHeight = kSummaryRows * kRow + 3;
constexpr double kTopMargin = 10, kBottomMargin = 10, kRightMargin = 10;
// Column positions of name, price, quantity and amount.
constexpr double kColX[4] = {0, 19, 30, 38};
constexpr double kColW[4] = {19, 11, 8, kStripWidth - 38};

QFont formFont(double points, bool bold = false)
{
    QFont f;
    f.setFamilies({QStringLiteral("宋体"), QStringLiteral("SimSun"), QStringLiteral("Noto Serif CJK SC"),
                   QStringLiteral("Noto Sans CJK SC")});
    f.setPointSizeF(points);
    f.setBold(bold);
    // Shaped digits of the CJK fonts lose their characters in a PDF.
    f.setStyleStrategy(QFont::PreferNoShaping);
    return f;
}

QString num(double v)
{
    return formatReportValue(QVariant(v), QString());
}

} // namespace

TFormdjdy::TFormdjdy()
{
    for (const QString& n : labelNames())
        m_captions.insert(n, QString());
    m_captions.insert(QStringLiteral("QRLabel1"), title());
    m_captions.insert(QStringLiteral("qrsfsj"), QStringLiteral("...."));
}

QStringList TFormdjdy::labelNames()
{
    return {QStringLiteral("QRLabel18"), QStringLiteral("qfjbh"), QStringLiteral("qfjmc"), QStringLiteral("qfkxm"),
            QStringLiteral("qysje"),     QStringLiteral("qzkje"), QStringLiteral("qssje"), QStringLiteral("qjedx"),
            QStringLiteral("qsgdh"),     QStringLiteral("jz"),    QStringLiteral("qzlrq"), QStringLiteral("qzlrq2"),
            QStringLiteral("qrsfsj"),    QStringLiteral("qrbz"),  QStringLiteral("qlab1"), QStringLiteral("qlab2"),
            QStringLiteral("qlab3")};
}

void TFormdjdy::setCaption(const QString& label, const QString& text)
{
    m_captions.insert(label, text);
}

QString TFormdjdy::caption(const QString& label) const
{
    return m_captions.value(label);
}

void TFormdjdy::setLeftMargin(int pixels)
{
    m_leftPx = std::max(0, pixels);
}

QPageLayout TFormdjdy::pageLayout() const
{
    const QPageSize b5(QPageSize::B5);
    const double paperWidth = b5.size(QPageSize::Millimeter).width();
    // Keep the strip on the paper whatever the setting says.
    const double left = std::min(m_leftPx * 25.4 / 96, paperWidth - kStripWidth - kRightMargin);
    return QPageLayout(b5, QPageLayout::Portrait, QMarginsF(std::max(0.0, left), kTopMargin, kRightMargin, kBottomMargin),
                       QPageLayout::Millimeter);
}

QString TFormdjdy::amountText(double v)
{
    return formatReportValue(QVariant(v), QStringLiteral("00.00"));
}

int TFormdjdy::linesPerPage(double pageHeightMm) const
{
    return std::max(1, int((pageHeightMm - kHeaderHeight) / kRow));
}

int TFormdjdy::pageCount() const
{
    const double h = pageLayout().paintRect(QPageLayout::Millimeter).height();
    const int per = linesPerPage(h);
    const int n = int(m_lines.size());
    int pages = std::max(1, (n + per - 1) / per);
    const int onLast = n - (pages - 1) * per;
    if (kHeaderHeight + onLast * kRow + kSummaryHeight > h && n > 0)
        ++pages;  // the totals go on a page of their own
    return pages;
}

void TFormdjdy::render(QPagedPaintDevice& device) const
{
    QPainter p;
    if (!p.begin(&device))
        throw AppError(QStringLiteral("无法开始打印，请检查打印机。"));
    const double dpmm = device.logicalDpiX() / 25.4;
    const double h = pageLayout().paintRect(QPageLayout::Millimeter).height();
    const int per = linesPerPage(h);
    const int pages = pageCount();
    const int n = int(m_lines.size());
    for (int page = 0; page < pages; ++page) {
        if (page > 0 && !device.newPage()) {
            p.end();
            throw AppError(QStringLiteral("打印时无法开始新的一页。"));
        }
        const int first = std::min(n, page * per);
        const int count = std::clamp(n - first, 0, per);
        paintPage(p, dpmm, page, pages, first, count, page == pages - 1);
    }
    p.end();
}

void TFormdjdy::paintPage(QPainter& p, double dpmm, int, int, int first, int count, bool last) const
{
    auto r = [dpmm](double x, double y, double w, double h) { return QRectF(x * dpmm, y * dpmm, w * dpmm, h * dpmm); };
    auto text = [&](double x, double y, double w, double h, const QString& t, int align = Qt::AlignLeft) {
        p.drawText(r(x, y, w, h), align | Qt::AlignVCenter | Qt::TextWordWrap, t);
    };
    auto rule = [&](double y) {
        QPen pen(Qt::black);
        pen.setWidthF(std::max(0.25 * dpmm, 1.0));
        p.setPen(pen);
        p.drawLine(QPointF(0, y * dpmm), QPointF(kStripWidth * dpmm, y * dpmm));
        p.setPen(Qt::black);
    };
    const auto c = [this](const char* name) { return caption(QString::fromLatin1(name)); };

    p.setPen(Qt::black);
    // Page header, on every page.
    p.setFont(formFont(12, true));
    text(0, 0, kStripWidth, 9, c("QRLabel18"), Qt::AlignHCenter);
    p.setFont(formFont(14, true));
    text(0, 10, kStripWidth, 8, c("QRLabel1"), Qt::AlignHCenter);
    rule(19);
    p.setFont(formFont(9));
    text(0, 21, kStripWidth, kRow, QStringLiteral("房间编号:") + c("qfjbh"));
    text(0, 26, kStripWidth, kRow, QStringLiteral("房间名称:") + c("qfjmc"));
    text(0, 31, kStripWidth, kRow, QStringLiteral("房客姓名:") + c("qfkxm"));
    const QString heads[4] = {QStringLiteral("名称"), QStringLiteral("单价"), QStringLiteral("数量"),
                              QStringLiteral("金额")};
    for (int i = 0; i < 4; ++i)
        text(kColX[i], 37, kColW[i], kRow, heads[i], i == 0 ? Qt::AlignLeft : Qt::AlignRight);
    rule(kHeaderHeight - 1.5);

    // Detail rows.
    double y = kHeaderHeight;
    for (int i = first; i < first + count; ++i) {
        const Line& l = m_lines[i];
        text(kColX[0], y, kColW[0], kRow, l.fymc);
        text(kColX[1], y, kColW[1], kRow, num(l.dj), Qt::AlignRight);
        text(kColX[2], y, kColW[2], kRow, num(l.sl), Qt::AlignRight);
        text(kColX[3], y, kColW[3], kRow, amountText(l.ssje), Qt::AlignRight);
        y += kRow;
    }
    if (!last)
        return;

    // Summary.
    rule(y + 1);
    y += 3;
    const QString items[] = {
        QStringLiteral("应收金额:") + c("qysje"), QStringLiteral("折扣金额:") + c("qzkje"),
        QStringLiteral("实收金额:") + c("qssje"), QStringLiteral("大写:") + c("qjedx"),
        QStringLiteral("手工单号:") + c("qsgdh"),
        QStringLiteral("操作员:") + c("jz"),      c("qzlrq"),
        c("qzlrq2"),                              QStringLiteral("打印时间:") + c("qrsfsj"),
        c("qrbz"),                                c("qlab1"),
        c("qlab2"),                               c("qlab3"),
    };
    for (const QString& t : items) {
        text(0, y, kStripWidth, kRow, t);
        y += kRow;
    }
}

void TFormdjdy::preview(PrintService& printer, QWidget* parent) const
{
    std::optional<AppError> failed;
    printer.preview(parent, pageLayout(), title(), [&](QPagedPaintDevice& pr) {
        try {
            render(pr);
        } catch (const AppError& e) {
            failed = e;
        }
    });
    if (failed)
        throw *failed;
}

void TFormdjdy::print(PrintService& printer) const
{
    std::optional<AppError> failed;
    const bool done = printer.printDirect(pageLayout(), title(), [&](QPagedPaintDevice& pr) {
        try {
            render(pr);
        } catch (const AppError& e) {
            failed = e;
        }
    });
    if (failed)
        throw *failed;
    if (!done)
        throw AppError(QStringLiteral("没有找到可用的打印机，单据没有打印。"));
}

} // namespace lk
