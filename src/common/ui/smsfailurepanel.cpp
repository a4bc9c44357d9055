/*
 * Builds the panel and keeps its list solely as the text of a read-only memo, which addFailure()
 * appends to and lines() splits again. A send calls reset() first, then addFailure() for each
 * reminder that failed.
 */
#include "common/ui/smsfailurepanel.h"
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace lk {

SmsFailurePanel::SmsFailurePanel(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("Panel2"));
    setFrameShape(QFrame::StyledPanel);
    m_memo = new QPlainTextEdit(this);
    m_memo->setObjectName(QStringLiteral("Memo1"));
    m_memo->setReadOnly(true);
    m_memo->setMinimumHeight(90);
    m_memo->setMaximumHeight(150);
    m_clear = new QPushButton(QStringLiteral("清空"), this);
    m_clear->setObjectName(QStringLiteral("BitBtn7"));
    // Inside a dialog an auto-default button could be pressed by Enter.
    m_clear->setAutoDefault(false);
    m_hide = new QPushButton(QStringLiteral("隐藏"), this);
    m_hide->setObjectName(QStringLiteral("BitBtn8"));
    m_hide->setAutoDefault(false);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(m_clear);
    buttons->addWidget(m_hide);
    buttons->addStretch();
    auto* top = new QHBoxLayout(this);
    top->setContentsMargins(4, 4, 4, 4);
    top->addWidget(m_memo, 1);
    top->addLayout(buttons);
    // This removes the heading as well; it comes back with the next reset().
    connect(m_clear, &QPushButton::clicked, m_memo, &QPlainTextEdit::clear);
    connect(m_hide, &QPushButton::clicked, this, &QWidget::hide);
    setVisible(false);
}

void SmsFailurePanel::reset()
{
    m_memo->setPlainText(heading());
}

void SmsFailurePanel::addFailure(const QString& name, const QString& mobile)
{
    m_memo->appendPlainText(name + QLatin1Char(';') + mobile);
    show();
}

QStringList SmsFailurePanel::lines() const
{
    const QString t = m_memo->toPlainText();
    // Splitting an empty text would give one empty line, hence the separate case. After reset()
    // and two failures the list has three entries, the heading first.
    return t.isEmpty() ? QStringList() : t.split(QLatin1Char('\n'));
}

}  // namespace lk
