#include "base/instancelock.h"
#include <QFile>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace lk {

InstanceLock::InstanceLock(const QString& folder) : m_file(folder + QStringLiteral("/lodgekeel.lock"))
{
    // Close-on-exec: a program started from here (a viewer, the desktop
    // opener) must not keep the folder locked after this copy ends.
    const int fd = ::open(QFile::encodeName(m_file).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return;
    }
    m_fd = fd;
}

InstanceLock::~InstanceLock()
{
    if (m_fd >= 0)
        ::close(m_fd);  // drops the lock; the file stays for the next start
}

}  // namespace lk
