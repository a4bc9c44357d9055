#pragma once
// The room board's details note: a frameless note at the bottom right of the
// screen that closes itself after a while or when clicked.
#include <QWidget>

class QLabel;
class QTimer;

namespace lk {

class BoardPopup : public QWidget {
    Q_OBJECT
public:
    explicit BoardPopup(QWidget* parent = nullptr);

    // Shows the note with the given size; it closes after timeoutMs.
    void showNote(const QString& title, const QString& text, const QSize& size, int timeoutMs = 9000);
    QString title() const;
    QString text() const;
    QTimer* timeout() const { return m_timeout; }

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    QLabel* m_title;
    QLabel* m_text;
    QTimer* m_timeout;
};

} // namespace lk
