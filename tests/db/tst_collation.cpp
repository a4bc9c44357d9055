#include "db/collation.h"
#include "db/query.h"
#include "db/tdbhouse.h"
#include "support/fakes.h"
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <sqlite3.h>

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

private slots:
    void chineseNamesByPinyin_data()
    {
        QTest::addColumn<QStringList>("want");
        QTest::newRow("tenants") << QStringList{"安", "白", "王刚静", "吴刚杰", "张"};
        QTest::newRow("charge items") << QStringList{"电费", "房租租金", "水费", "物业管理费", "押金"};
        // digits, Chinese, then Latin letters: where the Chinese collator puts them
        QTest::newRow("buildings") << QStringList{"1号楼", "2号楼", "八号楼", "东楼", "A座", "b座", "B座"};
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

    // Opening a database (its indexes in the collation included) loads no
    // collator: ICU's tables take megabytes while the login dialog waits. The
    // first sort by name does.
    void collatorOpenedAtFirstSort()
    {
        const int before = pinyinCollatorsOpened();
        test::TestEnv env;
        env.db.reopen();
        QCOMPARE(env.scalar("select count(*) from sqlite_master where sql like '%collate PINYIN%'").toInt() > 0, true);
        QCOMPARE(env.scalar("select dm from userk where dm = 'admin'"), QString("admin"));
        QCOMPARE(pinyinCollatorsOpened(), before);
        QCOMPARE(ordered(env.db, {"张", "安"}), (QStringList{"安", "张"}));
        QCOMPARE(pinyinCollatorsOpened(), before + 1);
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

        const auto run = [&](const QByteArray& script) {
            QProcess p;
            p.start(shell, {file});
            p.write("PRAGMA key = 'test-key';\nPRAGMA cipher_page_size = 4096;\n" + script);
            p.closeWriteChannel();
            p.waitForFinished(30000);
            return QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
        };
        const QString without = run("PRAGMA integrity_check;\n");
        QVERIFY2(without.contains("no such collation sequence: PINYIN"), qPrintable(without));
        const QString with = run(".load " + QFile::encodeName(ext) + "\nPRAGMA integrity_check;\n"
                                 "select group_concat(v, ',') from (select v from names order by v collate PINYIN);\n");
        QVERIFY2(with.startsWith("ok\n"), qPrintable(with));
        QVERIFY2(with.contains("安,白,王刚静,吴刚杰,张"), qPrintable(with));
    }
};

QTEST_GUILESS_MAIN(TstCollation)
#include "tst_collation.moc"
