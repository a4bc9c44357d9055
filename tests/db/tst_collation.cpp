#include "base/pinyin.h"
#include "db/collation.h"
#include "db/query.h"
#include "db/tdbhouse.h"
#include "support/fakes.h"
#include "support/filesystem.h"
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <sqlite3.h>
#include <algorithm>
#include <cstring>

using namespace lk;

// Names in the order a Chinese office reads them: by pinyin, the same in
// SQL, in the program's keys and in the sqlcipher shell.
class TstCollation : public QObject {
    Q_OBJECT

    static QStringList ordered(Tdbhouse& db, const QStringList& texts)
    {
        db.execRaw("create temp table if not exists c (v text)");
        db.execRaw("delete from c");
        Query ins(db, "insert into c (v) values (:v)");
        for (const QString& t : texts)
            ins.bind("v", t).exec();
        Query q(db, "select v from c order by v collate PINYIN");
        q.open();
        QStringList out;
        for (q.first(); !q.eof(); q.next())
            out << q.asString("v");
        return out;
    }
    static int sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }
    // What the sqlcipher shell says to the script on the file (the key given).
    static QString inShell(const QString& file, const QByteArray& script)
    {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QStandardPaths::findExecutable("sqlcipher"), {file});
        p.write("PRAGMA key = 'test-key';\nPRAGMA cipher_page_size = 4096;\n" + script);
        p.closeWriteChannel();
        p.waitForFinished(120000);
        return QString::fromUtf8(p.readAll());
    }
    static QByteArray extension(const char* name)
    {
        return QFile::encodeName(qEnvironmentVariable("LK_BINARY_DIR") + "/" + name);
    }

