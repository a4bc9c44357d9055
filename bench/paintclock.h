#pragma once
// When the user sees rows: the end of the event in which an item view's
// viewport painted rows (the window's update request or expose, which also
// paints the rest of the frame and hands it to the screen; a direct repaint
// when there is none), measured from the moment the clock was armed.
#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <vector>

class QAbstractItemView;
class QAbstractItemModel;
class QEventLoop;
class QLabel;
class QWidget;

namespace lkbench {

class BenchApp : public QApplication {
public:
    BenchApp(int& argc, char** argv);
    static BenchApp* instance() { return static_cast<BenchApp*>(QCoreApplication::instance()); }

    // What to watch: the view named `view` and the label named `label` (may
    // be empty) inside the widget `root` returns at paint time. A view that
    // exists now counts only once its model changed (reset, rows, layout).
    struct Watch {
        std::function<QWidget*()> root;
        QString view;
        QString label;
        // Called once, at the first paint with rows, before it is stamped.
        std::function<void()> onRows;
        // Instead of a view: the rows a paint of this object shows (0: none).
        std::function<int(QObject*)> painted;
    };
    void arm(const Watch& w);
    void disarm();
    // Runs the event loop until the rows (and the label, when watched) were
    // painted, or timeoutMs passed; then, when idle is given, until no event
    // is left (the moment of the last one is the idle time).
    bool waitPainted(int timeoutMs);
    double waitIdle(int timeoutMs);

    double rowsMs() const { return m_rowsNs / 1e6; }  // < 0: not yet
    double labelMs() const { return m_labelNs / 1e6; }
    int rowsShown() const { return m_rowsShown; }
    // The longest event begun after the rows were painted (events inside
    // it included): how long the window froze while the rest came.
    double longestEventMs() const { return m_longestNs / 1e6; }

    bool notify(QObject* receiver, QEvent* e) override;

private:
    void stampPending();
    QAbstractItemView* watchedView(QObject* viewport) const;
    bool armed() const { return m_armed; }

    Watch m_watch;
    bool m_armed = false;
    QElapsedTimer m_clock;
    QPointer<QAbstractItemView> m_viewAtArm;
    QPointer<QAbstractItemModel> m_modelAtArm;
    bool m_modelChanged = false;
    std::vector<QMetaObject::Connection> m_modelWatch;
    int m_frames = 0;
    bool m_rowsPending = false, m_labelPending = false;
    qint64 m_rowsNs = -1, m_labelNs = -1;
    int m_rowsShown = 0;
    int m_depth = 0;
    qint64 m_longestNs = 0;
    QEventLoop* m_loop = nullptr;
};

// How long the thread went without turning its event loop, at any depth
// (a modal dialog's loop and the processEvents() of a progress count): the
// longest gap between the firings of a 1 ms timer, from start() to stop().
// Neither a repaint nor the clerk's click is handled in such a gap, however
// the work inside it is cut into events.
class FreezeClock {
public:
    FreezeClock();
    ~FreezeClock() { delete m_timer; }
    FreezeClock(const FreezeClock&) = delete;
    FreezeClock& operator=(const FreezeClock&) = delete;
    void start();
    double stop();  // the longest gap in ms, the last one (to stop()) included
    int beats() const { return m_beats; }

private:
    QTimer* m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0, m_longest = 0;
    int m_beats = 0;
};

}  // namespace lkbench
