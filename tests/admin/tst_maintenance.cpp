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

void fillBusinessData(test::TestEnv& env)
{
    for (const QString& t : maintenance::businessTables())
        Query(env.db, "insert into " + t + (t == "zf_fjb" ? " (iid, fjbh) values (1, 'A1')" : " (iid) values (1)"))
            .exec();
    test::insertRow(env.db, "zf_cwb", {{"bz", QStringLiteral("收入")}});
    test::insertRow(env.db, "zf_yzb", {{"yzxm", QStringLiteral("业主")}});
}

}  // namespace

class TstMaintenance : public QObject {
    Q_OBJECT

private slots:
    void initialiseThroughWindow()
    {
        test::TestEnv env;
        fillBusinessData(env);
        const qint64 operators = env.count("userk"), items = env.count("zf_sfxmb");
        TFormxtcsh w(env.ctx, nullptr);
        auto* init = child<QPushButton>(&w, "spSkinButton1");
        env.prompter.answers = {false};
        init->click();
        QCOMPARE(env.count("zf_fjb"), 1);
        init->click();
        QCOMPARE(env.prompter.last(), QStringLiteral("message:数据清除成功！"));
        for (const QString& t : maintenance::businessTables())
            QCOMPARE(env.count(t), 0);
        QCOMPARE(env.count("userk"), operators);
        QCOMPARE(env.count("zf_sfxmb"), items);
        QCOMPARE(env.count("zf_cwb"), 1);
        QCOMPARE(env.count("zf_yzb"), 1);
    }

    void initialiseFailureDeletesNothing()
    {
        test::TestEnv env;
        fillBusinessData(env);
        // The last of the nine deletes fails.
        env.db.execRaw("create trigger stop before delete on zf_ydb begin select raise(abort, 'stop'); end");
        TFormxtcsh w(env.ctx, nullptr);
        child<QPushButton>(&w, "spSkinButton1")->click();
        QVERIFY(env.prompter.last().startsWith("error:"));
        for (const QString& t : maintenance::businessTables())
            QCOMPARE(env.count(t), 1);
    }

    void yearCleanup()
    {
        test::TestEnv env;
        env.clock.day = QDate(2025, 1, 1);
        for (const char* kind : {"电费", "水费", "电费1", "房租租金"})
            for (int year : {2019, 2020})
                test::insertRow(env.db, "zf_fjsfmxb", {{"sflx", QString::fromUtf8(kind)}, {"nf", year}});
        TFormxtcsh w(env.ctx, nullptr);
        auto* year = child<QComboBox>(&w, "ComboBox1");
        QCOMPARE(year->currentText(), QString("2024"));
        auto* clear = child<QPushButton>(&w, "spSkinButton3");
        year->setEditText("20x0");
        clear->click();
        QCOMPARE(env.count("zf_fjsfmxb"), 8);
        // A year after this one would take this year's details too.
        test::insertRow(env.db, "zf_fjsfmxb", {{"sflx", QStringLiteral("电费")}, {"nf", 2025}});
        year->setEditText("2026");
        clear->click();
        QCOMPARE(env.prompter.last(), QStringLiteral("message:年份不能大于今年！"));
        QCOMPARE(env.count("zf_fjsfmxb"), 9);
        Query(env.db, "delete from zf_fjsfmxb where nf=2025").exec();
        year->setEditText("2020");
        clear->click();
        QCOMPARE(env.prompter.last(), QStringLiteral("message:清除成功！"));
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
        QCOMPARE(env.prompter.log.size(), 1);
    }
};

QTEST_MAIN(TstMaintenance)
#include "tst_maintenance.moc"
