// A rent-out carried on in the charge window, the way an operator does it:
// a deposit and a water line are added, two of the three lines are settled
// with a discount and the receipt is printed through its template.
#include "charging/ui/tformfjsf.h"
#include "charging/ui/tformjsgl.h"
#include "charging/tst_chargefixture.h"
#include "common/ui/gridview.h"
#include "leasing/boardactions.h"
#include "leasing/rentout.h"
#include "db/query.h"
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using namespace lk;
using namespace lk::test;

// One long scenario in which each step works on the rows left by the one before: saving the
// rent-out creates the rent line, the window adds two more, and settling pays two of the three.
// The order of the blocks cannot be changed.
class TestSettleRentOut : public QObject {
    Q_OBJECT
private slots:
    void rentOutDepositWaterAndReceipt();
};

void TestSettleRentOut::rentOutDepositWaterAndReceipt()
{
    TestEnv env;
    env.clock.day = QDate(2024, 5, 20);
    env.settings->strdysd = "1";
    {
        // The shipped templates beside the program.
        QDir().mkpath(env.path("report"));
        // The templates go into the report folder of the test's own directory. Setting strdysd to
        // "1" selects the template layout, which needs them there.
        for (const char* f : {"sdg.rmf", "sdgtz.rmf"})
            QFile::copy(qEnvironmentVariable("LK_SOURCE_DIR") + "/resources/report/" + f,
                        env.path(QString("report/") + f));
    }
    const qint64 tenant = insertRow(env.db, "zf_fkxxb", {{"fkxm", "李四"}, {"sjhm", "13700000000"}});
    insertRow(env.db, "zf_fjb",
              {{"fjbh", "301"},
               {"fjmc", "南苑301"},
               {"fjlx", "一室一厅"},
               {"fjmj", 60.0},
               {"fjzt", "空闲"},
               {"fjydzt", "空闲"},
               {"czlx", "月"},
               {"yzjg", 1500.0},
               {"sbds", 88.0},
               {"dbds", 400.0},
               {"ssqy", "南区"},
               {"zmc", "3幢"},
               {"dymc", "2单元"}});
    Query(env.db, "delete from zf_sfxmb where sfmc in ('押金', '水费')").exec();  // the built-in ones
    // The price of 1000 is what the window later offers for the deposit, so this row has to exist
    // before the window is built.
    insertRow(env.db, "zf_sfxmb", {{"sfmc", "押金"}, {"sflx", "押金"}, {"dj", 1000.0}});
    insertRow(env.db, "zf_sfxmb", {{"sfmc", "水费"}, {"sflx", "水费"}, {"dj", 4.0}});

    leasing::RentOutInput in;
    in.fjbh = "301";
    in.fjmc = "南苑301";
    in.fjlx = "一室一厅";
    in.ssqy = "南区";
    in.zmc = "3幢";
    in.dymc = "2单元";
    in.fkxm = "李四";
    in.fkiid = QString::number(tenant);
    in.mode = leasing::PeriodMode::Month;
    in.count = "1";
    in.start = "2024-05-20";
    in.end = "2024-06-19";
    in.days = "31";
    in.contractEnd = "2025-05-19";
    in.rentDue = "1500";
    in.discount = "0";
    in.received = "1500";
    in.dbds = "400";
    in.sbds = "88";
    in.serial = "SF24052000100001";
    in.price = "1500";
    const auto refusal = leasing::checkRentOut(env.db, in);
    QVERIFY2(!refusal, refusal ? qPrintable(refusal->message) : "");
    leasing::saveRentOut(env.db, env.clock.day, in);
    // The rent-out leaves one unpaid line, the rent of 1500. It becomes row 0 in the window.
    QCOMPARE(env.count("zf_fjsfmxlsb", "fjbh='301' and sfsf='否'"), 1);

    // The handover is read from the database, so it has to come after saveRentOut() to reflect the
    // new tenancy.
    TFormfjsf w(env.ctx, leasing::chargeHandoverFor(env.db, "301"));
    w.show();
    auto e = [&](const char* n) { return w.findChild<QLineEdit*>(n); };
    auto* item = w.findChild<QComboBox*>("ComboBox1");
    // The deposit comes up by itself with its price.
    QCOMPARE(item->currentText(), QString("押金"));
    QCOMPARE(e("Edit3")->text(), QString("1000"));
    w.saveLine();
    // Water from the reading at rent-out.
    item->setCurrentIndex(item->findText("水费"));
    // Setting the index from code does not emit activated(), which Qt sends on a user's choice. It
    // is emitted by hand so the window fills in the fields for water.
    emit item->activated(item->currentIndex());
    QCOMPARE(e("Edit4")->text(), QString("88"));
    e("Edit5")->setText("100");
    e("Edit7")->setText("4");
    // The reading went from 88 to 100 at a price of 4: 12 * 4 = 48.
    QCOMPARE(e("Edit8")->text(), QString("48"));
    w.saveLine();
    QVERIFY(env.prompter.log.isEmpty());
    QCOMPARE(w.lineGrid()->rowCount(), 3);
    // Rent 1500, deposit 1000 and water 48 make 2548.
    QCOMPARE(w.totalText(), QString("2548"));

    // Rent and deposit ticked; water stays for later.
    w.toggleTick(0);
    w.toggleTick(1);
    env.prompter.answers = {true};  // print
    onModal([](QDialog* d) {
        QCOMPARE(d->findChild<QLineEdit*>("Edit1")->text(), QString("2500"));
        d->findChild<QLineEdit*>("Edit2")->setText("100");
        d->findChild<QLineEdit*>("Edit5")->setText("2500");
        // The change is the cash less the discounted amount: 2500 - (2500 - 100) = 100.
        QCOMPARE(d->findChild<QLineEdit*>("Edit4")->text(), QString("100"));
        d->findChild<QPushButton*>("BitBtn1")->click();
    });
    w.settle();
    QCOMPARE(env.prompter.log, (QStringList{"ask:您确定要打印单据吗？", "message:收费成功！"}));
    QCOMPARE(env.printer->calls, QStringList{"dialog:收费单据"});

    QCOMPARE(env.scalar("select je||'/'||rq||'/'||bz from zf_cwb"), QString("2400.0/2024-05-20/收入"));
    // The room holds the whole deposit of 1000, although the receipt as a whole was reduced by
    // 100.
    QCOMPARE(env.scalar("select yjje from zf_fjb where fjbh='301'"), QString("1000"));
    QCOMPARE(env.count("zf_fjsfmxb"), 2);
    QCOMPARE(w.totalText(), QString("48"));
    // Text taken out of a PDF can contain spaces and line breaks in the middle of a word, so all
    // white space is removed before searching.
    const QString pdf = env.printer->lastPdfText().remove(QRegularExpression("\\s+"));
    for (const char* s : {"301", "南苑301", "李四", "押金", "房租租金", "2400", "贰仟肆佰元整"})
        QVERIFY2(pdf.contains(QString::fromUtf8(s)), s);
    // The water line was not ticked, so it must not appear on the printed receipt.
    QVERIFY(!pdf.contains("水费"));
}

QTEST_MAIN(TestSettleRentOut)
#include "tst_settlerentout.moc"
