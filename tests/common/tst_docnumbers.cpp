/*
 * Checks that the next document number is worked out from the numbers already stored. A number is
 * a two-letter prefix, the day as yyMMdd, the operator id and a five-digit serial, so
 * HT24050100100001 reads HT, 240501, 001, 00001. Each test writes numbers straight into the
 * tables, asks for the next one on a fixed day and compares the whole string. The expected serial
 * is one above the highest stored under the same prefix, day and operator, so a number counts as
 * taken only once it has been stored.
 */
#include "db/tdbhouse.h"
#include "base/errors.h"
#include "db/query.h"
#include "db/transaction.h"
#include "common/docnumbers.h"
#include "support/fakes.h"
#include <QtTest>

using namespace lk;

namespace {
const QDate kDay(2024, 5, 1);

void store(test::TestEnv& env, const QString& tableColumn, const QString& number)
{
    const QStringList p = tableColumn.split('.');
    if (p[0] == "zf_fjb") {
        // fjbh is derived from the number, so two stored contract numbers become two different
        // rooms.
        Query q(env.db, "insert into zf_fjb (fjbh, htbhz) values (:fjbh, :n)");
        q.bind("fjbh", "R" + number).bind("n", number).exec();
        return;
    }
    // Bound values cannot stand for table or column names, so those go into the text and only the
    // number is bound.
    Query q(env.db, QString("insert into %1 (%2) values (:n)").arg(p[0], p[1]));
    q.bind("n", number).exec();
}

using Maker = QString (*)(Tdbhouse&, const QDate&);
}  // namespace

// Has to stand at global scope; it lets QTest carry the function pointer in a data column and
// QFETCH it back.
Q_DECLARE_METATYPE(Maker)

class TstDocNumbers : public QObject {
    Q_OBJECT
private slots:
    void sequence_data()
    {
        QTest::addColumn<Maker>("make");
        QTest::addColumn<QString>("column");  // where the stored numbers live
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<QString>("expected");

        const Maker ht = &NextContractNo, sf = &NextBillNoSF, xz = &NextBillNoXZ, qk = &NextDebtNo,
                    hk = &NextRepaymentNo;
        QTest::newRow("first contract") << ht << "zf_fjb.htbhz" << QStringList{} << "HT24050100100001";
        // The highest number is stored first, so taking the last row instead of the maximum would
        // give 00004.
        QTest::newRow("00009 -> 00010") << ht << "zf_fjb.htbhz" << QStringList{"HT24050100100009", "HT24050100100003"}
                                        << "HT24050100100010";
        QTest::newRow("00099 -> 00100") << sf << "zf_fjsfhzb.zdlsh" << QStringList{"SF24050100100099"}
                                        << "SF24050100100100";
        // Only the last number shares operator 001 and day 240501, so 00004 leads to 00005
        // although the others have higher serials.
        QTest::newRow("other operator and day ignored")
            << sf << "zf_fjsfhzb.zdlsh"
            << QStringList{"SF24050100200050", "SF24043000100070", "SF24050200100090", "SF24050100100004"}
            << "SF24050100100005";
        // Both kinds share one column, so the prefix alone keeps their series apart.
        QTest::newRow("SF does not count XZ")
            << sf << "zf_fjsfhzb.zdlsh" << QStringList{"XZ24050100100007"} << "SF24050100100001";
        QTest::newRow("XZ does not count SF")
            << xz << "zf_fjsfhzb.zdlsh" << QStringList{"SF24050100100007", "XZ24050100100002"} << "XZ24050100100003";
        QTest::newRow("debt") << qk << "x_khqkmxb.zddh" << QStringList{"QK24050100100011"} << "QK24050100100012";
        QTest::newRow("repayment") << hk << "x_hkb.zddh" << QStringList{} << "HK24050100100001";
        // A cancelled or ended tenancy clears the room's number; the history
        // and the attachments keep it.
        QTest::newRow("contract in rental history")
            << ht << "zf_fjczbakb.htbhz" << QStringList{"HT24050100100042"} << "HT24050100100043";
        QTest::newRow("contract in attachments")
            << ht << "dd_ckwjb.htbhz" << QStringList{"HT24050100100008"} << "HT24050100100009";
        // The book keeps its serials when the receipts are emptied.
        QTest::newRow("SF in the book") << sf << "zf_cwb.zdlsh" << QStringList{"SF24050100100031"}
                                        << "SF24050100100032";
    }
    void sequence()
    {
        QFETCH(Maker, make);
        QFETCH(QString, column);
        QFETCH(QStringList, stored);
        QFETCH(QString, expected);
        // A new environment for each data row, so numbers stored for one case cannot raise the
        // serial of the next.
        test::TestEnv env;
        env.db.currentOperatorId = "001";
        for (const QString& n : stored)
            store(env, column, n);
        QCOMPARE(make(env.db, kDay), expected);
    }

