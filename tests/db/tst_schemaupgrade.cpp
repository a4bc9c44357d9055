#include "admin/backup.h"
#include "charging/chargelines.h"
#include "db/collation.h"
#include "leasing/rentout.h"
#include "db/pagedquery.h"
#include "db/pinyinorder.h"
#include "db/schema.h"
#include "db/sqlfunctions.h"
#include "db/tdbhouse.h"
#include "db/query.h"
#include "finance/chargequeries.h"
#include "base/words.h"
#include "support/fakes.h"
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <algorithm>
#include <cstring>
#include <functional>
#include <QtTest>
#include <sqlite3.h>

using namespace lk;

namespace {

// Raw access for building files the way an earlier version left them.
class Raw {
public:
    Raw(const QString& file, int pageSize)
    {
        sqlite3_open(QFile::encodeName(file).constData(), &m_db);
        sqlite3_key(m_db, "test-key", 8);
        run(QStringLiteral("PRAGMA cipher_page_size=%1").arg(pageSize));
        // indexes in the collation PINYIN are read and written with it
        defineSqlFunctions(m_db);
    }
    ~Raw() { sqlite3_close(m_db); }
    // PINYIN as the bytes' order, as another collator might have ordered.
    void pinyinAsBytes()
    {
        const auto bytes = [](void*, int na, const void* a, int nb, const void* b) {
            const int c = std::memcmp(a, b, size_t(std::min(na, nb)));
            return c != 0 ? c : na - nb;
        };
        sqlite3_create_collation_v2(m_db, "PINYIN", SQLITE_UTF8, nullptr, bytes, nullptr);
    }
    void run(const QString& sql)
    {
        char* err = nullptr;
        if (sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &err) != SQLITE_OK) {
            const QString msg = QString::fromUtf8(err);
            sqlite3_free(err);
            QTest::qFail(qPrintable(msg + ": " + sql), __FILE__, __LINE__);
        }
    }
    QStringList column(const QString& sql)
    {
        QStringList out;
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(m_db, sql.toUtf8().constData(), -1, &st, nullptr) != SQLITE_OK)
            return {QStringLiteral("error: ") + QString::fromUtf8(sqlite3_errmsg(m_db))};
        while (sqlite3_step(st) == SQLITE_ROW)
            out << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
        return out;
    }
    // Detail lines of EXPLAIN QUERY PLAN (parameters left unbound).
    QStringList plan(const QString& sql)
    {
        QStringList out;
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(m_db, ("explain query plan " + sql).toUtf8().constData(), -1, &st, nullptr) != SQLITE_OK)
            return {QStringLiteral("error: ") + QString::fromUtf8(sqlite3_errmsg(m_db))};
        while (sqlite3_step(st) == SQLITE_ROW)
            out << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 3)));
        sqlite3_finalize(st);
        return out;
    }

private:
    sqlite3* m_db = nullptr;
};

// The texts of the statements f runs, as prepared (parameters unbound).
QStringList statementsOf(Tdbhouse& db, const std::function<void()>& f)
{
    QStringList out;
    auto hook = [](unsigned, void* ctx, void* stmt, void*) {
        static_cast<QStringList*>(ctx)->push_back(QString::fromUtf8(sqlite3_sql(static_cast<sqlite3_stmt*>(stmt))));
        return 0;
    };
    sqlite3_trace_v2(db.handle(), SQLITE_TRACE_STMT, hook, &out);
    f();
    sqlite3_trace_v2(db.handle(), 0, nullptr, nullptr);
    return out;
}

QByteArray bytes(const QString& file)
{
    QFile f(file);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// Opens the file as the program does, which upgrades one an earlier version
// left: the version it has then.
QString versionAfterOpening(test::TestEnv& env, const QString& file)
{
    env.db.open(file, "test-key");
    return env.scalar("PRAGMA user_version");
}

// Closes the environment's database, opens it again and closes it: true
// when the second open wrote nothing.
bool reopeningChangesNothing(test::TestEnv& env, const QString& file)
{
    env.db.close();
    const QByteArray once = bytes(file);
    env.db.open(file, "test-key");
    env.db.close();
    return bytes(file) == once;
}

// What the sqlcipher shell with the collation's extension says to the script.
QString inShell(const QString& file, const QByteArray& script)
{
    QProcess p;
    p.start(QStandardPaths::findExecutable("sqlcipher"), {file});
    p.write("PRAGMA key = 'test-key';\nPRAGMA cipher_page_size = 4096;\n.load "
            + QFile::encodeName(qEnvironmentVariable("LK_BINARY_DIR") + "/lkpinyin") + "\n" + script);
    p.closeWriteChannel();
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
}

}  // namespace

class TstSchemaUpgrade : public QObject {
    Q_OBJECT

    // Turns the environment's database into one as the first version left
    // it: 1 KB pages, the room-number index on trim(fjbh), no contract index,
    // no password flag; with the given rooms and a pending line for each.
    void makeVersion1(test::TestEnv& env, const QStringList& rooms)
    {
        const QString file = env.db.path();
        env.db.close();
        const QString old = file + ".v1";
        {
            Raw r(file, 4096);
            r.run("drop trigger tr_zf_fjb_fjbh_insert");
            r.run("drop trigger tr_zf_fjb_fjbh_update");
            r.run("drop index ux_zf_fjb_fjbh");
            r.run("drop index ix_zf_fjb_htbhz");
            r.run("drop index ix_zf_fjb_dqrq");
            r.run("create unique index ux_zf_fjb_fjbh on zf_fjb(trim(fjbh) collate nocase)");
            r.run("alter table userk rename to userk_new");
            r.run("drop index ux_userk_dm");
            r.run("drop index ux_userk_userid");
            r.run("create table userk (iid integer primary key autoincrement, dm text collate nocase not null,"
                  " loginuser text, pd text, grant1 text, userid text collate nocase not null, yfjejx real)");
            r.run("insert into userk select iid, dm, loginuser, pd, grant1, userid, yfjejx from userk_new");
            r.run("drop table userk_new");
            r.run("create unique index ux_userk_dm on userk(trim(dm) collate nocase)");
            r.run("create unique index ux_userk_userid on userk(userid)");
            for (const QString& no : rooms) {
                const QString q = QString(no).replace("'", "''");
                r.run(QStringLiteral("insert into zf_fjb (fjbh, fjzt) values ('%1', '已租')").arg(q));
                r.run(QStringLiteral("insert into zf_fjsfmxlsb (fjbh, ssje) values ('%1', 10)").arg(q));
                r.run(QStringLiteral("insert into zf_fjsfmxb (fjbh, ssje) values ('%1', 20)").arg(q));
            }
            r.run("PRAGMA user_version=1");
            r.run(QStringLiteral("ATTACH DATABASE '%1' AS v1 KEY 'test-key'").arg(old));
            r.run("PRAGMA v1.cipher_page_size=1024");
            r.run("SELECT sqlcipher_export('v1')");
            r.run("PRAGMA v1.user_version=1");
            r.run("DETACH DATABASE v1");
        }
        QVERIFY(QFile::remove(file));
        QVERIFY(QFile::rename(old, file));
        Raw check(file, 1024);
        QCOMPARE(check.column("PRAGMA user_version"), QStringList{"1"});
    }

