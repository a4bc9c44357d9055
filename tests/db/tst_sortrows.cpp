/*
 * Fills a scratch table with 400 pseudo-random rows, lets SQLite order them with "order by", reads
 * the same rows again unordered, sorts those with sortRows and compares the two sequences of ids.
 * Each data row pairs an SQL clause with the SortKey list meant to give the same order. Two
 * smaller tests need no table of random rows: one sorts a hand-built ResultSet through
 * listOrderKey and sortedRows, the other expects an error for a field the result lacks.
 */
#include "base/errors.h"
#include "db/query.h"
#include "db/rowsort.h"
#include "db/transaction.h"
#include "support/fakes.h"
#include <QRandomGenerator>
#include <QtTest>

using namespace lk;

// Rows sorted by the program come out exactly as SQLite's "order by" gives
// them, whatever the mix of nulls, numbers, texts, case and prefixes, in the
// collation PINYIN too.
class TstSortRows : public QObject {
    Q_OBJECT

    static QStringList ids(const Query& q)
    {
        // The iid values are unique, so two equal lists mean the same order of rows, ties
        // included.
        QStringList out;
        for (int r = 0; r < q.recordCount(); ++r)
            out << q.at(r).asString("iid");
        return out;
    }

private slots:
    void sameOrderAsTheDatabase_data()
    {
        QTest::addColumn<QString>("orderBy");
        QTest::addColumn<QVector<SortKey>>("keys");
        QTest::newRow("texts, then id") << "a, iid" << QVector<SortKey>{{"a"}, {"iid"}};
        // The clause names no collation because column b is declared nocase; the key has no column
        // definition to lean on, so its second member says it.
        QTest::newRow("nocase column") << "b, iid" << QVector<SortKey>{{"b", true}, {"iid"}};
        QTest::newRow("mixed types") << "n, iid" << QVector<SortKey>{{"n"}, {"iid"}};
        QTest::newRow("several keys") << "a, n, b, iid" << QVector<SortKey>{{"a"}, {"n"}, {"b", true}, {"iid"}};
        // The key leaves out iid although the clause has it: the unsorted rows arrive in iid
        // order, so a sort that keeps ties as they came gives the same result.
        QTest::newRow("ties keep entry order") << "a, iid" << QVector<SortKey>{{"a"}};
        // whole numbers too far apart to pack beside the others into one key
        QTest::newRow("wide numbers") << "w, a, iid" << QVector<SortKey>{{"w"}, {"a"}, {"iid"}};
        QTest::newRow("wide numbers alone") << "w, iid" << QVector<SortKey>{{"w"}};
        // whole numbers 1 to 4 after a text: the packed width must hold 4
        QTest::newRow("text, then 1 to 4") << "a, p, iid" << QVector<SortKey>{{"a"}, {"p"}, {"iid"}};
        QTest::newRow("pinyin") << "a collate PINYIN, iid" << QVector<SortKey>{{"a", false, true}, {"iid"}};
        // In SQL an explicit collation overrides the column's own nocase, so the key for b, with
        // both flags set, has to follow PINYIN to match.
        QTest::newRow("pinyin, several keys")
            << "b collate PINYIN, n, a collate PINYIN, iid"
            << QVector<SortKey>{{"b", true, true}, {"n"}, {"a", false, true}, {"iid"}};
        // descending: the same order turned round, ties still as they came
        QTest::newRow("desc, mixed types") << "n desc, iid" << QVector<SortKey>{{"n", false, false, true}};
        QTest::newRow("desc, several keys")
            << "a collate PINYIN desc, b desc, n, iid"
            << QVector<SortKey>{{"a", false, true, true}, {"b", true, false, true}, {"n"}};
        QTest::newRow("desc, wide numbers")
            << "w desc, a, iid" << QVector<SortKey>{{"w", false, false, true}, {"a"}, {"iid"}};
    }
    void sameOrderAsTheDatabase()
    {
        QFETCH(QString, orderBy);
        QFETCH(QVector<SortKey>, keys);
        test::TestEnv env;
        // n, w and p have no declared type, so SQLite converts nothing on insert: the text "101"
        // in n stays a text and sorts after every number.
        env.db.execRaw("create table t (iid integer primary key, a text, b text collate nocase, n, w, p)");
        const QStringList texts{"", "A", "a", "ab", "aB", "Ab", "B", "b", "b ", "101", "9", "A-101", "a-101",
                                "区", "区A", "幢", "Z", "_", "[", "é", "E", "王刚静", "吴刚杰", "安", "白", "张",
                                "张 ", "电费", "押金", "1号楼", "A座"};
        // The fixed seed makes the same 400 rows on each run, so a failing order can be
        // reproduced.
        QRandomGenerator rng(4711);
        Transaction t(env.db);
        Query ins(env.db, "insert into t (a, b, n, w, p) values (:a, :b, :n, :w, :p)");
        for (int i = 0; i < 400; ++i) {
            // Draws past the end of the list become null. With 31 texts and nulls = 2, r runs from
            // 0 to 32, and 31 and 32 give null.
            const auto pick = [&](int nulls) -> QVariant {
                const int r = int(rng.bounded(texts.size() + nulls));
                return r < texts.size() ? QVariant(texts[r]) : QVariant();
            };
            QVariant n;
            switch (rng.bounded(5)) {
            case 0:
                n = qint64(rng.bounded(7)) - 3;
                break;
            case 1:
                // Halves from -3.0 to 3.5: a draw of 8 gives 1.0, which ties with the whole number
                // 1 from the case above, and iid then decides.
                n = double(rng.bounded(14)) / 2 - 3;  // 1.0 equals 1
                break;
            case 2:
                n = texts[int(rng.bounded(texts.size()))];
                break;
            case 3:
                n = QByteArray("\\x01b");
                break;
            default:
                break;  // null
            }
            const QVariant a = pick(2), b = pick(2);
            // The empty text is not null here and is bound as a text, so both kinds of cell reach
            // the sort.
            a.isNull() ? ins.bindNull("a") : ins.bind("a", a.toString());
            b.isNull() ? ins.bindNull("b") : ins.bind("b", b.toString());
            if (n.isNull())
                ins.bindNull("n");
            else if (n.typeId() == QMetaType::LongLong)
                ins.bindInt("n", n.toLongLong());
            else if (n.typeId() == QMetaType::Double)
                ins.bindFloat("n", n.toDouble());
            else if (n.typeId() == QMetaType::QByteArray)
                ins.bindBlob("n", n.toByteArray());
            else
                ins.bind("n", n.toString());
            // whole numbers over a span of 2^60: too wide to share one key
            const qint64 wide[] = {qint64(1) << 59, -(qint64(1) << 59) - 3, 0, 7, -1};
            if (rng.bounded(6) == 0)
                ins.bindNull("w");
            else
                ins.bindInt("w", wide[rng.bounded(5)]);
            ins.bindInt("p", 1 + rng.bounded(4));
            // The statement is reused, and each pass binds all five parameters, so no value
            // carries over from the previous row.
            ins.exec();
        }
        t.commit();
        Query want(env.db, "select * from t order by " + orderBy);
        want.open();
        Query got(env.db, "select * from t");
        got.open().sortRows(keys);
        // Checked first, so that two empty results cannot pass as equal.
        QCOMPARE(got.recordCount(), 400);
        QCOMPARE(ids(got), ids(want));
        // Ids alone would not show whether the other cells moved along with their row.
        QCOMPARE(got.at(0).asString("a"), want.at(0).asString("a"));
    }

