/*
 * Draws and edits a report template on a graphics scene measured in millimetres. A band paints its
 * caption strip and area, and elements hang below it as children, so an element's position is also
 * its band coordinate. The mouse handlers tell a move from a resize at the press: a press on the
 * selected element's corner handle resizes it here, while other left presses leave the dragging to
 * Qt and itemChange() corrects each position Qt proposes. Both routes end in onChanged, and item()
 * then returns the stored settings with the live position.
 */
#include "charging/ui/templatedesigneritems.h"
#include <QCursor>
#include <QGraphicsScene>
#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSceneMouseEvent>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPathStroker>
#include <QStyleOptionGraphicsItem>
#include <cmath>

namespace lk::designer {

namespace {

// Half the side of the square that accepts a press around the handle, and the full side of the
// square painted there: 3.2 mm to hit, 1.6 mm to see.
constexpr double kHandle = 1.6;  // mm

QFont screenFont(const ReportFont& f)
{
    QFont font(f.family);
    font.setPointSizeF(f.size);
    font.setBold(f.bold);
    font.setStyleStrategy(QFont::PreferNoShaping);
    return font;
}

// Draws text sized in points on a canvas measured in millimetres: the
// painter is scaled so that a point comes out as 25.4/72 mm.
void drawMmText(QPainter* p, const QRectF& rectMm, int flags, const QString& text, const QFont& font)
{
    // One device pixel becomes 25.4/dpi mm. At 96 dpi a 12 point font is 16 pixels high, and 16 ×
    // 25.4/96 = 4.23 mm, the same as 12 × 25.4/72. Without a device, 96 dpi is assumed.
    const double dpi = p->device() ? p->device()->logicalDpiY() : 96.0;
    const double k = 25.4 / dpi;
    p->save();
    p->setFont(font);
    p->scale(k, k);
    // The painter is now scaled by k, so the rectangle is divided by k to land on the same
    // millimetres.
    p->drawText(QRectF(rectMm.topLeft() / k, rectMm.size() / k), flags, text);
    p->restore();
}

// A cosmetic pen keeps its width in screen pixels at any zoom, so guide lines do not thicken as
// template lines do.
QPen cosmetic(const QColor& c, Qt::PenStyle style = Qt::SolidLine)
{
    QPen pen(c, 0, style);
    pen.setCosmetic(true);
    return pen;
}

}  // namespace

// Rounds to the nearest multiple of kGrid: 1.3 / 0.5 = 2.6, rounded to 3, gives 1.5. Halfway
// values go away from zero.
double snap(double v)
{
    return std::round(v / kGrid) * kGrid;
}

// ---------------------------------------------------------------- band

BandItem::BandItem(const ReportBand& band, double width) : m_band(band), m_width(width)
{
    // The child ElementItems hold the items; a second list kept here would go stale as soon as one
    // is edited.
    m_band.items.clear();
    setFlag(ItemIsSelectable);
    setPen(Qt::NoPen);
    updateRect();
}

void BandItem::setBand(const ReportBand& b)
{
    m_band = b;
    m_band.items.clear();
    updateRect();
}

void BandItem::setWidth(double w)
{
    m_width = w;
    updateRect();
}

void BandItem::updateRect()
{
    // The strip lies at negative y so that y = 0 stays the top of the band area, which the
    // children's coordinates rely on. A band 20 mm high gets a rectangle from -5 to 20.
    setRect(0, -kLabelHeight, m_width, kLabelHeight + m_band.height);
    update();
}

void BandItem::paint(QPainter* p, const QStyleOptionGraphicsItem*, QWidget*)
{
    const QRectF strip(0, -kLabelHeight, m_width, kLabelHeight);
    p->fillRect(strip, isSelected() ? QColor(180, 205, 240) : QColor(228, 228, 228));
    QString caption = reportBandCaption(m_band.type)
                      + QStringLiteral("  高 %1 毫米").arg(QString::number(m_band.height, 'g', 6));
    if (m_band.type == ReportBandType::Detail)
        caption += QStringLiteral("  （每行一条收费明细）");
    p->setPen(Qt::black);
    drawMmText(p, strip.adjusted(1.5, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, caption,
               screenFont(ReportFont{QString::fromLatin1(kReportDefaultFont), 8, false}));
    // A band of zero height shows just its strip, which keeps it visible and selectable.
    if (m_band.height > 0) {
        const QRectF area(0, 0, m_width, m_band.height);
        p->fillRect(area, Qt::white);
        p->setPen(cosmetic(QColor(150, 150, 150), Qt::DashLine));
        p->drawRect(area);
    }
}

// ---------------------------------------------------------------- element

ElementItem::ElementItem(const ReportItem& item) : m_item(item)
{
    // Without ItemSendsGeometryChanges Qt would not report position changes to itemChange(), and
    // both the grid steps and onChanged would stop working for moves.
    setFlags(ItemIsSelectable | ItemIsMovable | ItemSendsGeometryChanges);
    setAcceptHoverEvents(true);
    setPos(item.x, item.y);
}

// Dragging changes pos() but not m_item.x and m_item.y, so the stored coordinates are replaced on
// the way out.
ReportItem ElementItem::item() const
{
    ReportItem it = m_item;
    it.x = pos().x();
    it.y = pos().y();
    return it;
}

void ElementItem::setItem(const ReportItem& item)
{
    // Must come before m_item changes: boundingRect() is computed from it, and the scene needs the
    // old extent to update its index and repaint.
    prepareGeometryChange();
    m_item = item;
    setPos(item.x, item.y);
    update();
}

ReportBandType ElementItem::bandType() const
{
    if (parentItem() && parentItem()->type() == BandItem::Type)
        return static_cast<BandItem*>(parentItem())->bandType();
    return ReportBandType::Header;
}

// For a line, width and height are signed offsets to its end point, so the handle can lie left of
// or above the origin.
QPointF ElementItem::handlePos() const
{
    return QPointF(m_item.width, m_item.height);
}

QRectF ElementItem::boundingRect() const
{
    // Normalizing covers lines with a negative extent: width -10 gives a span from -10 to 0. The
    // margin makes room for the handle, which reaches past the corner.
    const QRectF r = QRectF(QPointF(0, 0), handlePos()).normalized();
    return r.adjusted(-kHandle, -kHandle, kHandle, kHandle);
}

// Decides what the mouse can hit. A line gets a 1.5 mm wide corridor because its drawn width may
// be too thin to click, and other items measure at least 0.5 mm each way. Selection adds the
// handle square, so a press just outside the corner still reaches this item.
QPainterPath ElementItem::shape() const
{
    QPainterPath path;
    if (m_item.type == ReportItemType::Line) {
        QPainterPath line;
        line.moveTo(0, 0);
        line.lineTo(handlePos());
        QPainterPathStroker stroker;
        stroker.setWidth(1.5);
        path = stroker.createStroke(line);
    } else {
        path.addRect(QRectF(0, 0, std::max(m_item.width, 0.5), std::max(m_item.height, 0.5)));
    }
    if (isSelected())
        path.addRect(QRectF(handlePos() - QPointF(kHandle, kHandle), QSizeF(2 * kHandle, 2 * kHandle)));
    return path;
}

QString ElementItem::displayText() const
{
    if (!m_item.field.isEmpty())
        return QLatin1Char('[') + m_item.field + QLatin1Char(']');
    return m_item.text;
}

void ElementItem::paint(QPainter* p, const QStyleOptionGraphicsItem*, QWidget*)
{
    const QRectF r(0, 0, m_item.width, m_item.height);
    switch (m_item.type) {
    case ReportItemType::Text: {
        if (!isSelected()) {
            p->setPen(cosmetic(QColor(200, 200, 230), Qt::DotLine));
            p->drawRect(r);
        }
        int flags = int(m_item.alignment);
        if (m_item.wordWrap)
            flags |= Qt::TextWordWrap;
        // Blue marks content that refers to data, either a field or text containing '['; plain
        // text is black.
        p->setPen(m_item.field.isEmpty() && !m_item.text.contains(QLatin1Char('[')) ? Qt::black : QColor(0, 70, 160));
        p->save();
        // Text too large for its box is cut at the edge, as Qt would otherwise draw past the
        // rectangle.
        p->setClipRect(r);
        drawMmText(p, r, flags, displayText(), screenFont(m_item.font));
        p->restore();
        break;
    }
    case ReportItemType::Frame: {
        // The width is in millimetres and grows with the zoom. The 0.05 minimum matters for zero,
        // which Qt would treat as a cosmetic pen.
        QPen pen(Qt::black, std::max(m_item.lineWidth, 0.05));
        p->setPen(pen);
        p->setBrush(Qt::NoBrush);
        p->drawRect(r);
        break;
    }
    case ReportItemType::Line: {
        QPen pen(Qt::black, std::max(m_item.lineWidth, 0.05));
        p->setPen(pen);
        p->drawLine(QPointF(0, 0), handlePos());
        break;
    }
    }
    if (isSelected()) {
        p->setPen(cosmetic(QColor(30, 100, 220), Qt::DashLine));
        p->setBrush(Qt::NoBrush);
        if (m_item.type != ReportItemType::Line)
            p->drawRect(r);
        p->setPen(cosmetic(QColor(30, 100, 220)));
        p->setBrush(QColor(30, 100, 220));
        p->drawRect(QRectF(handlePos() - QPointF(kHandle / 2, kHandle / 2), QSizeF(kHandle, kHandle)));
    }
}

bool ElementItem::nearHandle(const QPointF& p) const
{
    const QPointF d = p - handlePos();
    return isSelected() && std::fabs(d.x()) <= kHandle && std::fabs(d.y()) <= kHandle;
}

QVariant ElementItem::itemChange(GraphicsItemChange change, const QVariant& value)
{
    if (change == ItemPositionChange && m_moving) {
        // Dragged items step by the grid from where they started, so an
        // item off the grid keeps its offset.
        const QPointF wanted = value.toPointF();
        // The step is rounded, not the position: starting at 10.3 with 11.6 wanted, the distance
        // 1.3 becomes 1.5 and the item lands on 11.8.
        QPointF p(m_startPos.x() + snap(wanted.x() - m_startPos.x()),
                  m_startPos.y() + snap(wanted.y() - m_startPos.y()));
        // Keeps the left and top extremes at or above zero. For a line of width -8 the origin may
        // not go below x = 8, or its end point would leave the band. Nothing limits the right and
        // bottom here.
        const double minX = std::max(0.0, -std::min(0.0, m_item.width));
        const double minY = std::max(0.0, -std::min(0.0, m_item.height));
        p.setX(std::max(p.x(), minX));
        p.setY(std::max(p.y(), minY));
        return p;
    }
    if (change == ItemPositionHasChanged && m_moving && onChanged)
        onChanged(this);
    if (change == ItemSelectedHasChanged)
        prepareGeometryChange();  // the handle joins the shape
    return QGraphicsItem::itemChange(change, value);
}

void ElementItem::mousePressEvent(QGraphicsSceneMouseEvent* e)
{
    if (e->button() == Qt::LeftButton && nearHandle(e->pos())) {
        m_resizing = true;
        m_pressPos = e->scenePos();
        m_startSize = QSizeF(m_item.width, m_item.height);
        e->accept();
        return;
    }
    QGraphicsItem::mousePressEvent(e);
    if (e->button() != Qt::LeftButton || !scene())
        return;
    // Runs after the base handler, which settles the selection for this press. Qt drags all
    // selected items together, so each element needs its own start position for the grid steps.
    for (QGraphicsItem* g : scene()->selectedItems())
        if (g->type() == Type) {
            auto* el = static_cast<ElementItem*>(g);
            el->m_moving = true;
            el->m_startPos = el->pos();
        }
    if (!m_moving) {
        m_moving = true;
        m_startPos = pos();
    }
}

void ElementItem::mouseMoveEvent(QGraphicsSceneMouseEvent* e)
{
    if (!m_resizing) {
        QGraphicsItem::mouseMoveEvent(e);
        return;
    }
    const QPointF d = e->scenePos() - m_pressPos;
    // Sizes are worked out from the size at the press, so rounding does not add up over many mouse
    // events. A width of 20.2 dragged by 3.3 becomes 23.7.
    double w = m_startSize.width() + snap(d.x());
    double h = m_startSize.height() + snap(d.y());
    // Text and frames keep at least one grid step; a line may shrink to zero or turn negative to
    // point left or up.
    if (m_item.type != ReportItemType::Line) {
        w = std::max(w, kGrid);
        h = std::max(h, kGrid);
    }
    if (w != m_item.width || h != m_item.height) {
        prepareGeometryChange();
        m_item.width = w;
        m_item.height = h;
        update();
        if (onChanged)
            onChanged(this);
    }
}

void ElementItem::mouseReleaseEvent(QGraphicsSceneMouseEvent* e)
{
    if (m_resizing) {
        m_resizing = false;
        e->accept();
        return;
    }
    QGraphicsItem::mouseReleaseEvent(e);
    if (!scene())
        return;
    // Goes through the whole scene because the base release handler can change the selection, and
    // a flag left set would make later setPos() calls snap and report as drags.
    for (QGraphicsItem* g : scene()->items())
        if (g->type() == Type)
            static_cast<ElementItem*>(g)->m_moving = false;
}

void ElementItem::hoverMoveEvent(QGraphicsSceneHoverEvent* e)
{
    setCursor(nearHandle(e->pos()) ? Qt::SizeFDiagCursor : Qt::SizeAllCursor);
    QGraphicsItem::hoverMoveEvent(e);
}

}  // namespace lk::designer