    // Turns the environment's database into one as version 6 (or another)
    // left it, with these rows written past the query layer (SQL, texts
    // built with char()): the room number's trigger as version 3 made it.
    void makeVersion6(test::TestEnv& env, const QStringList& statements, int version = 6)
    {
        const QString file = env.db.path();
        env.db.close();
        Raw r(file, 4096);
        for (const char* when : {"insert", "update of fjbh"}) {
            const QString name = QString(when).section(' ', 0, 0);
            r.run("drop trigger tr_zf_fjb_fjbh_" + name);
            r.run(QStringLiteral("create trigger tr_zf_fjb_fjbh_%1 before %2 on zf_fjb"
                                 " when new.fjbh <> trim(new.fjbh, char(32, 9, 10, 11, 12, 13, 160, 12288))"
                                 " begin select raise(abort, '房间编号的首尾不能有空白'); end")
                      .arg(name, when));
        }
        for (const QString& sql : statements)
            r.run(sql);
        r.run(QStringLiteral("PRAGMA user_version=%1").arg(version));
    }

    // Receipts whose areas and tenants read in another order by their bytes
    // than by pinyin, with the indexes in PINYIN built in the bytes' order
    // and a record that says another order (or, for a file of version 6,
    // none): as a file of an older program, another ICU, or another collator
    // under this ICU library may be.
    enum class OrderRecord { None, OtherLibrary, OtherOrder };
    void inAnotherOrder(test::TestEnv& env, OrderRecord record)
    {
        const QStringList areas{"东区", "B区", "A区", "长安小区", "10号楼"};
        const QStringList tenants{"张伟", "翟志刚", "Anna", "蔡", "陈"};
        for (int i = 0; i < 40; ++i)
            test::insertRow(env.db, "zf_fjsfhzb", {{"fjbh", QString("R%1").arg(i)}, {"ssqy", areas[i % 5]},
                                             {"fkxm", tenants[i / 8]}, {"jzrq", "2024-01-05"}, {"ssje", 10}});
        const QString file = env.db.path();
        env.db.close();
        {
            Raw r(file, 4096);
            r.pinyinAsBytes();
            r.run("REINDEX PINYIN");
            if (record == OrderRecord::None) {
                r.run("drop table zf_pxbb");
                r.run("PRAGMA user_version=6");
            } else if (record == OrderRecord::OtherLibrary) {
                r.run("update zf_pxbb set kbb = 'ICU 71.1.0.0/1', pxbb = '141.0.0.0/1'");
            } else {
                r.run("update zf_pxbb set pxbb = '141.0.0.0/1'");
            }
        }
        // as it is, the program's order finds rows missing from those indexes
        Raw check(file, 4096);
        QVERIFY(check.column("PRAGMA integrity_check") != QStringList{"ok"});
    }
    // The areas and tenants as the lists read them through their indexes.
    static QStringList throughIndexes(test::TestEnv& env)
    {
        QStringList out;
        for (const char* sql : {"select distinct ssqy as v from zf_fjsfhzb indexed by ix_zf_fjsfhzb_place"
                                " order by ssqy collate PINYIN",
                                "select distinct fkxm as v from zf_fjsfhzb indexed by ix_zf_fjsfhzb_tenant"
                                " order by fkxm collate PINYIN"}) {
            Query q(env.db, sql);
            QStringList names;
            for (q.open(); !q.eof(); q.next())
                names << q.asString("v");
            out << names.join(',');
        }
        return out;
    }

private slots:
    void versionOneIsBroughtUpToDate()
    {
        test::TestEnv env;
        const QString tab = "\t", wide = QString(QChar(0x3000));
        makeVersion1(env, {" A-101 ", "b-202" + tab, wide + "C-303", "D-404"});
        const QString file = env.path("dat/qmtdemo.db");
        env.db.open(file, "test-key", "888888");

        QCOMPARE(env.scalar("PRAGMA user_version"), QString::number(schema::kVersion));
        QCOMPARE(env.scalar("PRAGMA page_size"), QString("4096"));
        QCOMPARE(QFile::exists(file + ".pages"), false);
        // numbers trimmed in the rooms and in the lines that name them; case kept
        const QStringList want{"A-101", "b-202", "C-303", "D-404"};
        for (const char* table : {"zf_fjb", "zf_fjsfmxlsb", "zf_fjsfmxb"}) {
            QStringList got;
            Query q(env.db, QStringLiteral("select fjbh from %1 where fjbh is not null order by iid").arg(table));
            for (q.open(); !q.eof(); q.next())
                got << q.asString("fjbh");
            QCOMPARE(got, want);
        }
        // found without regard to case, through the unique index
        QCOMPARE(env.scalar("select count(*) from zf_fjb where fjbh = 'B-202'"), QString("1"));
        QVERIFY_THROWS_EXCEPTION(DbError, Query(env.db, "insert into zf_fjb (fjbh) values ('a-101')").exec());
        QVERIFY_THROWS_EXCEPTION(DbError, Query(env.db, "insert into zf_fjb (fjbh) values ('E-505 ')").exec());
        QCOMPARE(env.scalar("select cskl from userk where dm = 'admin'"), QString("1"));

        // opening again changes nothing more
        QVERIFY(reopeningChangesNothing(env, file));
    }

    void clashingNumbersAreReportedNotMerged()
    {
        test::TestEnv env;
        makeVersion1(env, {"A-101", "a-101" + QString(QChar(0x3000)), "B-202", "B-202\t"});
        const QString file = env.path("dat/qmtdemo.db");
        const QByteArray before = bytes(file);
        try {
            env.db.open(file, "test-key");
            QFAIL("a clash must refuse the upgrade");
        } catch (const schema::UpgradeRefused& e) {
            QVERIFY2(e.message().contains("“A-101”、“a-101〈全角空格〉”"), qPrintable(e.message()));
            QVERIFY2(e.message().contains("“B-202”、“B-202〈制表符〉”"), qPrintable(e.message()));
            QVERIFY(e.message().contains("房间数据没有改动"));
        }
        QVERIFY(!env.db.isOpen());
        // The file of old pages is as the first version left it, the steps
        // before the room numbers' one undone with it: that version opens it.
        QVERIFY(bytes(file) == before);
        QCOMPARE(QDir(env.path("dat")).entryList(QDir::Files), QStringList{"qmtdemo.db"});
        Raw r(file, 1024);
        QCOMPARE(r.column("PRAGMA user_version"), QStringList{"1"});
        QCOMPARE(r.column("select fjbh from zf_fjb order by iid"),
                 QStringList({"A-101", "a-101" + QString(QChar(0x3000)), "B-202", "B-202\t"}));
    }

