/*
 * Locates the program's files under one folder and writes files so that they survive a crash. The
 * folder is process-wide state, and the named paths are built from it on each call. Copying goes
 * through a part file, flushes and a rename, while the remaining helpers clean file names, finish
 * short writes and probe whether a folder can be written.
 */
#include "base/paths.h"
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lk {

namespace {
QString& folder()
{
    static QString f;
    return f;
}
}  // namespace

void setProgramFolder(const QString& dir)
{
    folder() = QDir::cleanPath(QFileInfo(dir).absoluteFilePath());
}

QString programFolder()
{
    // Falls back to the executable's folder, which Qt knows only once the application object
    // exists; call setProgramFolder earlier to override it.
    if (folder().isEmpty())
        setProgramFolder(QCoreApplication::applicationDirPath());
    return folder();
}

QString programPath(const QString& rel)
{
    return programFolder() + QLatin1Char('/') + rel;
}

QString databaseFile()
{
    return programPath(QStringLiteral("dat/qmtdemo.db"));
}
QString databaseKeyFile()
{
    return programPath(QStringLiteral("lodgekeel.key"));
}
QString settingsFile()
{
    return programPath(QStringLiteral("lodgekeel.ini"));
}

QString plainFileName(const QString& name)
{
    QString n = name;
    // Backslashes count as separators too: "C:\pics\a.jpg" gives "a.jpg", and a name that ends in
    // a separator gives "".
    n.replace(QLatin1Char('\\'), QLatin1Char('/'));
    n = n.section(QLatin1Char('/'), -1).trimmed();
    if (n == QLatin1String(".") || n == QLatin1String(".."))
        return QString();
    n.remove(QChar(0));
    return n;
}

namespace {

bool syncPath(const QString& path, int flags)
{
    const int fd = ::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

QString folderOf(const QString& file)
{
    return QFileInfo(file).absolutePath();
}

}  // namespace

bool syncFolder(const QString& folder)
{
    return syncPath(folder, O_RDONLY | O_DIRECTORY);
}

bool renameSafely(const QString& from, const QString& to)
{
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        return false;
    // Either name is whole after a power cut; the flush makes the new one last.
    syncFolder(folderOf(to));
    // The flush's result is not passed on, because the rename has already taken effect.
    return true;
}

bool copyFileSafely(const QString& from, const QString& to, const std::function<bool(const QString&)>& accept,
                    const std::function<void(qint64, qint64)>& copied)
{
    const QString part = to + QStringLiteral(".part");
    QFile::remove(part);
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    bool ok = false;
    {
        QFile out(part);
        // NewOnly refuses an existing file, hence the removal of a leftover part above; the
        // permissions apply from creation on.
        if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly, kOwnerOnly))
            return false;
        ok = true;
        while (ok && !in.atEnd()) {
            const QByteArray chunk = in.read(1 << 20);
            // An empty chunk before the end of the source is a read error, and stopping here also
            // keeps the loop from running forever.
            ok = !chunk.isEmpty() && out.write(chunk) == chunk.size();
            if (ok && copied)
                copied(in.pos(), in.size());
        }
        // flush() hands Qt's buffer to the system first, since fsync sees only what has arrived
        // there. The size check catches a source that changed length meanwhile.
        ok = ok && out.flush() && ::fsync(out.handle()) == 0 && out.size() == in.size();
    }
    // The part is closed by now, so accept can open it by name. The first failure skips the rest,
    // so `to` is replaced only after all checks pass.
    ok = ok && (!accept || accept(part)) && syncFolder(folderOf(to)) && renameSafely(part, to);
    if (!ok)
        QFile::remove(part);
    return ok;
}

int writeFully(int fd, const char* data, qsizetype size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(size));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n < 0 ? errno : ENOSPC;
        data += n;
        size -= n;
    }
    return 0;
}

int folderWriteError(const QString& folder)
{
    const QByteArray dir = QFile::encodeName(folder);
    struct stat st {};
    if (::stat(dir.constData(), &st) != 0)
        return errno;
    if (!S_ISDIR(st.st_mode))
        return ENOTDIR;
    int fd = ::open(dir.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
        return 0;
    }
    // These errors mean that unnamed files are not supported here, so a named probe decides; any
    // other error is the answer itself.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
        return errno;
    QByteArray probe = dir + "/.lodgekeel-probe-XXXXXX";
    fd = ::mkostemp(probe.data(), O_CLOEXEC);
    if (fd < 0)
        return errno;
    ::close(fd);
    ::unlink(probe.constData());
    return 0;
}

}  // namespace lk
