#include "platform/smsmodem.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QPointer>
#include <QThread>
#include <QWindow>
#include <algorithm>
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

// The windows' events while an exchange is waited for. Keys, clicks, input
// method text and drops go nowhere: the windows show the busy cursor, and
// what they would start must not start under the exchange, nor reach the box
// that tells its answer. A close box pressed is kept and honoured once the
// answer has come: left to Qt it would come after the wait, to a window under
// that box, which drops it.
class WaitWatch : public QObject {
public:
    WaitWatch() { QCoreApplication::instance()->installEventFilter(this); }
    ~WaitWatch() override { QCoreApplication::instance()->removeEventFilter(this); }
    WaitWatch(const WaitWatch&) = delete;
    WaitWatch& operator=(const WaitWatch&) = delete;

    // Closes the windows whose close box was pressed meanwhile; true when
    // the program is ending by it.
    bool honourCloses()
    {
        m_waiting = false;
        for (const QPointer<QWindow>& w : m_closes)
            if (w)
                w->close();
        return m_quitting;
    }

protected:
    bool eventFilter(QObject* receiver, QEvent* e) override
    {
        switch (e->type()) {
        case QEvent::Quit:
            m_quitting = true;
            return false;
        case QEvent::ShortcutOverride:
            if (!m_waiting)
                return false;
            e->accept();  // taken by the focus: no shortcut runs
            return true;
        case QEvent::Shortcut:
        case QEvent::InputMethod:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
            return m_waiting;
        case QEvent::Close:
            if (m_waiting && e->spontaneous()) {
                if (auto* w = qobject_cast<QWindow*>(receiver)) {
                    if (std::find(m_closes.begin(), m_closes.end(), w) == m_closes.end())
                        m_closes.push_back(w);
                    e->ignore();
                    return true;
                }
            }
            return false;
        default:
            return m_waiting && e->spontaneous() && e->isInputEvent();
        }
    }

private:
    std::vector<QPointer<QWindow>> m_closes;
    bool m_waiting = true;
    bool m_quitting = false;
};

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
    // The program is ending by a close box pressed during an earlier wait:
    // what its operation goes on to ask is not sent.
    if (m_stopped)
        return 0;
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
    WaitWatch watch;
    QGuiApplication::setOverrideCursor(QCursor(Qt::BusyCursor));
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(answer->mutex);
            if (answer->done)
                break;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    QGuiApplication::restoreOverrideCursor();
    if (watch.honourCloses())
        m_stopped = true;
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