    // Texts stored before the field rules are cleaned once, each as its
    // column stores it, and match the copies made from them since: a room
    // let after the upgrade shows its line in the charge window.
    void textsStoredBeforeTheRulesAreCleanedOnce()
    {
        test::TestEnv env;
        makeVersion6(
            env, {
                     "insert into zf_fjb (fjbh, fjmc, fjlx, fjzt, fjydzt, czlx, yzjg, bjts, ssqy, zmc, dymc)"
                     " values ('L' || char(9) || '1', '一' || char(10) || '号', '单间', '空闲', '空闲', '月', 1200, 5,"
                     " 'A区', '1幢', '1单元')",
                     "insert into zf_fjb (fjbh, fjzt) values ('M1 ' || char(8203), '空闲')",
                     "insert into zf_fjsfmxlsb (fjbh, ssje) values ('M1 ' || char(8203), 10)",
                     "insert into zf_fkxxb (fkxm, sjhm, sfrz) values ('张' || char(8203) || '三', '13800000001', '否')",
                     "insert into dd_ckwjb (htbhz, wjmc, bzsm, wj) values ('HT1', 'a' || char(10) || 'b',"
                     " '一' || char(13, 10) || '二' || char(9, 8203) || '三' || char(10), x'00090a')",
                     "insert into userk (dm, loginuser, pd, userid) values ('zs', '张三', 'x' || char(9), '002')",
                     "insert into zf_fjfzszb (fzbz, fznr) values ('房间用途', '住' || char(8203) || '宅')",
                     "insert into zf_yzb (yzxm) values ('王' || char(127) || '五')",
                     // twins stored before: a list shows each word once
                     "insert into zf_fjfzszb (fzbz, fznr) values ('房间类型', '阁楼')",
                     "insert into zf_fjfzszb (fzbz, fznr) values ('房间类型', '阁楼')",
                 });
        const QString file = env.path("dat/qmtdemo.db");
        QCOMPARE(versionAfterOpening(env, file), QString::number(schema::kVersion));
        QCOMPARE(env.scalar("select group_concat(fjbh || '/' || coalesce(fjmc, ''), '|') from zf_fjb"),
                 QString("L 1/一 号|M1/"));
        QCOMPARE(env.scalar("select fjbh from zf_fjsfmxlsb"), QString("M1"));
        QCOMPARE(env.scalar("select fkxm from zf_fkxxb"), QString("张三"));
        QCOMPARE(env.scalar("select wjmc || '|' || bzsm || '|' || hex(wj) from dd_ckwjb"),
                 QString("a b|一\n二 三\n|00090A"));
        QCOMPARE(env.scalar("select pd from userk where dm = 'zs'"), QString("x\t"));
        QCOMPARE(env.scalar("select group_concat(fznr) from zf_fjfzszb"), QString("住宅,阁楼"));
        QCOMPARE(env.scalar("select yzxm from zf_yzb"), QString("王 五"));  // DEL is a control character

        // The room and tenant as the room board and the picker read them.
        leasing::RentOutInput in;
        in.fjbh = env.scalar("select fjbh from zf_fjb where fjmc is not null");
        in.fjmc = env.scalar("select fjmc from zf_fjb where fjmc is not null");
        in.fjlx = "单间";
        in.fkxm = env.scalar("select fkxm from zf_fkxxb");
        in.fkiid = env.scalar("select iid from zf_fkxxb");
        in.rs = "1";
        in.count = "1";
        in.start = "2024-05-01";
        in.end = "2024-05-31";
        in.days = "31";
        in.contractEnd = "2025-04-30";
        in.rentDue = in.received = in.price = "1200";
        in.serial = "SF24050100100001";
        in.dbds = in.sbds = "0";
        const auto saved = leasing::saveRentOut(env.db, QDate(2024, 5, 1), in);
        QVERIFY2(!saved.refusal, qPrintable(saved.refusal ? saved.refusal->message : QString()));
        QCOMPARE(charging::pendingLines(env.db, in.fjbh)->size(), 1);
        QCOMPARE(env.scalar("select count(*) from zf_fjczbakb where fjbh = 'L 1'"), QString("1"));
        QCOMPARE(charging::tenantMobile(env.db, 0, QStringLiteral("张\u200B三")), QString("13800000001"));

        // opening again changes nothing more
        QVERIFY(reopeningChangesNothing(env, file));
    }

    // Keys that cleaning would make one are named, with the characters that
    // show nothing written out, and the file is left as it was.
    void keysMadeOneByCleaningStopTheUpgrade_data()
    {
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<int>("version");  // of the file
        QTest::addColumn<QString>("named");
        QTest::addColumn<QString>("kept");  // counts the row cleaning would have changed
        QTest::newRow("room numbers") << QStringList{"insert into zf_fjb (fjbh) values ('L 1')",
                                                     "insert into zf_fjb (fjbh) values ('l' || char(9) || '1')"}
                                      << 6 << "房间编号：“L 1”、“l〈制表符〉1”"
                                      << "select count(*) from zf_fjb where fjbh = 'l' || char(9) || '1'";
        QTest::newRow("operator codes")
            << QStringList{"insert into userk (dm, loginuser, userid) values ('ad' || char(8203) || 'min', 'x', '002')"}
            << 6 << "用户代号：“admin”、“ad〈U+200B〉min”"
            << "select count(*) from userk where dm = 'ad' || char(8203) || 'min'";
        // a tab at the edge becomes a blank, which the codes' index trims
        QTest::newRow("operator codes, a control character at the edge")
            << QStringList{"insert into userk (dm, loginuser, userid) values ('admin' || char(9), 'x', '002')"}
            << 6 << "用户代号：“admin”、“admin〈制表符〉”"
            << "select count(*) from userk where dm = 'admin' || char(9)";
        QTest::newRow("user ids, a control character at the end")
            << QStringList{"insert into userk (dm, loginuser, userid) values ('zs', 'x', '001' || char(9))"} << 6
            << "用户ID：“001”、“001〈制表符〉”" << "select count(*) from userk where userid = '001' || char(9)";
        QTest::newRow("charge items")
            << QStringList{"insert into zf_sfxmb (sfmc, sflx, dj) values ('水' || char(8207) || '费', '水费', 0)"}
            << 6 << "收费项目名称：“水费”、“水〈U+200F〉费”"
            << "select count(*) from zf_sfxmb where sfmc = '水' || char(8207) || '费'";
        // Version 9: keys made one by dropping the blanks at their ends (the
        // blanks other than the space written out); an area's blank that
        // would go too stays with the rest.
        const auto trimmed = [](const char* row) {
            return QStringList{"insert into zf_fjb (fjbh, ssqy) values ('A-1', 'A区 ')", row,
                               "insert into zf_fjfzszb (fzbz, fznr) values ('所属区域', 'A区 ')"};
        };
        QTest::newRow("operator codes, a full-width blank")
            << trimmed("insert into userk (dm, loginuser, userid) values ('admin' || char(12288), 'x', '002')") << 8
            << "用户代号：“admin”、“admin〈全角空格〉”" << "select count(*) from userk where dm = 'admin' || char(12288)";
        QTest::newRow("user ids, a blank")
            << trimmed("insert into userk (dm, loginuser, userid) values ('zs', 'x', '001 ')") << 8
            << "用户ID：“001”、“001〈空格〉”" << "select count(*) from userk where userid = '001 '";
        QTest::newRow("charge items, a blank")
            << trimmed("insert into zf_sfxmb (sfmc, sflx, dj) values ('水费 ', '水费', 0)") << 8
            << "收费项目名称：“水费”、“水费〈空格〉”" << "select count(*) from zf_sfxmb where sfmc = '水费 '";
        QTest::newRow("room numbers, an em space")
            << trimmed("insert into zf_fjb (fjbh) values ('A-1' || char(8195))") << 8
            << "房间编号：“A-1”、“A-1〈U+2003〉”" << "select count(*) from zf_fjb where fjbh = 'A-1' || char(8195)";
    }

    void keysMadeOneByCleaningStopTheUpgrade()
    {
        QFETCH(QStringList, rows);
        QFETCH(int, version);
        QFETCH(QString, named);
        QFETCH(QString, kept);
        test::TestEnv env;
        makeVersion6(env, rows, version);
        const QString file = env.path("dat/qmtdemo.db");
        const QByteArray before = bytes(file);
        try {
            env.db.open(file, "test-key");
            QFAIL("a clash must refuse the upgrade");
        } catch (const schema::UpgradeRefused& e) {
            QVERIFY2(e.message().contains(named), qPrintable(e.message()));
            QVERIFY(e.message().contains("数据没有改动"));
        }
        QVERIFY(!env.db.isOpen());
        QVERIFY(bytes(file) == before);  // as the program before left it
        Raw r(file, 4096);
        QCOMPARE(r.column(kept), QStringList{"1"});
    }

