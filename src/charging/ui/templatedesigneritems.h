#pragma once
// Canvas items of the template designer. Scene units are millimetres.
#include "charging/report/reporttemplate.h"
#include <QGraphicsItem>
#include <QGraphicsRectItem>
#include <functional>

namespace lk::designer {

inline constexpr double kLabelHeight = 5.0;  // band caption strip above each band
inline constexpr double kBandGap = 2.0;
inline constexpr double kGrid = 0.5;  // mouse moves and resizes step by this

double snap(double v);

// One band: a caption strip above its area; its items are children placed
// at their band coordinates.
class BandItem : public QGraphicsRectItem {
public:
    enum { Type = UserType + 1 };
    BandItem(const ReportBand& band, double width);
    int type() const override { return Type; }

    ReportBandType bandType() const { return m_band.type; }
    // The band's settings (items are the children).
    ReportBand band() const { return m_band; }
    void setBand(const ReportBand& b);  // settings only
    void setWidth(double w);
    double height() const { return m_band.height; }

    void paint(QPainter* p, const QStyleOptionGraphicsItem* o, QWidget* w) override;

private:
    void updateRect();
    ReportBand m_band;
    double m_width;
};

// One template item. Its position is pos(); the rest is in item().
class ElementItem : public QGraphicsItem {
public:
    enum { Type = UserType + 2 };
    explicit ElementItem(const ReportItem& item);
    int type() const override { return Type; }

    ReportItem item() const;  // with the current position
    void setItem(const ReportItem& item);
    ReportBandType bandType() const;

    // Called after the user moved or resized the item.
    std::function<void(ElementItem*)> onChanged;

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter* p, const QStyleOptionGraphicsItem* o, QWidget* w) override;

    // Bottom-right corner (end point of a line), in item coordinates.
    QPointF handlePos() const;

protected:
    QVariant itemChange(GraphicsItemChange change, const QVariant& value) override;
    void mousePressEvent(QGraphicsSceneMouseEvent* e) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* e) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* e) override;
    void hoverMoveEvent(QGraphicsSceneHoverEvent* e) override;

private:
    bool nearHandle(const QPointF& p) const;
    QString displayText() const;
    ReportItem m_item;
    bool m_moving = false;
    bool m_resizing = false;
    QPointF m_pressPos;  // scene position of the press
    QPointF m_startPos;  // item position at the press
    QSizeF m_startSize;
};

}  // namespace lk::designer
