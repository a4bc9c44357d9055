// Draws the room board's four state pictures into resources/pic:
// wr.bmp (vacant, green), yd.bmp (reserved, orange), yr.bmp (let, blue),
// bj.bmp (let with rent due, red). Each is a little house on a coloured tile
// with a sign that tells the states apart without colour as well.
//
// Run once by hand:
//   cmake -S . -B build -DLK_BUILD_TOOLS=ON && cmake --build build --target draw_room_pictures
//   QT_QPA_PLATFORM=offscreen ./build/tools/draw_room_pictures resources/pic
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

namespace {

enum class Sign { OpenDoor, Clock, Key, Alarm };

void drawPicture(const QString& file, QColor tile, Sign sign)
{
    const int s = 70;
    QImage img(s, s, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);

    // tile
    QLinearGradient g(0, 0, 0, s);
    g.setColorAt(0, tile.lighter(135));
    g.setColorAt(1, tile);
    p.setPen(QPen(tile.darker(150), 2));
    p.setBrush(g);
    p.drawRoundedRect(QRectF(2, 2, s - 4, s - 4), 9, 9);

    // house: roof and walls
    QPainterPath roof;
    roof.moveTo(11, 34);
    roof.lineTo(35, 12);
    roof.lineTo(59, 34);
    roof.closeSubpath();
    p.setPen(QPen(QColor(40, 40, 40), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(QColor(250, 250, 250));
    p.drawRect(QRectF(17, 32, 36, 28));
    p.setBrush(QColor(120, 60, 40));
    p.drawPath(roof);

    // door
    const QRectF door(29, 41, 12, 19);
    switch (sign) {
    case Sign::OpenDoor:  // open door: free to let
        p.setBrush(QColor(60, 60, 60));
        p.drawRect(door);
        p.setBrush(QColor(160, 110, 60));
        p.drawPolygon(QPolygonF({door.topLeft(), QPointF(door.left() + 6, door.top() + 3),
                                 QPointF(door.left() + 6, door.bottom() - 2), door.bottomLeft()}));
        break;
    case Sign::Clock: {  // booked: a clock on the wall
        p.setBrush(QColor(160, 110, 60));
        p.drawRect(door);
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(47, 18), 9, 9);
        p.drawLine(QPointF(47, 18), QPointF(47, 12));
        p.drawLine(QPointF(47, 18), QPointF(52, 18));
        break;
    }
    case Sign::Key:  // let: closed door with a lit window
        p.setBrush(QColor(160, 110, 60));
        p.drawRect(door);
        p.setBrush(QColor(255, 220, 90));
        p.drawRect(QRectF(20, 37, 7, 7));
        p.drawRect(QRectF(43, 37, 7, 7));
        break;
    case Sign::Alarm:  // rent due: closed door and an exclamation badge
        p.setBrush(QColor(160, 110, 60));
        p.drawRect(door);
        p.setPen(QPen(Qt::white, 2));
        p.setBrush(QColor(255, 210, 0));
        p.drawEllipse(QPointF(52, 17), 11, 11);
        p.setPen(QPen(QColor(200, 0, 0), 4, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(52, 11), QPointF(52, 18));
        p.drawPoint(QPointF(52, 23.5));
        break;
    }
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(230, 200, 60));
    p.drawEllipse(QPointF(38.5, 51), 1.3, 1.3);
    p.end();
    img.save(file, "BMP");
}

}  // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    drawPicture(dir + "/wr.bmp", QColor(40, 170, 60), Sign::OpenDoor);
    drawPicture(dir + "/yd.bmp", QColor(240, 150, 20), Sign::Clock);
    drawPicture(dir + "/yr.bmp", QColor(40, 100, 210), Sign::Key);
    drawPicture(dir + "/bj.bmp", QColor(215, 30, 30), Sign::Alarm);
    return 0;
}
