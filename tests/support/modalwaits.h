#pragma once
// The dialog waits of a test program, shared by onModal() (modal.h) and the
// watch on unanswered dialogs (testmain.h).
#include <QByteArray>
#include <QCoreApplication>
#include <QtTest>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace lk::test {

enum class ModalShows { Always, Maybe };

namespace modal_detail {

struct Wait {
    QByteArray function;  // "program::function(row)" that registered it
    QByteArray where;     // "file:line" of the onModal() call
    bool shown = false;
    bool reported = false;
    bool optional = false;
    bool polling = true;  // still looking for its dialog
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
            std::fprintf(stderr, "FAIL!  : %s no dialog showed for the onModal() at %s\n", w->function.constData(),
                         w->where.constData());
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

// Callbacks running now: a dialog they work on is answered, however long they take.
inline int& acting()
{
    static int n = 0;
    return n;
}

// True while the current test function waits for a dialog that has not shown yet.
inline bool dialogAwaited()
{
    const QByteArray f = currentFunction();
    for (const auto& w : waits().all)
        if (w->polling && !w->shown && w->function == f)
            return true;
    return false;
}

}  // namespace modal_detail

}  // namespace lk::test
