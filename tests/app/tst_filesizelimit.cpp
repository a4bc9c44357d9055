// The program itself started under a file-size limit (prlimit --fsize), a
// clerk played by tests/app/clerkshim.cpp preloaded into it.
#include "base/paths.h"
#include "support/fakes.h"
#include "support/filesystem.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace lk;

namespace {

QString buildDir()
{
    // ctest names the build folder; run by hand, the test sits in its tests/.
    return qEnvironmentVariable("LK_BINARY_DIR", QCoreApplication::applicationDirPath() + "/..");
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

// Every entry of a folder, hidden ones too.
QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

}  // namespace

class TstFileSizeLimit : public QObject {
    Q_OBJECT
private slots:
    // Past the limit the program goes on: "导出Excel" of 收费明细查询 and its
    // report printed to a PDF file (打印到文件) each say the cause, keep
    // the earlier file byte for byte and leave no temporary file, in the
    // file's folder nor in the temporary one; the program then ends as
    // usual.
    void exportAndPrintPastTheLimit()
    {
        if (QStandardPaths::findExecutable("prlimit").isEmpty())
            QSKIP("prlimit is not installed");
        const QString exe = buildDir() + "/lodgekeel", clerk = buildDir() + "/tests/lkclerk.so";
        QVERIFY2(QFileInfo(exe).isExecutable() && QFileInfo::exists(clerk), "the program or its clerk is not built");

        test::TestEnv env;
        // Enough paid lines this month for a list whose workbook rows and
        // printed report are longer than the limit.
        env.db.execRaw(
            "with recursive n(i) as (select 1 union all select i + 1 from n where i < 6000)"
            " insert into zf_fjsfmxb (zdlsh, sgdh, fjbh, fjmc, fjlx, sflx, fymc, sl, dj, ysfje, zkje, ssje, czy, jzrq,"
            " nf, yf, fkxm, ssqy, sfrq)"
            " select 'S' || i, 'H' || i, 'A' || (i % 300), '阳光公寓' || (i % 300), '住宅', '其他', '物业费', 1, 120,"
            " 120, 0, 120, 'admin', date('now', 'localtime'), 2026, 12, '张三' || (i % 97), '东区',"
            " strftime('%Y-%m-%d %H:%M:%S', 'now', 'localtime') from n");
        env.db.close();
        env.settings.reset();
        writeFile(databaseKeyFile(), "test-key");
        QFile::setPermissions(databaseKeyFile(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        // The database is past the limit too: nothing done here writes its
        // pages that far.
        const qint64 limit = 1024 * 1024;

        const QString out = env.path("报表"), tmp = env.path("tmp");
        QVERIFY(QDir().mkpath(out) && QDir().mkpath(tmp));
        const QString xlsx = out + "/收费明细.xlsx", pdf = out + "/收费明细.pdf";
        writeFile(xlsx, "earlier workbook");
        writeFile(pdf, "earlier pdf");
        const QString log = env.path("clerk.log");

        QProcess p;
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert("LD_PRELOAD", clerk);
        e.insert("ASAN_OPTIONS", "verify_asan_link_order=0:" + e.value("ASAN_OPTIONS"));
        e.insert("QT_QPA_PLATFORM", "offscreen");
        e.insert("TMPDIR", tmp);
        // Qt's own run-time folder would default to one in TMPDIR.
        const QString run = env.path("run");
        QVERIFY(QDir().mkpath(run));
        QFile::setPermissions(run, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        e.insert("XDG_RUNTIME_DIR", run);
        e.insert("LKCLERK_LOG", log);
        e.insert("LKCLERK_XLSX", xlsx);
        e.insert("LKCLERK_PDF", pdf);
        p.setProcessEnvironment(e);
        p.setProcessChannelMode(QProcess::ForwardedChannels);
        p.start("prlimit", {QString("--fsize=%1").arg(limit), exe, "--home", env.dir.path()});
        // A bound for a program that hangs, far above what the run takes.
        const bool ended = p.waitForFinished(240000);
        if (!ended) {
            p.kill();
            p.waitForFinished();
        }
        const QStringList boxes = QString::fromUtf8(test::fileBytes(log)).split('\n', Qt::SkipEmptyParts);
        // What the clerk saw, should anything below fail.
        for (const QString& line : boxes)
            qDebug().noquote() << line;
        QVERIFY(ended);
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);  // not ended by SIGXFSZ
        QCOMPARE(p.exitCode(), 0);

        const auto said = [&boxes](const QString& text) { return boxes.contains("box " + text); };
        QVERIFY(said("导出Excel失败：无法写入临时文件夹“" + tmp + "”：文件超过了允许的大小"));
        QVERIFY(said("打印失败：无法写入文件“" + pdf + "”：文件超过了允许的大小"));
        QCOMPARE(test::fileBytes(xlsx), QByteArray("earlier workbook"));
        QCOMPARE(test::fileBytes(pdf), QByteArray("earlier pdf"));
        QCOMPARE(entries(out), (QStringList{"收费明细.pdf", "收费明细.xlsx"}));
        QCOMPARE(entries(tmp), QStringList{});
    }
};

QTEST_MAIN(TstFileSizeLimit)
#include "tst_filesizelimit.moc"
