#include "app/application.h"
#include "admin/parameters.h"
#include "register/chargeitems.h"
#include "base/paths.h"
#include "base/tglobal.h"
#include "db/schema.h"
#include "db/tdbhouse.h"
#include "db/query.h"
#include "db/resultmodel.h"
#include "db/resultrows.h"
#include "db/transaction.h"
#include "base/text.h"
#include "support/fakes.h"
#include "support/filesystem.h"
#include "db/dbfile.h"
#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>
#include <QtTest>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>
#include <cstdio>

using namespace lk;

namespace {

int fileMode(const QString& f)
{
    struct stat st {};
    return ::stat(QFile::encodeName(f).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// A hot journal of another database with the same key, as a write cut off
// midway leaves it; returns its path.
QString hotJournal(const QString& file)
{
    sqlite3* raw = nullptr;
    sqlite3_open(QFile::encodeName(file).constData(), &raw);
    sqlite3_key(raw, "test-key", 8);
    sqlite3_exec(raw,
                 "create table t (b blob);"
                 "with recursive n(i) as (select 1 union all select i + 1 from n where i < 200)"
                 " insert into t select randomblob(3000) from n;",
                 nullptr, nullptr, nullptr);
    // A small cache spills the changed pages into the file, so the journal
    // is synced with its record count, as a hot one is.
    sqlite3_exec(raw, "pragma cache_size = 2; begin; update t set b = randomblob(3000);", nullptr, nullptr, nullptr);
    const QString copy = file + "-hot";
    QFile::copy(file + "-journal", copy);
    sqlite3_exec(raw, "rollback", nullptr, nullptr, nullptr);
    sqlite3_close(raw);
    return copy;
}

}  // namespace

class TstDbhouse : public QObject {
    Q_OBJECT
private slots:
    void typedBindingAndReads()
    {
        test::TestEnv env;
        Query ins(env.db);
        ins.add("insert into zf_fjb (fjbh, fjmj, bjts, ksrq, dqrq, yjrq, fjzt)")
            .add("values (:fjbh, :fjmj, :bjts, :ksrq, :dqrq, :yjrq, :fjzt)")
            .bind("fjbh", "A101")
            .bindFloat("fjmj", 0.1 + 0.2)
            .bindInt("bjts", 5)
            .bindDate("ksrq", QDate(2024, 1, 31))
            .bindDate("dqrq", QDate())  // cleared date
            .bindDateTime("yjrq", QDateTime(QDate(2024, 5, 1), QTime(9, 30)))
            .bind("fjzt", "已租");
        QCOMPARE(ins.exec(), 1);
        QVERIFY(ins.lastInsertId() > 0);

        Query q(env.db, "select * from zf_fjb where fjbh=:fjbh");
        q.bind("fjbh", "a101").open();  // room numbers compare without case
        QCOMPARE(q.recordCount(), 1);
        QCOMPARE(q.asString("FJMJ"), QString("0.3"));
        QCOMPARE(q.asInt("bjts"), 5);
        QCOMPARE(q.asString("ksrq"), QString("2024-01-31"));
        QCOMPARE(q.asDate("ksrq"), QDate(2024, 1, 31));
        QVERIFY(q.isNull("dqrq"));
        QCOMPARE(q.asString("dqrq"), QString());
        QCOMPARE(q.asFloat("rzjg"), 0.0);
        QCOMPARE(q.asString("yjrq"), QString("2024-05-01 09:30:00"));
        QCOMPARE(q.asDate("yjrq"), QDate(2024, 5, 1));
        QVERIFY_THROWS_EXCEPTION(DbError, q.asString("nosuchfield"));
    }

    // Whatever a rule forgot, a stored text never holds a line break, a
    // control character or one that shows nothing, however the statement
    // is written; a text looked up is looked up as it is stored.
    void storedTextsPassTheLastNet_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::newRow("insert") << "insert into zf_sdb (fjbh, bzsm) values (:fjbh, :bzsm)";
        QTest::newRow("with ... insert")
            << "with v(a, b) as (select :fjbh, :bzsm) insert into zf_sdb (fjbh, bzsm) select a, b from v";
        QTest::newRow("begins with a comment") << "-- a row\ninsert into zf_sdb (fjbh, bzsm) values (:fjbh, :bzsm)";
        QTest::newRow("set after a subquery's where")
            << "update zf_sdb set fjbh = (select :fjbh from zf_sdfdjb where iid > 0), bzsm = :bzsm";
        QTest::newRow("insert or replace") << "replace into zf_sdb (iid, fjbh, bzsm) values (1, :fjbh, :bzsm)";
    }
    void storedTextsPassTheLastNet()
    {
        QFETCH(QString, sql);
        test::TestEnv env;
        env.db.execRaw("insert into zf_sdb (fjbh, bzsm) values ('old', 'old')");
        const QString dirty = QStringLiteral("一\r\n二\t三\u2028\u200B四\uFEFF") + QChar(0) + QStringLiteral("五")
                              + QChar(0xD800);
        Query(env.db, sql).bind("fjbh", QStringLiteral("L\t1")).bind("bzsm", dirty).exec();
        QCOMPARE(env.scalar("select fjbh || '|' || bzsm from zf_sdb order by iid desc limit 1"),
                 QStringLiteral("L 1|一 二 三 四 五"));
        // found by the text as typed
        Query q(env.db, "select count(*) as n from zf_sdb where fjbh = :fjbh and bzsm = :bzsm");
        QCOMPARE(q.bind("fjbh", QStringLiteral("L\u200B\t1")).bind("bzsm", dirty).open().asInt("n"), 1);
    }
    // A note keeps its line breaks; a text bound as exact stays as given.
    // (A table of the test's own: the program's columns each have one kind.)
    void notesAndExactTexts()
    {
        test::TestEnv env;
        env.db.execRaw("create table t (iid integer primary key, fjbh text, bzsm text)");
        Query ins(env.db, "insert into t (fjbh, bzsm) values (:fjbh, :bzsm)");
        ins.bind("fjbh", "note").bind("bzsm", QStringLiteral("一\r\n二\t\u200B三\n"), fieldtext::Stored::Note).exec();
        ins.bind("fjbh", "exact").bind("bzsm", QStringLiteral("a\tb\u200B"), fieldtext::Stored::Exact).exec();
        QCOMPARE(env.scalar("select bzsm from t where fjbh = 'note'"), QStringLiteral("一\n二 三\n"));
        QCOMPARE(env.scalar("select bzsm from t where fjbh = 'exact'"), QStringLiteral("a\tb\u200B"));
        Query q(env.db, "select fjbh from t where bzsm = :bzsm");
        QCOMPARE(q.bind("bzsm", QStringLiteral("一\r\n二\t三\n"), fieldtext::Stored::Note).open().asString("fjbh"),
                 QString("note"));
        QVERIFY(q.bind("bzsm", QStringLiteral("a\tb\u200B")).open().isEmpty());
        QCOMPARE(q.bind("bzsm", QStringLiteral("a\tb\u200B"), fieldtext::Stored::Exact).open().asString("fjbh"),
                 QString("exact"));
    }

    // A name typed again with a character that shows nothing is the row
    // already stored (the net drops the character on write), not a twin.
    void addedNamesFindTheirStoredTwin_data()
    {
        QTest::addColumn<QString>("table");
        QTest::newRow("lookup word") << "zf_fjfzszb";
        QTest::newRow("charge item") << "zf_sfxmb";
        QTest::newRow("phrase") << "x_zyb";
    }
    void addedNamesFindTheirStoredTwin()
    {
        QFETCH(QString, table);
        test::TestEnv env;
        const qint64 before = env.count(table);
        for (const QString& typed : {QStringLiteral("阁楼"), QStringLiteral("阁\u200b楼"), QStringLiteral("\ufeff阁楼")}) {
            if (table == "zf_fjfzszb")
                parameters::addLookup(env.db, QStringLiteral("房屋类型"), typed);
            else if (table == "zf_sfxmb")
                QVERIFY(!chargeitems::saveItem(env.db, typed, "5"));
            else
                addIfNew(env.db, "x_zyb", {{"zymc", typed}});
        }
        QCOMPARE(env.count(table), before + 1);
    }

    void datesWithAndWithoutTimeAgainstToday()
    {
        test::TestEnv env;
        auto add = [&](const QString& no, const QString& stored) {
            Query(env.db, "insert into zf_fjb (fjbh, yjrq) values (:a, :b)").bind("a", no).bind("b", stored, fieldtext::Stored::Exact).exec();
        };
        add("1", "2024-04-30");
        add("2", "2024-05-01");
        add("3", "2024-05-01 10:00:00");  // later on the same day: not yet
        add("4", "2024-05-02");
        Query q(env.db, "select fjbh from zf_fjb where yjrq<=:d order by fjbh");
        q.bindDate("d", QDate(2024, 5, 1)).open();
        QStringList got;
        for (q.first(); !q.eof(); q.next())
            got << q.asString("fjbh");
        QCOMPARE(got, QStringList({"1", "2"}));
    }

    void aggregatesOverNoRowsReadAsZero()
    {
        test::TestEnv env;
        Query q(env.db, "select sum(ysfje) as expr1001, max(zdlsh) as expr1000 from zf_fjsfmxb");
        q.open();
        QCOMPARE(q.asFloat("expr1001"), 0.0);
        QCOMPARE(q.asString("expr1001"), QString());
        QCOMPARE(q.asString("expr1000"), QString());
    }

    void parameterMistakesAreErrors()
    {
        test::TestEnv env;
        Query q(env.db, "select * from zf_fjb where fjbh=:fjbh");
        QVERIFY_THROWS_EXCEPTION(DbError, q.open());  // unbound
        q.bind("fjbh", "1").bind("other", "x");
        QVERIFY_THROWS_EXCEPTION(DbError, q.open());  // bound but unused
        Query two(env.db, "delete from zf_fjb; delete from userk");
        QVERIFY_THROWS_EXCEPTION(DbError, two.exec());
        QCOMPARE(env.count("userk"), 1);
    }

    void transactionIsAllOrNothing()
    {
        test::TestEnv env;
        try {
            Transaction t(env.db);
            Query(env.db, "insert into zf_fjb (fjbh) values ('T1')").exec();
            {
                Transaction inner(env.db);
                Query(env.db, "insert into zf_fjb (fjbh) values ('T2')").exec();
                inner.commit();
            }
            Query(env.db, "insert into zf_fjb (fjbh) values ('t1')").exec();  // duplicate: throws
            t.commit();
        } catch (const DbError&) {
        }
        QCOMPARE(env.count("zf_fjb"), 0);
    }

    // Guards side by side inside one: a rolled-back one undoes only its own
    // rows, also after a committed sibling, and the outer one still commits.
    void siblingGuardsUndoOnlyTheirOwn()
    {
        test::TestEnv env;
        const auto insert = [&](const char* no) {
            Query(env.db, "insert into zf_fjb (fjbh) values (:n)").bind("n", no).exec();
        };
        {
            Transaction outer(env.db);
            insert("S0");
            for (int round = 0; round < 2; ++round) {
                {
                    Transaction kept(env.db);
                    insert(round ? "K1" : "K0");
                    kept.commit();
                }
                {
                    Transaction dropped(env.db);
                    insert(round ? "D1" : "D0");
                    Transaction deeper(env.db);
                    insert(round ? "E1" : "E0");
                    deeper.commit();
                }
            }
            outer.commit();
        }
        QCOMPARE(env.scalar("select group_concat(fjbh) from (select fjbh from zf_fjb order by iid)"),
                 QString("S0,K0,K1"));
        // Nothing is left open: a statement outside any guard is committed at once.
        QCOMPARE(env.scalar("select sqlite_version() is not null"), QString("1"));
        QVERIFY(sqlite3_get_autocommit(env.db.handle()) != 0);
    }

    // A commit that fails (refused by the connection's commit hook, on a full
    // disk) is said once: SQLite rolled the transaction back itself and
    // nothing rolls it back again (no "no such savepoint" after it). The
    // rows are as before, and once the fault is gone the same write goes
    // through.
    void failedCommitIsSaidOnce_data()
    {
        QTest::addColumn<bool>("fullDisk");
        QTest::newRow("refused by the commit hook") << false;
        QTest::newRow("full disk") << true;
    }
    void failedCommitIsSaidOnce()
    {
        QFETCH(bool, fullDisk);
        test::TestEnv env;
        std::unique_ptr<test::SmallDisk> disk;
        const QString file = env.db.path(), dat = QFileInfo(file).absolutePath();
        if (fullDisk) {
            env.db.close();
            disk = test::SmallDisk::holding(file, 256 * 1024);
            if (!disk->ok())
                QSKIP("no tmpfs mount here");
            env.db.open(file, "test-key");
            // Room for the journal of the statements, not for the rows at commit.
            disk->fill("filler");
            QVERIFY(QFile::resize(dat + "/filler", QFileInfo(dat + "/filler").size() - 64 * 1024));
        } else {
            sqlite3_commit_hook(env.db.handle(), [](void*) { return 1; }, nullptr);
        }
        const qint64 before = env.count("zf_fjb");
        const auto write = [&] {
            Transaction outer(env.db);
            Query(env.db, "insert into zf_fjb (fjbh) values ('C1')").exec();
            {
                Transaction inner(env.db);
                Query(env.db, "insert into zf_fjb (fjbh, bzsm) values ('C2', :b)").bind("b", QString(120000, 'x')).exec();
                inner.commit();
            }
            outer.commit();
        };
        test::StderrCapture err;
        QVERIFY_THROWS_EXCEPTION(AppError, write());
        const QList<QByteArray> lines = err.lines();
        QCOMPARE(lines.size(), fullDisk ? 1 : 0);  // the failed statement's own line
        if (fullDisk)
            QVERIFY2(lines[0].contains("RELEASE lk_sp1"), lines[0].constData());
        QVERIFY(sqlite3_get_autocommit(env.db.handle()) != 0);
        QCOMPARE(env.count("zf_fjb"), before);

        if (fullDisk)
            QVERIFY(QFile::remove(dat + "/filler"));
        else
            sqlite3_commit_hook(env.db.handle(), nullptr, nullptr);
        write();
        QCOMPARE(env.count("zf_fjb"), before + 2);
        env.db.close();  // before the small disk goes
    }

    // A handler that fails after one of its own steps was saved does not
    // say that nothing was done: the clerk is told it was done in part and
    // to look before doing it again. A save in an earlier handler, or a
    // transaction that changed nothing, leaves the plain "not done".
    void failureAfterASaveSaysItWasDoneInPart_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<bool>("inPart");
        QTest::newRow("the failing write alone") << "" << false;
        QTest::newRow("after a transaction saved") << "transaction" << true;
        QTest::newRow("after a single statement saved") << "statement" << true;
        QTest::newRow("after a transaction that changed nothing") << "unchanged" << false;
        QTest::newRow("after a save in an earlier handler") << "earlier" << false;
    }
    void failureAfterASaveSaysItWasDoneInPart()
    {
        QFETCH(QString, before);
        QFETCH(bool, inPart);
        test::TestEnv env;
        const auto disk = test::databaseOnSmallDisk(env.db, "test-key");
        if (!disk)
            QSKIP("no tmpfs mount here");
        test::FakePrompter prompter;
        const auto saveOne = [&] {
            Transaction t(env.db);
            Query(env.db, "insert into zf_fjb (fjbh) values ('S1')").exec();
            t.commit();
        };
        if (before == "earlier")
            QVERIFY(guarded(&prompter, saveOne));
        const bool done = guarded(&prompter, [&] {
            if (before == "transaction") {
                saveOne();
            } else if (before == "statement") {
                Query(env.db, "insert into zf_fjb (fjbh) values ('S1')").exec();
            } else if (before == "unchanged") {
                Transaction t(env.db);
                Query(env.db, "update zf_fjb set bzsm = 'x' where fjbh = 'nowhere'").exec();
                t.commit();
            }
            disk->fill("filler");
            Query(env.db, "insert into zf_fjb (fjbh, bzsm) values ('S2', :b)").bind("b", QString(200000, 'x')).exec();
        });
        QVERIFY(!done);
        const QString shown = prompter.log.last();
        QVERIFY2(shown.contains(QStringLiteral("磁盘已满")), qPrintable(shown));
        QCOMPARE(shown.contains(QStringLiteral("刚才的操作只完成了一部分，已经保存的仍然有效")), inPart);
        QCOMPARE(shown.contains(QStringLiteral("刚才的操作没有完成")), !inPart);
        QCOMPARE(env.count("zf_fjb", "fjbh = 'S1'"), before.isEmpty() || before == "unchanged" ? 0 : 1);
        env.db.close();  // before the small disk goes
    }

