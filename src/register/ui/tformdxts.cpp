/*
 * Asks for the text of an SMS and sends it to one recipient or to the rows of a list. runSmsSend
 * checks the request and the modem, shows the dialog, copies the answers out and then passes the
 * message to smssend::sendToRows with callbacks for recipients, progress and failures. The dialog
 * itself sends nothing: it holds the text, limits its length and, for a batch, offers a choice
 * between the first rows and all of them.
 */
#include "register/ui/tformdxts.h"
#include "base/tglobal.h"
#include "base/errors.h"
#include "common/ui/smsfailurepanel.h"
#include "register/smssend.h"
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace lk {

TFormdxts::TFormdxts(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TFormdxts"));
    setWindowTitle(QStringLiteral("输入短信内容"));
    m_recipient = new QLabel(this);
    m_recipient->setObjectName(QStringLiteral("lts"));
    m_recipient->setVisible(false);
    auto* label2 = new QLabel(QStringLiteral("输入发送短信内容："), this);
    label2->setObjectName(QStringLiteral("Label2"));
    m_text = new QPlainTextEdit(this);
    m_text->setObjectName(QStringLiteral("Memo1"));
    m_text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_text->setMinimumSize(420, 160);
    connect(m_text, &QPlainTextEdit::textChanged, this, &TFormdxts::capText);

    m_batchGroup = new QGroupBox(this);
    m_batchGroup->setObjectName(QStringLiteral("gb1"));
    m_firstRows = new QRadioButton(QStringLiteral("选择前"), m_batchGroup);
    m_firstRows->setObjectName(QStringLiteral("rbb1"));
    m_count = new QLineEdit(m_batchGroup);
    m_count->setObjectName(QStringLiteral("Edit1"));
    m_count->setMaximumWidth(70);
    // Accepts digits only, but also an empty box, so countText() can be empty and batchRowCount
    // has to cope with that.
    m_count->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), m_count));
    auto* label1 = new QLabel(QStringLiteral("位发送"), m_batchGroup);
    label1->setObjectName(QStringLiteral("Label1"));
    m_allRows = new QRadioButton(QStringLiteral("发送全部"), m_batchGroup);
    m_allRows->setObjectName(QStringLiteral("rbb2"));
    m_firstRows->setChecked(true);
    auto* gl = new QHBoxLayout(m_batchGroup);
    gl->addWidget(m_firstRows);
    gl->addWidget(m_count);
    gl->addWidget(label1);
    gl->addSpacing(20);
    gl->addWidget(m_allRows);
    gl->addStretch();
    // clicked is emitted for the user's clicks, not for setChecked, so the box relies on starting
    // enabled, which matches 选择前 being checked at first.
    for (QRadioButton* b : {m_firstRows, m_allRows})
        connect(b, &QRadioButton::clicked, this, [this] { m_count->setEnabled(m_firstRows->isChecked()); });
    m_batchGroup->setVisible(false);

    auto* ok = new QPushButton(QStringLiteral("确定"), this);
    ok->setObjectName(QStringLiteral("BitBtn1"));
    // With auto-default off on both buttons, Enter in the count box does not press 确定 and start a
    // send.
    ok->setAutoDefault(false);
    auto* cancel = new QPushButton(QStringLiteral("取消"), this);
    cancel->setObjectName(QStringLiteral("BitBtn2"));
    cancel->setAutoDefault(false);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);

    auto* top = new QVBoxLayout(this);
    top->addWidget(m_recipient);
    top->addWidget(label2);
    top->addWidget(m_text, 1);
    top->addWidget(m_batchGroup);
    top->addLayout(buttons);
}

// Runs on each change of the text, also when setText fills in the default, so text() does not
// exceed kMaxTextLength. The cut is made at the end, wherever the extra characters were inserted.
void TFormdxts::capText()
{
    const QString t = m_text->toPlainText();
    if (t.size() <= smssend::kMaxTextLength)
        return;
    // setPlainText emits textChanged, which would call this slot again. It also puts the cursor at
    // the start, hence the move to the end below.
    QSignalBlocker block(m_text);
    m_text->setPlainText(t.left(smssend::kMaxTextLength));
    m_text->moveCursor(QTextCursor::End);
}

void TFormdxts::setRecipientLine(const QString& text)
{
    m_recipient->setText(text);
    m_recipient->setVisible(!text.isEmpty());
}

void TFormdxts::setText(const QString& text)
{
    m_text->setPlainText(text);
}

void TFormdxts::setBatch(bool batch)
{
    m_batchGroup->setVisible(batch);
}

QString TFormdxts::text() const
{
    return m_text->toPlainText();
}

bool TFormdxts::firstRows() const
{
    return m_firstRows->isChecked();
}

QString TFormdxts::countText() const
{
    return m_count->text();
}

bool runSmsSend(AppContext& ctx, QWidget* parent, const SmsRequest& req)
{
    // An empty recipientAt would throw when called, so it is refused together with an empty list.
    if (req.rowCount <= 0 || !req.recipientAt)
        return false;
    if (!ctx.db->smsReady || !ctx.sms) {
        ctx.prompter->message(QStringLiteral("发短信设备没有正确连接，请先检查设备,退出软件再进入！"));
        return false;
    }
    SmsRecipient single;
    QString text, countText;
    bool firstRows = true;
    {
        // The inner block destroys the dialog before sending starts, so the answers are copied
        // into locals first.
        TFormdxts dlg(parent);
        if (req.batch) {
            dlg.setBatch(true);
        } else {
            // Looked up once and reused for the send, so the number shown to the user is the
            // number the message goes to.
            single = req.recipientAt(0);
            dlg.setRecipientLine(QStringLiteral("要发送给:") + single.mobile + QLatin1Char(';') + single.name);
        }
        dlg.setText(ctx.settings->strdxnr);
        if (dlg.exec() != QDialog::Accepted)
            return false;
        text = dlg.text();
        firstRows = dlg.firstRows();
        countText = dlg.countText();
    }
    if (text.trimmed().isEmpty())
        return false;

    const QString message = smssend::messageText(text, ctx.settings->strdxgg);
    // Old failures are dropped only now, so a cancelled dialog or an empty text keeps the previous
    // list visible.
    if (req.failures)
        req.failures->reset();
    auto failed = [&](const SmsRecipient& r) {
        if (req.failures)
            req.failures->addFailure(r.name, r.mobile);
    };
    if (!req.batch) {
        const int sent = smssend::sendToRows(
            *ctx.sms, 1, [&](int) { return single; }, message, {}, failed);
        if (sent == 1)
            ctx.prompter->message(QStringLiteral("发送成功！"));
        // True even when sent is not 1: the caller learns that a send was attempted, and only the
        // success message depends on the result.
        return true;
    }
    const int count = smssend::batchRowCount(firstRows, countText, req.rowCount);
    auto progress = [&](int i) {
        if (!req.progress)
            return;
        // With the progress word 发送第 and i = 3 the line reads 发送第3条. setText only schedules
        // painting; repaint() draws the line at once without waiting for the event loop.
        req.progress->setText(req.progressWord + QString::number(i) + QStringLiteral("条"));
        req.progress->repaint();
    };
    smssend::sendToRows(*ctx.sms, count, req.recipientAt, message, progress, failed);
    ctx.prompter->message(QStringLiteral("发送完成！"));
    if (req.progress)
        req.progress->clear();
    return true;
}

}  // namespace lk
