/*
 * Gives the benchmark its common tools: a median, a cold file cache, a child process whose output
 * is captured, and memory figures from /proc. They work independently, apart from the list that
 * miss() fills and misses() returns by reference. A median of nothing and a memory figure not
 * found are both -1, which ms() prints as a dash.
 */
#include "bench.h"
#include <QFile>
#include <algorithm>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace lkbench {

double median(std::vector<double> v)
{
    if (v.empty())
        return -1;
    // v is a copy, so the caller's order stays. 2, 4, 7, 9 give (4 + 7) / 2 = 5.5.
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

bool dropFileCache()
{
    ::sync();
    // The kernel drops only pages already written back, hence the sync() before.
    QFile f(QStringLiteral("/proc/sys/vm/drop_caches"));
    return f.open(QIODevice::WriteOnly) && f.write("3\n") == 2 && f.flush();
}

namespace {
QStringList g_misses;
}

void miss(const QString& what)
{
    g_misses << what;
}

const QStringList& misses()
{
    return g_misses;
}

QByteArray runChild(const QString& program, const QStringList& args, const QByteArrayList& env)
{
    int out[2];
    if (pipe(out) != 0)
        return {};
    QByteArrayList argv8{QFile::encodeName(program)};
    for (const QString& a : args)
        argv8 << a.toLocal8Bit();
    // Holds pointers into argv8, as envp does into env8, so neither list may change before the
    // spawn.
    std::vector<char*> argv;
    for (QByteArray& a : argv8)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    QByteArrayList env8;
    for (char** e = environ; *e; ++e)
        if (!QByteArray(*e).startsWith("LD_PRELOAD="))
            env8 << QByteArray(*e);
    env8 << env;
    std::vector<char*> envp;
    for (QByteArray& e : env8)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // While the parent holds a write end, read() would never report the end of the output.
    close(out[1]);
    QByteArray said;
    char buf[256];
    // A failed spawn skips the loop and gives an empty result.
    for (ssize_t n; rc == 0 && (n = read(out[0], buf, sizeof buf)) > 0;)
        said.append(buf, n);
    close(out[0]);
    if (rc == 0)
        waitpid(pid, nullptr, 0);
    return said;
}

namespace {
// From "VmRSS: 5120 kB" the field name is cut off and the first word left, 5120, is converted.
qint64 statusKiB(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly))
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith(field))
                return line.mid(qsizetype(qstrlen(field))).trimmed().split(' ').value(0).toLongLong();
    return -1;
}
}  // namespace

qint64 peakKiB()
{
    return statusKiB("VmHWM:");
}

qint64 residentKiB()
{
    return statusKiB("VmRSS:");
}

QString ms(double v, int decimals)
{
    return v < 0 ? QStringLiteral("-") : QString::number(v, 'f', decimals);
}

}  // namespace lkbench
