// lkbench: what the clerk waits for, on a filled office, against a bare Qt
// program over bare SQLite doing the same. See doc/benchmark.md.
//
//   lkbench [--rooms N] [--areas N] [--tenants N] [--years N | --lines N] [--runs N]
//           [--keep DIR | --reuse DIR] [--only REGEX] [--sections LIST] [--drop-caches yes|no]
//           [--from-version1 yes]
#include "bench.h"
#include "memory.h"
#include "office.h"
#include "paintclock.h"
#include "startup.h"
#include "statements.h"
#include "windows.h"
#include "app/application.h"
#include "base/paths.h"
#include "db/tdbhouse.h"
#include "db/query.h"
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFontDatabase>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>
#include <sqlite3.h>

using namespace lk;
using namespace lkbench;

namespace {

// The same bytes encrypt the office and go into its key file. Program is later handed a closed
// database and no key, so the two must stay equal.
const char kKey[] = "bench-key";

QString machine()
{
    QString cpu;
    QFile info(QStringLiteral("/proc/cpuinfo"));
    // Files under /proc report size 0, so a loop on atEnd() would stop at once, while readAll()
    // still gets the text.
    if (info.open(QIODevice::ReadOnly))
        for (const QByteArray& line : info.readAll().split('\n'))
            if (line.startsWith("model name")) {
                cpu = QString::fromUtf8(line.mid(line.indexOf(':') + 1).trimmed());
                break;
            }
    qint64 memKiB = 0;
    QFile mem(QStringLiteral("/proc/meminfo"));
    // The first line is MemTotal, whose label with its colon takes 9 characters. A rest of
    // "16384000 kB" gives 16384000, which divided by 1048576 is 15.6 and prints as 16 GB.
    if (mem.open(QIODevice::ReadOnly))
        memKiB = mem.readLine().mid(9).trimmed().split(' ').value(0).toLongLong();
    return QStringLiteral("%1, %2 cores, %3 GB, Qt %4, SQLCipher's SQLite %5")
        .arg(cpu)
        .arg(QThread::idealThreadCount())
        .arg(double(memKiB) / 1048576.0, 0, 'f', 0)
        .arg(QLatin1String(qVersion()), QLatin1String(sqlite3_libversion()));
}

// Expects SQL that yields a number in its first row and column. Callers pass count(*), which gives
// a row even for an empty table, so the row count isn't checked.
qint64 count(Tdbhouse& db, const char* sql)
{
    Query q(db, QString::fromUtf8(sql));
    q.open();
    return q.result()->rows.integer(0, 0);
}

int usage(const char* argv0)
{
    std::fprintf(stderr,
                 "usage: %s [--rooms N] [--areas N] [--tenants N] [--years N | --lines N] [--runs N]\n"
                 "          [--keep DIR | --reuse DIR] [--only REGEX]\n"
                 "          [--sections windows,export,statements,saves,memory,startup]\n"
                 "          [--drop-caches yes|no] [--from-version1 yes]\n",
                 argv0);
    return 1;
}

}  // namespace

