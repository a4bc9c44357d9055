#pragma once
// The reservation voucher "预租凭证表": one B5 portrait page with the company
// name, the title, the room, the deposit received, the operator, the print
// time, the note and the company lines. Its left margin is the print
// settings' zleft, in screen pixels.
#include <QHash>
#include <QPageLayout>
#include <QString>
#include <QStringList>

class QPagedPaintDevice;
class QWidget;

namespace lk {

class PrintService;

class TFormyddy {
public:
    TFormyddy();

    // Labels by name: QRLabel18 (company), qfjbh, qfjmc, qyj, jz (operator),
    // QRSysData1 (print time), qrbz (note), qlab1..qlab3 (company phone,
    // address, further text).
    void setCaption(const QString& label, const QString& text);
    QString caption(const QString& label) const;
    static QStringList labelNames();

    void setLeftMargin(int pixels);  // negative counts as 0
    QPageLayout pageLayout() const;

    void render(QPagedPaintDevice& device) const;
    void preview(PrintService& printer, QWidget* parent) const;

    static QString title() { return QStringLiteral("预租凭证表"); }

private:
    QHash<QString, QString> m_captions;
    int m_leftPx = 0;
};

}  // namespace lk
