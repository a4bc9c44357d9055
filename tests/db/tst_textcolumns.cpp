#include "db/bindcheck.h"
#include "db/query.h"
#include "db/rowsort.h"
#include "db/schema.h"
#include "db/textcolumns.h"
#include "support/fakes.h"
#include <QDirIterator>
#include <QRegularExpression>
#include <QtTest>
#include <sqlite3.h>

using namespace lk;
using fieldtext::Stored;
using textcolumns::Order;

namespace {

QStringList g_reports;
void record(const QString& message)
{
    g_reports << message;
}

// Every text column of the database the program makes, with the collation
// its definition gives it: "table.column" -> collation.
QMap<QString, QString> schemaTextColumns(test::TestEnv& env)
{
    QMap<QString, QString> out;
    Query tables(env.db, "select name from sqlite_master where type = 'table' and name not like 'sqlite%'");
    for (tables.open(); !tables.eof(); tables.next()) {
        const QString table = tables.asString("name");
        Query info(env.db, QStringLiteral("PRAGMA table_info(%1)").arg(table));
        for (info.open(); !info.eof(); info.next()) {
            if (info.asString("type").compare("text", Qt::CaseInsensitive) != 0)
                continue;
            const QString column = info.asString("name");
            const char* collation = nullptr;
            sqlite3_table_column_metadata(env.db.handle(), nullptr, table.toUtf8().constData(),
                                          column.toUtf8().constData(), nullptr, &collation, nullptr, nullptr,
                                          nullptr);
            out.insert(table + "." + column, QString::fromUtf8(collation).toUpper());
        }
    }
    return out;
}

}  // namespace

// The table of text columns against the schema, and the check of every
// bind against the table.
class TstTextColumns : public QObject {
    Q_OBJECT
private slots:
    // Each text column of the schema is in the table once, and nothing else
    // is; a column the schema compares without case is a code or a name.
    void theTableIsTheSchema()
    {
        test::TestEnv env;
        const auto schema = schemaTextColumns(env);
        QStringList listed;
        for (const auto& c : textcolumns::all()) {
            const QString key = QString(c.table) + "." + c.name;
            QVERIFY2(!listed.contains(key), qPrintable("twice: " + key));
            listed << key;
            QVERIFY2(schema.contains(key), qPrintable("not a text column of the schema: " + key));
            QCOMPARE(textcolumns::find(QString(c.table).toUpper(), QString(c.name).toUpper()), &c);
            if (schema.value(key) == "NOCASE")
                QVERIFY2(c.order == Order::NoCase || c.order == Order::Pinyin, qPrintable(key));
        }
        for (const QString& key : schema.keys())
            QVERIFY2(listed.contains(key), qPrintable("not in the table: " + key));
        QCOMPARE(textcolumns::find(u"zf_fjb", u"fjmj"), nullptr);  // a number
        QCOMPARE(textcolumns::storedKind(u"dd_ckwjb", u"bzsm"), Stored::Note);
        QCOMPARE(textcolumns::storedKind(u"nosuch", u"bzsm"), Stored::Line);
    }

