// Backup and restore of the database file.
#include "admin/backup.h"
#include "admin/ui/tformxtbf.h"
#include "app/application.h"
#include "app/tloginfm.h"
#include "base/paths.h"
#include "db/busytick.h"
#include "db/exitbackup.h"
#include "support/fakes.h"
#include "support/filesystem.h"
#include "support/modal.h"
#include "db/query.h"
#include "db/tdbhouse.h"
#include "db/transaction.h"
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

QFileDevice::Permissions modeOf(const QString& file)
{
    return QFile::permissions(file) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser);
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Logs "admin" in through the login dialog's button; true when it accepted.
bool logsIn(test::TestEnv& env, const QString& password)
{
    env.db.loginOk = false;
    Tloginfm login(env.ctx);
    login.show();
    login.Edit1->setText("admin");
    login.Edit2->setText(password);
    QTest::mouseClick(child<QPushButton>(&login, "spSkinButton3"), Qt::LeftButton);
    return env.db.loginOk;
}

// Damages one page of the file in the middle, as a failing disk would.
void damagePage(const QString& file, qint64 page)
{
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadWrite));
    QVERIFY(f.seek((page - 1) * 4096 + 2000));
    f.write(QByteArray(64, '\x5a'));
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

    // A data folder that went read-only lets the copy be made but not the
    // database be opened again: the message says the backup is done, that
    // the database is not open and why, not the opening's words alone (which
    // would read as a backup not made).
    void backupMadeButNotOpenedAgain()
    {
        test::TestEnv env;
        test::insertRow(env.db, "zf_fjb", {{"fjbh", "A1"}, {"fjmc", QStringLiteral("原名")}});
        env.db.currentOperatorCode = "admin";
        auto readOnly = std::make_unique<test::ReadOnlyPath>(env.path("dat"));
        if (!readOnly->ok())
            QSKIP("no read-only bind mount here");
        TFormxtbf w(env.ctx, nullptr);
        w.show();
        test::StderrCapture err;
        child<QPushButton>(&w, "spb1")->click();
        QCOMPARE(env.prompter.log.size(), 1);
        const QString said = env.prompter.log[0];
        QVERIFY2(said.startsWith(QStringLiteral("error:数据备份完毕，但数据库没有重新打开：数据文件夹“%1”不能写入：")
                                     .arg(QDir::toNativeSeparators(env.path("dat"))))
                     && said.endsWith(QStringLiteral("请退出程序后重新启动。")),
                 qPrintable(said));
        QVERIFY(!env.db.isOpen());
        QVERIFY(test::fileBytes(env.path("backup/qmtdemo.db")) == test::fileBytes(env.path("dat/qmtdemo.db")));
        readOnly.reset();
        env.db.reopen();
        QCOMPARE(roomName(env), QStringLiteral("原名"));
    }

    // The check of the copy reads it whole: on a long office the bar must
    // move under its label, not stand still until the next step. The clock
    // is held still, as on a machine so fast that no millisecond passes: the
    // check's own steps move the bar.
    void checkOfALongCopyMovesTheBar()
    {
        const BusyTick::ClockForTests stopped([] { return qint64(0); });
        test::TestEnv env;
        Query(env.db, "with recursive n(i) as (select 1 union all select i + 1 from n where i < 8000) "
                      "insert into zf_fjsfmxb (fjbh, fkxm, fymc, ssje, ssqy, zmc) "
                      "select 'A' || (i % 500), '租户' || (i % 900), '房租', i, '东区', (i % 7) || '幢' from n")
            .exec();
        QCOMPARE(backup::backupDatabase(env.db, env.path("mine")).outcome, BackupOutcome::Done);
        auto task = env.progress.start(nullptr, "t", "l", backup::kRestoreSteps, false);
        QCOMPARE(backup::restoreDatabase(env.db, env.path("mine/qmtdemo.db"), task.get()), RestoreOutcome::Done);
        const auto& steps = env.progress.lastTask().steps;
        qint64 previous = -1;
        int duringCheck = 0;
        for (const auto& [label, at] : steps) {
            QVERIFY2(at >= previous, "the bar never goes back");
            previous = at;
            if (label == QStringLiteral("正在检查备份数据…") && at > 400 && at < 600)
                ++duringCheck;
        }
        QVERIFY2(duringCheck >= 2, qPrintable(QString::number(duringCheck)));
        QCOMPARE(previous, qint64(backup::kRestoreSteps));
    }

    // A backup cut off in a folder of the user's choosing left its part file
    // there; the next backup to that folder takes it away before writing.
    void partFileOfACutOffBackupIsReplaced()
    {
        test::TestEnv env;
        QDir().mkpath(env.path("mine"));
        writeFile(env.path("mine/qmtdemo.db.part"), QByteArray(3 << 20, 'x'));
        const auto r = backup::backupDatabase(env.db, env.path("mine"));
        QCOMPARE(r.outcome, BackupOutcome::Done);
        QCOMPARE(QDir(env.path("mine")).entryList(QDir::Files), QStringList{"qmtdemo.db"});
        QCOMPARE(QFileInfo(r.file).size(), QFileInfo(env.db.path()).size());
        QVERIFY(Tdbhouse::isSoundFile(r.file, "test-key"));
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

    // A copy that opens with the key and has every table, but whose index is
    // damaged, is no backup: the live data stays.
    void restoreRefusesADamagedCopy_data()
    {
        QTest::addColumn<bool>("brokenPage");
        QTest::newRow("a page of the index overwritten") << true;
        QTest::newRow("the index out of step with its table") << false;
    }
    void restoreRefusesADamagedCopy()
    {
        QFETCH(bool, brokenPage);
        test::TestEnv env;
        {
            Transaction t(env.db);
            for (int i = 0; i < 200; ++i)
                test::insertRow(env.db, "zf_fjb", {{"fjbh", QString("A%1").arg(i)}, {"fjmc", QString("B%1").arg(i)}});
            t.commit();
        }
        QCOMPARE(backup::backupDatabase(env.db, env.path("mine")).outcome, BackupOutcome::Done);
        const QString copy = env.path("mine/qmtdemo.db");
        const qint64 indexPage =
            env.scalar("select rootpage from sqlite_master where name='ux_zf_fjb_fjbh'").toLongLong();
        QVERIFY(indexPage > 1);
        if (brokenPage) {
            damagePage(copy, indexPage);
        } else {
            // The index is said to hold another column than the one it was built on.
            Tdbhouse edit;
            edit.open(copy, "test-key");
            edit.execRaw("PRAGMA writable_schema=ON");
            edit.execRaw("update sqlite_master set sql='create unique index ux_zf_fjb_fjbh on zf_fjb(fjmc)'"
                         " where name='ux_zf_fjb_fjbh'");
        }
        {
            Tdbhouse check;  // still opens, with all its tables
            check.open(copy, "test-key");
            QCOMPARE(Query(check, "select count(*) as n from sqlite_master where type='table'").open().asInt("n"),
                     Query(env.db, "select count(*) as n from sqlite_master where type='table'").open().asInt("n"));
        }
        Query(env.db, "update zf_fjb set fjmc='改过'").exec();
        QCOMPARE(backup::restoreDatabase(env.db, copy), RestoreOutcome::NotABackup);
        QVERIFY(env.db.isOpen());
        QCOMPARE(env.count("zf_fjb", "fjmc='改过'"), 200);
        QCOMPARE(dataFolder(env), QStringList{"qmtdemo.db"});
    }

    // A database whose passwords are stored in clear (an older office's copy):
    // restored, the operator logs in with it, the stored text becomes a hash,
    // and the tables read as before.
    void restoredClearPasswordIsHashedAtLogin()
    {
        test::TestEnv env;
        test::insertRow(env.db, "zf_fjb", {{"fjbh", "A1"}, {"fjmc", QStringLiteral("原名")}});
        Query(env.db, "update userk set pd='4321', cskl=0 where dm='admin'").exec();
        QCOMPARE(backup::backupDatabase(env.db, env.path("old")).outcome, BackupOutcome::Done);
        Query(env.db, "update zf_fjb set fjmc='改过'").exec();
        QCOMPARE(backup::restoreDatabase(env.db, env.path("old/qmtdemo.db")), RestoreOutcome::Done);
        QCOMPARE(env.scalar("select pd from userk where dm='admin'"), QString("4321"));

        // The hash and the initial-password flag are one write: when the
        // flag's write fails, the login fails and the stored text stays.
        Query(env.db, "update userk set cskl=1 where dm='admin'").exec();  // a flag the login puts right
        env.db.execRaw("create temp trigger noflag before update of cskl on userk"
                       " begin select raise(abort, 'disk full'); end");
        QVERIFY(!logsIn(env, "4321"));
        QVERIFY2(env.prompter.last().startsWith("error:"), qPrintable(env.prompter.last()));
        QCOMPARE(env.scalar("select pd from userk where dm='admin'"), QString("4321"));
        env.db.execRaw("drop trigger noflag");

        for (int round = 0; round < 2; ++round) {  // the second time against the hash
            QVERIFY(logsIn(env, "4321"));
            const QString stored = env.scalar("select pd from userk where dm='admin'");
            QVERIFY2(stored.startsWith("$argon2id$"), qPrintable(stored));
        }
        QCOMPARE(roomName(env), QStringLiteral("原名"));
        // A wrong password stays wrong, and changes nothing.
        const QString hash = env.scalar("select pd from userk where dm='admin'");
        QVERIFY(!logsIn(env, "1234"));
        QCOMPARE(env.scalar("select pd from userk where dm='admin'"), hash);
    }

    // Backups, the safety copy and a restored file are the owner's alone,
    // whatever the mode of the copy restored from.
    void copiesAreOwnerOnly()
    {
        test::TestEnv env;
        const QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
        const auto r = backup::backupDatabase(env.db, env.path("mine"));
        QCOMPARE(r.outcome, BackupOutcome::Done);
        QCOMPARE(modeOf(r.file), ownerOnly);
        QVERIFY(QFile::setPermissions(r.file, ownerOnly | QFileDevice::ReadGroup | QFileDevice::ReadOther));
        QCOMPARE(backup::restoreDatabase(env.db, r.file), RestoreOutcome::Done);
        QCOMPARE(modeOf(env.db.path()), ownerOnly);
        QCOMPARE(modeOf(backup::safetyCopyFile(env.db)), ownerOnly);
        const QString file = env.db.path();
        env.db.close();
        const QString hourly = exitBackup(file, "backup", QDateTime(QDate(2024, 5, 1), QTime(17, 45)), "test-key");
        QCOMPARE(hourly, env.path("backup/2024050117qmtdemo.db"));
        QCOMPARE(modeOf(hourly), ownerOnly);
        QCOMPARE(QDir(env.path("backup")).entryList(QDir::Files), QStringList{"2024050117qmtdemo.db"});
    }

    // What a copy or a first start cut off by a crash left behind is gone at the next start;
    // finished copies and other files stay.
    void leftoversOfACutOffCopyAreRemovedAtStart()
    {
        test::TestEnv env;
        test::insertRow(env.db, "zf_fjb", {{"fjbh", "A1"}, {"fjmc", QStringLiteral("原名")}});
        const QString live = env.db.path();
        env.db.close();
        env.settings->strautopath = env.path("auto");
        QDir().mkpath(env.path("auto"));
        QDir().mkpath(env.path("backup"));
        const QStringList leftovers = {"dat/qmtdemo.db.restore",
                                       "dat/qmtdemo.db.restore.part",
                                       "dat/qmtdemo.db.before-restore.part",
                                       "backup/2024050117qmtdemo.db.part",
                                       "auto/2024050118qmtdemo.db.part",
                                       "auto/qmtdemo.db.part",
                                       "dat/qmtdemo.db.new",
                                       "dat/qmtdemo.db.new-journal"};
        const QStringList kept = {"dat/qmtdemo.db.before-restore", "backup/2024050116qmtdemo.db", "auto/notes.part",
                                  "dat/other.part"};
        for (const QString& f : leftovers + kept)
            writeFile(env.path(f), "x");
        writeFile(databaseKeyFile(), "test-key\n");
        QFile::setPermissions(databaseKeyFile(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        openDatabase(env.db, *env.settings);
        QVERIFY(env.db.isOpen());
        QCOMPARE(env.db.path(), live);
        QCOMPARE(roomName(env), QStringLiteral("原名"));
        for (const QString& f : leftovers)
            QVERIFY2(!QFileInfo::exists(env.path(f)), qPrintable(f));
        for (const QString& f : kept)
            QVERIFY2(QFileInfo::exists(env.path(f)), qPrintable(f));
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
            QCOMPARE(env.settings->strautopath, QDir::toNativeSeparators(env.path("backup")));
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
        // The question is titled "提示"; No restores nothing.
        env.prompter.answers = {false, true};
        child<QPushButton>(&r, "spb2")->click();
        QCOMPARE(env.prompter.last(),
                 QStringLiteral("ask(提示):您确定要恢复数据吗?数据如果被恢复,则原有的数据将被覆盖,且不可重新恢复!"));
        QCOMPARE(roomName(env), QStringLiteral("x"));
        child<QPushButton>(&r, "spb2")->click();
        QCOMPARE(env.prompter.last(), QStringLiteral("info:提示:数据已经恢复!"));
        QCOMPARE(roomName(env), QStringLiteral("原名"));
        // The restore showed its steps to the end and offered no "取消".
        QCOMPARE(env.progress.tasks.size(), size_t(1));
        const auto& task = env.progress.lastTask();
        QVERIFY(!task.cancellable);
        QCOMPARE(task.total, qint64(backup::kRestoreSteps));
        QCOMPARE(task.last, task.total);
        QVERIFY(task.advances >= 4);
        QVERIFY(task.labels.contains(QStringLiteral("正在检查备份数据…")));
        QVERIFY(task.closed);
    }
};

QTEST_MAIN(TstBackup)
#include "tst_backup.moc"
