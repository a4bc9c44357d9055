/*
 * Builds the small widgets the finance windows have in common. Each builder creates its widget
 * under the given parent, which then owns it, sets the object names and leaves placing it to the
 * caller. Moving on with Enter works through an event filter instead: it sits on the source
 * widget, swallows the key and shifts the focus.
 */
#include "finance/ui/financewidgets.h"
#include "common/ui/datefield.h"
#include "common/ui/gridview.h"
#include <QAbstractItemView>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QRadioButton>
#include <QStatusBar>

namespace lk::fin {

namespace {

// The parent given to the constructor is also the watched widget in enterMovesTo, so the filter
// lives exactly as long as the widget it serves.
class EnterTo : public QObject {
public:
    EnterTo(QObject* parent, QWidget* to) : QObject(parent), m_to(to) {}

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() != QEvent::KeyPress)
            return QObject::eventFilter(o, e);
        auto* k = static_cast<QKeyEvent*>(e);
        if (k->key() != Qt::Key_Return && k->key() != Qt::Key_Enter)
            return QObject::eventFilter(o, e);
        // With the list open, Enter has to reach the combo box to pick the entry, so the event is
        // passed on and the focus stays.
        if (auto* cb = qobject_cast<QComboBox*>(o); cb && cb->view() && cb->view()->isVisible())
            return false;
        if (m_to)
            m_to->setFocus(Qt::TabFocusReason);
        // Swallows Enter even when the target is already destroyed and m_to is null; a line edit
        // watched this way emits no returnPressed.
        return true;
    }

private:
    QPointer<QWidget> m_to;
};

}  // namespace

void enterMovesTo(QWidget* from, QWidget* to)
{
    from->installEventFilter(new EnterTo(from, to));
}

QRadioButton* radio(QWidget* parent, const char* objectName, const QString& caption, bool checked)
{
    auto* r = new QRadioButton(caption, parent);
    r->setObjectName(QString::fromLatin1(objectName));
    r->setChecked(checked);
    return r;
}

DateField* dateField(AppContext& ctx, QWidget* parent, const char* editName, const char* buttonName)
{
    auto* d = new DateField(ctx, parent);
    d->setNames(QString::fromLatin1(editName), QString::fromLatin1(buttonName));
    d->setMinimumWidth(125);
    d->setMaximumWidth(160);
    return d;
}

DataGrid* grid(QWidget* parent, const char* objectName)
{
    auto* g = new DataGrid(parent);
    g->setObjectName(QString::fromLatin1(objectName));
    return g;
}

TotalBar totalBar(QWidget* parent, const char* objectName, const QString& label)
{
    // The returned struct holds plain pointers: the parent owns the bar and the bar owns both
    // labels. Label names derive from objectName, so "sb1" gives "sb1label" and "sb1value".
    TotalBar t;
    t.bar = new QStatusBar(parent);
    t.bar->setObjectName(QString::fromLatin1(objectName));
    t.bar->setSizeGripEnabled(false);
    t.label = new QLabel(label, t.bar);
    t.label->setObjectName(QString::fromLatin1(objectName) + QStringLiteral("label"));
    t.label->setMinimumWidth(90);
    t.value = new QLabel(t.bar);
    t.value->setObjectName(QString::fromLatin1(objectName) + QStringLiteral("value"));
    t.value->setMinimumWidth(160);
    t.bar->addWidget(t.label);
    t.bar->addWidget(t.value);
    return t;
}

}  // namespace lk::fin