int main(int argc, char** argv)
{
    // Qt picks its platform plugin while the application object is built, so this must come before
    // BenchApp. A platform set by the caller wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    BenchApp app(argc, argv);
    // As the program itself starts: Chinese locale, its font.
    auto asTheProgram = [] {
        useChineseLocale();
        if (QFontDatabase::families().contains(QStringLiteral("Noto Sans CJK SC"))) {
            QFont f(QStringLiteral("Noto Sans CJK SC"));
            f.setPointSize(10);
            QApplication::setFont(f);
        }
    };
    // Must come before the option loop, which doesn't know --memory-child and would answer with
    // the usage text. runMemory starts this process anew for each of its runs.
    if (app.arguments().size() == 3 && app.arguments()[1] == QLatin1String("--memory-child")) {
        asTheProgram();
        return memoryChild(app.arguments()[2]);
    }
    OfficeSize size;
    Options o;
    QString keep, reuse;
    bool fromVersion1 = false;
    const QStringList args = app.arguments();
    // The program name plus whole option-value pairs makes an odd count. "lkbench --rooms 50
    // --runs" has 4 arguments, so it stops here; the loop would silently skip the last one.
    if (args.size() % 2 == 0)
        return usage(argv[0]);
    for (int i = 1; i + 1 < args.size(); i += 2) {
        const QString k = args[i], v = args[i + 1];
        // toInt() gives 0 for text that isn't a number, so "--rooms abc" and "--rooms -5" both
        // become 1. Of the numeric options, only --lines may be 0.
        if (k == "--rooms")
            size.rooms = std::max(1, v.toInt());
        else if (k == "--areas")
            size.areas = std::max(1, v.toInt());
        else if (k == "--tenants")
            size.tenants = std::max(1, v.toInt());
        else if (k == "--years")
            size.years = std::max(1, v.toInt());
        else if (k == "--lines")
            size.lines = std::max<qint64>(0, v.toLongLong());
        else if (k == "--runs")
            o.runs = std::max(1, v.toInt());
        else if (k == "--keep")
            keep = v;
        else if (k == "--reuse")
            reuse = v;
        else if (k == "--only")
            o.only = QRegularExpression(v);
        else if (k == "--sections")
            o.sections = v.split(QLatin1Char(','));
        else if (k == "--drop-caches")
            o.dropCaches = v == "yes";
        else if (k == "--from-version1")
            fromVersion1 = v == "yes";
        else
            return usage(argv[0]);
    }

    // Lives until main returns, so that the startup section still finds the office there; the
    // folder is then deleted. When both --reuse and --keep are given, --reuse wins.
    QTemporaryDir tmp;
    const QString home = !reuse.isEmpty() ? reuse : !keep.isEmpty() ? keep : tmp.path();
    setProgramFolder(home);
    Tdbhouse db;
    std::printf("# lkbench, %s\n\nmachine: %s\n", qPrintable(QDate::currentDate().toString(Qt::ISODate)),
                qPrintable(machine()));
    // The size options and --from-version1 act only in this branch; a reused office is measured as
    // it stands.
    if (reuse.isEmpty()) {
        QDir().mkpath(home + "/dat");
        QDir().mkpath(home + "/pic");
        for (const char* f : {"wr.bmp", "yd.bmp", "yr.bmp", "bj.bmp"})
            QFile::copy(QStringLiteral(LK_RESOURCES_DIR "/pic/") + f, home + "/pic/" + f);
        // An office left in a --keep folder by an earlier run is replaced. The pictures above
        // differ: QFile::copy doesn't overwrite, so those already there stay.
        QFile::remove(databaseFile());
        QFile key(databaseKeyFile());
        if (key.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            key.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            key.write(kKey);
            key.write("\n");
        }
        key.close();
        QElapsedTimer t;
        t.start();
        db.open(databaseFile(), kKey);
        const Fill f = fillOffice(db, size, QDate::currentDate());
        db.close();
        std::printf("filled in %.1f s: %d months, %d let rooms (%d due), %d reserved, %d debts\n",
                    t.elapsed() / 1000.0, f.months, f.letRooms, f.dueRooms, f.reservedRooms, f.debts);
        if (fromVersion1) {
            // The file is turned into version 1 first, and the open below then does the upgrade.
            // Restarting the timer in between keeps the conversion itself out of the printed
            // figure.
            makeVersion1(databaseFile(), kKey);
            t.restart();
            db.open(databaseFile(), kKey);
            db.close();
            std::printf("one-time upgrade of this office as a version-1 file (1 KB pages to 4 KB, room numbers and "
                        "indexes): %.1f s\n",
                        t.elapsed() / 1000.0);
        }
    } else if (!QFile::exists(databaseFile())) {
        std::fprintf(stderr, "%s holds no office\n", qPrintable(reuse));
        return 1;
    }

    asTheProgram();
    int rc = 0;
    {
        Program program(db);
        std::printf("office: %lld rooms (%lld let), %lld tenants, %lld paid charge lines, %lld receipts, "
                    "%lld pending-table lines; %.1f MB in %s\n",
                    count(db, "select count(*) from zf_fjb"),
                    count(db, "select count(*) from zf_fjb where fjzt = '已租'"),
                    count(db, "select count(*) from zf_fkxxb"), count(db, "select count(*) from zf_fjsfmxb"),
                    count(db, "select count(*) from zf_fjsfhzb"), count(db, "select count(*) from zf_fjsfmxlsb"),
                    QFile(databaseFile()).size() / 1048576.0, qPrintable(home));
        std::fflush(stdout);
        std::vector<WindowScript> scripts;
        // Either call returns the statements the windows ran, which runWindowStatements needs
        // further down. Timing the windows already yields them, so the separate recording runs
        // only when that section is off.
        if (o.has("windows"))
            scripts = runWindows(program, o);
        else if (o.has("statements"))
            scripts = recordWindows(program, o);
        if (o.has("export"))
            runExport(program, o);
        if (o.has("statements")) {
            runOperations(db, o);
            runWindowStatements(db, scripts, o);
        }
        if (o.has("saves"))
            runCommittedSaves(db, o);
        if (o.has("memory"))
            runMemory(program, home, o);
        // Windows go before the connection they were opened on, and both before the startup
        // section.
        program.closeWindows();
        db.close();
    }
    if (o.has("startup"))
        runStartup(home, o);

    std::printf("\n## Targets missed: %d\n\n", int(misses().size()));
    for (const QString& m : misses())
        std::printf("- %s\n", qPrintable(m));
    // Status 3 tells missed targets apart from the 1 for bad arguments or a missing office. The
    // sections fill the list through miss().
    rc = misses().isEmpty() ? 0 : 3;
    if (!keep.isEmpty() || !reuse.isEmpty())
        std::printf("\nthe office stays in %s (lodgekeel --home %s; lkbench --reuse %s)\n", qPrintable(home),
                    qPrintable(home), qPrintable(home));
    return rc;
}
