/*
 * Times how long watched rows and a label take to reach the screen, by looking at events as the
 * application delivers them. Arming notes the current view and model and starts the clock; a later
 * paint that shows rows or the label is marked pending, and the mark becomes a time when the
 * enclosing frame event ends. That also quits the loop of a waiting caller. A separate clock finds
 * the longest stall of the event loop from the gaps between a timer's firings.
 */
#include "paintclock.h"
#include <QAbstractItemView>
#include <QEventLoop>
#include <QLabel>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cstdio>

namespace lkbench {

BenchApp::BenchApp(int& argc, char** argv) : QApplication(argc, argv) {}

void BenchApp::arm(const Watch& w)
{
    // Drops the previous watch's connections first. m_frames and m_depth are left alone, because
    // notify() calls still on the stack will count them down.
    disarm();
    m_watch = w;
    m_rowsPending = m_labelPending = m_modelChanged = false;
    m_rowsNs = m_labelNs = -1;
    m_rowsShown = 0;
    m_longestNs = 0;
    m_viewAtArm = nullptr;
    m_modelAtArm = nullptr;
    if (QWidget* root = w.root ? w.root() : nullptr) {
        for (auto* v : root->findChildren<QAbstractItemView*>(w.view)) {
            m_viewAtArm = v;
            m_modelAtArm = v->model();
        }
    }
    if (m_modelAtArm) {
        auto changed = [this] { m_modelChanged = true; };
        m_modelWatch.push_back(connect(m_modelAtArm, &QAbstractItemModel::modelReset, this, changed));
        m_modelWatch.push_back(connect(m_modelAtArm, &QAbstractItemModel::rowsInserted, this, changed));
        m_modelWatch.push_back(connect(m_modelAtArm, &QAbstractItemModel::layoutChanged, this, changed));
    }
    m_armed = true;
    m_clock.start();
}

void BenchApp::disarm()
{
    for (const auto& c : m_modelWatch)
        disconnect(c);
    m_modelWatch.clear();
    m_armed = false;
}

QAbstractItemView* BenchApp::watchedView(QObject* viewport) const
{
    // Item views paint on their viewport, so the paint's receiver is a child of the view. Headers
    // and scroll bars are children too, and the viewport() comparison rules them out.
    auto* v = qobject_cast<QAbstractItemView*>(viewport->parent());
    if (!v || v->viewport() != viewport || v->objectName() != m_watch.view)
        return nullptr;
    QWidget* root = m_watch.root ? m_watch.root() : nullptr;
    return root && root->isAncestorOf(v) ? v : nullptr;
}

bool BenchApp::notify(QObject* receiver, QEvent* e)
{
    if (!m_armed)
        return QApplication::notify(receiver, e);
    const QEvent::Type t = e->type();
    const bool frame = t == QEvent::UpdateRequest || t == QEvent::Expose;
    if (frame)
        ++m_frames;
    // LKBENCH_TRACE: where a figure's time goes, every event over 1 ms.
    static const bool trace = qEnvironmentVariableIsSet("LKBENCH_TRACE");
    const qint64 before = m_clock.nsecsElapsed();
    // Read before delivery, so the event that brings the first rows is not itself counted as a
    // freeze after them.
    const bool painted = m_rowsNs >= 0;
    ++m_depth;
    const bool result = QApplication::notify(receiver, e);
    --m_depth;
    if (m_depth == 0 && painted)
        m_longestNs = std::max(m_longestNs, m_clock.nsecsElapsed() - before);
    if (trace && m_clock.nsecsElapsed() - before > 1000000)
        std::fprintf(stderr, "  %8.2f ms  event %-3d %s %s: %.2f ms\n", m_clock.nsecsElapsed() / 1e6, int(t),
                     receiver->metaObject()->className(), qPrintable(receiver->objectName()),
                     (m_clock.nsecsElapsed() - before) / 1e6);
    // Checked again because the handler just run may have disarmed the clock.
    if (t == QEvent::Paint && m_armed) {
        if (m_rowsNs < 0 && !m_rowsPending) {
            int rows = 0;
            if (m_watch.painted) {
                rows = m_watch.painted(receiver);
            } else if (QAbstractItemView* v = watchedView(receiver)) {
                const bool changed = v != m_viewAtArm || v->model() != m_modelAtArm || m_modelChanged;
                if (changed && v->model())
                    rows = v->model()->rowCount();
            }
            if (rows > 0) {
                m_rowsPending = true;
                m_rowsShown = rows;
                if (m_watch.onRows)
                    m_watch.onRows();
            }
        }
        if (!m_watch.label.isEmpty() && m_labelNs < 0 && !m_labelPending) {
            auto* l = qobject_cast<QLabel*>(receiver);
            QWidget* root = m_watch.root ? m_watch.root() : nullptr;
            if (l && l->objectName() == m_watch.label && !l->text().isEmpty() && root && root->isAncestorOf(l))
                m_labelPending = true;
        }
        // A direct repaint has no frame event around it, so it is stamped at once.
        if (m_frames == 0)
            stampPending();
    }
    // Frame events can nest; the outermost one stamps, when its whole frame is done.
    if (frame && --m_frames == 0)
        stampPending();
    return result;
}

void BenchApp::stampPending()
{
    const qint64 now = m_clock.nsecsElapsed();
    if (m_rowsPending) {
        m_rowsNs = now;
        m_rowsPending = false;
    }
    if (m_labelPending) {
        m_labelNs = now;
        m_labelPending = false;
    }
    const bool done = m_rowsNs >= 0 && (m_watch.label.isEmpty() || m_labelNs >= 0);
    if (done && m_loop)
        m_loop->quit();
}

bool BenchApp::waitPainted(int timeoutMs)
{
    auto done = [this] { return m_rowsNs >= 0 && (m_watch.label.isEmpty() || m_labelNs >= 0); };
    if (!done()) {
        QEventLoop loop;
        m_loop = &loop;
        // The loop is the timer's context, so a timeout left over after an early quit dies with
        // it.
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
        loop.exec();
        m_loop = nullptr;
    }
    return done();
}

double BenchApp::waitIdle(int timeoutMs)
{
    QEventLoop loop;
    qint64 last = m_clock.nsecsElapsed();
    int quiet = 0;
    // Idle means two empty passes in a row, 3 ms apart. The timeout and the result both count from
    // arm(), not from this call.
    while (m_clock.elapsed() < timeoutMs && quiet < 2) {
        if (loop.processEvents(QEventLoop::AllEvents)) {
            last = m_clock.nsecsElapsed();
            quiet = 0;
        } else {
            ++quiet;
            QThread::msleep(3);
        }
    }
    return last / 1e6;
}

FreezeClock::FreezeClock() : m_timer(new QTimer(BenchApp::instance()))
{
    m_timer->setTimerType(Qt::PreciseTimer);
    m_timer->setInterval(1);
    QObject::connect(m_timer, &QTimer::timeout, m_timer, [this] {
        // A blocked loop gives one late firing, not a burst: beats at 1, 2, 52 and 53 ms make a
        // longest gap of 50.
        const qint64 now = m_clock.nsecsElapsed();
        m_longest = std::max(m_longest, now - m_last);
        m_last = now;
        ++m_beats;
    });
}

void FreezeClock::start()
{
    m_longest = 0;
    m_beats = 0;
    m_clock.start();
    m_last = 0;
    m_timer->start();
}

double FreezeClock::stop()
{
    m_timer->stop();
    m_longest = std::max(m_longest, m_clock.nsecsElapsed() - m_last);
    return m_longest / 1e6;
}

}  // namespace lkbench
