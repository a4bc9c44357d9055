#pragma once
// The fixed receipt form "收费凭证表": B5 portrait, a strip at the left of the
// page (its left margin is the print settings' zleft, in screen pixels, and
// at least kMinLeftMm), the page header on every page, one row per charge
// line and the amounts, lease period and company lines at the end. The
// layout comes from measured text: columns as wide as their widest value
// (shrunk to fit when the strip is too narrow), a gap between columns, and
// rows as high as their wrapped text.
#include <QFont>
#include <QHash>
#include <QList>
#include <QRectF>
#include <QPageLayout>
#include <QString>
#include <QStringList>
#include <QVector>

class QPagedPaintDevice;
class QPainter;
class QWidget;

namespace lk {

class PrintService;

class TFormdjdy {
public:
    struct Line {
        QString fymc;
        double dj = 0, sl = 0, ssje = 0;
    };

    TFormdjdy();

    // The captions of the form's labels by their names (QRLabel18, qfjbh,
    // qfjmc, qfkxm, qysje, qzkje, qssje, qjedx (the received amount in
    // capitals), qsgdh, jz, qzlrq, qzlrq2, qrsfsj, qrbz, qlab1, qlab2, qlab3).
    // qrsfsj reads "...." until it is set.
    void setCaption(const QString& label, const QString& text);
    QString caption(const QString& label) const;
    static QStringList labelNames();

    void setLines(const QVector<Line>& lines) { m_lines = lines; }
    const QVector<Line>& lines() const { return m_lines; }

    // Left margin in screen pixels (96 per inch); never closer to the paper
    // edge than kMinLeftMm.
    void setLeftMargin(int pixels);
    static constexpr double kMinLeftMm = 8;

    // One printed text, in millimetres from the top-left of the printable area.
    struct Box {
        QRectF rect;
        QString text;
        double points = 9;
        bool bold = false;
        int flags = 0;  // Qt alignment and wrap flags
    };
    struct Page {
        QList<Box> boxes;
        QList<double> rules;  // y of the horizontal rules across the strip
    };
    // The font a box is drawn with on a device of that resolution.
    static QFont fontFor(const Box& box, double dpi);
    // Every page as it is printed.
    QList<Page> layoutPages() const;
    // Width of the strip and height of the printable area, in millimetres.
    static double stripWidth();
    double pageHeight() const;
    QPageLayout pageLayout() const;

    // The detail row's amount as printed (mask "00.00").
    static QString amountText(double v);

    // Number of pages the lines need.
    int pageCount() const;
    // Draws every page on the device (one device page each).
    void render(QPagedPaintDevice& device) const;

    void preview(PrintService& printer, QWidget* parent) const;
    // Prints without a dialog; without a printer it opens the preview instead.
    void print(PrintService& printer, QWidget* parent = nullptr) const;

    static QString title() { return QStringLiteral("收费凭证表"); }

private:
    void paintPage(QPainter& p, double dpi, const Page& page) const;

    QHash<QString, QString> m_captions;
    QVector<Line> m_lines;
    int m_leftPx = 0;
};

}  // namespace lk
