#include "base/errors.h"
#include "base/stagedfile.h"
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace lk;

namespace {

void write(const QString& path, const QByteArray& bytes, qint64 ageSecs)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();
    QVERIFY(f.open(QIODevice::ReadWrite));
    QVERIFY(f.setFileTime(QDateTime::currentDateTime().addSecs(-ageSecs), QFileDevice::FileModificationTime));
}

QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

}  // namespace

class TstStagedFile : public QObject {
    Q_OBJECT
private slots:
    // Written beside the target, moved onto it whole; the target keeps its
    // rights; nothing is left beside it.
    void commitReplacesTheTarget()
    {
        QTemporaryDir dir;
        const QString target = dir.filePath("报表.xlsx");
        write(target, "earlier", 0);
        QVERIFY(QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        {
            StagedFile staged(target);
            QVERIFY(QFileInfo(staged.path()).fileName().startsWith(".报表."));
            QVERIFY(staged.path().endsWith(".tmp"));
            QCOMPARE(QFileInfo(staged.path()).absolutePath(), dir.path());
            write(staged.path(), "PK\x03\x04 new", 0);
            QCOMPARE(entries(dir.path()).size(), 2);
            staged.commit();
        }
        QFile f(target);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("PK\x03\x04 new"));
        QCOMPARE(f.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
        QCOMPARE(entries(dir.path()), QStringList{"报表.xlsx"});

        // Never committed: the temporary file goes and the target stays.
        {
            StagedFile staged(target);
            write(staged.path(), "half", 0);
        }
        QCOMPARE(entries(dir.path()), QStringList{"报表.xlsx"});
        QVERIFY(f.seek(0));
        QCOMPARE(f.readAll(), QByteArray("PK\x03\x04 new"));
    }

    void noFolderNoFile()
    {
        QTemporaryDir dir;
        QVERIFY_THROWS_EXCEPTION(AppError, StagedFile(dir.filePath("no/such/out.pdf")));
    }

    // What a killed write left is swept at the next staging into that
    // folder; anything else is not.
    void sweepTakesOnlyLeftoversOfKilledWrites_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("ageSecs");
        QTest::addColumn<bool>("locked");
        QTest::addColumn<bool>("swept");
        const int old = int(StagedFile::kStaleAfterSecs) + 60;
        QTest::newRow("empty, old") << ".收费明细.AbCdEf.tmp" << QByteArray() << old << false << true;
        QTest::newRow("workbook, old") << ".out.aB3dE9.tmp" << QByteArray("PK\x03\x04...") << old << false << true;
        QTest::newRow("pdf, old") << ".list.xyzXYZ.tmp" << QByteArray("%PDF-1.4") << old << false << true;
        QTest::newRow("recently touched") << ".out.aB3dE9.tmp" << QByteArray() << 60 << false << false;
        QTest::newRow("locked by a running write") << ".out.aB3dE9.tmp" << QByteArray() << old << true << false;
        QTest::newRow("someone else's text") << ".out.aB3dE9.tmp" << QByteArray("notes") << old << false << false;
        QTest::newRow("not hidden") << "out.aB3dE9.tmp" << QByteArray() << old << false << false;
        QTest::newRow("five letters") << ".out.aB3dE.tmp" << QByteArray() << old << false << false;
        QTest::newRow("no name") << ".aB3dE9.tmp" << QByteArray() << old << false << false;
        QTest::newRow("other suffix") << ".out.aB3dE9.temp" << QByteArray() << old << false << false;
    }
    void sweepTakesOnlyLeftoversOfKilledWrites()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(int, ageSecs);
        QFETCH(bool, locked);
        QFETCH(bool, swept);
        QTemporaryDir dir;
        const QString path = dir.filePath(name);
        write(path, bytes, ageSecs);
        int holder = -1;
        if (locked) {
            holder = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
            QVERIFY(holder >= 0 && ::flock(holder, LOCK_EX | LOCK_NB) == 0);
        }
        {
            StagedFile staged(dir.filePath("out.xlsx"));  // sweeps the folder
        }
        if (holder >= 0)
            ::close(holder);
        QCOMPARE(QFile::exists(path), !swept);
        QCOMPARE(entries(dir.path()).size(), swept ? 0 : 1);
    }

    // A write in progress keeps its file from a sweep however long it runs.
    void aRunningWriteIsNotSwept()
    {
        QTemporaryDir dir;
        StagedFile running(dir.filePath("long.xlsx"));
        QFile f(running.path());
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.setFileTime(QDateTime::currentDateTime().addSecs(-2 * StagedFile::kStaleAfterSecs),
                              QFileDevice::FileModificationTime));
        f.close();
        QCOMPARE(StagedFile::sweep(dir.path()), 0);
        QVERIFY(QFile::exists(running.path()));
    }
};

QTEST_GUILESS_MAIN(TstStagedFile)
#include "tst_stagedfile.moc"
