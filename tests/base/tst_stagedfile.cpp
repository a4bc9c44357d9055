#include "base/errors.h"
#include "base/stagedfile.h"
#include <QDateTime>
#include <QRegularExpression>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <cerrno>
#include <clocale>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace lk;

namespace {

// The file calls the code under test makes, in order, while recording:
// "sync <path>" and "rename <from> -> <to>". This program's own fsync and
// rename stand in front of the C library's for every library it loads.
struct CallLog {
    bool recording = false;
    QStringList calls;
};
CallLog& callLog()
{
    static CallLog log;
    return log;
}

QString pathOf(int fd)
{
    char link[64], target[4096];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = ::readlink(link, target, sizeof target);
    return n > 0 ? QFile::decodeName(QByteArray(target, int(n))) : QStringLiteral("?");
}

template <class Fn> Fn next(const char* name)
{
    return reinterpret_cast<Fn>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" int fsync(int fd)
{
    static const auto real = next<int (*)(int)>("fsync");
    if (callLog().recording)
        callLog().calls << "sync " + pathOf(fd);
    return real(fd);
}

extern "C" int fdatasync(int fd)
{
    static const auto real = next<int (*)(int)>("fdatasync");
    if (callLog().recording)
        callLog().calls << "sync " + pathOf(fd);
    return real(fd);
}

extern "C" int rename(const char* from, const char* to) noexcept
{
    static const auto real = next<int (*)(const char*, const char*)>("rename");
    if (callLog().recording)
        callLog().calls << "rename " + QFile::decodeName(from) + " -> " + QFile::decodeName(to);
    return real(from, to);
}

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

    // The file is on the disk before its name is, and the name is on the
    // disk before the write counts as done: a power cut never leaves the
    // target empty or the earlier file back.
    void syncsTheFileThenMovesItThenSyncsTheFolder()
    {
        QTemporaryDir dir;
        const QString folder = QDir(dir.path()).canonicalPath();
        const QString target = folder + "/收据.pdf";
        write(target, "earlier", 0);
        StagedFile staged(target);
        write(staged.path(), "%PDF-1.4 new", 0);
        callLog().calls.clear();
        callLog().recording = true;
        staged.commit();
        callLog().recording = false;
        QCOMPARE(callLog().calls,
                 (QStringList{"sync " + staged.path(), "rename " + staged.path() + " -> " + target, "sync " + folder}));
    }

    // What can never become the target, or no folder to write in, is said
    // before anything is written, with its cause; nothing is left.
    void refusedTargets_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("cause");
        QTest::newRow("no folder") << "no/such/out.pdf"
                                   << "文件夹不存在";
        QTest::newRow("a folder of that name") << "taken.pdf"
                                               << "同名的是一个文件夹";
        QTest::newRow("256 bytes") << QString(252, 'n') + ".pdf"
                                   << "文件名太长";
    }
    void refusedTargets()
    {
        QFETCH(QString, name);
        QFETCH(QString, cause);
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath("taken.pdf"));
        QString said;
        try {
            StagedFile staged(dir.filePath(name));
        } catch (const AppError& e) {
            said = e.message();
        }
        QVERIFY2(said.endsWith("：" + cause), qPrintable(said));
        QCOMPARE(entries(dir.path()), QStringList{});
    }

    // Any name the folder takes can be written: the hidden name gives way
    // (whole characters), and a sweep still knows it for one of ours.
    void longNamesFit_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("255 bytes") << QString(251, 'a') + ".pdf";
        QTest::newRow("244 bytes") << QString(235, 'b') + ".xlsx";
        QTest::newRow("Chinese, 253 bytes") << QString(83, QChar(0x6536)) + ".pdf";
        QTest::newRow("no suffix, 255 bytes") << QString(255, 'c');
        QTest::newRow("an emoji across the cut") << QString(239, 'd') + QString::fromUtf8("\xF0\x9F\x98\x80") + ".pdf";
    }
    void longNamesFit()
    {
        QFETCH(QString, name);
        QTemporaryDir dir;
        const QString target = dir.filePath(name);
        QString leftover;
        {
            StagedFile staged(target);
            leftover = staged.path();
            QVERIFY(QFile::encodeName(QFileInfo(leftover).fileName()).size() <= 255);
            QVERIFY(QFile::exists(leftover));
            write(staged.path(), "%PDF-1.4", 0);
            staged.commit();
        }
        QCOMPARE(entries(dir.path()), QStringList{name});
        QCOMPARE(QFileInfo(target).size(), 8);
        // What a killed write under that name leaves goes at the next staging.
        write(leftover, "%PDF-1.4", StagedFile::kStaleAfterSecs + 60);
        { StagedFile next(dir.filePath("other.pdf")); }
        QCOMPARE(entries(dir.path()), QStringList{name});
    }

    // A write running longer than the keep-alive period goes on touching its
    // file, once a period: a sweep on a share without locks leaves it alone.
    void keepsTouchingWhileTheWriteRuns()
    {
        QTemporaryDir dir;
        qint64 now = 0;
        StagedFile staged(dir.filePath("long.xlsx"), [&now] { return now; });
        const QByteArray path = QFile::encodeName(staged.path());
        const auto age = [&] {
            const struct timespec old[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
            QVERIFY(::utimensat(AT_FDCWD, path.constData(), old, 0) == 0);
        };
        const auto touched = [&] {
            struct stat st {};
            return ::stat(path.constData(), &st) == 0 && st.st_mtime > ::time(nullptr) - 600;
        };
        for (int period = 1; period <= 5; ++period) {
            age();
            now += StagedFile::kKeepAliveMs - 1;
            staged.keepAlive();
            QVERIFY2(!touched(), qPrintable(QString("touched before period %1 was over").arg(period)));
            now += 1;
            staged.keepAlive();
            QVERIFY2(touched(), qPrintable(QString("not touched after period %1").arg(period)));
        }
    }

    // Causes read in Chinese, also under the C locale where the system's own
    // words are English.
    void causesInChinese()
    {
        std::setlocale(LC_ALL, "C");
        QCOMPARE(systemCause(ENAMETOOLONG), QString("文件名太长"));
        for (const int e : {ENOSPC, EDQUOT, EACCES, EPERM, EROFS, ENAMETOOLONG, ENOENT, EISDIR, EIO, EFBIG, 4095}) {
            const QString cause = systemCause(e);
            QVERIFY2(!cause.isEmpty() && !cause.contains(QRegularExpression("[A-Za-z]")),
                     qPrintable(QString::number(e) + ": " + cause));
        }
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