    // Version 9: blanks at the ends of one-line texts are dropped from the
    // stored rows once, so that "A区 " typed before is the area "A区" in every
    // list; lookup words, book descriptions and debt phrases that become one
    // are one row, the first kept. Notes and exact texts keep theirs.
    void blankEndsAreDroppedOnce()
    {
        test::TestEnv env;
        makeVersion6(env,
                     {
                         "insert into zf_fjb (fjbh, ssqy, fjzt) values ('A-1', 'A区', '空闲')",
                         "insert into zf_fjb (fjbh, ssqy, fjzt, fjmc) values ('A-2', 'A区 ', '空闲', '二号 ')",
                         "insert into zf_fjb (fjbh, ssqy, fjzt, dqrq) values ('A-3', char(12288) || 'A区', '已租',"
                         " '2024-05-31 ')",
                         "insert into zf_fjsfmxlsb (fjbh, ssqy, czy, ssje) values ('A-2', 'A区' || char(9), 'admin ', 5)",
                         "insert into zf_fjfzszb (fzbz, fznr) values ('所属区域', 'A区')",
                         "insert into zf_fjfzszb (fzbz, fznr) values ('所属区域', 'A区 ')",
                         "insert into zf_fjfzszb (fzbz, fznr) values ('所属区域 ', char(12288) || 'A区')",
                         "insert into zf_fjfzszb (fzbz, fznr) values ('房间类型', '阁楼')",
                         "insert into zf_fjfzszb (fzbz, fznr) values ('房间类型', '阁楼')",
                         "insert into zf_cwsmb (bz, sm) values ('收入', '房租')",
                         "insert into zf_cwsmb (bz, sm) values ('收入', ' 房租')",
                         "insert into zf_cwsmb (bz, sm) values ('支出', '房租')",
                         "insert into x_zyb (zymc) values ('还款 ')",
                         "insert into x_zyb (zymc) values ('还款')",
                         "insert into dd_ckwjb (htbhz, wjpath, bzsm) values ('HT1', ' /p/a.pdf ', ' 第一行' || char(10))",
                         "insert into userk (dm, loginuser, userid) values ('zs', ' 张三' || char(12288), '002')",
                     },
                     8);
        const QString file = env.path("dat/qmtdemo.db");
        QCOMPARE(versionAfterOpening(env, file), QString::number(schema::kVersion));
        QCOMPARE(env.scalar("select group_concat(fjbh || '/' || ssqy || '/' || coalesce(fjmc, ''), '|') from zf_fjb"),
                 QString("A-1/A区/|A-2/A区/二号|A-3/A区/"));
        QCOMPARE(env.scalar("select dqrq from zf_fjb where fjbh = 'A-3'"), QString("2024-05-31 "));  // a date as kept
        QCOMPARE(env.scalar("select ssqy || '/' || czy from zf_fjsfmxlsb"), QString("A区/admin"));
        QCOMPARE(env.scalar("select group_concat(iid || fzbz || fznr) from zf_fjfzszb"),
                 QString("1所属区域A区,4房间类型阁楼"));
        QCOMPARE(env.scalar("select group_concat(bz || sm) from zf_cwsmb"), QString("收入房租,支出房租"));
        QCOMPARE(env.scalar("select group_concat(zymc) from x_zyb"), QString("还款"));
        QCOMPARE(env.scalar("select wjpath || '|' || bzsm from dd_ckwjb"), QString(" /p/a.pdf | 第一行\n"));
        QCOMPARE(env.scalar("select loginuser from userk where dm = 'zs'"), QString("张三"));
        // the area's rooms, found by the area as typed with a blank
        Query area(env.db, "select count(*) as n from zf_fjb where ssqy = :ssqy");
        QCOMPARE(area.bind("ssqy", QStringLiteral("A区 ")).open().asInt("n"), 3);

        QVERIFY(reopeningChangesNothing(env, file));
    }

    // The words of a list (lookup words, book descriptions, debt phrases)
    // that the cleaning makes one, or that are stored twice already, are one
    // row after the upgrade, the first kept, whichever version the file had;
    // the rooms, book entries, debts and repayments that name them name the
    // word kept. Only keys refuse an upgrade.
    void wordsMadeOneAreMerged_data()
    {
        QTest::addColumn<int>("version");
        QTest::addColumn<QStringList>("areas");   // three twins of "A区"
        QTest::addColumn<QStringList>("rents");   // two of "房租"
        QTest::addColumn<QStringList>("repays");  // two of "还款"
        QTest::newRow("characters that show nothing and control characters")
            << 6 << QStringList{"'A区' || char(8203)", "'A区' || char(9)", "'A区 '"}
            << QStringList{"'房' || char(8203) || '租'", "'房租' || char(10)"}
            << QStringList{"'还' || char(65279) || '款'", "'还款'"};
        QTest::newRow("blank ends, and twins version 8 made")
            << 8 << QStringList{"'A区'", "'A区 '", "char(12288) || 'A区'"} << QStringList{"'房租'", "' 房租'"}
            << QStringList{"'还款'", "'还款 '"};
        QTest::newRow("twins version 9 left") << 9 << QStringList{"'A区'", "'A区'", "'A区'"}
                                              << QStringList{"'房租'", "'房租'"} << QStringList{"'还款'", "'还款'"};
    }
    void wordsMadeOneAreMerged()
    {
        QFETCH(int, version);
        QFETCH(QStringList, areas);
        QFETCH(QStringList, rents);
        QFETCH(QStringList, repays);
        test::TestEnv env;
        const QString word = "insert into zf_fjfzszb (fzbz, fznr) values ('%1', %2)";
        const QString description = "insert into zf_cwsmb (bz, sm) values ('%1', %2)";
        const QString phrase = "insert into x_zyb (zymc) values (%1)";
        makeVersion6(env,
                     {
                         word.arg("所属区域", "'A区'"),
                         word.arg("所属区域", areas[0]),
                         word.arg("所属区域", areas[1]),
                         word.arg("房间类型", "'阁楼'"),
                         word.arg("房间类型", "'阁楼'"),
                         word.arg("所属区域", areas[2]),
                         description.arg("收入", "'房租'"),
                         description.arg("收入", rents[0]),
                         description.arg("支出", "'房租'"),
                         description.arg("收入", rents[1]),
                         phrase.arg("'还款'"),
                         phrase.arg(repays[0]),
                         phrase.arg(repays[1]),
                         "insert into zf_fjb (fjbh, ssqy) values ('A-1', " + areas[0] + ")",
                         "insert into zf_fjb (fjbh, ssqy) values ('A-2', " + areas[1] + ")",
                         "insert into zf_fjb (fjbh, ssqy) values ('A-3', " + areas[2] + ")",
                         "insert into zf_cwb (bz, sm, je) values ('收入', " + rents[0] + ", 10)",
                         "insert into zf_cwb (bz, sm, je) values ('收入', " + rents[1] + ", 20)",
                         "insert into x_khqkmxb (zddh, zy, qkje) values ('QK1', " + repays[0] + ", 30)",
                         "insert into x_hkb (zddh, qkdh, zy, hkje) values ('HK1', 'QK1', " + repays[1] + ", 30)",
                     },
                     version);
        const QString file = env.path("dat/qmtdemo.db");
        QCOMPARE(versionAfterOpening(env, file), QString::number(schema::kVersion));
        QCOMPARE(env.scalar("select group_concat(iid || fzbz || fznr) from zf_fjfzszb"),
                 QString("1所属区域A区,4房间类型阁楼"));
        QCOMPARE(env.scalar("select group_concat(iid || bz || sm) from zf_cwsmb"), QString("1收入房租,3支出房租"));
        QCOMPARE(env.scalar("select group_concat(iid || zymc) from x_zyb"), QString("1还款"));
        // what names a word names one that is there
        QCOMPARE(env.scalar("select group_concat(distinct ssqy) from zf_fjb where fjbh like 'A-%'"), QString("A区"));
        for (const char* orphans :
             {"select count(*) from zf_fjb where fjbh like 'A-%' and ssqy not in"
              " (select fznr from zf_fjfzszb where fzbz = '所属区域')",
              "select count(*) from zf_cwb where sm not in (select sm from zf_cwsmb where bz = '收入')",
              "select count(*) from x_khqkmxb where zy not in (select zymc from x_zyb)",
              "select count(*) from x_hkb where zy not in (select zymc from x_zyb)"})
            QCOMPARE(env.scalar(orphans), QString("0"));
        QVERIFY(reopeningChangesNothing(env, file));
    }

