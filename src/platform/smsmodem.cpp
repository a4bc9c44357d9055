#include "platform/smsmodem.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QPointer>
#include <QThread>
#include <condition_variable>
#include <mutex>

namespace lk {

namespace {

// A modem that throws has not done what was asked: nothing may leave the
// modem's thread but its answer.
int attempt(const std::function<int()>& call)
{
    try {
        return call();
    } catch (...) {
        return 0;
    }
}

}  // namespace

SmsModem::~SmsModem() = default;

void SmsModem::connectInBackground(int port, int baud, QObject*, ConnectDone done)
{
    QString chip;
    const int result = attempt([&] { return Sms_Connection(port, baud, &chip); });
    if (done)
        done(result, chip);
}

// The modem lives on `thread`; jobs reach it in the order given. Answers
// for connectInBackground come back through `home`, in the thread that made
// the worker.
class BackgroundSmsModem::Worker {
public:
    explicit Worker(std::unique_ptr<SmsModem> m) : modem(std::move(m))
    {
        thread.setObjectName(QStringLiteral("sms modem"));
        onThread.moveToThread(&thread);
    }
    ~Worker()
    {
        if (thread.isRunning()) {
            // The last job: the modem closes its port on the thread that opened it.
            post([this] {
                modem.reset();
                QThread::currentThread()->quit();
            });
            thread.wait();
        }
        modem.reset();
    }
    // The thread starts with the first job: with SMS off there is none.
    void post(std::function<void()> job)
    {
        if (!thread.isRunning())
            thread.start();
        QMetaObject::invokeMethod(&onThread, std::move(job), Qt::QueuedConnection);
    }

    std::unique_ptr<SmsModem> modem;
    QThread thread;
    QObject onThread;
    QObject home;
};

BackgroundSmsModem::BackgroundSmsModem(std::unique_ptr<SmsModem> modem)
    : m_worker(std::make_unique<Worker>(std::move(modem)))
{}

BackgroundSmsModem::~BackgroundSmsModem() = default;

int BackgroundSmsModem::wait(std::function<int(SmsModem&)> job)
{
    struct Answer {
        std::mutex mutex;
        std::condition_variable ready;
        bool done = false;
        int result = 0;
    };
    auto answer = std::make_shared<Answer>();
    QAbstractEventDispatcher* caller = QAbstractEventDispatcher::instance();
    Worker* w = m_worker.get();
    w->post([w, answer, caller, job = std::move(job)] {
        const int result = attempt([&] { return job(*w->modem); });
        // Under the lock: the caller cannot go on (and end its dispatcher)
        // before it has been woken.
        std::lock_guard<std::mutex> lock(answer->mutex);
        answer->result = result;
        answer->done = true;
        answer->ready.notify_all();
        if (caller)
            caller->wakeUp();
    });
    const bool windows = caller && qobject_cast<QGuiApplication*>(QCoreApplication::instance())
                         && QThread::currentThread() == QCoreApplication::instance()->thread();
    if (!windows) {
        std::unique_lock<std::mutex> lock(answer->mutex);
        answer->ready.wait(lock, [&] { return answer->done; });
        return answer->result;
    }
    QGuiApplication::setOverrideCursor(QCursor(Qt::BusyCursor));
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(answer->mutex);
            if (answer->done)
                break;
        }
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::WaitForMoreEvents);
    }
    QGuiApplication::restoreOverrideCursor();
    return answer->result;
}

int BackgroundSmsModem::Sms_Connection(int port, int baud, QString* chipName)
{
    QString chip;
    const int result = wait([&chip, port, baud](SmsModem& m) { return m.Sms_Connection(port, baud, &chip); });
    if (result != 0 && chipName)
        *chipName = chip;
    return result;
}

int BackgroundSmsModem::Sms_Send(const QString& mobile, const QString& text)
{
    return wait([mobile, text](SmsModem& m) { return m.Sms_Send(mobile, text); });
}

void BackgroundSmsModem::connectInBackground(int port, int baud, QObject* context, ConnectDone done)
{
    // Only ever followed in the thread it was made in.
    auto receiver = std::make_shared<QPointer<QObject>>(context);
    Worker* w = m_worker.get();
    w->post([w, port, baud, receiver, done = std::move(done)] {
        QString chip;
        const int result = attempt([&] { return w->modem->Sms_Connection(port, baud, &chip); });
        QMetaObject::invokeMethod(
            &w->home,
            [receiver, done, result, chip] {
                if (*receiver && done)
                    done(result, chip);
            },
            Qt::QueuedConnection);
    });
}

}  // namespace lk
