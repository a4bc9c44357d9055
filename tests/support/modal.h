#pragma once
// Acts on the next modal dialog once it is shown (tests drive modal dialogs
// from a timer while the opener waits in exec()).
#include <QApplication>
#include <QDialog>
#include <QTimer>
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

} // namespace lk::test
