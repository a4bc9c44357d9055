/*
 * Compares the program's peak memory with that of a bare process, each measured in child
 * processes. runMemory records what the windows run, writes it to a temporary file for the bare
 * side, then starts the two children in turn and judges the medians. The children answer in plain
 * text on their output: memoryChild prints the "unpainted" and "memory" lines that parse reads, so
 * the wording and order of those lines must change on both ends together.
 */
#include "memory.h"
#include "bench.h"
#include "windows.h"
#include "app/application.h"
#include "base/paths.h"
#include "db/query.h"
#include "db/resultrows.h"
#include "db/tdbhouse.h"
#include <QCoreApplication>
#include <QDataStream>
#include <QFileDevice>
#include <QTemporaryFile>
#include <cstdio>
#include <cstdlib>

using namespace lk;

namespace lkbench {

namespace {

struct Peak {
    // -1 means no "memory" line was found. It carries into the medians, where a value of 0 or less
    // counts as a miss.
    double peakMB = -1, residentMB = -1;
    QStringList unpainted;  // windows that painted no rows
};

Peak parse(const QByteArray& said)
{
    Peak p;
    for (const QByteArray& line : said.split('\n'))
        if (line.startsWith("unpainted "))
            p.unpainted << QString::fromUtf8(line.mid(10));
    const qsizetype at = said.indexOf("memory ");
    if (at < 0)
        return p;
    // Both numbers come in KiB: "memory 204800 184320" gives a peak of 200 MB and 180 MB resident.
    const QList<QByteArray> words = said.mid(at + 7).trimmed().split(' ');
    p.peakMB = words.value(0).toDouble() / 1024.0;
    p.residentMB = words.value(1).toDouble() / 1024.0;
    return p;
}

// What the bare side replays: the connection's settings, then per window its
// class and the read statements with their bound values.
bool writeScripts(QFileDevice& f, Program& p, const std::vector<WindowScript>& scripts)
{
    Query cache(p.db(), QStringLiteral("PRAGMA cache_size"));
    cache.open();
    QDataStream out(&f);
    // The order and widths written here are the file format, so the reader must match them. The
    // casts pin the counts to 32 bits whatever type size() has.
    out << p.db().path() << databaseKey() << qint32(cache.result()->rows.integer(0, 0))
        << QStringLiteral(LKBENCH_PINYIN_EXTENSION) << qint32(scripts.size());
    for (const WindowScript& w : scripts) {
        // The count goes ahead of the statements, so it takes a pass of its own. With 5 statements
        // of which 3 only read, 3 is written and 3 follow; both loops must filter alike.
        qint32 reads = 0;
        for (const Recorded& r : w.script)
            reads += r.readOnly;
        out << w.form << reads;
        for (const Recorded& r : w.script) {
            if (!r.readOnly)
                continue;
            out << r.sql << qint64(r.rows) << qint32(r.values.size());
            for (const Value& v : r.values)
                out << qint32(v.kind) << v.i << v.f << v.bytes;
        }
    }
    // The file stays open here while the child opens it by name, so buffered bytes must be flushed
    // first.
    return out.status() == QDataStream::Ok && f.flush();
}

}  // namespace

void runMemory(Program& p, const QString& home, const Options& o)
{
    const QString name = QStringLiteral("peak memory after every window has opened once");
    if (!o.only.match(name).hasMatch())
        return;
    QTemporaryFile file;
    const std::vector<WindowScript> scripts = recordEveryWindow(p);
    if (!file.open() || !writeScripts(file, p, scripts)) {
        std::fprintf(stderr, "cannot write the bare side's statements\n");
        return;
    }
    p.closeWindows();
    // Held between 3 and 5: --runs 1 still gives 3, and --runs 20 gives 5.
    const int runs = std::max(3, std::min(o.runs, 5));
    std::vector<double> prog, bare, progNow, bareNow;
    QStringList unpainted;
    for (int i = 0; i < runs; ++i) {
        // A process's peak never falls, so measuring in this one would count whatever earlier
        // sections used. main sends this argument pair to memoryChild.
        const Peak a = parse(runChild(QCoreApplication::applicationFilePath(),
                                      {QStringLiteral("--memory-child"), home}));
        for (const QString& w : a.unpainted)
            if (!unpainted.contains(w))
                unpainted << w;
        const Peak b = parse(runChild(QStringLiteral(LKBENCH_BARE_MEMORY), {file.fileName()}));
        prog.push_back(a.peakMB);
        progNow.push_back(a.residentMB);
        bare.push_back(b.peakMB);
        bareNow.push_back(b.residentMB);
    }
    QStringList forms;
    for (const WindowScript& w : scripts)
        if (!forms.contains(w.form))
            forms << w.form;
    // Medians of 300 and 200 MB give exactly 1.5 and pass; 310 gives 1.55 and misses.
    const double m = median(prog), mb = median(bare);
    // A window that painted nothing may have held less than it should.
    const bool ok = m > 0 && mb > 0 && m / mb <= 1.5 && unpainted.isEmpty();
    std::printf("\n## Memory: every window opened once\n\n"
                "The program (a fresh lkbench process: the main window past its login) opens every window of the\n"
                "window figures but the delete, queries it as timed there, and waits for its whole list; the\n"
                "windows stay open. The bare side (lkbench_barememory: Qt Widgets, SQLCipher and the PINYIN\n"
                "collation) replays every read statement those windows ran, on a connection with the program's\n"
                "page cache, and keeps each window's longest result in a table shown on screen. VmHWM at the end;\n"
                "median of %d runs each, alternating (resident at the end in brackets).\n\n"
                "| figure | program | bare | ratio | target |\n|---|---|---|---|---|\n",
                runs);
    std::printf("| %s (%d windows, %d queries) | %.1f MB (%.1f) | %.1f MB (%.1f) | %.2f | ≤ 1.5×%s |\n", qPrintable(name),
                int(forms.size()), int(scripts.size()), m, median(progNow), mb, median(bareNow), mb > 0 ? m / mb : 0,
                ok ? "" : " **missed**");
    std::fflush(stdout);
    if (!ok)
        miss(QStringLiteral("peak memory after every window: %1× bare").arg(mb > 0 ? m / mb : 0, 0, 'f', 2)
             + (unpainted.isEmpty() ? QString()
                                    : QStringLiteral(", no rows painted in %1").arg(unpainted.join(QStringLiteral("; ")))));
}

int memoryChild(const QString& home)
{
    setProgramFolder(home);
    Tdbhouse db;
    Program p(db);
    for (const QString& w : openEveryWindow(p))
        std::printf("unpainted %s\n", qPrintable(w));
    std::printf("memory %lld %lld\n", peakKiB(), residentKiB());
    std::fflush(stdout);
    // Ends the process without running destructors or flushing stdio, hence the fflush just
    // before. Nothing returns to main.
    std::_Exit(0);
}

}  // namespace lkbench
