#include "base/stagedfile.h"
#include "base/errors.h"
#include "base/paths.h"
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lk {

namespace {

// What a cut-short write leaves: nothing yet, or the start of a workbook
// (a zip file), of a PDF or of the settings.
bool holdsWhatWeWrite(int fd, off_t size)
{
    if (size == 0)
        return true;
    char head[8] = {};
    const ssize_t n = ::pread(fd, head, sizeof head, 0);
    const auto startsWith = [&](const char* what) {
        const size_t len = std::strlen(what);
        return n >= ssize_t(len) && std::memcmp(head, what, len) == 0;
    };
    return startsWith("PK\x03\x04") || startsWith("%PDF-") || startsWith("[Judge]\n");
}

qint64 steadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The longest file name the folder takes, in bytes.
qsizetype longestName(const QString& folder)
{
    const long n = ::pathconf(QFile::encodeName(folder).constData(), _PC_NAME_MAX);
    return n > 0 ? qsizetype(n) : 255;
}

// ".<base>.XXXXXX.tmp" for the target's name, within `longest` bytes: a long
// base gives way, whole characters at a time, so that any name the folder
// takes can be staged and the sweep still knows the name for one of ours.
QString stagedName(const QFileInfo& target, qsizetype longest)
{
    static constexpr qsizetype kAdded = sizeof(".") - 1 + sizeof(".XXXXXX.tmp") - 1;
    QString base = target.completeBaseName();
    if (base.isEmpty())
        base = target.fileName();
    while (base.size() > 1 && QFile::encodeName(base).size() + kAdded > longest) {
        base.chop(1);
        if (base.back().isHighSurrogate())
            base.chop(1);
    }
    return QStringLiteral(".") + base + QStringLiteral(".XXXXXX.tmp");
}

}  // namespace

StagedFile::StagedFile(const QString& target, Clock clock)
    : m_target(QFileInfo(target).absoluteFilePath()), m_clock(clock ? std::move(clock) : Clock(steadyMs))
{
    const QFileInfo ti(m_target);
    const QString folder = ti.absolutePath();
    // What can never become the target is said before anything is written.
    const qsizetype longest = longestName(folder);
    const int refused = ti.isDir() ? EISDIR : QFile::encodeName(ti.fileName()).size() > longest ? ENAMETOOLONG : 0;
    if (refused)
        throw AppError(QStringLiteral("无法保存文件“%1”：%2").arg(m_target, systemCause(refused)));
    sweep(folder);
    QByteArray name = QFile::encodeName(folder + QLatin1Char('/') + stagedName(ti, longest));
    const int fd = ::mkostemps(name.data(), 4, O_CLOEXEC);
    if (fd < 0)
        throw AppError(QStringLiteral("无法在“%1”中创建文件：%2").arg(folder, systemCause(errno)));
    // A sweep elsewhere leaves a locked file alone; the system drops the lock
    // when this program ends in any way.
    ::flock(fd, LOCK_EX | LOCK_NB);
    m_fd = fd;
    m_path = QFile::decodeName(name);
    m_touchedAt = m_clock();
}

StagedFile::~StagedFile()
{
    if (!m_committed)
        ::unlink(QFile::encodeName(m_path).constData());
    if (m_fd >= 0)
        ::close(m_fd);
}

void StagedFile::keepAlive()
{
    if (m_fd < 0)
        return;
    const qint64 now = m_clock();
    if (now - m_touchedAt < kKeepAliveMs)
        return;
    ::futimens(m_fd, nullptr);
    m_touchedAt = now;
}

void StagedFile::commit()
{
    // The temporary file is private; the target gets the usual rights, or
    // keeps its own.
    const QFileInfo ti(m_target);
    QFile::setPermissions(m_path, ti.exists() ? ti.permissions() : m_newTargetPermissions);
    // On the disk before its name is: a power cut after the rename never
    // leaves the target empty.
    if (::fsync(m_fd) != 0 || !renameSafely(m_path, m_target))
        throw AppError(QStringLiteral("无法保存文件“%1”：%2").arg(m_target, systemCause(errno)));
    m_committed = true;
    ::close(m_fd);
    m_fd = -1;
}

bool StagedFile::isTemporaryNameOf(const QString& target, const QString& fileName)
{
    const QFileInfo ti(QFileInfo(target).absoluteFilePath());
    const QString form = stagedName(ti, longestName(ti.absolutePath()));
    const qsizetype x = form.lastIndexOf(QStringLiteral("XXXXXX"));
    const QRegularExpression own(QLatin1Char('^') + QRegularExpression::escape(form.left(x))
                                 + QStringLiteral("[A-Za-z0-9]{6}") + QRegularExpression::escape(form.mid(x + 6))
                                 + QLatin1Char('$'));
    return own.match(fileName).hasMatch();
}

bool StagedFile::removeLeftover(const QString& path, bool anyAge)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat st {};
    const bool ours = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid()
                      && (anyAge || QDateTime::currentSecsSinceEpoch() - qint64(st.st_mtime) >= kStaleAfterSecs)
                      && holdsWhatWeWrite(fd, st.st_size);
    // A running write holds the lock; where locks are not kept (some
    // shares) it is told by its touches.
    const bool free = ours && (::flock(fd, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK);
    const bool removed = free && ::unlink(name.constData()) == 0;
    ::close(fd);
    return removed;
}

int StagedFile::sweep(const QString& folder)
{
    static const QRegularExpression ours(QStringLiteral("^\\..+\\.[A-Za-z0-9]{6}\\.tmp$"));
    int removed = 0;
    const QFileInfoList entries =
        QDir(folder).entryInfoList({QStringLiteral(".*.tmp")}, QDir::Files | QDir::Hidden | QDir::NoSymLinks);
    for (const QFileInfo& fi : entries)
        if (ours.match(fi.fileName()).hasMatch() && removeLeftover(fi.absoluteFilePath(), false))
            ++removed;
    return removed;
}

}  // namespace lk
