#pragma once
// "输入短信内容": the text of an SMS reminder and, for a batch, how many of
// the listed rows receive it. The send loop itself runs through
// runSmsSend, which is also the SMS hook other windows call.
#include "common/hooks.h"
#include <QDialog>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QRadioButton;

namespace lk {

class TFormdxts : public QDialog {
    Q_OBJECT
public:
    explicit TFormdxts(QWidget* parent = nullptr);

    void setRecipientLine(const QString& text);
    void setText(const QString& text);
    void setBatch(bool batch);  // shows the "选择前"/"发送全部" group

    QString text() const;
    bool firstRows() const;
    QString countText() const;

    QLabel* recipientLine() const { return m_recipient; }
    QGroupBox* batchGroup() const { return m_batchGroup; }
    QLineEdit* countBox() const { return m_count; }

private:
    void capText();

    QLabel* m_recipient;
    QPlainTextEdit* m_text;
    QGroupBox* m_batchGroup;
    QRadioButton* m_firstRows;
    QRadioButton* m_allRows;
    QLineEdit* m_count;
};

// Single or batch send of a list window (its rows, progress line and failure
// list in the request). False when nothing was sent: no rows, the modem not
// ready, or no text confirmed.
bool runSmsSend(AppContext& ctx, QWidget* parent, const SmsRequest& request);

}  // namespace lk
