#pragma once
// Acts on the next modal dialog once it is shown (tests drive modal dialogs
// from a timer while the opener waits in exec()).
//
// onModal() also expects that dialog: a callback that never runs would pass
// every check written inside it. A dialog that has not shown within three
// seconds fails the test function that waited for it, and a function that
// ended without its dialog is named when the test program ends, which then
// exits with a failure. A wait is never carried over into another test
// function or data row. A test that may rightly see no dialog passes
// ModalShows::Maybe.
#include <QApplication>
#include <QByteArray>
#include <QDialog>
#include <QTimer>
#include <QWidget>
#include <QtTest>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

namespace lk::test {

enum class ModalShows { Always, Maybe };

namespace modal_detail {

struct Wait {
    QByteArray function;  // "program::function(row)" that registered it
    bool shown = false;
    bool reported = false;
    bool optional = false;
};

inline QByteArray currentFunction()
{
    QByteArray f = QCoreApplication::applicationName().toLocal8Bit() + "::" + QTest::currentTestFunction();
    const QByteArray row(QTest::currentDataTag());
    if (!row.isEmpty())
        f += "(" + row + ")";
    return f;
}

// Every wait of this test program; the ones that never saw their dialog
// fail the program at its end.
struct Waits {
    std::vector<std::shared_ptr<Wait>> all;
    ~Waits()
    {
        bool missed = false;
        for (const auto& w : all) {
            if (w->shown || w->optional || w->reported)
                continue;
            std::fprintf(stderr, "FAIL!  : %s no dialog showed for its onModal()\n", w->function.constData());
            missed = true;
        }
        if (missed)
            std::_Exit(EXIT_FAILURE);
    }
};

inline Waits& waits()
{
    static Waits w;
    return w;
}

inline void poll(const std::shared_ptr<Wait>& wait, const std::function<void(QDialog*)>& act, int triesLeft)
{
    QTimer::singleShot(10, [wait, act, triesLeft] {
        // Its test function is over: the dialog never came, and the callback
        // must not act on another test's dialog.
        if (currentFunction() != wait->function)
            return;
        auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (d && d->isVisible()) {
            wait->shown = true;
            act(d);
            return;
        }
        if (triesLeft > 0) {
            poll(wait, act, triesLeft - 1);
        } else if (!wait->optional) {
            wait->reported = true;
            QTest::qFail("no dialog showed for onModal()", __FILE__, __LINE__);
        }
    });
}

}  // namespace modal_detail

inline void onModal(std::function<void(QDialog*)> act, ModalShows shows = ModalShows::Always)
{
    auto wait = std::make_shared<modal_detail::Wait>();
    wait->function = modal_detail::currentFunction();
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

}  // namespace lk::test
