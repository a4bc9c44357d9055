#pragma once
#include <QObject>
#include <exception>
#include <functional>
#include <thread>

namespace lk {

// Opens the database on a worker thread: deriving the key takes longer than
// showing the login dialog. Nothing may use the data module from the moment
// start() is called until wait() has returned.
class DatabaseOpening : public QObject {
    Q_OBJECT
public:
    // `open` opens the data module and throws on failure.
    explicit DatabaseOpening(std::function<void()> open, QObject* parent = nullptr);
    ~DatabaseOpening() override;  // waits for the worker

    void start();
    bool isStarted() const { return m_started; }
    // Blocks until the open has ended, then rethrows its error, if any.
    void wait();

signals:
    // The open has ended; delivered in this object's thread.
    void finished();

private:
    std::function<void()> m_open;
    std::thread m_worker;
    std::exception_ptr m_error;
    bool m_started = false;
};

}  // namespace lk
