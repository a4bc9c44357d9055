// Backup and restore of the database file.
#include "admin/backup.h"
#include "admin/ui/tformxtbf.h"
#include "base/paths.h"
#include "support/fakes.h"
#include "support/modal.h"
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

using namespace lk;
using backup::BackupOutcome;
using backup::RestoreOutcome;
using lk::test::child;

namespace {

QString roomName(test::TestEnv& env)
{
    return env.scalar("select fjmc from zf_fjb where fjbh='A1'");
}

QStringList dataFolder(test::TestEnv& env)
{
    return QDir(env.path("dat")).entryList(QDir::Files);
}

}  // namespace

class TstBackup : public QObject {
    Q_OBJECT

private slots:
    void backupRefusals_data()
    {
        QTest::addColumn<QString>("folder");  // relative to the program folder
        QTest::addColumn<int>("outcome");
        QTest::newRow("program folder") << "." << int(BackupOutcome::WrongFolder);
        QTest::newRow("program folder, slash") << "./" << int(BackupOutcome::WrongFolder);
        QTest::newRow("data folder") << "dat" << int(BackupOutcome::WrongFolder);
        QTest::newRow("link to data folder") << "datlink" << int(BackupOutcome::WrongFolder);
        QTest::newRow("link to program folder") << "homelink" << int(BackupOutcome::WrongFolder);
        QTest::newRow("parent missing") << "no/such" << int(BackupOutcome::FolderMissing);
        QTest::newRow("a file") << "afile" << int(BackupOutcome::FolderMissing);
    }
    void backupRefusals()
    {
        QFETCH(QString, folder);
        QFETCH(int, outcome);
        test::TestEnv env;
        QVERIFY(QFile::link(env.path("dat"), env.path("datlink")));
        QVERIFY(QFile::link(env.dir.path(), env.path("homelink")));
        QFile afile(env.path("afile"));
        QVERIFY(afile.open(QIODevice::WriteOnly));
        afile.close();
        const QStringList before = dataFolder(env);
        const auto r = backup::backupDatabase(env.db, env.path(folder));
        QCOMPARE(int(r.outcome), outcome);
        QCOMPARE(dataFolder(env), before);
        QVERIFY(!QFileInfo::exists(env.path("qmtdemo.db")));
        QVERIFY(env.db.isOpen());
        QCOMPARE(env.count("userk"), 1);
    }

    void backupAndRestoreRoundTrip()
    {
        test::TestEnv env;
        test::insertRow(env.db, "zf_fjb", {{"fjbh", "A1"}, {"fjmc", QStringLiteral("原名")}});
        for (int i = 0; i < 2; ++i) {  // twice into the same folder: one copy
            const auto r = backup::backupDatabase(env.db, env.path("mine"));
            QCOMPARE(r.outcome, BackupOutcome::Done);
        }
        QCOMPARE(QDir(env.path("mine")).entryList(QDir::Files), QStringList{"qmtdemo.db"});
        QVERIFY(env.db.isOpen());

        Query(env.db, "update zf_fjb set fjmc=:n").bind("n", QStringLiteral("改过")).exec();
        QCOMPARE(backup::restoreDatabase(env.db, env.path("mine/qmtdemo.db")), RestoreOutcome::Done);
        QVERIFY(env.db.isOpen());
        QCOMPARE(roomName(env), QStringLiteral("原名"));
        // The data as it was before the restore is kept aside.
        QVERIFY(QFileInfo(backup::safetyCopyFile(env.db)).isFile());
        QVERIFY(!QFileInfo::exists(env.db.path() + ".restore"));
    }

    // A folder typed without a full path lies in the program folder, wherever
    // the program was started from.
    void relativePathsAreInTheProgramFolder()
    {
        test::TestEnv env;
        QTemporaryDir elsewhere;
        const QString cwd = QDir::currentPath();
        QVERIFY(QDir::setCurrent(elsewhere.path()));
        test::insertRow(env.db, "zf_fjb", {{"fjbh", "A1"}, {"fjmc", QStringLiteral("原名")}});
        const auto r = backup::backupDatabase(env.db, "mybak");
        Query(env.db, "update zf_fjb set fjmc=:n").bind("n", QStringLiteral("改过")).exec();
        const auto restored = backup::restoreDatabase(env.db, "mybak/qmtdemo.db");
        const QStringList strayed = QDir(elsewhere.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries);
        QDir::setCurrent(cwd);
        QCOMPARE(r.outcome, BackupOutcome::Done);
        QCOMPARE(r.file, env.path("mybak/qmtdemo.db"));
        QVERIFY(QFileInfo(env.path("mybak/qmtdemo.db")).isFile());
        QCOMPARE(strayed, QStringList());
        QCOMPARE(restored, RestoreOutcome::Done);
        QCOMPARE(roomName(env), QStringLiteral("原名"));
    }