private slots:
    void chineseNamesByPinyin_data()
    {
        QTest::addColumn<QStringList>("want");
        QTest::newRow("tenants") << QStringList{"安", "白", "王刚静", "吴刚杰", "张"};
        QTest::newRow("charge items") << QStringList{"电费", "房租租金", "水费", "物业管理费", "押金"};
        // digits, then Latin letters, then Chinese, as office spreadsheets sort
        QTest::newRow("buildings") << QStringList{"1号楼", "2号楼", "A座", "b座", "B座", "八号楼", "东楼"};
        QTest::newRow("areas") << QStringList{"10号楼", "Anna", "A区", "B区", "蔡", "东区"};
        // keys longer than the first buffer, differing at their end only
        const QString wang(41, QChar(0x738B));  // 王
        QTest::newRow("42 characters") << QStringList{wang + "阿", wang + "张"};
        QTest::newRow("50 characters") << QStringList{wang + "王王王王王王王王阿", wang + "王王王王王王王王张"};
    }
    void chineseNamesByPinyin()
    {
        QFETCH(QStringList, want);
        test::TestEnv env;
        QStringList shuffled = want;
        std::reverse(shuffled.begin(), shuffled.end());
        std::swap(shuffled.first(), shuffled[shuffled.size() / 2]);
        QCOMPARE(ordered(env.db, shuffled), want);
    }

    // Characters ICU reads by a rarer reading go by their usual one, in
    // the initials and in the order alike; other polyphones keep ICU's.
    void usualReadings_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("initials");
        QTest::addColumn<QString>("before");  // by the usual reading, just before and after it
        QTest::addColumn<QString>("after");
        QTest::newRow("长 cháng") << "长安小区" << "caxq" << "蔡" << "陈";
        QTest::newRow("長 cháng") << "長" << "c" << "蔡" << "陈";
        QTest::newRow("张长江") << "张长江" << "zcj" << "扎" << "张龙";
        QTest::newRow("幢 zhuàng") << "3幢" << "3z" << "3庄" << "3追";
        QTest::newRow("翟 zhái") << "翟志刚" << "zzg" << "扎" << "詹";
        QTest::newRow("茄 qié") << "茄子" << "qz" << "桥" << "亲";
        QTest::newRow("傀 kuǐ") << "傀" << "k" << "宽" << "昆";
        QTest::newRow("炔 quē") << "炔" << "q" << "全" << "群";
        QTest::newRow("粘 nián") << "粘" << "n" << "尼" << "娘";
        QTest::newRow("椎 zhuī") << "椎" << "z" << "专" << "准";
        QTest::newRow("曾 céng as ICU") << "曾" << "c" << "策" << "茶";
        QTest::newRow("单 dān as ICU") << "单" << "d" << "大" << "当";
    }
    void usualReadings()
    {
        QFETCH(QString, text);
        QFETCH(QString, initials);
        QFETCH(QString, before);
        QFETCH(QString, after);
        QCOMPARE(PinyinInitials(text), initials);
        test::TestEnv env;
        QCOMPARE(ordered(env.db, {after, text, before}), (QStringList{before, text, after}));
        const QByteArray b = before.toUtf8(), t = text.toUtf8(), a = after.toUtf8();
        QVERIFY(comparePinyin(b.data(), int(b.size()), t.data(), int(t.size())) < 0);
        QVERIFY(comparePinyin(t.data(), int(t.size()), a.data(), int(a.size())) < 0);
        QVERIFY(pinyinSortKey(b.data(), int(b.size())) < pinyinSortKey(t.data(), int(t.size())));
        QVERIFY(pinyinSortKey(t.data(), int(t.size())) < pinyinSortKey(a.data(), int(a.size())));
    }

    // One total order: only equal bytes compare equal, a text the collator
    // finds equal to another goes by its bytes, and the comparison, the keys
    // and SQLite agree on every pair.
    void totalAndAgreed()
    {
        const QList<QByteArray> texts{"",
                                      "a",
                                      "A",
                                      "ab",
                                      "a b",
                                      "10",
                                      "9",
                                      "\xC3\x85",        // Å
                                      "A\xCC\x8A",       // A and a combining ring: the same letter
                                      "\xEF\xBC\xA1",    // full-width A
                                      "\xE5\xBC\xA0",    // 张
                                      "\xE5\xBC\xA0 ",   // 张 and a blank
                                      "\xE7\x8E\x8B",    // 王
                                      "\xE5\x90\xB4",    // 吴
                                      "\xE5\x90\xB4\xE5\x88\x9A",  // 吴刚
                                      "\xE9\x95\xBF",           // 长, keyed as 常 and U+FFFF
                                      "\xE5\xB8\xB8\xEF\xBF\xBF",  // 常 and U+FFFF itself
                                      "\xE5\xB8\xB8",           // 常
                                      "\xFF\xFE",                  // not UTF-8
                                      QByteArray("a\0b", 3)};
        for (const QByteArray& a : texts)
            for (const QByteArray& b : texts) {
                const int c = sign(comparePinyin(a.constData(), int(a.size()), b.constData(), int(b.size())));
                const int r = sign(comparePinyin(b.constData(), int(b.size()), a.constData(), int(a.size())));
                const std::string ka = pinyinSortKey(a.constData(), int(a.size()));
                const std::string kb = pinyinSortKey(b.constData(), int(b.size()));
                const QByteArray pair = a.toHex() + " " + b.toHex();
                QVERIFY2(c == -r, pair.constData());
                QVERIFY2((c == 0) == (a == b), pair.constData());
                QVERIFY2(sign(ka.compare(kb)) == c, pair.constData());
            }
        // the collator finds these equal; the bytes put the decomposed one first
        QVERIFY(comparePinyin("A\xCC\x8A", 3, "\xC3\x85", 2) < 0);

        // SQLite's sort gives the same order as the keys.
        test::TestEnv env;
        env.db.execRaw("create temp table k (iid integer primary key, v text)");
        Query ins(env.db, "insert into k (v) values (:v)");
        for (const QByteArray& t : texts)
            ins.bindBlob("v", t).exec();
        env.db.execRaw("update k set v = cast(v as text)");
        Query q(env.db, "select iid from k order by v collate PINYIN");
        q.open();
        std::vector<std::pair<std::string, int>> keyed;
        for (int i = 0; i < texts.size(); ++i)
            keyed.push_back({pinyinSortKey(texts[i].constData(), int(texts[i].size())), i + 1});
        std::sort(keyed.begin(), keyed.end());
        QCOMPARE(q.recordCount(), int(keyed.size()));
        for (int i = 0; i < q.recordCount(); ++i)
            QCOMPARE(q.at(i).asInt("iid"), qint64(keyed[size_t(i)].second));
    }

    // The open asks the connection's collator for its order (one that
    // cannot be opened ends the open, not the first write); the sorts that
    // follow use that collator, none other is opened.
    void collatorOpenedAtTheOpen()
    {
        test::TestEnv env;
        const int before = pinyinCollatorsOpened();
        env.db.reopen();
        QCOMPARE(pinyinCollatorsOpened(), before + 1);
        QCOMPARE(env.scalar("select dm from userk where dm = 'admin'"), QString("admin"));
        QCOMPARE(ordered(env.db, {"张", "安"}), (QStringList{"安", "张"}));
        QCOMPARE(pinyinCollatorsOpened(), before + 1);
    }

    // One connection compares more distinct texts than it keeps keys of (an
    // index built over them): making room for a key frees none in use, so
    // the index is whole, in the program and in the shell with the extension.
    void moreTextsThanTheKeyCache()
    {
        const QByteArray fill = "create table many (v text);\n"
                                "with recursive n(x) as (select 1 union all select x + 1 from n where x < 300000)"
                                " insert into many select char(19968 + x % 20000) || char(19968 + x / 20000) || x from n;\n"
                                "create index ix_many on many (v collate PINYIN);\n";
        {
            test::TestEnv env;
            for (const QByteArray& sql : fill.split('\n'))
                if (!sql.isEmpty())
                    env.db.execRaw(QString::fromUtf8(sql));
            QCOMPARE(env.scalar("select count(distinct v) from many"), QString("300000"));
            QCOMPARE(env.scalar("PRAGMA integrity_check"), QString("ok"));
        }
        const QString shell = QStandardPaths::findExecutable("sqlcipher");
        if (shell.isEmpty())
            QSKIP("the sqlcipher shell is not installed");
        QTemporaryDir dir;
        QProcess p;
        p.start(shell, {dir.filePath("many.db")});
        p.write(".load " + QFile::encodeName(qEnvironmentVariable("LK_BINARY_DIR") + "/lkpinyin") + "\n" + fill
                + "PRAGMA integrity_check;\n");
        p.closeWriteChannel();
        QVERIFY(p.waitForFinished(120000));
        const QString out = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
        QCOMPARE(out, QString("ok\n"));
    }

    // The sqlcipher shell checks a file with an index in the collation once
    // the extension built with the program is loaded, and cannot without it.
    void shellChecksWithTheExtension()
    {
        const QString shell = QStandardPaths::findExecutable("sqlcipher");
        if (shell.isEmpty())
            QSKIP("the sqlcipher shell is not installed");
        const QString ext = qEnvironmentVariable("LK_BINARY_DIR") + "/lkpinyin";
        QVERIFY2(QFileInfo::exists(ext + ".so"), qPrintable(ext));
        test::TestEnv env;
        env.db.execRaw("create table names (v text)");
        env.db.execRaw("create index ix_names_v on names (v collate PINYIN)");
        Query ins(env.db, "insert into names (v) values (:v)");
        for (const char* n : {"张", "安", "王刚静", "吴刚杰", "白"})
            ins.bind("v", QString::fromUtf8(n)).exec();
        const QString file = env.db.path();
        env.db.close();

        const auto run = [&](const QByteArray& script) { return inShell(file, script); };
        const QString without = run("PRAGMA integrity_check;\n");
        QVERIFY2(without.contains("no such collation sequence: PINYIN"), qPrintable(without));
        const QString with = run(".load " + QFile::encodeName(ext) + "\nPRAGMA integrity_check;\n"
                                 "select group_concat(v, ',') from (select v from names order by v collate PINYIN);\n");
        QVERIFY2(with.startsWith("ok\n"), qPrintable(with));
        QVERIFY2(with.contains("安,白,王刚静,吴刚杰,张"), qPrintable(with));
    }

    // A record naming another ICU library with this order number (a library
    // update that kept its collator) is brought to this library at the open,
    // and the indexes are not built again: the order decides that.
    void sameOrderUnderAnotherLibraryIsOnlyRecorded()
    {
        test::TestEnv env;
        for (const char* name : {"张伟", "王刚"})  // the bytes put 张 first, pinyin 王
            test::insertRow(env.db, "zf_fjsfhzb", {{"fjbh", "R1"}, {"fkxm", QString::fromUtf8(name)}});
        const QString file = env.db.path();
        env.db.close();
        {
            // The indexes in the bytes' order, so that a rebuild would show.
            sqlite3* raw = nullptr;
            QCOMPARE(sqlite3_open(QFile::encodeName(file).constData(), &raw), SQLITE_OK);
            sqlite3_key(raw, "test-key", 8);
            const auto bytes = [](void*, int na, const void* a, int nb, const void* b) {
                const int c = std::memcmp(a, b, size_t(std::min(na, nb)));
                return c != 0 ? c : na - nb;
            };
            sqlite3_create_collation_v2(raw, "PINYIN", SQLITE_UTF8, nullptr, bytes, nullptr);
            const int rc = sqlite3_exec(raw,
                                        "PRAGMA cipher_page_size = 4096; REINDEX PINYIN;"
                                        " update zf_pxbb set kbb = 'ICU 71.1.0.0/1'",
                                        nullptr, nullptr, nullptr);
            sqlite3_close(raw);
            QCOMPARE(rc, SQLITE_OK);
        }
        int rebuilds = 0;
        env.db.openProgress = [&](const QString&, qint64) -> std::unique_ptr<ProgressTask> {
            ++rebuilds;
            return nullptr;
        };
        env.db.open(file, "test-key");
        QCOMPARE(env.scalar("select kbb || ' ' || pxbb from zf_pxbb"),
                 QString::fromStdString(pinyinLibraryVersion() + " " + pinyinOrderVersion()));
        QCOMPARE(rebuilds, 0);
        QVERIFY(env.scalar("PRAGMA integrity_check") != "ok");  // still in the bytes' order
    }

    // The extension on a file whose record names another order than its own
    // (the shell on another ICU than the program's) reads it but writes
    // nothing, and each refusal says why: a repair there would leave indexes
    // in its order under a record the program trusts. VACUUM, a rekey and an
    // export write their pages past the commit, so they are refused before
    // they run. On a file of its own order it writes.
    void shellWritesOnlyInItsOwnOrder()
    {
        if (QStandardPaths::findExecutable("sqlcipher").isEmpty())
            QSKIP("the sqlcipher shell is not installed");
        test::TestEnv env;
        const QString file = env.db.path();
        const QString copy = env.path("copy.db");
        env.db.execRaw("update zf_pxbb set pxbb = '141.0.0.0/1'");
        env.db.close();
        const QByteArray before = test::fileBytes(file);
        const QByteArray load = ".load " + extension("lkpinyin") + "\n";
        const QByteArray insert = "insert into zf_fjsfhzb (fjbh, ssqy, fkxm) values ('R1', 'A区', '张三');\n";
        const QString own = QString::fromStdString(pinyinOrderVersion());

        struct Refused {
            QByteArray sql;
            QString what;
        };
        const Refused cases[] = {
            {insert, "INSERT into zf_fjsfhzb"},
            {"update zf_fkxxb set fkxm = '李四';", "UPDATE of zf_fkxxb"},
            {"create index ix_try on zf_fkxxb (dhhm collate PINYIN);", "a change of the schema"},
            {"VACUUM;", "VACUUM"},
            {"REINDEX PINYIN;", "REINDEX"},  // asked index by index, said once
            {"REINDEX;", "REINDEX"},
            {"PRAGMA rekey = 'other-key';", "PRAGMA rekey"},
            {"PRAGMA cipher_migrate;", "PRAGMA cipher_migrate"},
            {"PRAGMA journal_mode = WAL;", "PRAGMA journal_mode"},
            {"ATTACH '" + QFile::encodeName(copy) + "' AS copy KEY 'test-key';\nselect sqlcipher_export('copy');",
             "sqlcipher_export()"},
        };
        for (const Refused& c : cases) {
            const QString out = inShell(file, load + c.sql + "\nselect count(*) from zf_fjsfhzb;\n");
            const QString context = QString::fromUtf8(c.sql) + "\n" + out;
            QVERIFY2(out.contains("nothing will be written"), qPrintable(context));
            QCOMPARE(out.count(" refused: "), 1);
            const QString line = out.section("lkpinyin: " + c.what + " refused: ", 1).section('\n', 0, 0);
            QVERIFY2(line.contains("141.0.0.0/1") && line.contains(own) && line.contains("another ICU"),
                     qPrintable(context));
            QVERIFY2(out.endsWith("not authorized\n0\n") || out.endsWith("sqlcipher_export\n0\n"), qPrintable(context));
            QVERIFY2(test::fileBytes(file) == before, qPrintable(context));
        }
        QCOMPARE(QFileInfo(copy).size(), 0);  // made by ATTACH, nothing exported into it

        env.db.open(file, "test-key");  // the program builds its order again and records it
        QCOMPARE(env.scalar("select pxbb from zf_pxbb"), own);
        env.db.close();
        QCOMPARE(inShell(file, load + insert + "VACUUM;\nselect count(*) from zf_fjsfhzb;\nPRAGMA integrity_check;\n"),
                 QString("1\nok\n"));
    }

    // The cache of keys under the standard library's checks (the extension
    // built with them, in the shell): more texts than the cache's first
    // buckets, each compared as it comes.
    void keyCacheUnderTheCheckedLibrary()
    {
        if (QStandardPaths::findExecutable("sqlcipher").isEmpty())
            QSKIP("the sqlcipher shell is not installed");
        QTemporaryDir dir;
        QProcess p;
        p.start(QStandardPaths::findExecutable("sqlcipher"), {dir.filePath("checked.db")});
        p.write(".load " + extension("tests/lkpinyin_checked") + " sqlite3_lkpinyin_init\n"
                "create table t (v text);\n"
                "with recursive n(x) as (select 1 union all select x + 1 from n where x < 5000)"
                " insert into t select char(19968 + (x * 7919) % 20000) || x from n;\n"
                "create index ix_t on t (v collate PINYIN);\n"
                "PRAGMA integrity_check;\n"
                "select count(*) from (select v from t order by v collate PINYIN);\n");
        p.closeWriteChannel();
        QVERIFY(p.waitForFinished(120000));
        const QString out = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(out, QString("ok\n5000\n"));
    }
};

QTEST_GUILESS_MAIN(TstCollation)
#include "tst_collation.moc"
