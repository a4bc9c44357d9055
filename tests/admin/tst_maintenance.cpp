// Initialisation and the year clean-up of water and electricity details.
#include "admin/maintenance.h"
#include "admin/ui/tformxtcsh.h"
#include "admin/ui/tformzxbz.h"
#include "support/fakes.h"
#include "support/modal.h"
#include <QComboBox>
#include <QPushButton>
#include <QTest>

using namespace lk;
using lk::test::child;

namespace {

// The tables the initialisation empties, and those that must keep their rows.
const QStringList kEmptied = {"zf_fjb",   "zf_fjczbakb", "zf_fjsfhzb", "zf_fjsfmxb", "zf_fjsfmxlsb",
                              "zf_fkxxb", "zf_sdb",      "zf_spjhb",   "zf_ydb"};
// These names must exist as well as keep their rows. zf_fjsfmxlsb2 differs from the emptied
// zf_fjsfmxlsb by one character, so a delete that picked tables by prefix would be caught here.
const QStringList kKept = {"zf_sfxmb", "zf_fjfzszb", "zf_yzb", "zf_cwb",   "zf_cwsmb", "x_khqkmxb", "x_hkb",
                           "x_khqkb",  "x_zyb",      "userk",  "yhqxb",    "fcd",      "scd",       "zf_dyszb",
                           "zf_sdfdjb", "dd_ckwjb",  "zf_fjsfmxlsb2", "tb_khb", "tb_mxb"};

// Reads the names from the database itself, so a table that joins the schema later is counted
// without a change to the lists above. SQLite's own sqlite* tables are left out.
QStringList allTables(test::TestEnv& env)
{
    Query q(env.db, "select name from sqlite_master where type='table' and name not like 'sqlite%' order by name");
    q.open();
    QStringList out;
    for (q.first(); !q.eof(); q.next())
        out << q.asString("name");
    return out;
}

// One more row in every table of the database.
void fillEveryTable(test::TestEnv& env)
{
    for (const QString& t : allTables(env)) {
        // zf_fjb and userk are given named values and the rest a row of column defaults. A table
        // with a required column that has no default would need its own case here.
        const QString values = t == "zf_fjb"  ? " (fjbh) values ('A1')"
                               : t == "userk" ? " (dm, userid) values ('zs', '002')"
                                              : " default values";
        Query(env.db, "insert into " + t + values).exec();
    }
}

QHash<QString, qint64> counts(test::TestEnv& env)
{
    QHash<QString, qint64> out;
    for (const QString& t : allTables(env))
        out.insert(t, env.count(t));
    return out;
}

}  // namespace

// Each test builds its own TestEnv, so rows, prompts and progress tasks from one never reach
// another.
class TstMaintenance : public QObject {
    Q_OBJECT

private slots:
    // Exactly the nine tables are emptied; every other table keeps its rows.
    void initialiseThroughWindow()
    {
        test::TestEnv env;
        fillEveryTable(env);
        const QStringList tables = allTables(env);
        for (const QString& t : kEmptied + kKept)
            QVERIFY2(tables.contains(t), qPrintable(t));
        const QHash<QString, qint64> before = counts(env);
        TFormxtcsh w(env.ctx, nullptr);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        auto* init = child<QPushButton>(&w, "spSkinButton1");
        // One "No" is queued for the first click. The second click finds the queue used up and
        // goes ahead as confirmed.
        env.prompter.answers = {false};
        QTest::mouseClick(init, Qt::LeftButton);
        QCOMPARE(counts(env), before);
        QVERIFY(env.progress.tasks.empty());  // No: no work to show
        QTest::mouseClick(init, Qt::LeftButton);
        QCOMPARE(env.prompter.last(), QStringLiteral("message:数据清除成功！"));
        // Shown without "取消" (all or nothing), step by step to its end.
        QCOMPARE(env.progress.tasks.size(), size_t(1));
        const auto& task = env.progress.lastTask();
        QVERIFY(!task.cancellable);
        QCOMPARE(task.advances, 10);  // nine tables and the commit
        QCOMPARE(task.last, task.total);
        QVERIFY(task.closed);
        for (const QString& t : tables) {
            // Tables in neither list are held to their old count too, so an extra table emptied by
            // mistake fails by name.
            const qint64 expected = kEmptied.contains(t) ? 0 : before.value(t);
            QVERIFY2(env.count(t) == expected, qPrintable(t));
        }
        // Equal counts alone would also pass for a table that was empty from the start; this
        // proves there was a row to lose.
        for (const QString& t : kKept)
            QVERIFY2(env.count(t) > 0, qPrintable(t));
    }