    // How a key compares is the schema's: its columns' collation ignores
    // case exactly when the key does, and each unique index of the tables
    // with keys is on a key's columns, on trim() exactly when the key does
    // not compare the spaces at its ends.
    void keysCompareAsTheSchema()
    {
        test::TestEnv env;
        sqlite3* h = env.db.handle();
        const auto collation = [&](const char* table, const char* column) {
            const char* name = nullptr;
            sqlite3_table_column_metadata(h, nullptr, table, column, nullptr, &name, nullptr, nullptr, nullptr);
            return QString::fromUtf8(name).toUpper();
        };
        QSet<QString> tables;
        for (const auto& k : textcolumns::keys()) {
            tables << k.table;
            for (const char* c : k.columns)
                if (c)
                    QCOMPARE(collation(k.table, c), QString(k.noCase ? "NOCASE" : "BINARY"));
        }
        int unique = 0;
        for (const QString& table : tables) {
            Query list(env.db, QStringLiteral("PRAGMA index_list(%1)").arg(table));
            for (list.open(); !list.eof(); list.next()) {
                if (list.asInt("unique") == 0)
                    continue;
                ++unique;
                const QString index = list.asString("name");
                const QString sql = env.scalar("select sql from sqlite_master where name = '" + index + "'");
                Query info(env.db, QStringLiteral("PRAGMA index_xinfo(%1)").arg(index));
                QStringList columns, collations;
                for (info.open(); !info.eof(); info.next())
                    if (info.asInt("key") != 0) {
                        // an expression names no column: trim(column)
                        const auto m = QRegularExpression("\\(trim\\((\\w+)\\)").match(sql);
                        columns << (info.asInt("cid") == -2 ? m.captured(1) : info.asString("name"));
                        collations << info.asString("coll").toUpper();
                    }
                const textcolumns::Key* key = nullptr;
                for (const auto& k : textcolumns::keys()) {
                    QStringList kc;
                    for (const char* c : k.columns)
                        if (c)
                            kc << c;
                    if (table == k.table && kc == columns)
                        key = &k;
                }
                QVERIFY2(key, qPrintable(sql));
                QVERIFY2(!key->words, qPrintable(sql));
                QCOMPARE(sql.contains("(trim(", Qt::CaseInsensitive), key->trimmed);
                for (const QString& c : collations)
                    QCOMPARE(c, QString(key->noCase ? "NOCASE" : "BINARY"));
            }
        }
        QCOMPARE(unique, 3);  // room numbers, operator codes and ids
        const auto& code = textcolumns::keys()[1];
        QCOMPARE(QString(code.columns[0]), QString("dm"));
        QCOMPARE(textcolumns::compared(code, " Admin "), QString("admin"));
        QCOMPARE(textcolumns::compared(code, QStringLiteral("Ä\u3000")), QStringLiteral("Ä\u3000"));
    }

    // A title click orders a field by its name: every table that has a
    // column of that name orders it alike, and the lists' key says so.
    void oneOrderPerName()
    {
        QHash<QString, Order> seen;
        for (const auto& c : textcolumns::all()) {
            const QString name = c.name;
            if (seen.contains(name))
                QVERIFY2(seen.value(name) == c.order, qPrintable(QString(c.table) + "." + name));
            seen.insert(name, c.order);
            const SortKey key = listOrderKey(name.toUpper());
            QCOMPARE(key.pinyin, c.order == Order::Pinyin);
            QCOMPARE(key.nocase, c.order == Order::NoCase);
            QCOMPARE(key.numeric, c.order == Order::Number);
        }
        const SortKey expr = listOrderKey("expr1001");
        QVERIFY(!expr.pinyin && !expr.nocase && !expr.numeric);
    }

    // A column a statement of the program orders "collate PINYIN" is one the
    // table orders in pinyin, so that its title click agrees with its list.
    void listsInPinyinAreColumnsInPinyin()
    {
        const QString src = qEnvironmentVariable("LK_SOURCE_DIR") + "/src";
        QDirIterator it(src, {"*.cpp"}, QDir::Files, QDirIterator::Subdirectories);
        const QRegularExpression ordered(QStringLiteral("(\\w+)\\s+collate\\s+PINYIN"),
                                         QRegularExpression::CaseInsensitiveOption);
        QSet<QString> names;
        while (it.hasNext()) {
            QFile f(it.next());
            QVERIFY(f.open(QIODevice::ReadOnly));
            for (auto m = ordered.globalMatch(QString::fromUtf8(f.readAll())); m.hasNext();)
                names.insert(m.next().captured(1));
        }
        QVERIFY2(names.contains("fkxm") && names.contains("yzxm"), qPrintable(src));
        for (const QString& name : std::as_const(names)) {
            bool column = false;
            for (const auto& c : textcolumns::all())
                column = column || name == c.name;
            if (column)
                QVERIFY2(textcolumns::orderOf(name) == Order::Pinyin, qPrintable(name));
        }
    }

