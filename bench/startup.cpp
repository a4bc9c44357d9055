#include "startup.h"
#include <QProcess>
#include <QProcessEnvironment>
#include <cstdio>
#include <ctime>

namespace lkbench {

namespace {

struct Probe {
    double ms = -1;
    double peakMB = -1;
};

qint64 monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Starts the program with the probe loaded and waits for its report.
Probe probe(const QString& program, const QStringList& args)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LKBENCH_PROBE"), QStringLiteral("1"));
    env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(LKBENCH_PROBE_LIB));
    p.setProcessEnvironment(env);
    const qint64 start = monotonicNs();
    p.start(program, args);
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
    }
    const QByteArray out = p.readAllStandardOutput();
    const qsizetype at = out.indexOf("shown ");
    if (at < 0) {
        std::fprintf(stderr, "%s did not show its dialog: %s\n", qPrintable(program),
                     p.readAllStandardError().constData());
        return {};
    }
    const QList<QByteArray> words = out.mid(at + 6).trimmed().split(' ');
    return {double(words.value(0).toLongLong() - start) / 1e6, words.value(1).toDouble() / 1024.0};
}

}  // namespace

void runStartup(const QString& home, const Options& o)
{
    if (!o.only.match(QStringLiteral("start-up")).hasMatch())
        return;
    const int runs = std::max(3, std::min(o.runs, 9));
    std::vector<double> prog, bare, progMem, bareMem;
    // one start of each first: the libraries come from the file cache after it
    probe(QStringLiteral(LKBENCH_PROGRAM), {QStringLiteral("--home"), home});
    probe(QStringLiteral(LKBENCH_BARE_DIALOG), {});
    for (int i = 0; i < runs; ++i) {
        const Probe a = probe(QStringLiteral(LKBENCH_PROGRAM), {QStringLiteral("--home"), home});
        const Probe b = probe(QStringLiteral(LKBENCH_BARE_DIALOG), {});
        prog.push_back(a.ms);
        progMem.push_back(a.peakMB);
        bare.push_back(b.ms);
        bareMem.push_back(b.peakMB);
    }
    const double t = median(prog), tb = median(bare), m = median(progMem), mb = median(bareMem);
    std::printf("\n## Start-up: a fresh process until its login dialog has painted\n\n"
                "The program (lodgekeel --home on this office) against lkbench_baredialog, a Qt Widgets program that\n"
                "shows a login dialog and nothing else; median of %d runs each, alternating, after one start of each.\n"
                "The program's designed wait before its login dialog (one second) is set to nothing by the probe,\n"
                "so it is not counted.\n"
                "Peak memory: VmHWM when the dialog is shown.\n\n"
                "| figure | program | bare dialog | ratio | target |\n|---|---|---|---|---|\n",
                runs);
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
