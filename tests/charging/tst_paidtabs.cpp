// The charge window's paid tabs driven through the window: today's paid
// details of this room and tenant with their total, deleting a whole
// receipt, the reprint, and the paid meter lines by year and month.
#include "base/text.h"
#include "charging/settlement.h"
#include "charging/tst_chargefixture.h"
#include "charging/ui/paiddetailstab.h"
#include "charging/ui/paidmetertab.h"
#include "charging/ui/tformfjsf.h"
#include "common/ui/datefield.h"
#include "common/ui/gridview.h"
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QtTest>

using namespace lk;
using namespace lk::charging;
using namespace lk::test;

namespace {

// Settles everything ticked for A101 with no discount, so due and received are the same amount,
// and hands back the serial the receipt was stored under.
QString settleTicked(ChargeFixture& f)
{
    const SettlementStart s = prepareSettlement(f.env.db, "A101", f.env.clock.day);
    SettlementInput in{fmtNum(s.due), "0", fmtNum(s.due), "现金", fmtDate(f.env.clock.day)};
    SettlementValues v;
    // validateSettlement() gives a true result when it refuses the input. That stops the whole
    // run, because every later check would rest on a receipt that does not exist.
    if (validateSettlement(in, v))
        qFatal("refused");
    return settle(f.env.db, "A101", v, f.env.clock.day).zdlsh;
}

// One settled receipt plus rows that must stay out of the lists, each differing in one respect:
// tenant, day or room.
struct PaidFixture : ChargeFixture {
    QString receipt;
    std::unique_ptr<TFormfjsf> w;

    PaidFixture()
    {
        // The three lines add up to 500 + 40 + 50 = 590, the total the paid tab has to show for
        // today.
        tick(addLine("押金", 500));
        tick(addLine("水费", 40, {{"scsbsl", 200.0}, {"bcsbsl", 210.0}}));
        tick(addLine("网络费", 50));
        // Must follow the ticks, since only ticked lines go onto the receipt, and must precede the
        // rows below, one of which reuses this serial.
        receipt = settleTicked(*this);
        // Same room, same day, an earlier tenant; and this tenant a day before.
        insertRow(env.db, "zf_fjsfmxb",
                  {{"zdlsh", "SF0"},
                   {"fjbh", "A101"},
                   {"fymc", "房租租金"},
                   {"ssje", 900.0},
                   {"fkiid", tenantId + 100},
                   {"sfrq", QDateTime(env.clock.day, QTime(9, 0))}});
        // The name says rent but sflx says water. The row is still expected among April's water
        // lines, so the meter tab has to go by sflx and not by fymc.
        insertRow(env.db, "zf_fjsfmxb",
                  {{"zdlsh", "SF9"},
                   {"fjbh", "A101"},
                   {"fymc", "房租租金"},
                   {"ssje", 1200.0},
                   {"fkiid", tenantId},
                   {"sfrq", QDateTime(env.clock.day.addDays(-1), QTime(9, 0))},
                   {"sflx", "水费"},
                   {"nf", 2024},
                   {"yf", 4}});
        // Another room's row under the same serial stays.
        insertRow(env.db, "zf_fjsfmxb", {{"zdlsh", receipt}, {"fjbh", "B202"}, {"fymc", "别的房间"}, {"ssje", 7.0}});
        // Built last, so whatever the window loads when it is made or shown already finds all the
        // rows.
        w = std::make_unique<TFormfjsf>(env.ctx, ho);
        w->show();
        if (!QTest::qWaitForWindowExposed(w.get()))
            qWarning("window not shown");
    }
    void openTab(const QString& caption)
    {
        QTabBar* bar = w->pages()->tabBar();
        for (int i = 0; i < bar->count(); ++i)
            if (bar->tabText(i) == caption) {
                // A real mouse click on the tab, so the window reacts as it does for a user.
                QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(i).center());
                return;
            }
        qFatal("no tab");
    }
    template <class T> T* find(const char* name) { return child<T>(w.get(), name); }
    // Reads a field row by row by moving the current row. The grid is left on its last row, so a
    // test that needs a certain row has to select it after calling this.
    QStringList column(DataGrid* g, const QString& field)
    {
        QStringList out;
        for (int r = 0; r < g->rowCount(); ++r) {
            g->setCurrentRow(r);
            out << g->currentRecord().asString(field);
        }
        return out;
    }
};

}  // namespace

