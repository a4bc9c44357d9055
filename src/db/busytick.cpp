#include "db/busytick.h"
#include "base/services.h"
#include "db/tdbhouse.h"
#include <algorithm>
#include <sqlite3.h>

namespace lk {

namespace {
// Steps of SQLite's machine between calls: a few hundred microseconds.
constexpr int kSteps = 2000;
// Set while a test's clock stands in for the real one.
const std::function<qint64()>* g_testClock = nullptr;
}  // namespace

BusyTick::ClockForTests::ClockForTests(std::function<qint64()> elapsedMs)
    : m_elapsed(std::move(elapsedMs)), m_before(g_testClock)
{
    g_testClock = &m_elapsed;
}

BusyTick::ClockForTests::~ClockForTests()
{
    g_testClock = m_before;
}

BusyTick::BusyTick(Tdbhouse& db, ProgressTask* task, qint64 from, qint64 to, qint64 expectedMs)
    : m_task(task), m_from(from), m_to(to), m_expectedMs(double(std::max<qint64>(1, expectedMs))), m_at(from)
{
    if (!m_task || to <= from)
        return;
    m_h = db.handle();
    m_clock.start();
    sqlite3_progress_handler(m_h, kSteps, &BusyTick::tick, this);
}

BusyTick::~BusyTick()
{
    if (m_h)
        sqlite3_progress_handler(m_h, 0, nullptr, nullptr);
}

int BusyTick::tick(void* self)
{
    auto* t = static_cast<BusyTick*>(self);
    // Time, and the machine's steps as a floor: a fast machine still sees
    // the bar move as the work goes on.
    ++t->m_ticks;
    const qint64 elapsed = g_testClock ? (*g_testClock)() : t->m_clock.elapsed();
    const double ms = std::max(double(elapsed), 0.5 * double(t->m_ticks));
    const qint64 at = t->m_from + qint64(double(t->m_to - t->m_from - 1) * ms / (ms + t->m_expectedMs));
    if (at > t->m_at) {
        t->m_at = at;
        t->m_task->advance(at);
    }
    return 0;  // never interrupts the work
}

}  // namespace lk