    // Every blank of the rule leaves the ends of a stored line, in columns
    // that are no key too: "A区" with U+3000, the last of its three bytes,
    // is the area "A区". The room number's trigger, made anew, refuses each
    // of them where the trigger version 3 made knew eight.
    void everyBlankAtAnEndGoes()
    {
        test::TestEnv env;
        QStringList rows;
        for (const char16_t c : fieldtext::blanks())
            rows << QStringLiteral("insert into zf_fjb (fjbh, ssqy, fjmc) values ('R%1', 'A区' || char(%1),"
                                   " char(%1) || '一号')")
                        .arg(int(c));
        QCOMPARE(rows.size(), 25);
        makeVersion6(env, rows, 8);
        const QString file = env.path("dat/qmtdemo.db");
        env.db.open(file, "test-key");
        QCOMPARE(env.scalar("select group_concat(distinct ssqy || '/' || fjmc) from zf_fjb"), QString("A区/一号"));
        for (const char16_t c : fieldtext::blanks()) {
            for (const char* end : {"'T' || char(%1)", "char(%1) || 'T'"}) {
                const QString sql = QStringLiteral("insert into zf_fjb (fjbh) values (%1)").arg(QString(end).arg(int(c)));
                QVERIFY_THROWS_EXCEPTION(DbError, env.db.execRaw(sql));
            }
        }
        env.db.execRaw("insert into zf_fjb (fjbh) values ('T' || char(8203))");  // no blank
    }

    // A large file's texts take seconds to read through, and a name changed
    // in every charge line as long to write: the open shows how far both
    // have come, to the end.
    void aLargeFileShowsHowFarItsTextsAreRead()
    {
        test::TestEnv env;
        Query(env.db, "with recursive n(i) as (select 1 union all select i + 1 from n where i < 40000)"
                      " insert into zf_fjsfmxb (fjbh, fymc, bzsm) select 'A-' || (i % 97), '房租 ', hex(randomblob(420))"
                      " from n")
            .exec();
        makeVersion6(env, {}, 8);
        const QString file = env.path("dat/qmtdemo.db");
        QVERIFY(QFileInfo(file).size() > (qint64(32) << 20));
        QStringList labels;
        env.db.openProgress = [&](const QString& label, qint64 total) {
            labels << label;
            return env.progress.start(nullptr, {}, label, total, false);
        };
        env.db.open(file, "test-key");
        QCOMPARE(labels, QStringList{"正在整理以前存入的文字…"});
        const auto& task = env.progress.lastTask();
        QVERIFY(task.total >= 2 * 40000);
        QCOMPARE(task.last, task.total);
        // steps while reading, then while writing the 40,000 changed lines
        const auto midway = std::count_if(task.steps.begin(), task.steps.end(), [&](const auto& step) {
            return step.second > task.total / 2 && step.second < task.total;
        });
        QVERIFY2(midway >= 40000 / 4096, qPrintable(QString::number(midway)));
        QVERIFY(task.steps.size() >= 2 * (40000 / 4096));
        QVERIFY(task.closed);
        QCOMPARE(env.scalar("select count(*) from zf_fjsfmxb where fymc = '房租'"), QString("40000"));
    }

    // An office whose cleaning would make two rooms and two operators one is
    // refused and its file stays as it was, byte for byte: the steps before
    // the refused one are not kept (the record of the order among them,
    // which the program of version 6 refuses), so the office goes on with
    // that program, or sets the rows apart in the shell as the message
    // advises; then the upgrade goes through.
    void refusedUpgradeCanBeFollowed()
    {
        test::TestEnv env;
        makeVersion6(env, {"drop table zf_pxbb",  // as version 6 knew no record
                           "insert into zf_fjb (fjbh, fjzt) values ('A1', '空闲')",
                           "insert into zf_fjb (fjbh, fjzt) values ('A1' || char(8203), '空闲')",
                           "insert into userk (dm, loginuser, userid) values ('op1', 'x', '002')",
                           "insert into userk (dm, loginuser, userid) values ('op1' || char(9), 'y', '003')"});
        const QString file = env.path("dat/qmtdemo.db");
        const QByteArray before = QCryptographicHash::hash(bytes(file), QCryptographicHash::Sha256);
        try {
            env.db.open(file, "test-key");
            QFAIL("a clash must refuse the upgrade");
        } catch (const schema::UpgradeRefused& e) {
            QVERIFY2(e.message().contains("房间编号：“A1”、“A1〈U+200B〉”"), qPrintable(e.message()));
            QVERIFY2(e.message().contains("用户代号：“op1”、“op1〈制表符〉”"), qPrintable(e.message()));
        }
        QCOMPARE(QCryptographicHash::hash(bytes(file), QCryptographicHash::Sha256).toHex(), before.toHex());
        QCOMPARE(QDir(env.path("dat")).entryList(QDir::Files), QStringList{"qmtdemo.db"});

        if (QStandardPaths::findExecutable("sqlcipher").isEmpty())
            QSKIP("the sqlcipher shell is not installed");
        const QString said = inShell(file, "update zf_fjb set fjbh = 'A2' where fjbh = 'A1' || char(8203);\n"
                                           "update userk set dm = 'op2' where dm = 'op1' || char(9);\n"
                                           "select count(*) from zf_fjb where fjbh in ('A1', 'A2');\n");
        QCOMPARE(said, QString("2\n"));
        QCOMPARE(versionAfterOpening(env, file), QString::number(schema::kVersion));
        QCOMPARE(env.scalar("select group_concat(fjbh) from (select fjbh from zf_fjb order by iid)"), QString("A1,A2"));
        QCOMPARE(env.scalar("select group_concat(dm) from (select dm from userk where iid > 1 order by iid)"),
                 QString("op1,op2"));
    }

    // A file of a newer version than the program is refused untouched: this
    // program writing into it would lose what the newer one keeps.
    void newerFileIsRefusedUntouched()
    {
        test::TestEnv env;
        const QString file = env.db.path();
        env.db.close();
        Raw(file, 4096).run(QStringLiteral("PRAGMA user_version=%1").arg(schema::kVersion + 1));
        const QByteArray before = bytes(file);
        try {
            env.db.open(file, "test-key");
            QFAIL("a newer file must be refused");
        } catch (const schema::UpgradeRefused& e) {
            QCOMPARE(e.message(), QStringLiteral("数据库版本（%1）比本程序新，请升级程序。数据没有改动。")
                                      .arg(schema::kVersion + 1));
        }
        QVERIFY(!env.db.isOpen());
        QVERIFY(bytes(file) == before);
    }

    // A backup taken before the upgrade (old pages, version 1, another salt)
    // restores and comes up to date on the reopen.
    void oldBackupRestores()
    {
        test::TestEnv old;
        makeVersion1(old, {"A-101 "});
        test::TestEnv env;
        QCOMPARE(backup::restoreDatabase(env.db, old.path("dat/qmtdemo.db")), backup::RestoreOutcome::Done);
        QVERIFY(env.db.isOpen());
        QCOMPARE(env.scalar("PRAGMA user_version"), QString::number(schema::kVersion));
        QCOMPARE(env.scalar("PRAGMA page_size"), QString("4096"));
        QCOMPARE(env.scalar("select fjbh from zf_fjb"), QString("A-101"));
    }