    void initialiseFailureDeletesNothing()
    {
        test::TestEnv env;
        // The trigger below fires once per deleted row, so zf_ydb needs a row or its delete would
        // succeed.
        fillEveryTable(env);
        const QHash<QString, qint64> before = counts(env);
        // The last of the nine deletes fails.
        env.db.execRaw("create trigger stop before delete on zf_ydb begin select raise(abort, 'stop'); end");
        TFormxtcsh w(env.ctx, nullptr);
        child<QPushButton>(&w, "spSkinButton1")->click();
        QVERIFY(env.prompter.last().startsWith("error:"));
        // Equal counts mean the deletes that ran before the failing one were rolled back with it.
        QCOMPARE(counts(env), before);
        QVERIFY(env.progress.lastTask().closed);
        QVERIFY(env.progress.lastTask().last < env.progress.lastTask().total);
    }

    void yearCleanup()
    {
        test::TestEnv env;
        // The fixed date makes the offered year predictable: 2025 gives 2024, the year before.
        env.clock.day = QDate(2025, 1, 1);
        for (const char* kind : {"电费", "水费", "电费1", "房租租金"})
            for (int year : {2019, 2020})
                test::insertRow(env.db, "zf_fjsfmxb", {{"sflx", QString::fromUtf8(kind)}, {"nf", year}});
        TFormxtcsh w(env.ctx, nullptr);
        auto* year = child<QComboBox>(&w, "ComboBox1");
        QCOMPARE(year->currentText(), QString("2024"));
        auto* clear = child<QPushButton>(&w, "spSkinButton3");
        // Text that is not a number must delete nothing: four kinds times two years leaves all 8
        // rows.
        year->setEditText("20x0");
        clear->click();
        QCOMPARE(env.count("zf_fjsfmxb"), 8);
        // A year after this one would take this year's details too.
        test::insertRow(env.db, "zf_fjsfmxb", {{"sflx", QStringLiteral("电费")}, {"nf", 2025}});
        year->setEditText("2026");
        clear->click();
        QCOMPARE(env.prompter.last(), QStringLiteral("message:年份不能大于今年！"));
        QCOMPARE(env.count("zf_fjsfmxb"), 9);
        // Takes the extra row out again, so the count after the real clean-up starts from 8.
        Query(env.db, "delete from zf_fjsfmxb where nf=2025").exec();
        year->setEditText("2020");
        clear->click();
        QCOMPARE(env.prompter.last(), QStringLiteral("message:清除成功！"));
        // The chosen year itself is kept. With 2020, only the 2019 rows of 电费 and 水费 go, so 8
        // becomes 6; 电费1 and 房租租金 stay, which shows the kind is matched whole and not by its
        // beginning.
        QCOMPARE(env.count("zf_fjsfmxb"), 6);
        QCOMPARE(env.count("zf_fjsfmxb", "nf=2019 and sflx in ('电费','水费')"), 0);
        QCOMPARE(maintenance::defaultCleanupYear(QDate(2024, 3, 1)), 2023);
    }

    void supportPageClaimsNoUpdate()
    {
        test::TestEnv env;
        TFormzxbz w(env.ctx, nullptr);
        child<QPushButton>(&w, "BitBtn6")->click();
        QVERIFY(!env.prompter.saw(QStringLiteral("已升级完成！")));
        // Exactly one prompt must appear; without this check a button that did nothing would pass.
        QCOMPARE(env.prompter.log.size(), 1);
    }
};

QTEST_MAIN(TstMaintenance)
#include "tst_maintenance.moc"
