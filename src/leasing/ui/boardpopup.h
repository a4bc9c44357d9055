#pragma once
// The room board's details note: a frameless note at the bottom right of the
// screen that closes itself after a while or when clicked.
#include <QWidget>

class QTimer;

namespace lk {

class BoardPopup : public QWidget {
    Q_OBJECT
public:
    explicit BoardPopup(QWidget* parent = nullptr);

    // Shows the note with exactly this size; it closes after timeoutMs.
    void showNote(const QString& title, const QString& text, const QSize& size, int timeoutMs = 9000);
    QString title() const { return m_title; }
    QString text() const { return m_text; }
    QTimer* timeout() const { return m_timeout; }

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;

private:
    QString m_title;
    QString m_text;
    bool m_hover = false;
    QTimer* m_timeout;
};

}  // namespace lk
