// Loaded into a program the benchmark starts (LD_PRELOAD, with LKBENCH_PROBE
// set): notes the monotonic clock and the peak resident size once the dialog
// named "loginfm" has painted and its frame is handed over; then, where the
// program opens its database behind that dialog, waits for that open to end
// (what a clerk's memory check sees while the dialog waits), prints both
// figures and ends the process. The program's designed wait before its login
// dialog (the main window's timer "Timer2") is set to nothing, so the figure
// shows the work.
#include <QApplication>
#include <QFile>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

// The peak of this program image (getrusage would include the parent's peak
// inherited through fork).
long peakKiB()
{
    long kib = 0;
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly))
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("VmHWM:"))
                kib = line.mid(6).trimmed().split(' ').value(0).toLong();
    return kib;
}

qint64 monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// The program's open of its database, started once its login dialog has
// painted: an object of this class with a signal finished().
QObject* databaseOpening()
{
    for (QWidget* top : QApplication::topLevelWidgets())
        for (QObject* o : top->findChildren<QObject*>())
            if (qstrcmp(o->metaObject()->className(), "lk::DatabaseOpening") == 0)
                return o;
    return nullptr;
}

class LoginWatch : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (!o->isWidgetType())
            return false;
        if (e->type() == QEvent::Show && o->objectName() == QLatin1String("Formmain")) {
            if (auto* wait = o->findChild<QTimer*>(QStringLiteral("Timer2")))
                wait->setInterval(0);
        } else if (e->type() == QEvent::Paint && !m_seen && o->objectName() == QLatin1String("loginfm")) {
            m_seen = true;
            QTimer::singleShot(0, this, [this] { painted(); });
        }
        return false;
    }

private:
    void painted()
    {
        m_shownNs = monotonicNs();
        m_shownKiB = peakKiB();
        QObject* opening = databaseOpening();
        if (!opening) {
            settle(0);
            return;
        }
        // Connected after the main window's own handler of the same signal,
        // so the timer starts once the program has taken the open's result.
        auto* ended = new QTimer(this);
        ended->setSingleShot(true);
        ended->setInterval(20);  // a few turns for what the end posted
        connect(ended, &QTimer::timeout, this, [this] { report(1); });
        if (!connect(opening, SIGNAL(finished()), ended, SLOT(start()))) {
            settle(0);
            return;
        }
        // Bounded: an open that never ends still gets a report, marked so.
        QTimer::singleShot(30000, this, [this] { report(-1); });
    }

    // Without an open (the bare dialog): the same few turns of the event loop
    // as after the end of one, so both sides are read alike.
    void settle(int opened)
    {
        QTimer::singleShot(0, this, [this, opened] {
            QTimer::singleShot(20, this, [this, opened] { report(opened); });
        });
    }

    void report(int opened)
    {
        std::printf("shown %lld %ld %ld %d\n", m_shownNs, m_shownKiB, peakKiB(), opened);
        std::fflush(stdout);
        std::_Exit(0);
    }

    bool m_seen = false;
    qint64 m_shownNs = 0;
    long m_shownKiB = 0;
};

void install()
{
    if (qEnvironmentVariableIsSet("LKBENCH_PROBE"))
        qApp->installEventFilter(new LoginWatch(qApp));
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(install)