    // Numbers kept as text (a charge line's months) order by value: nulls
    // first, then numbers whatever their type, then texts that are no number;
    // descending is the reverse, equal values still as they came.
    void numbersKeptAsText()
    {
        auto rs = std::make_shared<ResultSet>();
        rs->columns = {"its"};
        rs->index = {{"its", 0}};
        const QVariantList cells{QString("10"), QString("9"), QVariant(), QString(" 2.5"), QString("abc"),
                                 qint64(3),     QString("-1"), QString(""), 9.0,          QString("100")};
        for (const QVariant& v : cells)
            rs->rows.push_back({v});
        // sortedRows gives row numbers, not rows; they index cells as well because the rows were
        // pushed in that order.
        const auto shown = [&](bool descending) {
            SortKey key = listOrderKey("its");
            key.descending = descending;
            QStringList out;
            for (int r : sortedRows(*rs, {key}))
                out << (cells[r].isNull() ? "null" : cells[r].toString());
            return out;
        };
        // The text "9" and the number 9.0 both print as 9, hence the repeated entry. " 2.5" counts
        // as a number despite its space, while the empty text does not and lands beside "abc".
        QCOMPARE(shown(false), (QStringList{"null", "-1", " 2.5", "3", "9", "9", "10", "100", "", "abc"}));
        QCOMPARE(shown(true), (QStringList{"abc", "", "100", "10", "9", "9", "3", " 2.5", "-1", "null"}));
    }

    void unknownFieldIsAnError()
    {
        // The query opens before the check, so the expected DbError can come from sortRows alone.
        test::TestEnv env;
        Query q(env.db, "select iid, dm from userk");
        q.open();
        QVERIFY_THROWS_EXCEPTION(DbError, q.sortRows({{"nosuch"}}));
    }
};

QTEST_MAIN(TstSortRows)
#include "tst_sortrows.moc"