    // A file whose indexes are in another pinyin order (version 6, or
    // another ICU) has them built again at the open, before anything reads,
    // with the steps shown; its lists read in this program's order, the
    // record says so, and the next open builds nothing.
    void anotherOrderIsBuiltAgainAtTheOpen_data()
    {
        QTest::addColumn<OrderRecord>("record");
        QTest::newRow("version 6, nothing recorded") << OrderRecord::None;
        QTest::newRow("recorded with another ICU") << OrderRecord::OtherLibrary;
        QTest::newRow("another order under this ICU library") << OrderRecord::OtherOrder;
    }
    void anotherOrderIsBuiltAgainAtTheOpen()
    {
        QFETCH(OrderRecord, record);
        test::TestEnv env;
        inAnotherOrder(env, record);
        const QString file = env.path("dat/qmtdemo.db");
        QStringList labels;
        env.db.openProgress = [&](const QString& label, qint64 total) {
            labels << label;
            return env.progress.start(nullptr, {}, label, total, false);
        };
        env.db.open(file, "test-key");
        QCOMPARE(labels, QStringList{"正在按新的拼音顺序重建索引…"});
        QCOMPARE(env.progress.lastTask().total, qint64(pinyinorder::kOrderSteps));
        QCOMPARE(env.progress.lastTask().last, qint64(pinyinorder::kOrderSteps));
        QVERIFY(env.progress.lastTask().closed);

        QCOMPARE(env.scalar("PRAGMA user_version"), QString::number(schema::kVersion));
        QCOMPARE(env.scalar("PRAGMA integrity_check"), QString("ok"));
        QCOMPARE(throughIndexes(env), (QStringList{"10号楼,A区,B区,长安小区,东区", "Anna,蔡,陈,翟志刚,张伟"}));
        QCOMPARE(env.scalar("select kbb || ' ' || pxbb from zf_pxbb"),
                 QString::fromStdString(pinyinLibraryVersion() + " " + pinyinOrderVersion()));
        QCOMPARE(env.count("zf_pxbb"), qint64(1));

        QVERIFY(reopeningChangesNothing(env, file));
        QCOMPARE(labels.size(), 1);
        env.db.openProgress = nullptr;

        if (QStandardPaths::findExecutable("sqlcipher").isEmpty())
            QSKIP("the sqlcipher shell is not installed");
        QCOMPARE(inShell(file, "PRAGMA integrity_check;\n"), QString("ok\n"));
    }

    // Without ICU's Chinese collator nothing is written: every open is
    // refused, also of a file whose record names this ICU library and order
    // (an office would list in another order without a word, and be refused
    // only at its first write), a new file is not made, and a connection
    // that compared texts without it commits nothing.
    void withoutTheCollatorNothingIsWritten()
    {
        test::TestEnv env;
        test::insertRow(env.db, "zf_fjsfhzb", {{"fjbh", "R1"}, {"ssqy", "东区"}, {"fkxm", "张伟"}});
        const QString file = env.path("dat/qmtdemo.db");
        env.db.close();
        const auto restore = qScopeGuard([] { setPinyinCollatorLocale("zh"); });
        setPinyinCollatorLocale("xx");  // ICU has no collator for it: its root order would be no pinyin

        for (const char* older : {"", "update zf_pxbb set kbb = 'ICU 71.1.0.0/1', pxbb = '141.0.0.0/1'",
                                  "drop table zf_pxbb; PRAGMA user_version=6"}) {
            if (*older)
                Raw(file, 4096).run(older);
            const QByteArray was = bytes(file);
            try {
                env.db.open(file, "test-key");
                QFAIL(qPrintable(QString("opened without the collator after: %1").arg(older)));
            } catch (const pinyinorder::Missing& e) {
                QVERIFY2(e.message().contains("ICU") && e.message().contains("数据库没有改动"), qPrintable(e.message()));
            }
            QVERIFY(!env.db.isOpen());
            QCOMPARE(bytes(file), was);
        }

        const QString fresh = env.path("dat/fresh.db");
        QVERIFY_THROWS_EXCEPTION(pinyinorder::Missing, env.db.open(fresh, "test-key"));
        QVERIFY(!QFile::exists(fresh));

        // A connection that never asked for the collator before its write.
        const QByteArray was = bytes(file);
        sqlite3* raw = nullptr;
        sqlite3_open(QFile::encodeName(file).constData(), &raw);
        sqlite3_key(raw, "test-key", 8);
        defineSqlFunctions(raw);
        const int rc = sqlite3_exec(raw, "insert into zf_fjsfhzb (fjbh, ssqy, fkxm) values ('R2', 'A区', '蔡')",
                                    nullptr, nullptr, nullptr);
        const int code = sqlite3_extended_errcode(raw);
        sqlite3_close(raw);
        QCOMPARE(rc, SQLITE_CONSTRAINT);
        QCOMPARE(code, SQLITE_CONSTRAINT_COMMITHOOK);
        QCOMPARE(bytes(file), was);
    }

    // A backup whose indexes are in another order is restored: its copy
    // aside is built in this program's order before it is checked, with
    // the step shown, and the restored file opens without a rebuild.
    void backupInAnotherOrderRestores()
    {
        test::TestEnv old;
        inAnotherOrder(old, OrderRecord::None);
        test::TestEnv env;
        int rebuilds = 0;
        env.db.openProgress = [&](const QString&, qint64) -> std::unique_ptr<ProgressTask> {
            ++rebuilds;
            return nullptr;
        };
        const auto task = env.progress.start(nullptr, {}, {}, backup::kRestoreSteps, false);
        QCOMPARE(backup::restoreDatabase(env.db, old.path("dat/qmtdemo.db"), task.get()),
                 backup::RestoreOutcome::Done);
        QVERIFY(env.progress.lastTask().labels.contains("正在按新的拼音顺序重建备份数据的索引…"));
        QCOMPARE(rebuilds, 0);
        QCOMPARE(env.scalar("PRAGMA user_version"), QString::number(schema::kVersion));
        QCOMPARE(env.scalar("PRAGMA integrity_check"), QString("ok"));
        QCOMPARE(throughIndexes(env), (QStringList{"10号楼,A区,B区,长安小区,东区", "Anna,蔡,陈,翟志刚,张伟"}));
        env.db.openProgress = nullptr;
    }

    void passwordFlagWithoutHashing()
    {
        test::TestEnv env;
        QCOMPARE(env.scalar("select cskl from userk where dm = 'admin'"), QString("1"));
        // a version-one database whose admin password was already changed
        Query(env.db, "update userk set pd = :pd where dm = 'admin'").bind("pd", "123456", fieldtext::Stored::Exact).exec();
        makeVersion1(env, {});
        env.db.open(env.path("dat/qmtdemo.db"), "test-key", "888888");
        QCOMPARE(env.scalar("select cskl from userk where dm = 'admin'"), QString("0"));
    }

