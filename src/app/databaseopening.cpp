#include "app/databaseopening.h"
#include "base/services.h"
#include <QCoreApplication>
#include <QThread>

namespace lk {

// The worker's side of a task: each call notes the step and has it shown in
// the opening's thread, which may be waiting in wait() or in the login
// dialog's event loop.
class DatabaseOpening::WorkerTask : public ProgressTask {
public:
    WorkerTask(DatabaseOpening* opening, const QString& label, qint64 total) : m_opening(opening)
    {
        const std::lock_guard lock(m_opening->m_mutex);
        Steps& s = m_opening->m_steps;
        s = {label, total, 0, true, s.begun + 1, s.changed, s.posted};
        m_opening->stepsChanged();
    }
    ~WorkerTask() override
    {
        const std::lock_guard lock(m_opening->m_mutex);
        m_opening->m_steps.running = false;
        m_opening->stepsChanged();
    }
    void setLabel(const QString& text) override
    {
        const std::lock_guard lock(m_opening->m_mutex);
        m_opening->m_steps.label = text;
        m_opening->stepsChanged();
    }
    bool advance(qint64 done) override
    {
        const std::lock_guard lock(m_opening->m_mutex);
        m_opening->m_steps.done = done;
        m_opening->stepsChanged();
        return true;
    }
    bool cancelled() const override { return false; }

private:
    DatabaseOpening* m_opening;
};

DatabaseOpening::DatabaseOpening(std::function<void()> open, QObject* parent)
    : QObject(parent), m_open(std::move(open))
{
}

DatabaseOpening::~DatabaseOpening()
{
    // Joined before QObject's destructor drops the pending finished().
    if (m_worker.joinable())
        m_worker.join();
}

void DatabaseOpening::start()
{
    if (m_started)
        return;
    m_started = true;
    m_worker = std::thread([this] {
        try {
            m_open();
        } catch (...) {
            m_error = std::current_exception();
        }
        {
            const std::lock_guard lock(m_mutex);
            m_ended = true;
        }
        m_wake.notify_all();
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (!m_waited)
                    emit finished();
            },
            Qt::QueuedConnection);
    });
}

void DatabaseOpening::wait()
{
    start();
    m_waited = true;
    {
        // Shows the worker's steps while it works; without any, just waits.
        std::unique_lock lock(m_mutex);
        while (!m_ended) {
            m_wake.wait(lock, [this] { return m_ended || m_steps.changed; });
            if (m_steps.changed) {
                lock.unlock();
                showSteps();
                lock.lock();
            }
        }
    }
    if (m_worker.joinable())
        m_worker.join();
    showSteps();  // the last step, and the task closed
    if (m_error)
        std::rethrow_exception(m_error);
}

std::unique_ptr<ProgressTask> DatabaseOpening::workerProgress(const QString& label, qint64 total)
{
    return std::make_unique<WorkerTask>(this, label, total);
}

void DatabaseOpening::stepsChanged()
{
    m_steps.changed = true;
    m_wake.notify_all();
    if (!m_steps.posted) {
        m_steps.posted = true;
        QMetaObject::invokeMethod(this, [this] { showSteps(); }, Qt::QueuedConnection);
    }
}

void DatabaseOpening::showSteps()
{
    if (m_showing) {
        // A task being made lets events through (its dialog shows at once):
        // the call below reads the steps again when it is made.
        const std::lock_guard lock(m_mutex);
        m_steps.posted = false;
        return;
    }
    m_showing = true;
    for (;;) {
        Steps now;
        {
            const std::lock_guard lock(m_mutex);
            m_steps.posted = false;
            m_steps.changed = false;
            now = m_steps;
        }
        // Every task the worker began is shown, also one that ended before
        // this thread came to it.
        if (now.begun != m_shownBegun && m_show) {
            m_shown.reset();
            m_shown = m_show(now.label, now.total);
            m_shownBegun = now.begun;
        }
        if (m_shown) {
            m_shown->setLabel(now.label);
            m_shown->advance(now.done);
        }
        if (!now.running)
            m_shown.reset();
        const std::lock_guard lock(m_mutex);
        if (!m_steps.changed)
            break;
    }
    m_showing = false;
}

std::function<std::unique_ptr<ProgressTask>(const QString&, qint64)>
openProgressFor(DatabaseOpening::ShowProgress show, QPointer<DatabaseOpening> opening)
{
    return [show = std::move(show), opening](const QString& label, qint64 total) -> std::unique_ptr<ProgressTask> {
        if (opening && QThread::currentThread() != opening->thread())
            return opening->workerProgress(label, total);
        if (QThread::currentThread() == qApp->thread() && show)
            return show(label, total);
        return nullptr;
    };
}

}  // namespace lk