    void highestOverAllSearchedTables()
    {
        // The three places hold 2, 7 and 5, so the answer is 8; looking at zf_fjb alone would give
        // 3.
        test::TestEnv env;
        store(env, "zf_fjb.htbhz", "HT24050100100002");
        store(env, "zf_fjczbakb.htbhz", "HT24050100100007");
        store(env, "dd_ckwjb.htbhz", "HT24050100100005");
        QCOMPARE(NextContractNo(env.db, kDay), QString("HT24050100100008"));
    }

    void operatorIdIsMatchedLiterally()
    {
        // "_" would match any character in a like pattern.
        test::TestEnv env;
        env.db.currentOperatorId = "0_1";
        // Read as a pattern, 0_1 would also match this number of operator 001 and the result would
        // end in 00078 instead of 00001.
        store(env, "x_hkb.zddh", "HK24050100100077");
        QCOMPARE(NextRepaymentNo(env.db, kDay), QString("HK2405010_100001"));
    }

    void overflowIsRefused()
    {
        test::TestEnv env;
        // 99999 is the last serial that fits five digits: 99998 still has a successor, 99999 has
        // none and must throw.
        store(env, "zf_fjsfhzb.zdlsh", "SF24050100199998");
        QCOMPARE(NextBillNoSF(env.db, kDay), QString("SF24050100199999"));
        store(env, "zf_fjsfhzb.zdlsh", "SF24050100199999");
        QVERIFY_THROWS_EXCEPTION(AppError, NextBillNoSF(env.db, kDay));
        // Another operator still numbers normally.
        env.db.currentOperatorId = "002";
        QCOMPARE(NextBillNoSF(env.db, kDay), QString("SF24050100200001"));
    }

    void handTypedLayoutIsAnError()
    {
        test::TestEnv env;
        // Prefix, day and operator fit, but ABCDE stands where the serial belongs; the call must
        // throw rather than skip the row.
        store(env, "x_khqkmxb.zddh", "QK240501001ABCDE");
        QVERIFY_THROWS_EXCEPTION(AppError, NextDebtNo(env.db, kDay));
    }

    // The searched places are written into the statement: only "table.column"
    // of plain names passes.
    void searchedColumnsMustBeNames_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<bool>("ok");
        QTest::newRow("plain") << "zf_fjb.htbhz" << true;
        QTest::newRow("upper case and digits") << "ZF_FJB.HTBHZ" << true;
        QTest::newRow("no column") << "zf_fjb" << false;
        QTest::newRow("empty column") << "zf_fjb." << false;
        QTest::newRow("empty table") << ".htbhz" << false;
        // More than one dot is refused too, even where SQL would accept a schema name in front.
        QTest::newRow("three parts") << "main.zf_fjb.htbhz" << false;
        QTest::newRow("leading digit") << "1zf.htbhz" << false;
        QTest::newRow("statement") << "zf_fjb.htbhz;drop" << false;
        QTest::newRow("space") << "zf_fjb.htbhz " << false;
        // é counts as a letter in Unicode, so the check has to be limited to ASCII letters.
        QTest::newRow("letter beyond ASCII") << "zf_fjb.htbhé" << false;
    }
    void searchedColumnsMustBeNames()
    {
        QFETCH(QString, column);
        QFETCH(bool, ok);
        test::TestEnv env;
        // An accepted name is also searched: with nothing stored there, the serial starts at
        // 00001.
        if (ok)
            QCOMPARE(NextDocumentNo(env.db, "HT", kDay, {column}), QString("HT24050100100001"));
        else
            QVERIFY_THROWS_EXCEPTION(AppError, NextDocumentNo(env.db, "HT", kDay, {column}));
    }

    void numberedInsideTheCallersTransaction()
    {
        test::TestEnv env;
        {
            Transaction t(env.db);
            const QString a = NextBillNoSF(env.db, kDay);
            // Asking for a number reserves nothing; the second call moves on to 00002 only because
            // this uncommitted row is visible to it.
            store(env, "zf_fjsfhzb.zdlsh", a);
            QCOMPARE(NextBillNoSF(env.db, kDay), QString("SF24050100100002"));
            // rolled back: the number is free again
        }
        QCOMPARE(NextBillNoSF(env.db, kDay), QString("SF24050100100001"));
    }
};

QTEST_GUILESS_MAIN(TstDocNumbers)
#include "tst_docnumbers.moc"
