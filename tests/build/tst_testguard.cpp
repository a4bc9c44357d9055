// The watch on unanswered dialogs (support/testmain.h): it fails a dialog
// nothing answers, and never one whose test was merely slow. Each case runs
// this program again as a child with one probe function.
#include <QDialog>
#include <QElapsedTimer>
#include <QProcess>
#include <QtTest>

class TestGuard : public QObject {
    Q_OBJECT

private slots:
    void unansweredDialogFails();
    void slowTestCodeIsNoSilence();

    // Run only as the child of the cases above.
    void probeUnanswered();
    void probeSlowThenAnswered();

private:
    static bool isProbe() { return qEnvironmentVariableIsSet("LK_GUARD_PROBE"); }
    struct Run {
        int exitCode;
        QByteArray output;
    };
    static Run runProbe(const char* function)
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LK_GUARD_PROBE"), QStringLiteral("1"));
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(function)});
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
    const Run r = runProbe("probeSlowThenAnswered");
    QVERIFY2(r.exitCode == 0, r.output.constData());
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
// busy with other work looks the same to the old wall-clock watch.
void TestGuard::probeSlowThenAnswered()
{
    if (!isProbe())
        QSKIP("run by slowTestCodeIsNoSilence");
    QDialog d;
    d.setObjectName(QStringLiteral("guardProbe"));
    d.setModal(true);
    d.show();
    QElapsedTimer busy;
    busy.start();
    while (busy.elapsed() < 2500)
        QCoreApplication::processEvents();
    QVERIFY(d.isVisible());
    d.accept();
}

QTEST_MAIN(TestGuard)
#include "tst_testguard.moc"
