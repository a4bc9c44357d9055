#pragma once
// What the parts of the benchmark share: options, medians, the cold start of
// a run, and the list of targets missed.
#include <QByteArrayList>
#include <QDate>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <vector>

namespace lkbench {

struct Options {
    int runs = 7;            // warm runs of each window, rounds of each statement
    bool dropCaches = true;  // drop the system's file cache before each cold run
    QRegularExpression only{QStringLiteral(".*")};  // figures whose names match
    QStringList sections{"windows", "export", "statements", "saves", "memory", "startup"};
    bool has(const char* section) const { return sections.contains(QLatin1String(section)); }
};

double median(std::vector<double> v);

// Empties the system's file cache (root only); false when not permitted.
bool dropFileCache();

// A target missed, printed again at the end; the exit code is 3 when any.
void miss(const QString& what);
const QStringList& misses();

// Starts program with args (and env added to this process's, without its
// LD_PRELOAD) and returns what it wrote to stdout; its stderr is dropped.
// The child is spawned without copying this process's (large) memory map.
QByteArray runChild(const QString& program, const QStringList& args, const QByteArrayList& env = {});

// VmHWM and VmRSS of this process, in KiB (the peak of this program image:
// getrusage would include a parent's peak inherited through fork).
qint64 peakKiB();
qint64 residentKiB();

// "12.3" for figures, "-" for a figure not taken (< 0).
QString ms(double v, int decimals = 1);

}  // namespace lkbench
