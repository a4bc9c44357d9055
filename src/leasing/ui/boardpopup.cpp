/*
 * Shows a title and lines of text in a small window that leaves the keyboard focus where it was.
 * showNote() stores the texts, places the window and starts the timer; paintEvent() draws from the
 * stored texts and the hover flag, which the enter and leave events switch. The timer or a click
 * only hides the window, so one object can show note after note.
 */
#include "leasing/ui/boardpopup.h"
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>
#include <QTimer>

namespace lk {

namespace {
constexpr int kMargin = 2;
constexpr int kIcon = 8;
}  // namespace

BoardPopup::BoardPopup(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus)
{
    setObjectName(QStringLiteral("MSNPopUp"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    m_timeout = new QTimer(this);
    m_timeout->setSingleShot(true);
    connect(m_timeout, &QTimer::timeout, this, &QWidget::hide);
}

void BoardPopup::showNote(const QString& title, const QString& text, const QSize& size, int timeoutMs)
{
    m_title = title;
    m_text = text;
    setFixedSize(size);
    const QWidget* owner = parentWidget();
    QScreen* screen = owner && owner->screen() ? owner->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        const QRect avail = screen->availableGeometry();
        // Measured from the available area, so the note stays clear of the taskbar.
        move(avail.right() - size.width() - 2, avail.bottom() - size.height() - 2);
    }
    show();
    // show() does nothing for a note that is already visible, so new texts need their own repaint.
    // Starting a running timer restarts it, which gives each note its full time.
    update();
    m_timeout->start(timeoutMs);
}

void BoardPopup::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    QLinearGradient g(0, 0, 0, height());
    g.setColorAt(0, QColor(153, 204, 255));
    g.setColorAt(1, Qt::white);
    p.fillRect(rect(), g);
    p.setPen(QColor(90, 140, 200));
    p.drawRect(rect().adjusted(0, 0, -1, -1));

    QFont tf = font();
    tf.setPixelSize(13);
    tf.setBold(true);
    p.setFont(tf);
    p.setPen(Qt::black);
    const int left = kMargin + kIcon;
    const int width = this->width() - left - kMargin - 4;
    p.drawText(QRect(left, kMargin + 4, width, 18), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(tf).elidedText(m_title, Qt::ElideRight, width));

    // Fixed line pitch, so the let room's eighteen lines fit the note.
    QFont f = font();
    f.setPixelSize(12);
    f.setUnderline(m_hover);
    p.setFont(f);
    p.setPen(m_hover ? QColor(Qt::blue) : QColor(Qt::black));
    const QFontMetrics fm(f);
    const QStringList lines = m_text.split(QStringLiteral("\r\n"));
    const int pitch = 15;
    int y = kMargin + 26;
    for (const QString& line : lines) {
        // Stops at the first line that would cross the bottom margin. Lines start at y = 28, so
        // eighteen end at 28 + 18 * 15 = 298, within the 318 a 320 pixel note allows.
        if (y + pitch > height() - kMargin)
            break;
        p.drawText(QRect(left, y, width, pitch), Qt::AlignLeft | Qt::AlignVCenter,
                   fm.elidedText(line, Qt::ElideRight, width));
        y += pitch;
    }
}

void BoardPopup::mousePressEvent(QMouseEvent*)
{
    m_timeout->stop();
    hide();
}

void BoardPopup::enterEvent(QEnterEvent*)
{
    m_hover = true;
    update();
}

void BoardPopup::leaveEvent(QEvent*)
{
    m_hover = false;
    update();
}

}  // namespace lk