    // The receipt and paid-line searches by tenant, area or building read
    // through an index, with the dates cleared as with dates given.
    void filterSearchesReadAnIndex_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("column");
        QTest::addColumn<bool>("dated");
        for (const char* table : {"zf_fjsfhzb", "zf_fjsfmxb"})
            for (const char* column : {"fkxm", "ssqy", "zmc"})
                for (bool dated : {false, true})
                    QTest::addRow("%s.%s%s", table, column, dated ? " with dates" : "")
                        << QString(table) << QString(column) << dated;
    }
    void filterSearchesReadAnIndex()
    {
        QFETCH(QString, table);
        QFETCH(QString, column);
        QFETCH(bool, dated);
        test::TestEnv env;
        const QString value = column == "fkxm" ? "王伟" : column == "ssqy" ? "A区" : "1幢";
        const QString from = dated ? "2024-01-01" : "", to = dated ? "2024-01-31" : "";
        const QStringList sql = statementsOf(env.db, [&] {
            if (table == "zf_fjsfhzb") {
                finance::ChargeSummaryFilter f;
                (column == "fkxm" ? f.tenant : column == "ssqy" ? f.area : f.building) = value;
                f.from = from;
                f.to = to;
                readAll(env.db, finance::chargeSummaryList(f));
            } else {
                finance::ChargeDetailFilter f;
                (column == "fkxm" ? f.tenant : column == "ssqy" ? f.area : f.building) = value;
                f.from = from;
                f.to = to;
                readAll(env.db, finance::chargeDetailList(f));
            }
        });
        QStringList searches;
        for (const QString& s : sql)
            if (s.contains("from " + table))
                searches << s;
        QCOMPARE(searches.size(), 1);
        const QString file = env.db.path();
        env.db.close();
        Raw r(file, 4096);
        const QString plan = r.plan(searches[0]).join('\n');
        // the column's own index, or one in a list's order that begins with it
        const QRegularExpression search(
            QStringLiteral("^SEARCH TABLE %1 USING (COVERING )?INDEX ix_%1_((place|tenant)_)?%2 \\(%2=\\?")
                .arg(table, column));
        QVERIFY2(plan.contains(search), qPrintable(plan + "  <-  " + searches[0]));
        if (dated)
            QVERIFY2(plan.contains(QRegularExpression(QStringLiteral("\\(%1=\\? AND \\w+>\\? AND \\w+<\\?\\)").arg(column))),
                     qPrintable(plan));
    }

    void versionThreeGainsTheFilterIndexes()
    {
        test::TestEnv env;
        const QString file = env.db.path();
        env.db.close();
        const QStringList indexes{"ix_zf_fjsfhzb_fkxm", "ix_zf_fjsfhzb_place", "ix_zf_fjsfhzb_ssqy",
                                  "ix_zf_fjsfhzb_zmc",  "ix_zf_fjsfmxb_fkxm",  "ix_zf_fjsfmxb_place",
                                  "ix_zf_fjsfmxb_sflx", "ix_zf_fjsfmxb_ssqy",  "ix_zf_fjsfmxb_zmc",
                                  "ix_zf_fjsfmxlsb_sflx_jzrq"};
        {
            Raw r(file, 4096);
            for (const QString& ix : indexes)
                r.run("drop index " + ix);
            // the date indexes as the first version made them
            r.run("drop index ix_zf_fjsfhzb_jzrq");
            r.run("create index ix_zf_fjsfhzb_jzrq on zf_fjsfhzb(jzrq)");
            r.run("drop index ix_zf_fjsfmxb_sfrq");
            r.run("create index ix_zf_fjsfmxb_sfrq on zf_fjsfmxb(sfrq)");
            r.run("insert into zf_fjsfhzb (fjbh, fkxm, jzrq, ssje) values ('A-101', '王伟', '2024-01-05', 30)");
            r.run("PRAGMA user_version=3");
        }
        QCOMPARE(versionAfterOpening(env, file), QString::number(schema::kVersion));
        QCOMPARE(env.scalar("select group_concat(name) from (select name from sqlite_master where type = 'index'"
                            " and name in ('" + indexes.join("','") + "') order by name)"),
                 indexes.join(','));
        // the date indexes also hold what a count and total of a date range read
        const auto columnsOf = [&](const QString& index) {
            Query q(env.db, "PRAGMA index_info(" + index + ")");
            q.open();
            QStringList names;
            for (q.first(); !q.eof(); q.next())
                names << q.asString("name");
            return names.join(',');
        };
        QCOMPARE(columnsOf("ix_zf_fjsfhzb_jzrq"), QString("jzrq,fjbh,fjmc,ssje"));
        QCOMPARE(columnsOf("ix_zf_fjsfmxb_sfrq"), QString("sfrq,fjbh,fjmc,ssje"));
        QCOMPARE(columnsOf("ix_zf_fjsfhzb_zmc"), QString("zmc,jzrq,fjbh,fjmc,ssje"));
        QCOMPARE(columnsOf("ix_zf_fjsfmxb_zmc"), QString("zmc,sfrq,fjbh,fjmc,ssje"));
        QCOMPARE(env.scalar("select ssje from zf_fjsfhzb where fkxm = '王伟'"), QString("30"));
    }

    // A file that version 4 or 5 left, its names in lists ordered by their
    // bytes, is upgraded with the indexes of the lists' pinyin order: its
    // long lists read their first page through them, in that order, and go
    // on after it in the same order.
    void olderFilesGainTheIndexesOfThePinyinOrder_data()
    {
        QTest::addColumn<int>("version");
        QTest::newRow("version 4") << 4;
        QTest::newRow("version 5") << 5;
    }
    void olderFilesGainTheIndexesOfThePinyinOrder()
    {
        QFETCH(int, version);
        test::TestEnv env;
        const QString file = env.path("dat/qmtdemo.db");
        env.db.close();
        const QStringList pinyinIndexes{"place", "place_ssqy", "place_zmc", "tenant", "tenant_ssqy", "tenant_zmc"};
        {
            Raw r(file, 4096);
            for (const char* table : {"zf_fjsfhzb", "zf_fjsfmxb"})
                for (const QString& ix : pinyinIndexes)
                    r.run(QStringLiteral("drop index ix_%1_%2").arg(table, ix));
            if (version == 5) {
                r.run("create index ix_zf_fjsfhzb_place on zf_fjsfhzb(ssqy, zmc, fjbh, jzrq, fkxm, fjmc)");
                r.run("create index ix_zf_fjsfmxb_place on zf_fjsfmxb(ssqy, zmc, dymc, fjbh, sfrq, fkxm, fymc, fjmc)");
            } else {
                for (const char* ix : {"zf_fjsfhzb_zmc on zf_fjsfhzb(zmc, jzrq)", "zf_fjsfmxb_zmc on zf_fjsfmxb(zmc, sfrq)",
                                       "zf_fjsfhzb_jzrq on zf_fjsfhzb(jzrq)", "zf_fjsfmxb_sfrq on zf_fjsfmxb(sfrq)"}) {
                    r.run(QStringLiteral("drop index ix_%1").arg(QString(ix).section(' ', 0, 0)));
                    r.run(QStringLiteral("create index ix_%1").arg(ix));
                }
            }
            // names whose bytes and pinyin differ in order: 安 张 白 陈 /
            // 安 白 陈 张, 东 北 南 西 / 北 东 南 西, 一 三 二 / 二 三 一
            r.run("with recursive n(x) as (select 1 union all select x + 1 from n where x < 10000)"
                  " insert into zf_fjsfhzb (fjbh, fjmc, fkxm, ssqy, zmc, jzrq, ssje)"
                  " select 'R' || (x % 97), 'room', case when x % 100 = 0 then '安娜' else"
                  " case x % 3 when 0 then '张伟' when 1 then '白雪' else '陈晨' end end,"
                  " case x % 4 when 0 then '东区' when 1 then '北区' when 2 then '南区' else '西区' end,"
                  " case (x / 7) % 3 when 0 then '一栋' when 1 then '三栋' else '二栋' end, '2024-01-05', x from n");
            r.run(QStringLiteral("PRAGMA user_version=%1").arg(version));
        }
        QCOMPARE(versionAfterOpening(env, file), QString::number(schema::kVersion));
        for (const char* table : {"zf_fjsfhzb", "zf_fjsfmxb"})
            for (const QString& ix : pinyinIndexes)
                QCOMPARE(env.count("sqlite_master", QStringLiteral("type = 'index' and name = 'ix_%1_%2'"
                                                                   " and sql like '%collate PINYIN%'")
                                                        .arg(table, ix)),
                         qint64(1));
        // the page indexes of version 5 are there whichever version the file had
        QCOMPARE(env.scalar("select sql from sqlite_master where name = 'ix_zf_fjsfmxb_zmc'"),
                 QString("CREATE INDEX ix_zf_fjsfmxb_zmc on zf_fjsfmxb(zmc, sfrq, fjbh, fjmc, ssje)"));

        struct Case {
            finance::SummaryOrder order;
            QString area, building, column;
            QStringList firstPage;  // the names the first page shows, in order
        };
        const QList<Case> cases{
            {finance::SummaryOrder::Tenant, {}, words::kAll, "fkxm", {"安娜", "白雪"}},
            {finance::SummaryOrder::Location, {}, words::kAll, "ssqy", {"北区"}},
            {finance::SummaryOrder::Location, "东区", words::kAll, "zmc", {"二栋"}},
            {finance::SummaryOrder::Tenant, {}, "一栋", "fkxm", {"安娜", "白雪"}},
        };
        for (const Case& c : cases) {
            finance::ChargeSummaryFilter f;
            f.order = c.order;
            f.area = c.area;
            f.building = c.building;
            const PagedList list = finance::chargeSummaryList(f);
            const auto all = readAll(env.db, list);
            PagedQuery paged(env.db);
            paged.start(list);
            QVERIFY2(!paged.complete(), qPrintable(c.column));
            const auto names = [&](const ResultSet& rows, int from, int to) {
                QStringList out;
                const auto rs = std::make_shared<ResultSet>(rows);
                for (int i = from; i < to; ++i) {
                    const QString name = Record(rs, i).asString(c.column);
                    if (out.isEmpty() || out.last() != name)
                        out << name;
                }
                return out;
            };
            QCOMPARE(names(*paged.rows(), 0, PagedQuery::kPageRows), c.firstPage);
            const auto iids = [](const ResultSet& rows) {
                QStringList out;
                const auto rs = std::make_shared<ResultSet>(rows);
                for (int i = 0; i < rows.size(); ++i)
                    out << Record(rs, i).asString("iid");
                return out;
            };
            paged.finish();
            // the rows after the first page follow on in the same order
            QCOMPARE(iids(*paged.rows()), iids(*all));
            QCOMPARE(names(*all, 0, PagedQuery::kPageRows), c.firstPage);
        }
    }

    // Every statement a window runs per room, tenant, serial, contract or the
    // due alarm searches an index instead of scanning its table.
    void keyLookupsSearchAnIndex_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::newRow("room") << "select * from zf_fjb where fjbh = :fjbh";
        QTest::newRow("room exists") << "select count(*) as expr1000 from zf_fjb where fjbh = :fjbh";
        QTest::newRow("room update") << "update zf_fjb set fjydzt = :v where fjbh = :fjbh";
        QTest::newRow("tenant by id") << "select * from zf_fkxxb where iid = :iid";
        QTest::newRow("tenant by name") << "select * from zf_fkxxb where fkxm = :fkxm";
        QTest::newRow("pending lines") << "select * from zf_fjsfmxlsb where fjbh=:fjbh and sfsf=:sfsf order by iid";
        QTest::newRow("pending total")
            << "select sum(ssje) as expr1001 from zf_fjsfmxlsb where fjbh=:fjbh and sfsf=:sfsf and sfxz<>0";
        QTest::newRow("settlement: rent month")
            << "update zf_fjsfmxlsb set nf=:nf, yf=:yf where fjbh=:fjbh and sfsf=:sfsf and sflx=:sflx";
        QTest::newRow("settlement: serial") << "update zf_fjsfmxlsb set zdlsh=:zdlsh where fjbh=:fjbh and sfsf=:sfsf";
        QTest::newRow("settlement: checkout")
            << "select count(*) as expr1000 from zf_fjsfmxlsb where fjbh=:fjbh and sfsf=:sfsf and tzbz='1'";
        QTest::newRow("settlement: line paid") << "update zf_fjsfmxlsb set sfsf=:sfsf where iid=:iid";
        QTest::newRow("paid lines") << "select * from zf_fjsfmxb where fjbh = :fjbh and fkiid = :fkiid";
        QTest::newRow("meter reading")
            << "select bcdbsl from zf_fjsfmxb where fjbh = :fjbh and sflx = :kind and nf <= :nf";
        QTest::newRow("receipt lines") << "select * from zf_fjsfmxb where zdlsh = :zdlsh and fjbh = :fjbh";
        QTest::newRow("contract") << "select * from zf_fjb where htbhz = :htbhz";
        QTest::newRow("contract history") << "select * from zf_fjczbakb where htbhz = :htbhz";
        QTest::newRow("reservation") << "select * from zf_ydb where fjbh = :fjbh order by iid limit 1";
        QTest::newRow("due alarm") << "select * from zf_fjb where yjrq<= :yjrq and fjzt= :fjzt order by +fjbh ";
        QTest::newRow("due alarm, any state") << "select * from zf_fjb where yjrq<= :yjrq order by +fjbh ";
        QTest::newRow("lease ended") << "select * from zf_fjb where dqrq<= :dqrq order by +fjbh ";
        QTest::newRow("paid water of a month")
            << "select * from zf_fjsfmxb where (fjbh like :p or fjmc like :p) and nf = :nf and yf = :yf"
               " and sflx = :sflx order by ssqy, zmc, dymc, fjbh, iid";
        QTest::newRow("meter lines of a week")
            << "select * from zf_fjsfmxlsb where fjbh like :p and jzrq >= :d1 and jzrq < :d2 and sflx = :sflx"
               " order by ssqy, zmc, dymc, fjbh, iid";
        for (const char* tc : {"zf_fjsfhzb.zdlsh", "zf_cwb.zdlsh", "zf_fjb.htbhz", "zf_fjczbakb.htbhz",
                               "dd_ckwjb.htbhz", "x_khqkmxb.zddh", "x_hkb.zddh"}) {
            const QStringList p = QString(tc).split('.');
            QTest::newRow(tc)
                << QStringLiteral("select max(%1) as expr1000 from %2 where %1 >= :lo and %1 < :hi").arg(p[1], p[0]);
        }
    }
    void keyLookupsSearchAnIndex()
    {
        QFETCH(QString, sql);
        test::TestEnv env;
        const QString file = env.db.path();
        env.db.close();
        Raw r(file, 4096);
        const QStringList plan = r.plan(sql);
        QVERIFY2(!plan.isEmpty(), qPrintable(sql));
        for (const QString& step : plan) {
            if (step.startsWith("USE TEMP B-TREE"))
                continue;
            const bool search = step.startsWith("SEARCH")
                                && (step.contains("USING INDEX") || step.contains("USING COVERING INDEX")
                                    || step.contains("INTEGER PRIMARY KEY"));
            QVERIFY2(search, qPrintable(step + "  <-  " + sql));
        }
        // a room's pending lines through the room's index, not every open line of the office
        if (sql.contains(QRegularExpression("fjbh ?= ?:fjbh and sfsf")))
            QVERIFY2(plan.join(' ').contains("(fjbh=? AND sfsf=?"), qPrintable(plan.join(' ') + "  <-  " + sql));
    }
};

QTEST_MAIN(TstSchemaUpgrade)
#include "tst_schemaupgrade.moc"