// Each slot builds its own PaidFixture, so deleting a receipt in one test cannot disturb another.
class TestPaidTabs : public QObject {
    Q_OBJECT

private slots:
    void todaysReceiptsOfThisTenant()
    {
        PaidFixture f;
        f.openTab("已结算明细");
        // Both ends of the range start on the fixture's day, which is why the list is today's
        // before anything is typed.
        QCOMPARE(f.find<QLineEdit>("Edit12")->text(), QString("2024-05-20"));
        QCOMPARE(f.find<QLineEdit>("Edit13")->text(), QString("2024-05-20"));
        DataGrid* g = f.find<DataGrid>("DBGrid2");
        QCOMPARE(f.column(g, "fymc"), QStringList({"押金", "水费", "网络费"}));
        QCOMPARE(f.find<QLabel>("sb2Panel0")->text(), QString("总金额"));
        // 590 leaves out the 900 of the earlier tenant, the 1200 of the day before and the 7 of
        // room B202.
        QCOMPARE(f.find<QLabel>("sb2Panel1")->text(), QString("590"));
        QCOMPARE(g->model()->headerData(0, Qt::Horizontal).toString(), QString("序号"));

        // A wider range as typed, with "查询".
        f.find<QLineEdit>("Edit12")->setText("2024-05-19");
        QTest::mouseClick(f.find<QPushButton>("spSkinButton4"), Qt::LeftButton);
        QCOMPARE(g->rowCount(), 4);
        // 590 + 1200 = 1790: the day before comes in, while the other tenant's 900 stays out
        // although its date is in range.
        QCOMPARE(f.find<QLabel>("sb2Panel1")->text(), QString("1790"));
        // A date that does not read keeps the list.
        f.find<QLineEdit>("Edit12")->setText("2024-13-40");
        QTest::mouseClick(f.find<QPushButton>("spSkinButton4"), Qt::LeftButton);
        QCOMPARE(g->rowCount(), 4);
        QVERIFY(f.env.prompter.log.size() >= 1);
    }

    void deletingAReceiptRemovesAllOfIt()
    {
        PaidFixture f;
        // Shows the cash book and summary rows exist first, so the zero counts after the delete
        // mean something.
        QCOMPARE(f.env.count("zf_cwb", "zdlsh='" + f.receipt + "'"), qint64(1));
        QCOMPARE(f.env.count("zf_fjsfhzb", "zdlsh='" + f.receipt + "'"), qint64(1));
        f.openTab("已结算明细");
        DataGrid* g = f.find<DataGrid>("DBGrid2");
        g->setCurrentRow(1);  // the middle detail
        // Answering no comes first: the question must name room and serial, and nothing may be
        // deleted.
        f.env.prompter.answers = {false};
        QTest::mouseClick(f.find<QPushButton>("spSkinButton7"), Qt::LeftButton);
        QCOMPARE(f.env.prompter.last(),
                 "ask:您确定要删除房间号为A101名称为 阳光公寓101;自动流水号 " + f.receipt + "的记录吗？");
        // Four rows: the three lines of A101 and the B202 row that shares the serial.
        QCOMPARE(f.env.count("zf_fjsfmxb", "zdlsh='" + f.receipt + "'"), qint64(4));

        f.env.prompter.answers = {true};
        QTest::mouseClick(f.find<QPushButton>("spSkinButton7"), Qt::LeftButton);
        QCOMPARE(f.env.prompter.last(), QString("message:整张收费单据已删除成功！"));
        // Narrowed to the room, because the serial alone also matches the B202 row that has to
        // survive.
        const QString mine = "zdlsh='" + f.receipt + "' and fjbh='A101'";
        QCOMPARE(f.env.count("zf_fjsfmxb", mine), qint64(0));
        QCOMPARE(f.env.count("zf_fjsfhzb", mine), qint64(0));
        QCOMPARE(f.env.count("zf_cwb", mine), qint64(0));
        QCOMPARE(f.env.count("zf_fjsfmxb", "zdlsh='" + f.receipt + "' and fjbh='B202'"), qint64(1));
        // The list and its total are refreshed by the delete itself; no query button is pressed
        // here.
        QCOMPARE(g->rowCount(), 0);
        QCOMPARE(f.find<QLabel>("sb2Panel1")->text(), QString("0"));

        // With an empty list the button does nothing.
        f.env.prompter.clear();
        QTest::mouseClick(f.find<QPushButton>("spSkinButton7"), Qt::LeftButton);
        QVERIFY(f.env.prompter.log.isEmpty());
    }