    void restoreRefusals()
    {
        test::TestEnv env;
        test::insertRow(env.db, "zf_fjb", {{"fjbh", "A1"}, {"fjmc", QStringLiteral("现有")}});
        const QByteArray liveBytes = [&] {
            QFile f(env.db.path());
            f.open(QIODevice::ReadOnly);
            return f.readAll();
        }();

        QFile text(env.path("notes.db"));
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("this is not a database\n");
        text.close();
        QFile::copy(env.path("notes.db"), env.path("empty.db"));
        QFile(env.path("empty.db")).resize(0);
        {
            Tdbhouse other;
            other.open(env.path("otherkey.db"), "another-key");
        }
        {
            // A database of this key without the program's tables.
            Tdbhouse bare;
            QVERIFY(QFile::copy(env.db.path(), env.path("bare.db")));
            bare.open(env.path("bare.db"), "test-key");
            bare.execRaw("drop table zf_fjb");
        }

        struct Case {
            QString file;
            RestoreOutcome outcome;
        };
        const QList<Case> cases = {
            {env.path("notes.db"), RestoreOutcome::NotABackup},
            {env.path("empty.db"), RestoreOutcome::NotABackup},
            {env.path("otherkey.db"), RestoreOutcome::NotABackup},
            {env.path("bare.db"), RestoreOutcome::NotABackup},
            {env.path("missing.db"), RestoreOutcome::Missing},
            {env.db.path(), RestoreOutcome::LiveFile},
            {env.path("dat/../dat/qmtdemo.db"), RestoreOutcome::LiveFile},
        };
        for (const Case& c : cases) {
            QCOMPARE(backup::restoreDatabase(env.db, c.file), c.outcome);
            QVERIFY(env.db.isOpen());
            QCOMPARE(roomName(env), QStringLiteral("现有"));
        }
        QFile live(env.db.path());
        QVERIFY(live.open(QIODevice::ReadOnly));
        QCOMPARE(live.readAll(), liveBytes);
        QCOMPARE(dataFolder(env), QStringList{"qmtdemo.db"});

        // Only the super operator restores.
        QCOMPARE(backup::backupDatabase(env.db, env.path("mine")).outcome, BackupOutcome::Done);
        env.db.currentOperatorCode = "zs";
        QCOMPARE(backup::restoreDatabase(env.db, env.path("mine/qmtdemo.db")), RestoreOutcome::NotAllowed);
    }

    void window()
    {
        test::TestEnv env;
        env.db.currentOperatorCode = "zs";
        {
            TFormxtbf w(env.ctx, nullptr);
            w.show();
            QVERIFY(!child<QPushButton>(&w, "spb2")->isVisible());
            QVERIFY(!child<QRadioButton>(&w, "rb3")->isVisible());
            QCOMPARE(env.settings->strautopath, QDir::toNativeSeparators(backup::defaultBackupFolder()));
        }
        env.db.currentOperatorCode = " Admin ";
        test::insertRow(env.db, "zf_fjb", {{"fjbh", "A1"}, {"fjmc", QStringLiteral("原名")}});
        TFormxtbf w(env.ctx, nullptr);
        w.show();
        QVERIFY(child<QPushButton>(&w, "spb2")->isVisible());
        child<QRadioButton>(&w, "RadioButton2")->click();
        env.files.results = {env.path("dat/")};  // the data folder is no place for backups
        child<QPushButton>(&w, "BitBtn4")->click();
        QCOMPARE(env.prompter.last(), QStringLiteral("info:提示:不是系统备份路径，错误的路径!"));
        env.files.results = {env.path("chosen/")};
        QDir().mkpath(env.path("chosen"));
        child<QPushButton>(&w, "BitBtn4")->click();
        QCOMPARE(child<QLineEdit>(&w, "Edit1")->text(), QDir::toNativeSeparators(env.path("chosen")));
        child<QPushButton>(&w, "spb1")->click();
        QCOMPARE(env.prompter.last(), QStringLiteral("info:提示:数据备份完毕"));
        QVERIFY(QFileInfo(env.path("chosen/qmtdemo.db")).isFile());

        Query(env.db, "update zf_fjb set fjmc='x'").exec();
        TFormxtbf r(env.ctx, nullptr);
        r.show();
        child<QRadioButton>(&r, "rb3")->click();
        env.files.results = {env.path("chosen/qmtdemo.db")};
        child<QPushButton>(&r, "BitBtn5")->click();
        env.prompter.answers = {true};
        child<QPushButton>(&r, "spb2")->click();
        QCOMPARE(env.prompter.last(), QStringLiteral("info:提示:数据已经恢复!"));
        QCOMPARE(roomName(env), QStringLiteral("原名"));
    }
};

QTEST_MAIN(TstBackup)
#include "tst_backup.moc"
