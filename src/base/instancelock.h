#pragma once
#include <QString>

namespace lk {

// One running copy per program folder: an exclusive lock on a file in the
// folder, held through an open descriptor for the life of the process. The
// system drops it when the process ends in any way, so a killed copy never
// blocks the next start.
class InstanceLock {
public:
    // Tries once, without waiting; the folder must exist.
    explicit InstanceLock(const QString& folder);
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // False when another copy holds the folder (or the lock file cannot be made).
    bool isLocked() const { return m_fd >= 0; }
    QString file() const { return m_file; }

private:
    QString m_file;
    int m_fd = -1;
};

}  // namespace lk
