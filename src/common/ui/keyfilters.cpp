#include "common/ui/keyfilters.h"
#include "base/fieldtext.h"
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDropEvent>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>

namespace lk {

namespace {

constexpr char kCodeField[] = "lkCodeField";

// The one-line field that takes a paste aimed at o: a line edit, or the
// edit of an editable combo box (which hands it its keys); none for a code,
// a password, a read-only field, one with rules of its own or a spin box's.
QLineEdit* oneLineField(QObject* o)
{
    auto* edit = qobject_cast<QLineEdit*>(o);
    if (!edit)
        if (auto* combo = qobject_cast<QComboBox*>(o); combo && combo->isEditable())
            edit = combo->lineEdit();
    if (!edit || edit->isReadOnly() || edit->echoMode() != QLineEdit::Normal || edit->validator()
        || !edit->inputMask().isEmpty() || edit->property(kCodeField).toBool()
        || qobject_cast<QAbstractSpinBox*>(edit->parentWidget()))
        return nullptr;
    return edit;
}

// The copied text as it goes in at that place of the field's text: a line
// break or another control character read as a blank, as the stored text
// reads it; blanks that land at the field's own ends dropped, as the stored
// text drops them, and kept where they go between other characters.
QString asStored(const QString& copied, const QString& field, qsizetype from, qsizetype to)
{
    const QString line = fieldtext::cleanedKeepingEnds(copied);
    qsizetype begin = 0, end = line.size();
    if (from == 0)
        while (begin < end && fieldtext::isBlank(line.at(begin).unicode()))
            ++begin;
    if (to >= field.size())
        while (end > begin && fieldtext::isBlank(line.at(end - 1).unicode()))
            --end;
    return line.mid(begin, end - begin);
}

// Ends the field's current undo step, as the field's own paste does before
// and after the text it inserts: a move of the cursor is what ends one.
void endUndoStep(QLineEdit* edit)
{
    const int at = edit->cursorPosition();
    if (edit->text().isEmpty())
        return;  // no step before to run into
    edit->setCursorPosition(at > 0 ? at - 1 : at + 1);
    edit->setCursorPosition(at);
}

// Puts text in place of [from, to) of the field as one undo step: Ctrl+Z
// takes back the paste and nothing typed before it.
void insertAsOneStep(QLineEdit* edit, const QString& text, qsizetype from, qsizetype to)
{
    endUndoStep(edit);
    edit->setSelection(int(from), int(to - from));
    edit->insert(text);
    endUndoStep(edit);
}

// Pastes the clipboard's text as the field will store it; false when that
// is the text as copied, which the field pastes itself.
bool pasteAsStored(QLineEdit* edit, QClipboard::Mode mode)
{
    const QString copied = QGuiApplication::clipboard()->text(mode);
    if (mode == QClipboard::Selection)  // as the field does: the pasted text replaces no selection
        edit->deselect();
    const qsizetype from = edit->hasSelectedText() ? edit->selectionStart() : edit->cursorPosition();
    const qsizetype to = edit->hasSelectedText() ? edit->selectionEnd() : from;
    const QString line = asStored(copied, edit->text(), from, to);
    if (line == copied)
        return false;
    if (!line.isEmpty() || to > from)
        insertAsOneStep(edit, line, from, to);
    return true;
}

class OneLinePaste : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        switch (e->type()) {
        case QEvent::KeyPress:
            if (static_cast<QKeyEvent*>(e)->matches(QKeySequence::Paste))
                if (QLineEdit* edit = oneLineField(o))
                    return pasteAsStored(edit, QClipboard::Clipboard);
            break;
        case QEvent::ContextMenu:
            // A combo box shows its edit's menu itself.
            if (QLineEdit* edit = oneLineField(o);
                edit && static_cast<QWidget*>(o)->contextMenuPolicy() == Qt::DefaultContextMenu)
                return contextMenu(edit, static_cast<QContextMenuEvent*>(e));
            break;
        case QEvent::MouseButtonRelease:
            // The selection's paste where the system has one (X11).
            if (static_cast<QMouseEvent*>(e)->button() == Qt::MiddleButton
                && QGuiApplication::clipboard()->supportsSelection())
                if (QLineEdit* edit = qobject_cast<QLineEdit*>(o) ? oneLineField(o) : nullptr)
                    return pasteAsStored(edit, QClipboard::Selection);
            break;
        case QEvent::Drop:
            if (QLineEdit* edit = qobject_cast<QLineEdit*>(o) ? oneLineField(o) : nullptr)
                return drop(edit, static_cast<QDropEvent*>(e));
            break;
        default:
            break;
        }
        return false;
    }

private:
    // The field's own menu, its paste pasting as stored.
    static bool contextMenu(QLineEdit* edit, QContextMenuEvent* e)
    {
        QMenu* menu = edit->createStandardContextMenu();
        if (!menu)
            return false;
        // The paste is the action connected to the field's paste(), by name
        // in some Qt versions.
        for (QAction* a : menu->actions())
            if (QObject::disconnect(a, &QAction::triggered, edit, &QLineEdit::paste)
                || QObject::disconnect(a, SIGNAL(triggered()), edit, SLOT(paste())))
                QObject::connect(a, &QAction::triggered, edit, [edit] {
                    if (!pasteAsStored(edit, QClipboard::Clipboard))
                        edit->paste();
                });
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(e->globalPos());
        e->accept();
        return true;
    }

    // The same drop with the dropped text as stored.
    static bool drop(QLineEdit* edit, QDropEvent* e)
    {
        if (!e->mimeData() || !e->mimeData()->hasText())
            return false;
        const QString dropped = e->mimeData()->text();
        const qsizetype at = edit->cursorPositionAt(e->position().toPoint());
        const QString line = asStored(dropped, edit->text(), at, at);
        if (line == dropped)
            return false;
        QMimeData data;
        data.setText(line);
        QDropEvent asStored(e->position(), e->possibleActions(), &data, e->buttons(), e->modifiers());
        asStored.setDropAction(e->dropAction());
        QCoreApplication::sendEvent(edit, &asStored);
        e->setDropAction(asStored.dropAction());
        e->setAccepted(asStored.isAccepted());
        return true;
    }
};

void installOneLinePaste()
{
    QCoreApplication* app = QCoreApplication::instance();
    app->installEventFilter(new OneLinePaste(app));
}

}  // namespace

// Every program that links the windows' library, the tests among them.
Q_COREAPP_STARTUP_FUNCTION(installOneLinePaste)

void CodeField(QLineEdit* edit)
{
    if (edit)
        edit->setProperty(kCodeField, true);
}

void CodeField(QComboBox* combo)
{
    if (combo && combo->lineEdit())
        CodeField(combo->lineEdit());
}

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
