#pragma once
#include <QString>

namespace lk {

// One running copy per program folder: an exclusive lock on a file in the
// folder, held through an open descriptor for the life of the process. The
// system drops it when the process ends in any way, so a killed copy never
// blocks the next start.
class InstanceLock {
public:
    enum class State {
        Locked,         // this copy holds the folder
        HeldElsewhere,  // another running copy holds it
        Failed,         // the lock file cannot be opened or locked (see error())
    };
    // Tries once, without waiting; the folder must exist.
    explicit InstanceLock(const QString& folder);
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    State state() const { return m_state; }
    bool isLocked() const { return m_state == State::Locked; }
    // The errno of the failed open or lock (State::Failed only).
    int error() const { return m_error; }
    QString file() const { return m_file; }

private:
    QString m_file;
    int m_fd = -1;
    State m_state = State::Failed;
    int m_error = 0;
};

}  // namespace lk
