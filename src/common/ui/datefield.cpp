/*
 * Joins a line edit and a picker button into one date field. The edit's text is the only stored
 * value: date() parses it on demand, and typed, set and picked dates all raise dateChanged through
 * textChanged. Unless the button is always visible, focus events on the edit show and hide it.
 */
#include "common/ui/datefield.h"
#include "base/errors.h"
#include "common/ui/keyfilters.h"
#include "base/services.h"
#include "base/text.h"
#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QToolButton>

namespace lk {

DateField::DateField(AppContext& ctx, QWidget* parent)
    : QWidget(parent), m_ctx(ctx), m_edit(new QLineEdit(this)), m_button(new QToolButton(this))
{
    auto* lay = new QHBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(2);
    lay->addWidget(m_edit, 1);
    lay->addWidget(m_button);

    m_edit->setPlaceholderText(QStringLiteral("yyyy-MM-dd"));
    m_button->setText(QStringLiteral(">>>"));
    // The button never takes the focus, so clicking it keeps the field's.
    m_button->setFocusPolicy(Qt::NoFocus);
    QSizePolicy sp = m_button->sizePolicy();
    // Keeps the hidden button's space reserved, so the edit does not change width as the focus
    // comes and goes.
    sp.setRetainSizeWhenHidden(true);
    m_button->setSizePolicy(sp);
    m_button->setVisible(false);
    setFocusProxy(m_edit);

    m_edit->installEventFilter(this);
    connect(m_button, &QToolButton::clicked, this, [this] { guarded(m_ctx.prompter, [this] { pickDate(); }); });
    connect(m_edit, &QLineEdit::textChanged, this, &DateField::dateChanged);
}

std::optional<QDate> DateField::date() const
{
    const QString t = m_edit->text().trimmed();
    if (t.isEmpty())
        return std::nullopt;
    return parseDate(t);
}

void DateField::setDate(const QDate& d)
{
    m_edit->setText(d.isValid() ? fmtDate(d) : QString());
}

QString DateField::text() const
{
    return m_edit->text();
}

void DateField::setText(const QString& text)
{
    m_edit->setText(text);
}

void DateField::setNames(const QString& editName, const QString& buttonName)
{
    m_edit->setObjectName(editName);
    m_button->setObjectName(buttonName);
}

void DateField::setButtonAlwaysVisible(bool on)
{
    m_alwaysVisible = on;
    // Switching the option off must not hide the button while the user is still in the field.
    m_button->setVisible(on || m_edit->hasFocus());
}

void DateField::setReadOnly(bool on)
{
    m_edit->setReadOnly(on);
    m_button->setEnabled(!on);
}

void DateField::pickDate()
{
    if (!m_ctx.datePicker || m_edit->isReadOnly() || !isEnabled())
        return;
    const QDate current = date().value_or(QDate());
    // The field may be destroyed while the picker is open; the pointer then turns null and no
    // member is touched afterwards.
    QPointer<DateField> self(this);
    std::optional<QDate> chosen;
    try {
        chosen = m_ctx.datePicker->pick(window(), current);
    } catch (...) {
        if (self && !m_alwaysVisible)
            m_button->setVisible(false);
        throw;
    }
    if (!self)
        return;
    // Closing the picker can give the focus back to the edit, whose FocusIn shows the button
    // again.
    if (!m_alwaysVisible)
        m_button->setVisible(false);
    if (!chosen || !chosen->isValid())
        return;
    // dateChanged fires here, before datePicked; picking the date already shown leaves the text
    // unchanged, so only datePicked follows.
    setDate(*chosen);
    emit datePicked(*chosen);
    if (m_moveFocus) {
        if (QWidget* n = nextFocusField(m_edit))
            n->setFocus(Qt::TabFocusReason);
    }
}

bool DateField::eventFilter(QObject* o, QEvent* e)
{
    if (o == m_edit && !m_alwaysVisible) {
        if (e->type() == QEvent::FocusIn)
            m_button->setVisible(true);
        else if (e->type() == QEvent::FocusOut)
            m_button->setVisible(false);
    }
    // The event is only observed; the edit still handles it itself.
    return QWidget::eventFilter(o, e);
}

}  // namespace lk
