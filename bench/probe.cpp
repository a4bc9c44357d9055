// Loaded into a program the benchmark starts (LD_PRELOAD, with LKBENCH_PROBE
// set): once the dialog named "loginfm" has painted and its frame is handed
// over, prints the monotonic clock and the peak resident size, and ends the
// process. The program's designed wait before its login dialog (the main
// window's timer "Timer2") is set to nothing, so the figure shows the work.
#include <QApplication>
#include <QFile>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

void report()
{
    // The peak of this program image (getrusage would include the parent's
    // peak inherited through fork).
    long peakKiB = 0;
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly))
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("VmHWM:"))
                peakKiB = line.mid(6).trimmed().split(' ').value(0).toLong();
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    std::printf("shown %lld %ld\n", qint64(now.tv_sec) * 1000000000 + now.tv_nsec, peakKiB);
    std::fflush(stdout);
    std::_Exit(0);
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
            QTimer::singleShot(0, &report);
        }
        return false;
    }

private:
    bool m_seen = false;
};

void install()
{
    if (qEnvironmentVariableIsSet("LKBENCH_PROBE"))
        qApp->installEventFilter(new LoginWatch(qApp));
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(install)
