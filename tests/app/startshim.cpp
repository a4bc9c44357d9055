// Preloaded into the program by the start-up tests (LD_PRELOAD): system
// calls fail as a file system or a kill would have them fail, the calls
// whose order matters are recorded, and the program's message boxes are
// answered at once, their texts recorded (offscreen nobody could click).
// Driven by the environment:
//   LKSHIM_LOG=FILE        one line per event, appended: "fsync PATH",
//                          "fdatasync PATH", "rename FROM TO", "stalled FROM",
//                          "message TEXT", "error TEXT" (line breaks as \n)
//   LKSHIM_FLOCK_ERRNO=N   flock() fails with errno N
//   LKSHIM_NO_TMPFILE=1    open(O_TMPFILE) fails with EOPNOTSUPP, as on a
//                          file system without unnamed files
//   LKSHIM_STALL_RENAME=P  a rename of a file whose name starts with P is
//                          recorded and never returns (the test kills)
#include <QMessageBox>
#include <QString>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

template <class F> F real(const char* name)
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

void record(const std::string& line)
{
    const char* log = std::getenv("LKSHIM_LOG");
    if (!log)
        return;
    static const auto rawOpen = real<int (*)(const char*, int, ...)>("open");
    const int fd = rawOpen(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    const std::string text = line + "\n";
    ssize_t ignored = ::write(fd, text.data(), text.size());
    (void)ignored;
    ::close(fd);
}

std::string pathOf(int fd)
{
    char buf[4096];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = ::readlink(link.c_str(), buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, size_t(n)) : link;
}

std::string absolute(int dirfd, const char* path)
{
    if (path[0] == '/')
        return path;
    return (dirfd == AT_FDCWD ? pathOf(AT_FDCWD) : pathOf(dirfd)) + "/" + path;
}

std::string oneLine(const QString& text)
{
    return QString(text).replace(QLatin1Char('\n'), QStringLiteral("\\n")).toStdString();
}

// The call `name` of the C library, unless it asks for an unnamed file
// where there may be none.
int openThrough(const char* name, const char* path, int flags, va_list ap)
{
    const bool unnamed = (flags & O_TMPFILE) == O_TMPFILE;
    const mode_t mode = (flags & O_CREAT) || unnamed ? mode_t(va_arg(ap, int)) : 0;
    if (unnamed && std::getenv("LKSHIM_NO_TMPFILE")) {
        errno = EOPNOTSUPP;
        return -1;
    }
    return real<int (*)(const char*, int, ...)>(name)(path, flags, mode);
}

void renamed(const std::string& from, const std::string& to)
{
    if (const char* stall = std::getenv("LKSHIM_STALL_RENAME")) {
        const std::string name = from.substr(from.rfind('/') + 1);
        if (name.rfind(stall, 0) == 0) {
            record("stalled " + from);
            for (;;)
                ::pause();
        }
    }
    record("rename " + from + " " + to);
}

}  // namespace

extern "C" {

int flock(int fd, int op)
{
    if (const char* e = std::getenv("LKSHIM_FLOCK_ERRNO")) {
        errno = std::atoi(e);
        return -1;
    }
    return real<int (*)(int, int)>("flock")(fd, op);
}

int fsync(int fd)
{
    record("fsync " + pathOf(fd));
    return real<int (*)(int)>("fsync")(fd);
}

int fdatasync(int fd)
{
    record("fdatasync " + pathOf(fd));
    return real<int (*)(int)>("fdatasync")(fd);
}

int rename(const char* from, const char* to)
{
    renamed(absolute(AT_FDCWD, from), absolute(AT_FDCWD, to));
    return real<int (*)(const char*, const char*)>("rename")(from, to);
}

int renameat(int fromDir, const char* from, int toDir, const char* to)
{
    renamed(absolute(fromDir, from), absolute(toDir, to));
    return real<int (*)(int, const char*, int, const char*)>("renameat")(fromDir, from, toDir, to);
}

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags)
{
    renamed(absolute(fromDir, from), absolute(toDir, to));
    return real<int (*)(int, const char*, int, const char*, unsigned)>("renameat2")(fromDir, from, toDir, to, flags);
}

// Qt makes a save's file and the program probes its data folder with
// open(O_TMPFILE), under either name.
int open(const char* path, int flags, ...)
{
    va_list ap;
    va_start(ap, flags);
    const int fd = openThrough("open", path, flags, ap);
    va_end(ap);
    return fd;
}

int open64(const char* path, int flags, ...)
{
    va_list ap;
    va_start(ap, flags);
    const int fd = openThrough("open64", path, flags, ap);
    va_end(ap);
    return fd;
}

}  // extern "C"

QMessageBox::StandardButton QMessageBox::information(QWidget*, const QString&, const QString& text,
                                                     QMessageBox::StandardButtons, QMessageBox::StandardButton)
{
    record("message " + oneLine(text));
    return QMessageBox::Ok;
}

QMessageBox::StandardButton QMessageBox::critical(QWidget*, const QString&, const QString& text,
                                                  QMessageBox::StandardButtons, QMessageBox::StandardButton)
{
    record("error " + oneLine(text));
    return QMessageBox::Ok;
}
