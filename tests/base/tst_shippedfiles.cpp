/*
 * Installs the program's own files into temporary folders and checks what lands there: an empty
 * folder gets the full list, a second run writes nothing, and a file already present keeps its
 * content. The install call returns the relative paths it wrote, and the tests judge it by that
 * list as well as by the files on disk. LK_SOURCE_DIR must point to the source tree for the byte
 * comparison.
 */
#include "base/shippedfiles.h"
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace lk;

class TestShippedFiles : public QObject {
    Q_OBJECT
private slots:
    void freshFolderGetsEverything()
    {
        const QStringList files = shippedFiles();
        for (const char* f : {"pic/bj.bmp", "pic/wr.bmp", "pic/yd.bmp", "pic/yr.bmp", "report/sdg.rmf",
                              "report/sdgtz.rmf", "操作说明/使用说明.txt"})
            QVERIFY2(files.contains(QString::fromUtf8(f)), f);
        QTemporaryDir d;
        // List equality includes order, so files must be reported in the order shippedFiles()
        // names them.
        QCOMPARE(installShippedFiles(d.path()), files);
        // The same bytes as the files in the source tree, and writable by the user.
        const QString source = qEnvironmentVariable("LK_SOURCE_DIR") + "/resources/";
        for (const QString& f : files) {
            QFile a(d.filePath(f)), b(source + f);
            QVERIFY(a.open(QIODevice::ReadWrite));
            QVERIFY(b.open(QIODevice::ReadOnly));
            QCOMPARE(a.readAll(), b.readAll());
        }
        QVERIFY(installShippedFiles(d.path()).isEmpty());
    }

    void userFilesAreNeverReplaced()
    {
        QTemporaryDir d;
        // QFile does not create missing folders, so report has to exist before the user's file can
        // be opened for writing.
        QDir().mkpath(d.filePath("report"));
        QFile mine(d.filePath("report/sdg.rmf"));
        QVERIFY(mine.open(QIODevice::WriteOnly));
        mine.write("my own receipt");
        mine.close();
        const QStringList written = installShippedFiles(d.path());
        QVERIFY(!written.contains("report/sdg.rmf"));
        QVERIFY(written.contains("report/sdgtz.rmf"));
        QVERIFY(mine.open(QIODevice::ReadOnly));
        QCOMPARE(mine.readAll(), QByteArray("my own receipt"));
    }
};

QTEST_GUILESS_MAIN(TestShippedFiles)
#include "tst_shippedfiles.moc"