    void reprintOfTheCurrentReceipt()
    {
        PaidFixture f;
        f.installTemplates();
        f.openTab("已结算明细");
        f.find<DataGrid>("DBGrid2")->setCurrentRow(0);
        QTest::mouseClick(f.find<QPushButton>("spSkinButton8"), Qt::LeftButton);
        QCOMPARE(f.env.printer->calls.size(), 1);
        // The current row is the deposit, yet the third line must be in the print: a reprint
        // covers the whole receipt and not just the selected detail.
        const QString t = f.env.printer->lastPdfText();
        QVERIFY2(t.contains("网络费"), qPrintable(t));
    }

    void paidMeterLines()
    {
        PaidFixture f;
        f.openTab("已结算水电收费明细表");
        QCOMPARE(f.find<QLineEdit>("Edit11")->text(), QString("2024"));
        // The month is filled in with two digits, "05", while the rows store it as a plain number.
        QCOMPARE(f.find<QLineEdit>("Edit14")->text(), QString("05"));
        DataGrid* g = f.find<DataGrid>("DBGrid4");
        QCOMPARE(g->rowCount(), 0);  // not run on opening
        QVERIFY(f.find<QRadioButton>("rb3")->isChecked());

        QTest::mouseClick(f.find<QRadioButton>("rb4"), Qt::LeftButton);
        // Choosing the button runs the query with May still set, so the April row is not listed
        // yet.
        QCOMPARE(f.column(g, "fymc"), QStringList({"水费"}));
        QStringList headers;
        for (int c = 0; c < g->model()->columnCount(); ++c)
            headers << g->model()->headerData(c, Qt::Horizontal).toString();
        // The columns follow the chosen kind of meter: water readings appear and electricity
        // readings do not.
        QVERIFY(headers.contains("上次水表数") && headers.contains("本次水表数"));
        QVERIFY(!headers.contains("上次电表数"));
        // An empty month lists the whole year by month.
        f.find<QLineEdit>("Edit14")->clear();
        QTest::mouseClick(f.find<QPushButton>("spSkinButton5"), Qt::LeftButton);
        QCOMPARE(f.column(g, "yf"), QStringList({"4", "5"}));
        // Only digits go into the year.
        f.find<QLineEdit>("Edit11")->setFocus();
        QTest::keyClicks(f.find<QLineEdit>("Edit11"), "x");
        QCOMPARE(f.find<QLineEdit>("Edit11")->text(), QString("2024"));

        // None of the fixture's rows belong to rb3, so an empty grid shows the switch ran the
        // query again and dropped the two water rows.
        QTest::mouseClick(f.find<QRadioButton>("rb3"), Qt::LeftButton);
        QCOMPARE(g->rowCount(), 0);
    }
};

QTEST_MAIN(TestPaidTabs)
#include "tst_paidtabs.moc"
