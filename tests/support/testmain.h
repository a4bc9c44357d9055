#pragma once
// The main of every test program. tests/CMakeLists.txt puts this header in
// front of each tst_*.cpp, so QTEST_MAIN, QTEST_GUILESS_MAIN and
// QTEST_APPLESS_MAIN there expand to the main below. It keeps a fault in the
// code under test from hanging or killing the test program:
// - an exception that escapes an event handler fails the running test
//   function, naming the error, and the test goes on;
// - an exception that escapes a test function is named beside QtTest's
//   "Caught unhandled exception", and the program ends with a failure;
// - a modal dialog that nothing answers (no onModal() waits for it, or its
//   callback left it open) fails the running test function once the event
//   loop has waited a second with nothing to do, named, and is closed so
//   that the code which opened it goes on.
#include "modalwaits.h"
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QtTest/QtTest>
#include <cstdio>
#include <exception>
#include <type_traits>
#include <vector>

namespace lk::test::guard {

// A modal dialog left alone while the event loop waited this long with
// nothing to do counts as unanswered. Time the test's own code or a busy
// machine takes between two turns of the loop does not count.
inline constexpr int kUnansweredMs = 1000;

// Failures seen outside any test function: the program still fails.
inline bool& failedOutsideTests()
{
    static bool failed = false;
    return failed;
}

inline void fail(const QByteArray& message)
{
    if (QTest::currentTestFunction()) {
        QTest::qFail(message.constData(), __FILE__, __LINE__);
    } else {
        std::fprintf(stderr, "FAIL!  : %s %s\n", qPrintable(QCoreApplication::applicationName()),
                     message.constData());
        failedOutsideTests() = true;
    }
}

inline QByteArray describe(const QObject* o)
{
    QByteArray d = o->metaObject()->className();
    if (!o->objectName().isEmpty())
        d += " " + o->objectName().toUtf8();
    if (auto* w = qobject_cast<const QWidget*>(o); w && !w->windowTitle().isEmpty())
        d += " \"" + w->windowTitle().toUtf8() + '"';
    if (auto* box = qobject_cast<const QMessageBox*>(o))
        d += " saying \"" + box->text().toUtf8() + '"';
    return d;
}

inline QByteArray errorText(std::exception_ptr e)
{
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& x) {
        return x.what();
    } catch (...) {
        return "an exception of no standard type";
    }
}

// Watches the modal dialogs on screen; one that is the active modal window,
// with no callback at work and no onModal() waiting, fails and is closed.
class DialogWatch {
public:
    void shown(QDialog* d)
    {
        if (!d->isWindow() || !d->isModal())
            return;
        for (const Watched& w : m_watched)
            if (w.dialog == d)
                return;
        m_watched.push_back({d, modal_detail::currentFunction(), 0});
        if (!m_timer) {
            m_timer = new QTimer(qApp);
            m_timer->setInterval(50);
            QObject::connect(m_timer, &QTimer::timeout, [this] { check(); });
            auto* loop = QAbstractEventDispatcher::instance(qApp->thread());
            QObject::connect(loop, &QAbstractEventDispatcher::aboutToBlock, [this] { m_blocked.start(); });
            QObject::connect(loop, &QAbstractEventDispatcher::awake, [this] { wokeUp(); });
        }
        m_timer->start();
    }

private:
    struct Watched {
        QPointer<QDialog> dialog;
        QByteArray function;
        qint64 idleMs;  // the loop's waits with nothing to do since it was last answered
    };

    void wokeUp()
    {
        if (!m_blocked.isValid())
            return;
        const qint64 waited = m_blocked.elapsed();
        m_blocked.invalidate();
        for (Watched& w : m_watched)
            w.idleMs += waited;
    }

    void check()
    {
        std::vector<QPointer<QDialog>> unanswered;
        const QByteArray function = modal_detail::currentFunction();
        const bool answered = modal_detail::acting() > 0 || modal_detail::dialogAwaited();
        for (auto it = m_watched.begin(); it != m_watched.end();) {
            // A dialog that outlives its test function is no longer this watch's business.
            if (!it->dialog || !it->dialog->isVisible() || it->function != function) {
                it = m_watched.erase(it);
                continue;
            }
            if (answered || QApplication::activeModalWidget() != it->dialog)
                it->idleMs = 0;
            else if (it->idleMs >= kUnansweredMs)
                unanswered.push_back(it->dialog);
            ++it;
        }
        for (const QPointer<QDialog>& d : unanswered) {
            if (!d)
                continue;
            fail("a dialog showed that nothing answered: " + describe(d) + "; it was closed");
            d->done(QDialog::Rejected);
        }
        if (m_watched.empty())
            m_timer->stop();
    }

    std::vector<Watched> m_watched;
    QTimer* m_timer = nullptr;
    QElapsedTimer m_blocked;
};

template <class Base> class GuardedApplication : public Base {
public:
    GuardedApplication(int& argc, char** argv) : Base(argc, argv) {}

    bool notify(QObject* receiver, QEvent* event) override
    {
        try {
            if constexpr (std::is_base_of_v<QApplication, Base>) {
                if (event->type() == QEvent::Show)
                    if (auto* d = qobject_cast<QDialog*>(receiver))
                        m_dialogs.shown(d);
            }
            return Base::notify(receiver, event);
        } catch (...) {
            fail("an error escaped from an event handler of " + describe(receiver) + " (event "
                 + QByteArray::number(int(event->type())) + "): " + errorText(std::current_exception()));
        }
        return false;
    }

private:
    DialogWatch m_dialogs;
};

template <class TestObject> int exec(TestObject* test, int argc, char** argv)
{
    int result = 1;
    try {
        result = QTest::qExec(test, argc, argv);
    } catch (...) {
        std::fprintf(stderr, "FAIL!  : %s the test function above ended on an error: %s\n",
                     TestObject::staticMetaObject.className(), errorText(std::current_exception()).constData());
        return 1;
    }
    return result != 0 ? result : int(failedOutsideTests());
}

}  // namespace lk::test::guard

#undef QTEST_QAPP_SETUP
#define QTEST_QAPP_SETUP(klaz)                                     \
    lk::test::guard::GuardedApplication<klaz> app(argc, argv); \
    app.setAttribute(Qt::AA_Use96Dpi, true);

#undef QTEST_MAIN_WRAPPER
#define QTEST_MAIN_WRAPPER(TestObject, ...)                               \
    int main(int argc, char* argv[])                                      \
    {                                                                     \
        QT_PREPEND_NAMESPACE(QTest::Internal::callInitMain)<TestObject>(); \
        __VA_ARGS__                                                       \
        TestObject tc;                                                    \
        QTEST_SET_MAIN_SOURCE_PATH                                        \
        return lk::test::guard::exec(&tc, argc, argv);                    \
    }
