#pragma once
// The hidden list of SMS reminders that were not sent, kept by each window
// that sends them: a heading line, then one "name;mobile" line per failure.
// It shows itself at the first failure and stays until "隐藏".
#include <QFrame>
#include <QStringList>

class QPlainTextEdit;
class QPushButton;

namespace lk {

class SmsFailurePanel : public QFrame {
    Q_OBJECT
public:
    explicit SmsFailurePanel(QWidget* parent = nullptr);

    static QString heading() { return QStringLiteral("以下客户短息没有发送成功："); }

    // Empties the list down to its heading (every send starts so).
    void reset();
    void addFailure(const QString& name, const QString& mobile);
    QStringList lines() const;

    QPushButton* hideButton() const { return m_hide; }

private:
    QPlainTextEdit* m_memo;
    QPushButton* m_clear;
    QPushButton* m_hide;
};

}  // namespace lk
