#pragma once
// The fixed receipt form "收费凭证表": B5 portrait, a narrow strip at the left
// of the page (its left margin is the print settings' zleft, in screen
// pixels), the page header on every page, one row per charge line and the
// amounts, lease period and company lines at the end.
#include <QHash>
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

    // Left margin in screen pixels (96 per inch); negative values count as 0.
    void setLeftMargin(int pixels);
    int leftMargin() const { return m_leftPx; }
    QPageLayout pageLayout() const;

    // The detail row's amount as printed (mask "00.00").
    static QString amountText(double v);

    // Number of pages the lines need.
    int pageCount() const;
    // Draws every page on the device (one device page each).
    void render(QPagedPaintDevice& device) const;

    void preview(PrintService& printer, QWidget* parent) const;
    // Prints without a dialog; throws AppError when there is no printer.
    void print(PrintService& printer) const;

    static QString title() { return QStringLiteral("收费凭证表"); }

private:
    int linesPerPage(double pageHeightMm) const;
    void paintPage(QPainter& p, double dpmm, int page, int pages, int first, int count, bool last) const;

    QHash<QString, QString> m_captions;
    QVector<Line> m_lines;
    int m_leftPx = 0;
};

} // namespace lk
