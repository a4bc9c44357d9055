/*
 * Lays out a receipt as pages of text boxes and rules in millimetres, then paints them on the
 * device the print service supplies. The caller sets captions, lines and left margin first;
 * layoutPages reads them each time it runs and keeps no result, so pageCount and render agree as
 * long as nothing is set in between. Text is measured with formFont at a fixed resolution and
 * drawn with the same function at the device's, which keeps the line breaks alike. preview and
 * print wrap render in a callback and carry its AppError back to their caller.
 */
#include "charging/tformdjdy.h"
#include "charging/report/reportengine.h"
#include "base/errors.h"
#include "base/services.h"
#include <QFont>
#include <QFontMetricsF>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <algorithm>
#include <array>
#include <cmath>

namespace lk {

namespace {

// The strip: 300 screen pixels wide.
constexpr double kStripWidth = 300 * 25.4 / 96;
constexpr double kTopMargin = 10, kBottomMargin = 10, kRightMargin = 10;
constexpr double kGap = 2.0;     // between columns
constexpr double kRowPad = 0.8;  // between rows
constexpr double kBodyPoints = 9;
constexpr double kMinPoints = 5;
// Text is measured at printer resolution, where hinting does not bend widths.
constexpr double kMeasureDpi = 1200;
// Breaks at any character, because Chinese text has no spaces to break at and a long number in a
// narrow column has none either.
constexpr int kWrap = Qt::TextWrapAnywhere;

// Sizes the font in pixels, so that it follows the dpi passed in and not that of a screen: 9
// points give 150 pixels at 1200 dpi and 12 at 96. The floor of 1 is needed because Qt does not
// accept a pixel size of 0. The families are tried in order, for systems that lack the first.
QFont formFont(double points, bool bold, double dpi)
{
    QFont f;
    f.setFamilies({QStringLiteral("宋体"), QStringLiteral("SimSun"), QStringLiteral("Noto Serif CJK SC"),
                   QStringLiteral("Noto Sans CJK SC")});
    f.setPixelSize(std::max(1, int(std::lround(points * dpi / 72))));
    f.setBold(bold);
    f.setHintingPreference(QFont::PreferNoHinting);
    // Shaped digits of the CJK fonts lose their characters in a PDF.
    f.setStyleStrategy(QFont::PreferNoShaping);
    return f;
}

// Holds only for sizes measured at kMeasureDpi; paintPage scales by the device's own dpi instead.
constexpr double pxToMm(double px)
{
    return px * 25.4 / kMeasureDpi;
}
constexpr double mmToPx(double mm)
{
    return mm * kMeasureDpi / 25.4;
}

// Width of a text on one line; a little room for printers of other resolutions.
double textWidth(const QString& text, double points, bool bold = false)
{
    const QFontMetricsF fm(formFont(points, bold, kMeasureDpi));
    // A text of 10 mm is given 10 * 1.04 + 0.2 = 10.6 mm. Without the margin, a font that comes
    // out slightly wider on the device would wrap its last character.
    return pxToMm(fm.horizontalAdvance(text)) * 1.04 + 0.2;
}

// Height of a text wrapped into `width`.
double textHeight(const QString& text, double points, bool bold, double width, int flags)
{
    const QFontMetricsF fm(formFont(points, bold, kMeasureDpi));
    // The height of 1e7 lets the text run down as far as it needs. An empty text is measured as a
    // space, so an empty cell still has the height of a line.
    const QRectF r = fm.boundingRect(QRectF(0, 0, mmToPx(width), 1e7), flags,
                                     text.isEmpty() ? QStringLiteral(" ") : text);
    return pxToMm(r.height()) + 0.3;
}

QString num(double v)
{
    return formatReportValue(QVariant(v), QString());
}

}  // namespace

TFormdjdy::TFormdjdy()
{
    for (const QString& n : labelNames())
        m_captions.insert(n, QString());
    // QRLabel1 is not in labelNames, so code that walks that list to fill the captions leaves the
    // title alone.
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

// Takes any name. A misspelled one is stored but never printed, since layoutPages asks for a fixed
// set of names.
void TFormdjdy::setCaption(const QString& label, const QString& text)
{
    m_captions.insert(label, text);
}

QString TFormdjdy::caption(const QString& label) const
{
    return m_captions.value(label);
}

// Only negative values are cut here; pageLayout applies the real bounds, as they depend on the
// paper.
void TFormdjdy::setLeftMargin(int pixels)
{
    m_leftPx = std::max(0, pixels);
}

QPageLayout TFormdjdy::pageLayout() const
{
    const QPageSize b5(QPageSize::B5);
    // B5 is 176 mm wide, so the left margin may grow to 176 - 79.375 - 10 = 86.625 mm. A setting
    // of 100 pixels gives 26.46 mm, a setting of 0 is raised to 8. std::clamp needs its upper
    // bound not to fall below the lower one; keep that true when changing the strip or the paper.
    const double paperWidth = b5.size(QPageSize::Millimeter).width();
    // Keep the strip on the paper whatever the setting says.
    const double left = std::clamp(m_leftPx * 25.4 / 96, kMinLeftMm, paperWidth - kStripWidth - kRightMargin);
    return QPageLayout(b5, QPageLayout::Portrait, QMarginsF(left, kTopMargin, kRightMargin, kBottomMargin),
                       QPageLayout::Millimeter);
}

QString TFormdjdy::amountText(double v)
{
    return formatReportValue(QVariant(v), QStringLiteral("00.00"));
}

QFont TFormdjdy::fontFor(const Box& box, double dpi)
{
    return formFont(box.points, box.bold, dpi);
}

double TFormdjdy::stripWidth()
{
    return kStripWidth;
}

double TFormdjdy::pageHeight() const
{
    return pageLayout().paintRect(QPageLayout::Millimeter).height();
}

// Walks down the page with y as the cursor. The lambdas share y, bodyTop and pages by reference,
// and place and rule write to pages.last(), so startPage has to run before either of them is used.
QList<TFormdjdy::Page> TFormdjdy::layoutPages() const
{
    const double width = kStripWidth;
    const double height = pageHeight();
    const auto c = [this](const char* name) { return caption(QString::fromLatin1(name)); };

    // Columns: name, price, quantity, amount. The numbers get the width of
    // their widest text; when the strip is too narrow they shrink together.
    const QString heads[4] = {QStringLiteral("名称"), QStringLiteral("单价"), QStringLiteral("数量"),
                              QStringLiteral("金额")};
    QVector<std::array<QString, 4>> cells;
    for (const Line& l : m_lines)
        cells.push_back({l.fymc, num(l.dj), num(l.sl), amountText(l.ssje)});
    double natural[4] = {0, 0, 0, 0};
    for (int i = 1; i < 4; ++i) {
        natural[i] = textWidth(heads[i], kBodyPoints);
        for (const auto& row : cells)
            natural[i] = std::max(natural[i], textWidth(row[i], kBodyPoints));
    }
    // The name column is promised at least 14 mm. With that, 79.375 - 14 - 3 * 2 = 59.375 mm
    // remain for the numbers; if they need 75 mm, scale is about 0.79 and they print at about 7.1
    // points.
    const double nameMin = std::max(textWidth(heads[0], kBodyPoints), 14.0);
    const double forNumbers = width - nameMin - 3 * kGap;
    const double numbersWidth = natural[1] + natural[2] + natural[3];
    const double scale = numbersWidth <= forNumbers ? 1.0 : forNumbers / numbersWidth;
    // Below the smallest readable size the numbers wrap instead.
    const double numberPoints = std::max(kMinPoints, kBodyPoints * scale);
    double colW[4], colX[4];
    // The name column takes what the numbers leave: 43.375 mm when they need 30, and just nameMin
    // once they had to be scaled.
    colW[0] = width - 3 * kGap;
    for (int i = 1; i < 4; ++i) {
        colW[i] = natural[i] * scale;
        colW[0] -= colW[i];
    }
    colX[0] = 0;
    for (int i = 1; i < 4; ++i)
        colX[i] = colX[i - 1] + colW[i - 1] + kGap;

    QList<Page> pages;
    double y = 0;
    double bodyTop = 0;
    // Puts a box at the current y and returns its height without moving y, so the cells of one row
    // can sit side by side and the caller moves down once.
    const auto place = [&](double x, double w, const QString& text, double points, bool bold, int align) {
        const int flags = align | Qt::AlignTop | kWrap;
        const double h = textHeight(text, points, bold, w, flags);
        pages.last().boxes.append(Box{QRectF(x, y, w, h), text, points, bold, flags});
        return h;
    };
    const auto rule = [&] {
        pages.last().rules.append(y + 0.5);
        y += 1.5;
    };
    const auto startPage = [&] {
        pages.append(Page{});
        y = 0;
        y += place(0, width, c("QRLabel18"), 12, true, Qt::AlignHCenter) + kRowPad;
        y += place(0, width, c("QRLabel1"), 14, true, Qt::AlignHCenter) + kRowPad;
        rule();
        for (const QString& t : {QStringLiteral("房间编号:") + c("qfjbh"), QStringLiteral("房间名称:") + c("qfjmc"),
                                 QStringLiteral("房客姓名:") + c("qfkxm")})
            y += place(0, width, t, kBodyPoints, false, Qt::AlignLeft) + kRowPad;
        double h = 0;
        for (int i = 0; i < 4; ++i)
            h = std::max(h, place(colX[i], colW[i], heads[i], i == 0 ? kBodyPoints : numberPoints, false,
                                  i == 0 ? Qt::AlignLeft : Qt::AlignRight));
        y += h;
        rule();
        // Marks where the body begins. While y is still here, fits accepts any height: a block
        // taller than a whole page is placed anyway, since a fresh page would hold it no better
        // and leave one with only its header behind.
        bodyTop = y;
    };
    // A block that does not fit below what is already on the page starts a new one.
    const auto fits = [&](double h) { return y + h <= height || y <= bodyTop; };

    startPage();
    for (const auto& row : cells) {
        double h = 0;
        // The row is measured in full before any cell is placed, with the points, widths and flags
        // that place will use, so a row moves to the next page whole.
        for (int i = 0; i < 4; ++i)
            h = std::max(h, textHeight(row[i], i == 0 ? kBodyPoints : numberPoints, false, colW[i],
                                       (i == 0 ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignTop | kWrap));
        if (!fits(h))
            startPage();
        for (int i = 0; i < 4; ++i)
            place(colX[i], colW[i], row[i], i == 0 ? kBodyPoints : numberPoints, false,
                  i == 0 ? Qt::AlignLeft : Qt::AlignRight);
        y += h + kRowPad;
    }

    const QString items[] = {
        QStringLiteral("应收金额:") + c("qysje"),
        QStringLiteral("折扣金额:") + c("qzkje"),
        QStringLiteral("实收金额:") + c("qssje"),
        QStringLiteral("大写:") + c("qjedx"),
        QStringLiteral("手工单号:") + c("qsgdh"),
        QStringLiteral("操作员:") + c("jz"),
        c("qzlrq"),
        c("qzlrq2"),
        QStringLiteral("打印时间:") + c("qrsfsj"),
        c("qrbz"),
        c("qlab1"),
        c("qlab2"),
        c("qlab3"),
    };
    const int flags = Qt::AlignLeft | Qt::AlignTop | kWrap;
    // The totals stay together when they fit on one page.
    double total = 1.5;
    // The 1.5 that total starts from is the space rule() takes ahead of the items.
    for (const QString& t : items)
        if (!t.isEmpty())
            total += textHeight(t, kBodyPoints, false, width, flags) + kRowPad;
    // When the block is taller than a whole page, the check on each item below breaks it between
    // items.
    if (!fits(total))
        startPage();
    rule();
    // Items with a fixed prefix are never empty and print even without a caption; only the bare
    // captions, such as qrbz or qlab1, can drop out, and they leave no gap.
    for (const QString& t : items) {
        if (t.isEmpty())
            continue;
        if (!fits(textHeight(t, kBodyPoints, false, width, flags)))
            startPage();
        y += place(0, width, t, kBodyPoints, false, Qt::AlignLeft) + kRowPad;
    }
    return pages;
}

int TFormdjdy::pageCount() const
{
    return int(layoutPages().size());
}

void TFormdjdy::render(QPagedPaintDevice& device) const
{
    const QList<Page> pages = layoutPages();
    QPainter p;
    if (!p.begin(&device))
        throw AppError(QStringLiteral("无法开始打印，请检查打印机。"));
    const double dpi = device.logicalDpiY();
    for (int i = 0; i < pages.size(); ++i) {
        // QPainter::begin has already opened the first page, so a new one is asked for only from
        // the second on.
        if (i > 0 && !device.newPage()) {
            p.end();
            throw AppError(QStringLiteral("打印时无法开始新的一页。"));
        }
        paintPage(p, dpi, pages[i]);
    }
    p.end();
}

void TFormdjdy::paintPage(QPainter& p, double dpi, const Page& page) const
{
    const double dpmm = dpi / 25.4;
    QPen pen(Qt::black);
    // A quarter of a millimetre, but at least one device pixel: at 96 dpi it would be 0.94 and is
    // raised to 1.
    pen.setWidthF(std::max(0.25 * dpmm, 1.0));
    p.setPen(pen);
    for (const double y : page.rules)
        p.drawLine(QPointF(0, y * dpmm), QPointF(kStripWidth * dpmm, y * dpmm));
    p.setPen(Qt::black);
    for (const Box& b : page.boxes) {
        p.setFont(fontFor(b, dpi));
        const QRectF r(b.rect.x() * dpmm, b.rect.y() * dpmm, b.rect.width() * dpmm, b.rect.height() * dpmm);
        // The flags from the layout are passed on unchanged, so the text wraps by the rules it was
        // measured with.
        p.drawText(r, b.flags, b.text);
    }
}

// The callback refers to `failed` in this call's frame, so it has to run before the service
// returns. Holding the error and throwing it afterwards keeps it from unwinding through the
// service's own code.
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

void TFormdjdy::print(PrintService& printer, QWidget* parent) const
{
    std::optional<AppError> failed;
    const bool done = printer.printDirect(pageLayout(), title(), [&](QPagedPaintDevice& pr) {
        try {
            render(pr);
        } catch (const AppError& e) {
            failed = e;
        }
    });
    // A drawing error is thrown before the fallback is considered, since the preview would only
    // run the same render again.
    if (failed)
        throw *failed;
    // Without a printer the clerk still gets the receipt: in the preview,
    // which can print to a PDF file.
    if (!done)
        preview(printer, parent);
}

}  // namespace lk