    // The columns a statement's parameters meet, as the SQL names them.
    void parametersMeetTheirColumns_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QStringList>("uses");  // "param table.column"
        QTest::newRow("insert") << "insert into dd_ckwjb(htbhz,wjmc,wjpath,bzsm,czy,drq,wj)\n"
                                   "values (:htbhz,:wjmc,:wjpath,:bzsm,'',:drq,:wj)"
                                << QStringList{"htbhz dd_ckwjb.htbhz", "wjmc dd_ckwjb.wjmc",
                                               "wjpath dd_ckwjb.wjpath", "bzsm dd_ckwjb.bzsm", "drq dd_ckwjb.drq"};
        QTest::newRow("insert of a select") << "insert into main.zf_cwsmb (bz, sm) select :bz, sm from zf_cwb"
                                            << QStringList{"bz zf_cwsmb.bz"};
        QTest::newRow("update, quoted names")
            << "update \"dd_ckwjb\" set \"bzsm\" = :text where rowid = :rowid" << QStringList{"text dd_ckwjb.bzsm"};
        QTest::newRow("comparisons") << "select * from zf_fjb where fjbh= :fjbh and :d >= dqrq and fjmc like :p"
                                        " and ssqy not like :q and zmc in (:z1, :z2) and yjrq between :a and :b"
                                     << QStringList{"fjbh zf_fjb.fjbh", "d zf_fjb.dqrq",  "p zf_fjb.fjmc",
                                                    "q zf_fjb.ssqy",    "z1 zf_fjb.zmc",  "z2 zf_fjb.zmc",
                                                    "a zf_fjb.yjrq",    "b zf_fjb.yjrq"};
        QTest::newRow("aliases") << "select a.* from dd_ckwjb a join zf_fjb as b on a.fjbh = b.fjbh"
                                    " where a.bzsm = :n and b.bzsm = :l"
                                 << QStringList{"n dd_ckwjb.bzsm", "l zf_fjb.bzsm"};
        // bzsm of two tables of other kinds, a function's result, an expression
        QTest::newRow("not known") << "select * from dd_ckwjb, zf_fjb where bzsm = :n and trim(fjbh) = :t"
                                      " and fjmc || 'x' = :x and :y || fjmc = 'z' and iid = :iid"
                                   << QStringList{};
    }
    void parametersMeetTheirColumns()
    {
        QFETCH(QString, sql);
        QFETCH(QStringList, uses);
        QStringList got;
        for (const auto& u : bindcheck::columnUses(sql))
            got << u.param + " " + u.table + "." + u.column;
        QCOMPARE(got, uses);
    }

    // A text bound with another kind than its column's is reported, whatever
    // the statement does with it; the program's own runs are not checked.
    void aWrongKindIsReported()
    {
        test::TestEnv env;
        const auto before = bindcheck::setReporter(record);
        const bool wasOn = bindcheck::enabled();
        bindcheck::setEnabled(true);
        g_reports.clear();
        Query ins(env.db, "insert into dd_ckwjb (htbhz, bzsm, wjpath) values (:h, :b, :p)");
        ins.bind("h", "HT1").bind("b", QStringLiteral("一\n二"), Stored::Note).bind("p", " /a ", Stored::Exact).exec();
        QCOMPARE(g_reports, QStringList());
        ins.bind("b", QStringLiteral("一\n二")).exec();  // a note bound as a line
        QCOMPARE(g_reports.size(), 1);
        QVERIFY2(g_reports[0].contains("dd_ckwjb.bzsm"), qPrintable(g_reports[0]));
        g_reports.clear();
        Query find(env.db, "select count(*) as n from dd_ckwjb where wjpath = :p");
        QCOMPARE(find.bind("p", " /a ").open().asInt("n"), 0);  // looked up as a line: trimmed
        QCOMPARE(g_reports.size(), 1);
        bindcheck::setEnabled(false);
        g_reports.clear();
        find.bind("p", " /a ").open();
        QCOMPARE(g_reports, QStringList());
        bindcheck::setEnabled(wasOn);
        bindcheck::setReporter(before);
    }
};

QTEST_MAIN(TstTextColumns)
#include "tst_textcolumns.moc"
