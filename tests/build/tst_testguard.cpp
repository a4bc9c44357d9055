// The watch on unanswered dialogs (support/testmain.h): it fails a dialog
// nothing answers, and never one whose test was merely slow. Each case runs
// this program again as a child with one probe function.
#include <QDialog>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>
#include <QtTest>

class TestGuard : public QObject {
    Q_OBJECT

private slots:
    void unansweredDialogFails();
    void slowTestCodeIsNoSilence_data() { slowRuns(); }
    void slowTestCodeIsNoSilence();

    // Run only as the child of the cases above.
    void probeUnanswered();
    void probeSlowThenAnswered_data() { slowRuns(); }
    void probeSlowThenAnswered();

private:
    // How long the loop first waits with nothing to do, then how long the
    // test's code works between two turns of it (0: microseconds).
    static void slowRuns()
    {
        QTest::addColumn<int>("idleMs");
        QTest::addColumn<int>("stepMs");
        QTest::newRow("busy at once") << 0 << 0;
        QTest::newRow("idle, then busy in steps") << 200 << 20;
    }
    static bool isProbe() { return qEnvironmentVariableIsSet("LK_GUARD_PROBE"); }
    struct Run {
        int exitCode;
        QByteArray output;
    };
    static Run runProbe(const QByteArray& function)
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LK_GUARD_PROBE"), QStringLiteral("1"));
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QCoreApplication::applicationFilePath(), {QString::fromUtf8(function)});
        if (!p.waitForFinished(120000))
            p.kill();
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAll()};
    }
};

void TestGuard::unansweredDialogFails()
{
    if (isProbe())
        QSKIP("probe run");
    const Run r = runProbe("probeUnanswered");
    QVERIFY2(r.exitCode != 0, r.output.constData());
    QVERIFY2(r.output.contains("a dialog showed that nothing answered: QDialog guardProbe"), r.output.constData());
    // Closed by the watch, so the opener went on.
    QVERIFY2(r.output.contains("exec returned"), r.output.constData());
}

void TestGuard::slowTestCodeIsNoSilence()
{
    if (isProbe())
        QSKIP("probe run");
    const Run r = runProbe(QByteArray("probeSlowThenAnswered:") + QTest::currentDataTag());
    QVERIFY2(r.exitCode == 0, r.output.constData());
    // the probe ran, not skipped
    QVERIFY2(r.output.contains("PASS   : TestGuard::probeSlowThenAnswered(" + QByteArray(QTest::currentDataTag()) + ")"),
             r.output.constData());
}

void TestGuard::probeUnanswered()
{
    if (!isProbe())
        QSKIP("run by unansweredDialogFails");
    QDialog d;
    d.setObjectName(QStringLiteral("guardProbe"));
    d.exec();
    qInfo("exec returned");
}

// A modal dialog up while the test's own code works on, turning the event
// loop without ever waiting (as a print's progress does), for longer than
// the watch allows a silent dialog; then the test answers it. A machine
// busy with other work looks the same to a wall-clock watch. A wait with
// nothing to do before the work counts, and only that wait: the work after
// it is no silence either.
void TestGuard::probeSlowThenAnswered()
{
    if (!isProbe())
        QSKIP("run by slowTestCodeIsNoSilence");
    QFETCH(int, idleMs);
    QFETCH(int, stepMs);
    QDialog d;
    d.setObjectName(QStringLiteral("guardProbe"));
    d.setModal(true);
    d.show();
    if (idleMs > 0) {
        QEventLoop idle;
        QTimer::singleShot(idleMs, &idle, &QEventLoop::quit);
        idle.exec();
    }
    QElapsedTimer busy;
    busy.start();
    while (busy.elapsed() < 2500) {
        QElapsedTimer step;
        step.start();
        while (step.elapsed() < stepMs) {
        }
        QCoreApplication::processEvents();
    }
    QVERIFY(d.isVisible());
    d.accept();
}

QTEST_MAIN(TestGuard)
#include "tst_testguard.moc"
