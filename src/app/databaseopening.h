#pragma once
#include <QObject>
#include <QPointer>
#include <QString>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace lk {

class ProgressTask;

// Opens the database on a worker thread: deriving the key takes longer than
// showing the login dialog. Nothing may use the data module from the moment
// start() is called until wait() has returned.
class DatabaseOpening : public QObject {
    Q_OBJECT
public:
    using ShowProgress = std::function<std::unique_ptr<ProgressTask>(const QString& label, qint64 total)>;

    // `open` opens the data module and throws on failure.
    explicit DatabaseOpening(std::function<void()> open, QObject* parent = nullptr);
    ~DatabaseOpening() override;  // waits for the worker

    void start();
    bool isStarted() const { return m_started; }
    // Blocks until the open has ended, then rethrows its error, if any.
    // Steps of long work meanwhile are shown (see workerProgress()).
    void wait();

    // Where long work of the open (the data module's openProgress) shows its
    // steps: a task made by `show` in this object's thread. Unset: nowhere.
    void setShowProgress(ShowProgress show) { m_show = std::move(show); }
    // A task for the worker; what it is told is shown by a task of `show`,
    // while the login dialog waits as while wait() waits.
    std::unique_ptr<ProgressTask> workerProgress(const QString& label, qint64 total);

signals:
    // The open has ended; delivered in this object's thread, unless wait()
    // has collected it already.
    void finished();

private:
    class WorkerTask;
    // What the worker's task was told last, read in this object's thread.
    struct Steps {
        QString label;
        qint64 total = 0, done = 0;
        bool running = false;  // between the worker task's start and end
        int begun = 0;         // worker tasks begun so far
        bool changed = false;
        bool posted = false;  // a call of showSteps() is on its way
    };
    void stepsChanged();  // on the worker, under m_mutex
    void showSteps();     // in this object's thread

    std::function<void()> m_open;
    std::thread m_worker;
    std::exception_ptr m_error;
    bool m_started = false;
    bool m_waited = false;
    ShowProgress m_show;
    std::unique_ptr<ProgressTask> m_shown;
    int m_shownBegun = 0;
    bool m_showing = false;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    Steps m_steps;
    bool m_ended = false;  // under m_mutex
};

// The data module's openProgress for the program: on the worker of
// `opening`, its workerProgress(); in the thread of the windows, `show`'s task.
std::function<std::unique_ptr<ProgressTask>(const QString&, qint64)>
openProgressFor(DatabaseOpening::ShowProgress show, QPointer<DatabaseOpening> opening);

}  // namespace lk
