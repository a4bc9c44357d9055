#pragma once
// Acts on the next modal dialog once it is shown (tests drive modal dialogs
// from a timer while the opener waits in exec()).
//
// onModal() also expects that dialog: a callback that never runs would pass
// every check written inside it. A dialog that has not shown within three
// seconds fails the test function that waited for it, naming the line of the
// onModal() call, and a function that ended without its dialog is named when
// the test program ends, which then exits with a failure. A wait is never
// carried over into another test function or data row. A test that may
// rightly see no dialog passes ModalShows::Maybe.
//
// The other way round, a modal dialog that nothing answers (no onModal()
// waits for it, or its callback left it open) fails the test at once, named,
// and is closed, so that the opener returns: see testmain.h.
#include "modalwaits.h"
#include <QAction>
#include <QApplication>
#include <QByteArray>
#include <QCoreApplication>
#include <QScopeGuard>
#include <QDialog>
#include <QTimer>
#include <QWidget>
#include <QtTest>
#include <functional>
#include <memory>
#include <source_location>

namespace lk::test {

namespace modal_detail {

inline void poll(const std::shared_ptr<Wait>& wait, const std::function<void(QDialog*)>& act, int triesLeft)
{
    QTimer::singleShot(10, [wait, act, triesLeft] {
        // Its test function is over: the dialog never came, and the callback
        // must not act on another test's dialog.
        if (currentFunction() != wait->function) {
            wait->polling = false;
            return;
        }
        auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (d && d->isVisible()) {
            wait->shown = true;
            wait->polling = false;
            ++acting();
            const auto done = qScopeGuard([] { --acting(); });
            act(d);
            return;
        }
        if (triesLeft > 0) {
            poll(wait, act, triesLeft - 1);
            return;
        }
        wait->polling = false;
        if (!wait->optional) {
            wait->reported = true;
            const qsizetype colon = wait->where.lastIndexOf(':');
            QTest::qFail("no dialog showed for this onModal()", wait->where.left(colon).constData(),
                         wait->where.mid(colon + 1).toInt());
        }
    });
}

}  // namespace modal_detail

inline void onModal(std::function<void(QDialog*)> act, ModalShows shows = ModalShows::Always,
                    std::source_location where = std::source_location::current())
{
    auto wait = std::make_shared<modal_detail::Wait>();
    wait->function = modal_detail::currentFunction();
    wait->where = QByteArray(where.file_name()) + ':' + QByteArray::number(where.line());
    wait->optional = shows == ModalShows::Maybe;
    modal_detail::waits().all.push_back(wait);
    modal_detail::poll(wait, act, 300);
}

// A named child widget the test cannot do without.
template <class T> T* child(QWidget* w, const char* name)
{
    T* c = w->findChild<T*>(QString::fromLatin1(name));
    if (!c)
        qFatal("no child %s", name);
    return c;
}

// The Print action of Qt's print preview dialog, a tool-bar action found by
// its text; null when there is none.
inline QAction* previewPrintAction(QDialog* preview)
{
    QAction* print = nullptr;
    for (QAction* a : preview->findChildren<QAction*>())
        if (a->text() == QCoreApplication::translate("QPrintPreviewDialog", "Print"))
            print = a;
    return print;
}

}  // namespace lk::test
