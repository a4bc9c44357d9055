#include "bench.h"
#include <QFile>
#include <algorithm>
#include <unistd.h>

namespace lkbench {

double median(std::vector<double> v)
{
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

bool dropFileCache()
{
    ::sync();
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

QString ms(double v, int decimals)
{
    return v < 0 ? QStringLiteral("-") : QString::number(v, 'f', decimals);
}

}  // namespace lkbench
