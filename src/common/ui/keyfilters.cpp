#include "common/ui/keyfilters.h"
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>

namespace lk {

namespace {

class NumericFilter : public QObject {
public:
    NumericFilter(QObject* parent, bool allowEscape) : QObject(parent), m_escape(allowEscape) {}

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::KeyPress)
            return !passes(static_cast<QKeyEvent*>(e));
        return QObject::eventFilter(o, e);
    }

private:
    bool passes(QKeyEvent* k) const
    {
        if (k->key() == Qt::Key_Escape)
            return m_escape;
        if (k->key() == Qt::Key_Backspace)
            return true;
        // Shortcuts (copy, paste, select all, undo) are not typing.
        if (k->modifiers() & (Qt::ControlModifier | Qt::MetaModifier))
            return true;
        const QString t = k->text();
        if (t.isEmpty())
            return true;  // arrows, Delete, Home, End, function keys
        for (const QChar c : t) {
            if (c.category() == QChar::Other_Control)
                continue;  // Tab, Enter: the window's business
            const bool ok = (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('.')
                            || c == QLatin1Char('-');
            if (!ok)
                return false;
        }
        return true;
    }
    bool m_escape;
};

class EnterFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::KeyPress) {
            auto* k = static_cast<QKeyEvent*>(e);
            if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter)
                && !(k->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
                if (auto* w = qobject_cast<QWidget*>(o)) {
                    // A combo's open list takes Enter as its choice.
                    if (auto* cb = qobject_cast<QComboBox*>(w); cb && cb->view() && cb->view()->isVisible())
                        return false;
                    if (QWidget* n = nextFocusField(w))
                        n->setFocus(Qt::TabFocusReason);
                }
                return true;
            }
        }
        return QObject::eventFilter(o, e);
    }
};

void install(QLineEdit* edit, bool escape)
{
    if (edit)
        edit->installEventFilter(new NumericFilter(edit, escape));
}

}  // namespace

void NumericKeyFilter(QLineEdit* edit)
{
    install(edit, false);
}
void NumericKeyFilterEsc(QLineEdit* edit)
{
    install(edit, true);
}

QWidget* nextFocusField(QWidget* w)
{
    if (!w)
        return nullptr;
    QWidget* window = w->window();
    // A field inside a compound widget (combo's edit) counts as the compound.
    QWidget* n = w->nextInFocusChain();
    while (n && n != w) {
        if (n->window() == window && n->isEnabled() && n->isVisibleTo(window) && (n->focusPolicy() & Qt::TabFocus)
            && !w->isAncestorOf(n) && n->focusProxy() == nullptr)
            return n;
        n = n->nextInFocusChain();
    }
    return nullptr;
}

void EnterMovesFocus(QWidget* edit)
{
    if (edit)
        edit->installEventFilter(new EnterFilter(edit));
}

void EnterMovesFocusAll(QWidget* container)
{
    if (!container)
        return;
    for (QWidget* w : container->findChildren<QWidget*>()) {
        if (qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractSpinBox*>(w)) {
            EnterMovesFocus(w);
        } else if (auto* le = qobject_cast<QLineEdit*>(w)) {
            // The edit inside a combo or spin box is handled by its owner.
            if (!qobject_cast<QComboBox*>(le->parentWidget()) && !qobject_cast<QAbstractSpinBox*>(le->parentWidget()))
                EnterMovesFocus(le);
        }
    }
}

}  // namespace lk
