/*
 * Creates file system trouble for tests: read-only paths, a small disk, a file size limit, and
 * also a capture of stderr. Each guard sets its condition up in the constructor and undoes it in
 * the destructor, so the condition lasts as long as the object. The mounts need root; ReadOnlyPath
 * and WritableFile have another way for ordinary users, while SmallDisk just reports that it isn't
 * ok().
 */
#include "support/filesystem.h"
#include "db/tdbhouse.h"
#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <cstdlib>
#include <csignal>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace lk::test {

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

ReadOnlyPath::ReadOnlyPath(const QString& path) : m_path(path)
{
    const QByteArray p = QFile::encodeName(path);
    // Root ignores permission bits, so chmod wouldn't stop it; a read-only bind mount does. It
    // takes two calls, since the kernel doesn't apply MS_RDONLY on the first bind.
    if (::geteuid() == 0) {
        if (::mount(p.constData(), p.constData(), nullptr, MS_BIND, nullptr) != 0)
            return;
        m_mounted = true;
        m_ok = ::mount(nullptr, p.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
        return;
    }
    struct stat st {};
    if (::stat(p.constData(), &st) != 0)
        return;
    m_mode = st.st_mode & 07777;
    m_ok = ::chmod(p.constData(), m_mode & ~0222u) == 0;
}

ReadOnlyPath::~ReadOnlyPath()
{
    const QByteArray p = QFile::encodeName(m_path);
    if (m_mounted)
        ::umount2(p.constData(), MNT_DETACH);
    else if (m_ok)
        ::chmod(p.constData(), m_mode);
}

WritableFile::WritableFile(const QString& path) : m_path(path)
{
    if (::geteuid() != 0) {
        m_ok = ::access(QFile::encodeName(path).constData(), W_OK) == 0;
        return;
    }
    const QByteArray p = QFile::encodeName(path);
    m_mounted = ::mount(p.constData(), p.constData(), nullptr, MS_BIND, nullptr) == 0;
    // The remount without MS_RDONLY makes this one file writable inside a folder mounted
    // read-only.
    m_ok = m_mounted && ::mount(nullptr, p.constData(), nullptr, MS_REMOUNT | MS_BIND, nullptr) == 0
           && ::access(p.constData(), W_OK) == 0;
}

WritableFile::~WritableFile()
{
    if (m_mounted)
        ::umount2(QFile::encodeName(m_path).constData(), MNT_DETACH);
}

SmallDisk::SmallDisk(const QString& folder, qint64 bytes) : m_folder(folder)
{
    const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0700";
    m_ok = ::geteuid() == 0
           && ::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, options.constData()) == 0;
}

SmallDisk::~SmallDisk()
{
    if (m_ok)
        ::umount2(QFile::encodeName(m_folder).constData(), MNT_DETACH);
}

std::unique_ptr<SmallDisk> SmallDisk::holding(const QString& file, qint64 room)
{
    // Read before the mount, which hides the folder's old contents until it is undone.
    const QByteArray data = fileBytes(file);
    auto disk = std::make_unique<SmallDisk>(QFileInfo(file).absolutePath(), data.size() + room);
    if (!disk->ok())
        return disk;
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size() || !f.flush()) {
        f.close();
        disk.reset(new SmallDisk(QString(), 0));  // unmounted by the old one's end; ok() is false
    }
    return disk;
}

void SmallDisk::fill(const QString& fileName, qint64 leave) const
{
    QFile f(m_folder + "/" + fileName);
    if (!f.open(QIODevice::WriteOnly))
        return;
    const QByteArray block(4096, 'x');
    const auto left = [this] {
        struct statvfs fs {};
        return ::statvfs(QFile::encodeName(m_folder).constData(), &fs) == 0 ? qint64(fs.f_bavail) * qint64(fs.f_frsize)
                                                                            : 0;
    };
    // Flushed block by block so that left() sees the space taken. With 12288 bytes free and leave
    // 10000, one block is written and 8192 remain, so the rest can be up to a block below leave.
    while (left() > leave && f.write(block) == block.size() && f.flush()) {
    }
}

std::unique_ptr<SmallDisk> databaseOnSmallDisk(Tdbhouse& db, const QByteArray& key, qint64 spare)
{
    const QString file = db.path();
    db.close();
    auto disk = SmallDisk::holding(file, spare);
    // On failure the database opens again from its original folder and null is returned; on
    // success the disk must outlive the use of db.
    if (!disk->ok())
        disk.reset();
    db.open(file, key);
    return disk;
}

StderrCapture::StderrCapture()
{
    char name[] = "/tmp/lkstderrXXXXXX";
    m_file = ::mkstemp(name);
    ::unlink(name);
    // Sends text buffered earlier to the old stderr before descriptor 2 is redirected.
    std::fflush(stderr);
    m_saved = ::dup(2);
    ::dup2(m_file, 2);
}

StderrCapture::~StderrCapture()
{
    stop();
}

void StderrCapture::stop()
{
    // Both lines() and the destructor come here; -1 marks a capture that has already ended.
    if (m_saved < 0)
        return;
    std::fflush(stderr);
    ::dup2(m_saved, 2);
    ::close(m_saved);
    m_saved = -1;
    ::lseek(m_file, 0, SEEK_SET);
    char buf[4096];
    for (ssize_t n; (n = ::read(m_file, buf, sizeof buf)) > 0;)
        m_text.append(buf, n);
    ::close(m_file);
}

QList<QByteArray> StderrCapture::lines()
{
    stop();
    QList<QByteArray> out = m_text.split('\n');
    while (!out.isEmpty() && out.last().isEmpty())
        out.removeLast();
    return out;
}

FileSizeLimit::FileSizeLimit(qint64 bytes)
{
    struct rlimit limit {};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    m_saved = limit.rlim_cur;
    // By default SIGXFSZ ends the process; ignored, it lets the oversized write fail with an error
    // instead.
    m_handler = std::signal(SIGXFSZ, SIG_IGN);
    // Only the soft limit is lowered, so the destructor can raise it again without privileges.
    limit.rlim_cur = rlim_t(bytes);
    ::setrlimit(RLIMIT_FSIZE, &limit);
}

FileSizeLimit::~FileSizeLimit()
{
    struct rlimit limit {};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = rlim_t(m_saved);
    ::setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, m_handler);
}

}  // namespace lk::test
