#include "startup.h"
#include <cstdio>
#include <ctime>

namespace lkbench {

namespace {

struct Probe {
    double ms = -1;
    double paintMB = -1;  // peak when the dialog had painted
    double peakMB = -1;   // peak once the open behind it had ended too
    int opened = 0;       // 1: an open ended; 0: none seen; -1: it did not end in time
};

qint64 monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Starts the program with the probe loaded and waits for its report. The
// child is spawned without copying this process's (large) memory map, so
// the time is the child's own from its exec.
Probe probe(const QString& program, const QStringList& args)
{
    const qint64 start = monotonicNs();
    const QByteArray said =
        runChild(program, args, {"LKBENCH_PROBE=1", QByteArray("LD_PRELOAD=" LKBENCH_PROBE_LIB)});
    const qsizetype at = said.indexOf("shown ");
    if (at < 0) {
        std::fprintf(stderr, "%s did not show its dialog\n", qPrintable(program));
        return {};
    }
    const QList<QByteArray> words = said.mid(at + 6).trimmed().split(' ');
    Probe p{double(words.value(0).toLongLong() - start) / 1e6, words.value(1).toDouble() / 1024.0,
            words.value(2).toDouble() / 1024.0, words.value(3).toInt()};
    if (p.opened < 0)
        std::fprintf(stderr, "%s: its database open did not end within 30 s\n", qPrintable(program));
    return p;
}

}  // namespace

void runStartup(const QString& home, const Options& o)
{
    if (!o.only.match(QStringLiteral("start-up")).hasMatch())
        return;
    const int runs = std::max(3, std::min(o.runs, 9));
    std::vector<double> prog, bare, progMem, bareMem, progPaintMem;
    int opened = 0;
    // one start of each first: the libraries come from the file cache after it
    probe(QStringLiteral(LKBENCH_PROGRAM), {QStringLiteral("--home"), home});
    probe(QStringLiteral(LKBENCH_BARE_DIALOG), {});
    for (int i = 0; i < runs; ++i) {
        const Probe a = probe(QStringLiteral(LKBENCH_PROGRAM), {QStringLiteral("--home"), home});
        const Probe b = probe(QStringLiteral(LKBENCH_BARE_DIALOG), {});
        prog.push_back(a.ms);
        progMem.push_back(a.peakMB);
        progPaintMem.push_back(a.paintMB);
        opened += a.opened > 0;
        bare.push_back(b.ms);
        bareMem.push_back(b.peakMB);
    }
    const double t = median(prog), tb = median(bare), m = median(progMem), mb = median(bareMem),
                 mp = median(progPaintMem);
    std::printf("\n## Start-up: a fresh process until its login dialog has painted\n\n"
                "The program (lodgekeel --home on this office) against lkbench_baredialog, a Qt Widgets program that\n"
                "shows a login dialog and nothing else; median of %d runs each, alternating, after one start of each.\n"
                "The program's designed wait before its login dialog (one second) is set to nothing by the probe,\n"
                "so it is not counted.\n"
                "Peak memory: VmHWM once the dialog has painted and the database open the program starts behind it\n"
                "has ended (%d of %d runs saw it end), as a check of the process while the dialog waits reads it;\n"
                "the program's peak when the dialog had painted: %.1f MB.\n\n"
                "| figure | program | bare dialog | ratio | target |\n|---|---|---|---|---|\n",
                runs, opened, runs, mp);
    const bool timeOk = t > 0 && tb > 0 && t / tb <= 2, memOk = m > 0 && mb > 0 && m / mb <= 1.5;
    std::printf("| start-up to the login dialog | %.1f ms | %.1f ms | %.2f | ≤ 2×%s |\n", t, tb, tb > 0 ? t / tb : 0,
                timeOk ? "" : " **missed**");
    std::printf("| peak memory at the login dialog | %.1f MB | %.1f MB | %.2f | ≤ 1.5×%s |\n", m, mb,
                mb > 0 ? m / mb : 0, memOk ? "" : " **missed**");
    std::fflush(stdout);
    if (!timeOk)
        miss(QStringLiteral("start-up: %1× the bare dialog").arg(tb > 0 ? t / tb : 0, 0, 'f', 2));
    if (!memOk)
        miss(QStringLiteral("peak memory: %1× the bare dialog").arg(mb > 0 ? m / mb : 0, 0, 'f', 2));
}

}  // namespace lkbench