    // A write after the file was moved away or deleted while open
    // (SQLITE_READONLY_DBMOVED) is said as that, not as the folder's rights;
    // one past the file-size limit (SQLITE_IOERR_WRITE) names the system's
    // cause, in the message and on its one stderr line. Nothing is written,
    // and once the file is back in its place or the limit lifted the write
    // goes through.
    void extendedCodesSayTheirCause_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("said");
        QTest::addColumn<QByteArray>("logged");
        const QString gone = QStringLiteral("数据文件“%1”在程序运行时被移走或删除了，刚才的操作没有完成。请把它放回原处");
        QTest::newRow("the file moved away") << "moved" << gone << QByteArray("lodgekeel: database error 1032:");
        QTest::newRow("the file deleted") << "deleted" << gone << QByteArray("lodgekeel: database error 1032:");
        QTest::newRow("past the file-size limit")
            << "limit" << QStringLiteral("读写数据文件夹“%2”里的数据文件时出错（文件超过了允许的大小），刚才的操作没有完成。")
            << QByteArray("lodgekeel: database error 778: disk I/O error (File too large); statement: insert");
    }
    void extendedCodesSayTheirCause()
    {
        QFETCH(QString, fault);
        QFETCH(QString, said);
        QFETCH(QByteArray, logged);
        test::TestEnv env;
        const QString file = env.db.path(), dat = QFileInfo(file).absolutePath();
        const qint64 before = env.count("zf_fjb");
        const auto write = [&] {
            Query(env.db, "insert into zf_fjb (fjbh, bzsm) values ('M1', :b)").bind("b", QString(200000, 'x')).exec();
        };
        struct rlimit limit {};
        QVERIFY(::getrlimit(RLIMIT_FSIZE, &limit) == 0);
        const auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
        const auto restore = qScopeGuard([&] {
            ::setrlimit(RLIMIT_FSIZE, &limit);
            std::signal(SIGXFSZ, oldSignal);
        });
        // The file's own inode goes back in place afterwards.
        const QString kept = file + ".kept";
        if (fault == "moved") {
            QVERIFY(QFile::rename(file, kept));
        } else if (fault == "deleted") {
            QVERIFY(::link(QFile::encodeName(file).constData(), QFile::encodeName(kept).constData()) == 0);
            QVERIFY(QFile::remove(file));
        } else {
            struct rlimit small = limit;
            small.rlim_cur = rlim_t(QFileInfo(file).size());
            QVERIFY(::setrlimit(RLIMIT_FSIZE, &small) == 0);
        }
        test::StderrCapture err;
        QString shown;
        try {
            write();
        } catch (const StorageError& e) {
            shown = e.message();
        }
        const QList<QByteArray> lines = err.lines();
        if (fault == "limit")
            ::setrlimit(RLIMIT_FSIZE, &limit);
        else
            QVERIFY(QFile::rename(kept, file));
        said.replace("%1", QDir::toNativeSeparators(file)).replace("%2", QDir::toNativeSeparators(dat));
        QVERIFY2(shown.startsWith(said), qPrintable(shown));
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines[0].startsWith(logged), lines[0].constData());
        QCOMPARE(env.count("zf_fjb"), before);
        write();
        QCOMPARE(env.count("zf_fjb"), before + 1);
    }

    // A file another program holds for a moment (a second, well inside the
    // wait) is waited for, and the open goes on once it is let go.
    void openWaitsForAFileHeldAMoment()
    {
        test::TestEnv env;
        const QString file = env.db.path();
        env.db.close();
        sqlite3* holder = nullptr;
        sqlite3_open(QFile::encodeName(file).constData(), &holder);
        sqlite3_key(holder, "test-key", 8);
        QCOMPARE(sqlite3_exec(holder, "PRAGMA cipher_page_size=4096; BEGIN EXCLUSIVE", nullptr, nullptr, nullptr),
                 SQLITE_OK);
        std::atomic<bool> opening{false};
        // Let go a second after the open began, however long that took to come.
        std::thread letGo([&] {
            while (!opening)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            std::this_thread::sleep_for(std::chrono::seconds(1));
            sqlite3_exec(holder, "COMMIT", nullptr, nullptr, nullptr);
        });
        QElapsedTimer took;
        took.start();
        opening = true;
        QString failed;
        try {
            env.db.open(file, "test-key");
        } catch (const AppError& e) {
            failed = e.message();
        }
        letGo.join();
        sqlite3_close(holder);
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        QVERIFY(env.db.isOpen());
        QVERIFY(took.elapsed() >= 1000);  // it met the file held
        QVERIFY(env.count("userk") >= 1);
    }

    void schemaConstraintsAndSeeds()
    {
        test::TestEnv env;
        Query(env.db, "insert into zf_fjb (fjbh) values ('A101')").exec();
        QVERIFY_THROWS_EXCEPTION(DbError, Query(env.db, "insert into zf_fjb (fjbh) values (' a101 ')").exec());
        QVERIFY_THROWS_EXCEPTION(DbError,
                                 Query(env.db, "insert into userk (dm, userid) values ('ADMIN', '002')").exec());
        QVERIFY_THROWS_EXCEPTION(DbError,
                                 Query(env.db, "insert into userk (dm, userid) values ('zhang', '001')").exec());

        Query(env.db, "insert into zf_fjsfmxlsb (fjbh) values ('A101')").exec();
        QCOMPARE(env.scalar("select sfsf from zf_fjsfmxlsb"), QString("否"));
        QCOMPARE(env.scalar("select sfxz from zf_fjsfmxlsb"), QString("0"));
        Query(env.db, "insert into x_khqkmxb (zddh) values ('QK1')").exec();
        QCOMPARE(env.scalar("select yhkje + whkje from x_khqkmxb"), QString("0"));

        QCOMPARE(env.scalar("PRAGMA user_version"), QString::number(schema::kVersion));
        QCOMPARE(env.scalar("select userid from userk where dm='admin'"), QString("001"));
        QVERIFY(env.scalar("select pd from userk").startsWith("$argon2"));
        QCOMPARE(env.count("fcd"), 6);
        QCOMPARE(env.count("scd"), 23);
        QCOMPARE(env.count("yhqxb", "loginuser='admin'"), 29);
        QCOMPARE(env.count("zf_dyszb"), 1);
        QCOMPARE(env.count("zf_sdfdjb"), 1);
        QCOMPARE(env.scalar("select dj from zf_sfxmb where sfmc='物业管理费'"), QString("8"));
        QCOMPARE(env.count("zf_sdb") + env.count("zf_spjhb"), 0);
        // The items every office charges come with a new database.
        for (const QString item : {"房租租金", "押金", "水费", "电费"}) {
            QCOMPARE(env.count("zf_sfxmb", "sfmc='" + item + "' and sflx='" + item + "' and dj=0"), 1);
        }
        QCOMPARE(env.count("zf_sfxmb"), 5);
        // An existing database keeps its own list.
        Query(env.db, "delete from zf_sfxmb where sfmc in ('押金', '水费')").exec();
        const QString file = env.db.path();
        env.db.close();
        env.db.open(file, "test-key");
        QCOMPARE(env.count("zf_sfxmb"), 3);
    }

    void brokenFilesAreNotData_data()
    {
        QTest::addColumn<QByteArray>("content");  // empty: a zero-byte file
        QTest::addColumn<bool>("foreignDatabase");
        QTest::newRow("zero bytes") << QByteArray() << false;
        QTest::newRow("text") << QByteArray("not a database at all\n") << false;
        QTest::newRow("another program's database, same key") << QByteArray() << true;
    }

    void brokenFilesAreNotData()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, foreignDatabase);
        QTemporaryDir d;
        const QString file = d.path() + "/qmtdemo.db";
        if (foreignDatabase) {
            sqlite3* raw = nullptr;
            sqlite3_open(QFile::encodeName(file).constData(), &raw);
            sqlite3_key(raw, "test-key", 8);
            sqlite3_exec(raw, "create table other (a); insert into other values (1);", nullptr, nullptr, nullptr);
            sqlite3_close(raw);
        } else {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        const auto bytes = [&] {
            QFile g(file);
            g.open(QIODevice::ReadOnly);
            return g.readAll();
        };
        const QByteArray before = bytes();
        Tdbhouse db;
        try {
            db.open(file, "test-key");
            QFAIL("opened a file that is not the program's database");
        } catch (const DbError& e) {
            QCOMPARE(e.message(), QString("data error"));
        }
        QVERIFY(!db.isOpen());
        QCOMPARE(bytes(), before);  // touched nothing
        QCOMPARE(QDir(d.path()).entryList(QDir::Files), QStringList{"qmtdemo.db"});
        QVERIFY(!Tdbhouse::isSoundFile(file, "test-key"));
    }

    void failedFirstStartLeavesNoFile()
    {
        QTemporaryDir d;
        const QString file = d.path() + "/dat/qmtdemo.db";
        Tdbhouse db;
        QVERIFY_THROWS_EXCEPTION(DbError, db.open(file, QByteArray()));  // an empty key file
        QVERIFY(!QFile::exists(file));
        // A failure while creating the schema (no journal can be written)
        // removes the half-made file too.
        const QString made = dbfile::newFileName(file);
        QVERIFY(QDir().mkpath(made + "-journal"));
        QVERIFY_THROWS_EXCEPTION(AppError, db.open(file, "test-key"));
        QVERIFY(!QFile::exists(file));
        QVERIFY(!QFile::exists(made));
        QVERIFY(QDir().rmdir(made + "-journal"));
        // What a start killed while it made the database left is made anew.
        for (const QString& left : {made, made + "-journal"}) {
            QFile f(left);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("half");
        }
        // So is a journal an earlier cut-off start left without its file:
        // played back into the new file, it would spoil it.
        QVERIFY(QFile::copy(hotJournal(d.path() + "/other.db"), file + "-journal"));
        db.open(file, "test-key");
        db.close();
        QCOMPARE(QDir(d.path() + "/dat").entryList(QDir::Files), QStringList{"qmtdemo.db"});
        QVERIFY(Tdbhouse::isSoundFile(file, "test-key"));
        QVERIFY(!Tdbhouse::isSoundFile(file, "wrong-key"));
    }

    // A data folder or database file the program cannot write is said when
    // the file is opened, naming it and the cause, with one stderr line;
    // the file stays as it was.
    void unwritableDataIsSaidAtOpen_data()
    {
        QTest::addColumn<bool>("wholeFolder");
        QTest::newRow("read-only data folder") << true;
        QTest::newRow("read-only database file") << false;
    }

    void unwritableDataIsSaidAtOpen()
    {
        QFETCH(bool, wholeFolder);
        test::TestEnv env;
        const QString file = env.db.path();
        const QString named = wholeFolder ? QFileInfo(file).absolutePath() : file;
        env.db.close();
        const QByteArray before = test::fileBytes(file);
        test::ReadOnlyPath readOnly(named);
        if (!readOnly.ok())
            QSKIP("no read-only bind mount here");
        test::StderrCapture err;
        try {
            env.db.open(file, "test-key");
            QFAIL("opened a database it cannot write");
        } catch (const StorageError& e) {
            QVERIFY2(e.message().contains(QDir::toNativeSeparators(named) + "”不能写入："), qPrintable(e.message()));
            QVERIFY2(e.message().contains(geteuid() == 0 ? "只读" : "没有权限"), qPrintable(e.message()));
        }
        const QList<QByteArray> lines = err.lines();
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines[0].startsWith("lodgekeel: ")
                     && lines[0].contains(QFile::encodeName(named) + " cannot be written"),
                 lines[0].constData());
        QVERIFY(!env.db.isOpen());
        QCOMPARE(test::fileBytes(file), before);
    }

    // --home may name a folder that does not exist yet: the first start
    // makes it instead of ending with "data error".
    void firstStartInAFolderNotYetMade()
    {
        QTemporaryDir d;
        setProgramFolder(d.path() + "/new/office");
        QCOMPARE(databaseKey(), QByteArray("qmt-lodgekeel-2026"));
        QCOMPARE(fileMode(databaseKeyFile()), 0600);
        TGlobal settings(settingsFile());
        Tdbhouse db;
        openDatabase(db, settings);
        QVERIFY(db.isOpen());
        QVERIFY(QFile::exists(d.path() + "/new/office/dat/qmtdemo.db"));
    }

    // The key file, the settings file, the database and its journal are the
    // owner's alone, also under a permissive umask; a key file others can
    // read is closed at start with one line on stderr.
    void filesAreOwnerOnly()
    {
        const mode_t oldMask = ::umask(022);
        QTemporaryDir d;
        setProgramFolder(d.path());
        QFile key(databaseKeyFile());
        QVERIFY(key.open(QIODevice::WriteOnly));
        key.write("office-key\n");
        key.close();
        QVERIFY(QFile::setPermissions(databaseKeyFile(), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                              | QFileDevice::ReadGroup | QFileDevice::ReadOther));
        QTemporaryFile err;
        QVERIFY(err.open());
        std::fflush(stderr);
        const int saved = ::dup(2);
        ::dup2(err.handle(), 2);
        TGlobal settings(settingsFile());
        settings.SaveSettings();
        Tdbhouse db;
        openDatabase(db, settings);
        databaseKey();  // a second start: nothing more to say
        std::fflush(stderr);
        ::dup2(saved, 2);
        ::close(saved);
        ::umask(oldMask);
        QFile errors(err.fileName());
        QVERIFY(errors.open(QIODevice::ReadOnly));
        const QString said = QString::fromUtf8(errors.readAll());
        QCOMPARE(said.count('\n'), 1);
        QVERIFY(said.contains(databaseKeyFile()) && said.contains("0600"));
        QCOMPARE(databaseKey(), QByteArray("office-key"));

        QCOMPARE(fileMode(databaseKeyFile()), 0600);
        QCOMPARE(fileMode(settingsFile()), 0600);
        QCOMPARE(fileMode(databaseFile()), 0600);
        {
            Transaction t(db);  // a write in progress has its journal
            Query(db, "insert into zf_fjb (fjbh) values ('J1')").exec();
            QCOMPARE(fileMode(databaseFile() + "-journal"), 0600);
        }
        // A settings file the office made readable keeps its mode.
        QVERIFY(QFile::setPermissions(settingsFile(), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                          | QFileDevice::ReadGroup | QFileDevice::ReadOther));
        settings.SaveSettings();
        QCOMPARE(fileMode(settingsFile()), 0644);
    }

    void databaseFileIsEncryptedAndKeyChecked()
    {
        test::TestEnv env;
        const QString file = env.db.path();
        env.db.close();
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(!f.read(16).startsWith("SQLite format 3"));
        f.close();
        const QByteArray before = [&] {
            QFile g(file);
            g.open(QIODevice::ReadOnly);
            return g.readAll();
        }();
        Tdbhouse other;
        QVERIFY_THROWS_EXCEPTION(DbError, other.open(file, "wrong-key"));
        QVERIFY(!other.isOpen());
        QFile g(file);
        g.open(QIODevice::ReadOnly);
        QCOMPARE(g.readAll(), before);  // touched nothing
        other.open(file, "test-key");
        QVERIFY(other.isOpen());
        QCOMPARE(Query(other, "pragma journal_mode").open().asString("journal_mode"), QString("delete"));
    }

    void modelKeepsRowsAcrossReconnect()
    {
        test::TestEnv env;
        Query(env.db, "insert into zf_fjb (fjbh, fjmj) values ('B1', 12.5)").exec();
        Query q(env.db, "select fjbh, fjmj from zf_fjb order by iid");
        q.open();
        ResultModel m;
        m.setColumns({{"fjbh", "房间编号"}, {"fjmj", "面积"}});
        m.setResult(q.result());
        env.db.close();
        env.db.open(env.path("dat/qmtdemo.db"), "test-key");
        QCOMPARE(m.rowCount(), 1);
        QCOMPARE(m.headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), QString("序号"));
        QCOMPARE(m.headerData(2, Qt::Horizontal, Qt::DisplayRole).toString(), QString("面积"));
        QCOMPARE(m.data(m.index(0, 0), Qt::DisplayRole).toInt(), 1);
        QCOMPARE(m.data(m.index(0, 2), Qt::DisplayRole).toString(), QString("12.5"));
    }

    // Statements are kept prepared: a kept one must see new columns behind
    // "select *", survive its own failure and never hold the file open.
    void keptStatements()
    {
        test::TestEnv env;
        const QString sel = "select * from zf_sdb where fjbh = :fjbh";
        Query(env.db, "insert into zf_sdb (fjbh, bzsm) values ('A1', 'one')").exec();
        Query q(env.db, sel);
        q.bind("fjbh", "A1").open();
        QCOMPARE(q.asString("bzsm"), QString("one"));
        Query(env.db, "alter table zf_sdb add column extra text default 'x'").exec();
        q.open();
        QCOMPARE(q.result()->columns.size(), 4);
        QCOMPARE(q.asString("extra"), QString("x"));
        q.bind("fjbh", "nobody").open();
        QVERIFY(q.isEmpty());

        const QString ins = "insert into zf_fjb (fjbh) values (:fjbh)";
        Query(env.db, ins).bind("fjbh", "R1").exec();
        QVERIFY_THROWS_EXCEPTION(DbError, Query(env.db, ins).bind("fjbh", "r1").exec());
        {
            Transaction t(env.db);
            Query(env.db, ins).bind("fjbh", "R2").exec();
            t.commit();
        }
        QCOMPARE(env.count("zf_fjb"), 2);
        // nothing left running: another connection may write at once
        Tdbhouse other;
        other.open(env.db.path(), "test-key");
        Query(other, "insert into zf_sdb (fjbh) values ('B1')").exec();
        QCOMPARE(env.count("zf_sdb"), 2);
    }

    // A write finishes the reads left open first; what their finishing does
    // (enough statements to make the connection drop its kept ones, or a
    // change of the tables) must not free the write's own statement.
    void writeAfterOpenReadsFinish_data()
    {
        QTest::addColumn<bool>("ddl");
        QTest::newRow("statements past the kept limit") << false;
        QTest::newRow("a change of the tables") << true;
    }
    void writeAfterOpenReadsFinish()
    {
        QFETCH(bool, ddl);
        test::TestEnv env;
        struct Read : OpenRead {
            Tdbhouse& db;
            bool ddl;
            int finished = 0;
            Read(Tdbhouse& d, bool changeTables) : db(d), ddl(changeTables) {}
            void finishRead() override
            {
                db.removeOpenRead(this);
                ++finished;
                if (ddl) {
                    db.execRaw("create table lk_scratch (x)");
                    return;
                }
                for (int i = 0; i < 450; ++i)
                    Query(db, QStringLiteral("select %1 as n").arg(i)).open();
            }
        } read(env.db, ddl);
        const QString ins = "insert into zf_sdb (fjbh, bzsm) values (:fjbh, 'w')";
        Query(env.db, ins).bind("fjbh", "first").exec();  // kept before the read
        env.db.addOpenRead(&read);
        QCOMPARE(Query(env.db, ins).bind("fjbh", "second").exec(), 1);
        QCOMPARE(read.finished, 1);
        QCOMPARE(env.scalar("select group_concat(fjbh) from zf_sdb"), QString("first,second"));
    }

    void storedRowsKeepTypesAndOrder()
    {
        ResultSet rs;
        rs.columns = {"t", "n", "i", "b", "z"};
        rs.rows = {{QString("b"), 1.5, qint64(7), QByteArray("\x01\x02", 2), QVariant()},
                   {QString(""), 0.1 + 0.2, qint64(-1), QByteArray(), QVariant()}};
        rs.rows.push_back({QString("a"), 2.0, qint64(3), QByteArray("z"), QVariant()});
        QCOMPARE(rs.size(), 3);
        QCOMPARE(rs.rows.kind(0, 0), ResultRows::Kind::Text);
        QCOMPARE(rs.rows[0][1], QVariant(1.5));
        QCOMPARE(rs.rows[0][2].typeId(), int(QMetaType::LongLong));
        QCOMPARE(rs.rows[0][3].toByteArray(), QByteArray("\x01\x02", 2));
        QVERIFY(rs.rows[0][4].isNull());
        QVERIFY(!rs.rows[1][0].isNull());  // an empty text is not null
        QCOMPARE(rs.rows.text(1, 1), QString("0.3"));
        QCOMPARE(rs.rows.integer(0, 1), 2);  // 1.5 rounds half away from zero
        QCOMPARE(rs.rows.number(2, 2), 3.0);
        const ResultRows back = rs.rows.reordered({2, 0, 1});
        QCOMPARE(back.text(0, 0), QString("a"));
        QCOMPARE(back.value(1, 3).toByteArray(), QByteArray("\x01\x02", 2));
        QCOMPARE(back.text(2, 2), QString("-1"));
    }

    void numbersAsText_data()
    {
        QTest::addColumn<double>("v");
        QTest::addColumn<QString>("text");
        QTest::newRow("int") << 8.0 << "8";
        QTest::newRow("half") << 12.5 << "12.5";
        QTest::newRow("float sum") << 0.1 + 0.2 << "0.3";
        QTest::newRow("negative") << -35.0 << "-35";
        QTest::newRow("large") << 123456789012.34 << "123456789012.34";
        QTest::newRow("15 digits") << 1.0 / 3 << "0.333333333333333";
        QTest::newRow("no exponent") << 1e16 << "10000000000000000";
        QTest::newRow("zero") << -0.0 << "0";
        QTest::newRow("cents") << 1200.05 << "1200.05";
        QTest::newRow("ten cents") << 1200.1 << "1200.1";
        QTest::newRow("negative cents") << -0.5 << "-0.5";
        QTest::newRow("small cents") << 0.07 << "0.07";
        QTest::newRow("below a cent") << 0.004 << "0.004";
        QTest::newRow("past cents") << 12.345 << "12.345";
        QTest::newRow("cents below 10^10") << 9999999999.99 << "9999999999.99";
        QTest::newRow("whole from a product") << 0.7 * 100 << "70";
        QTest::newRow("whole, 15 digits") << 999999999999999.0 << "999999999999999";
    }
    void numbersAsText()
    {
        QFETCH(double, v);
        QFETCH(QString, text);
        QCOMPARE(fmtNum(v), text);
    }

    void roundingMoney()
    {
        QCOMPARE(round2(1.005), 1.01);
        QCOMPARE(round2(2.675), 2.68);
        QCOMPARE(round2(-1.005), -1.01);
        QCOMPARE(round2(0.004), 0.0);
        QCOMPARE(round2(12345678.125), 12345678.13);
    }
};

QTEST_GUILESS_MAIN(TstDbhouse)
#include "tst_dbhouse.moc"
