#pragma once
// Keeps a progress bar moving while one long statement runs (an integrity
// check, say), when nothing else would call it back.
#include <QElapsedTimer>
#include <QtGlobal>
#include <functional>

struct sqlite3;

namespace lk {

class ProgressTask;
class Tdbhouse;

// While it lives, SQLite calls back every few thousand steps of its machine
// and the bar moves from `from` towards `to`, slowing as it nears it: half
// the way after `expectedMs`. It reaches `to` only when the caller advances
// past the work. Without a task it does nothing.
class BusyTick {
public:
    BusyTick(Tdbhouse& db, ProgressTask* task, qint64 from, qint64 to, qint64 expectedMs);
    ~BusyTick();
    BusyTick(const BusyTick&) = delete;
    BusyTick& operator=(const BusyTick&) = delete;

    // While one lives, every tick reads the milliseconds since its work
    // began from `elapsedMs` instead of the real clock: tests hold the clock
    // still to see what the machine's steps alone do to the bar.
    class ClockForTests {
    public:
        explicit ClockForTests(std::function<qint64()> elapsedMs);
        ~ClockForTests();
        ClockForTests(const ClockForTests&) = delete;
        ClockForTests& operator=(const ClockForTests&) = delete;

    private:
        std::function<qint64()> m_elapsed;
        const std::function<qint64()>* m_before;
    };

private:
    static int tick(void* self);
    sqlite3* m_h = nullptr;
    ProgressTask* m_task;
    qint64 m_from, m_to;
    double m_expectedMs;
    qint64 m_at;
    qint64 m_ticks = 0;
    QElapsedTimer m_clock;
};

}  // namespace lk
