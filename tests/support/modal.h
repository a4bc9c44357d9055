#pragma once
// Acts on the next modal dialog once it is shown (tests drive modal dialogs
// from a timer while the opener waits in exec()).
#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace lk::test {

inline void onModal(std::function<void(QDialog*)> act, int triesLeft = 300)
{
    QTimer::singleShot(10, [act, triesLeft] {
        auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (d && d->isVisible()) {
            act(d);
            return;
        }
        if (triesLeft > 0)
            onModal(act, triesLeft - 1);
    });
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
