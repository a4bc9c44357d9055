#include "app/databaseopening.h"

namespace lk {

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
        QMetaObject::invokeMethod(this, [this] { emit finished(); }, Qt::QueuedConnection);
    });
}

void DatabaseOpening::wait()
{
    start();
    if (m_worker.joinable())
        m_worker.join();
    if (m_error)
        std::rethrow_exception(m_error);
}

}  // namespace lk
