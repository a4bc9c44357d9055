#include "base/instancelock.h"
#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace lk {

InstanceLock::InstanceLock(const QString& folder) : m_file(folder + QStringLiteral("/lodgekeel.lock"))
{
    // Close-on-exec: a program started from here (a viewer, the desktop
    // opener) must not keep the folder locked after this copy ends.
    const int fd = ::open(QFile::encodeName(m_file).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        m_error = errno;
        return;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        ::close(fd);
        if (err == EWOULDBLOCK) {
            m_state = State::HeldElsewhere;
            return;
        }
        // Only a lock someone holds means another copy: anything else is a
        // file system that cannot lock (EINVAL, ENOLCK, ...).
        m_error = err == EINVAL ? ENOLCK : err;
        return;
    }
    m_fd = fd;
    m_state = State::Locked;
}

InstanceLock::~InstanceLock()
{
    if (m_fd >= 0)
        ::close(m_fd);  // drops the lock; the file stays for the next start
}

}  // namespace lk
