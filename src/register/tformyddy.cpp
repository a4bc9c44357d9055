/*
 * Paints the voucher from a table of captions keyed by label name. The caller fills the captions
 * and the left margin first; render then draws them top to bottom on a paged device, reading the
 * table without changing it. Positions are kept in millimetres and scaled to the device's
 * resolution at drawing time. preview hands the page layout and render, as a callback, to the
 * print service.
 */
#include "register/tformyddy.h"
#include "base/errors.h"
#include "base/services.h"
#include <QFont>
#include <QFontMetricsF>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <algorithm>
#include <optional>

namespace lk {

namespace {

constexpr double kWidth = 120;  // printed column, mm
constexpr double kRow = 7;
constexpr double kTop = 12, kRight = 12, kBottom = 12;
constexpr double kMinLeft = 8;  // no printer prints to the very edge of the sheet

// The families are tried in order, so a machine without the first one falls back to the next.
// Sizes are in points, which keeps the print the same size at any resolution.
QFont voucherFont(double points, bool bold = false)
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

}  // namespace

TFormyddy::TFormyddy()
{
    for (const QString& n : labelNames())
        m_captions.insert(n, QString());
}

// render asks for these names as literals, so a renamed label has to change in both places.
QStringList TFormyddy::labelNames()
{
    return {QStringLiteral("QRLabel18"), QStringLiteral("qfjbh"),      QStringLiteral("qfjmc"), QStringLiteral("qyj"),
            QStringLiteral("jz"),        QStringLiteral("QRSysData1"), QStringLiteral("qrbz"),  QStringLiteral("qlab1"),
            QStringLiteral("qlab2"),     QStringLiteral("qlab3")};
}

// Replaces an earlier caption. A name outside labelNames is stored but render does not read it.
void TFormyddy::setCaption(const QString& label, const QString& text)
{
    m_captions.insert(label, text);
}

QString TFormyddy::caption(const QString& label) const
{
    return m_captions.value(label);
}

void TFormyddy::setLeftMargin(int pixels)
{
    m_leftPx = std::max(0, pixels);
}

QPageLayout TFormyddy::pageLayout() const
{
    const QPageSize b5(QPageSize::B5);
    const double paperWidth = b5.size(QPageSize::Millimeter).width();
    // The column stays on the paper whatever the setting says.
    const double left = std::clamp(m_leftPx * 25.4 / 96, kMinLeft, paperWidth - kWidth - kRight);
    return QPageLayout(b5, QPageLayout::Portrait, QMarginsF(left, kTop, kRight, kBottom), QPageLayout::Millimeter);
}

void TFormyddy::render(QPagedPaintDevice& device) const
{
    QPainter p;
    if (!p.begin(&device))
        throw AppError(QStringLiteral("无法开始打印，请检查打印机。"));
    // One scale serves both axes. At 300 dpi a millimetre is about 11.8 units and the column about
    // 1417.
    const double dpmm = device.logicalDpiX() / 25.4;
    auto box = [dpmm](double y, double h) { return QRectF(0, y * dpmm, kWidth * dpmm, h * dpmm); };
    // Long texts wrap inside their box, and the box grows with them.
    auto text = [&](double& y, const QString& t, int align = Qt::AlignLeft) {
        // Measured with the painter's current font on the target device, so setFont must come
        // before each text call it is meant for.
        const QFontMetricsF fm(p.font(), &device);
        const QRectF need = fm.boundingRect(box(y, 1000), align | Qt::TextWordWrap, t);
        // A text 12 mm high gets a 13 mm box; a single line or an empty caption still takes the
        // full 7 mm row.
        const double h = std::max(kRow, need.height() / dpmm + 1);
        p.drawText(box(y, h), align | Qt::AlignVCenter | Qt::TextWordWrap, t);
        y += h;
    };
    const auto c = [this](const char* name) { return caption(QString::fromLatin1(name)); };

    p.setPen(Qt::black);
    double y = 0;
    p.setFont(voucherFont(16, true));
    text(y, c("QRLabel18"), Qt::AlignHCenter);
    y += 2;
    p.setFont(voucherFont(18, true));
    text(y, title(), Qt::AlignHCenter);
    QPen pen(Qt::black);
    // 0.3 mm, but at least one device unit, so the rule stays visible at low resolution.
    pen.setWidthF(std::max(0.3 * dpmm, 1.0));
    p.setPen(pen);
    p.drawLine(QPointF(0, (y + 1) * dpmm), QPointF(kWidth * dpmm, (y + 1) * dpmm));
    p.setPen(Qt::black);
    y += 4;
    p.setFont(voucherFont(11));
    text(y, QStringLiteral("房间编号:") + c("qfjbh"));
    text(y, QStringLiteral("房间名称:") + c("qfjmc"));
    text(y, QStringLiteral("已收预租金:") + c("qyj"));
    text(y, QStringLiteral("操作员:") + c("jz"));
    text(y, QStringLiteral("打印时间:") + c("QRSysData1"));
    text(y, c("qrbz"));
    y += 3;
    p.setFont(voucherFont(10));
    for (const char* n : {"qlab1", "qlab2", "qlab3"})
        text(y, c(n));
    p.end();
}

void TFormyddy::preview(PrintService& printer, QWidget* parent) const
{
    // An AppError from render is held back here and thrown again once the print service has
    // returned, so it does not unwind through the service's own code.
    std::optional<AppError> failed;
    printer.preview(parent, pageLayout(), title(), [&](QPagedPaintDevice& device) {
        try {
            render(device);
        } catch (const AppError& e) {
            failed = e;
        }
    });
    if (failed)
        throw *failed;
}

}  // namespace lk
