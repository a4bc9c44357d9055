/*
 * Shows a short note in a small frameless window at the lower right of the screen and hides it
 * after a set time or on a click. showNote() sets the texts, places the window and starts the
 * timer; the same popup serves for later notes, since it is hidden rather than closed.
 */
#include "leasing/boardpopup.h"
#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

namespace lk {

BoardPopup::BoardPopup(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus)
{
    setObjectName(QStringLiteral("MSNPopUp"));
    // Keeps show() from taking the focus away from the window the user is typing in.
    setAttribute(Qt::WA_ShowWithoutActivating);
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("popupTitle"));
    QFont tf = m_title->font();
    tf.setPixelSize(13);
    tf.setBold(true);
    m_title->setFont(tf);
    m_text = new QLabel(this);
    m_text->setObjectName(QStringLiteral("popupText"));
    QFont f = m_text->font();
    f.setPixelSize(12);
    m_text->setFont(f);
    m_text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_text->setWordWrap(true);
    m_text->setAttribute(Qt::WA_Hover);
    // Lets eventFilter() see the label's events. WA_Hover is needed too, as without it Qt sends a
    // plain label no hover events.
    m_text->installEventFilter(this);
    // Clicks on the title fall through to the popup itself, where mousePressEvent() hides it.
    m_title->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_text->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(8, 6, 8, 6);
    lay->setSpacing(6);
    lay->addWidget(m_title);
    lay->addWidget(m_text, 1);

    m_timeout = new QTimer(this);
    m_timeout->setSingleShot(true);
    connect(m_timeout, &QTimer::timeout, this, &QWidget::hide);
}

void BoardPopup::showNote(const QString& title, const QString& text, const QSize& size, int timeoutMs)
{
    m_title->setText(title);
    // The note's lines end in CR LF; a label breaks on LF alone.
    m_text->setText(QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    resize(size);
    const QWidget* owner = parentWidget();
    QScreen* screen = owner && owner->screen() ? owner->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        const QRect avail = screen->availableGeometry();
        // On an area 1920 wide starting at 0, right() is 1919, so a note 200 wide starts at 1717
        // and leaves a small gap.
        move(avail.right() - size.width() - 2, avail.bottom() - size.height() - 2);
    }
    show();
    raise();
    // Starting a running timer begins the time anew, so a second note gets its full span.
    m_timeout->start(timeoutMs);
}

QString BoardPopup::title() const { return m_title->text(); }

QString BoardPopup::text() const { return m_text->text(); }

void BoardPopup::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    QLinearGradient g(0, 0, 0, height());
    g.setColorAt(0, QColor(153, 204, 255));
    g.setColorAt(1, Qt::white);
    p.fillRect(rect(), g);
    p.setPen(QColor(90, 140, 200));
    // One pixel less each way, as the outline would otherwise fall outside the widget on the right
    // and bottom.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

void BoardPopup::mousePressEvent(QMouseEvent*)
{
    m_timeout->stop();
    hide();
}

bool BoardPopup::eventFilter(QObject* o, QEvent* e)
{
    if (o == m_text) {
        if (e->type() == QEvent::HoverEnter)
            m_text->setStyleSheet(QStringLiteral("color: blue; text-decoration: underline;"));
        else if (e->type() == QEvent::HoverLeave)
            m_text->setStyleSheet(QString());
        else if (e->type() == QEvent::MouseButtonPress) {
            m_timeout->stop();
            hide();
            return true;
        }
    }
    return QWidget::eventFilter(o, e);
}

} // namespace lk
