/*
 * Tests the queries over receipts and unpaid lines, the deletion of both, and the list report with
 * its PDF and print preview. The query tests fill the database through addReceipt() and
 * addPending(), then change a filter struct step by step and compare the serials found and the
 * total. A filter object is often reused within a test, so a condition stays in force until it is
 * cleared. The report tests take rows from such a query or build a ResultSet by hand, lay it out
 * in pages and check the texts, the sums and the memory used.
 */
#include "base/errors.h"
#include "base/text.h"
#include <cmath>
#include "charging/receipts_delete.h"
#include "finance/chargequeries.h"
#include "finance/listreport.h"
#include "financefixture.h"
#include "base/words.h"
#include "common/ui/pagepreview.h"
#include "common/ui/printservice.h"
#include "support/modal.h"
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPushButton>
#include "db/query.h"
#include "db/resultrows.h"
#include "db/values.h"
#include <QtTest>

using namespace lk;
using namespace lk::finance;
using lk::test::addPending;
using lk::test::chargeDetail;
using lk::test::chargeSummary;
using lk::test::addReceipt;
using lk::test::addRoom;

namespace {

// Resident memory of this process, in KB.
qint64 residentKb()
{
    // The line looks like "VmRSS:   12345 kB": the six characters of the label are cut off, the
    // rest is trimmed, and the first word is the figure. On a system without /proc the result is
    // 0, and so are the differences taken from it.
    QFile f("/proc/self/status");
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

// The pages of a report, counting each page drawn.
class CountedPages : public PageSource {
public:
    // Only refers to the wrapped source, which must outlive this object. The counter is mutable
    // because paintPage() is const, and it counts calls, so a page painted twice counts as two.
    explicit CountedPages(const PageSource& pages) : m_pages(pages) {}
    mutable int drawn = 0;
    int pageCount() const override { return m_pages.pageCount(); }
    void paintPage(QPainter& painter, int index) const override
    {
        ++drawn;
        m_pages.paintPage(painter, index);
    }

private:
    const PageSource& m_pages;
};

// The list keeps the order of the query, so comparing it checks the sorting as well as the filter.
// An empty result is fine, but r.rows must not be null.
QStringList column(const ListResult& r, const QString& field)
{
    QStringList out;
    for (int i = 0; i < r.rows->size(); ++i)
        out << Record(r.rows, i).asString(field);
    return out;
}

}  // namespace

class TstChargeQueries : public QObject {
    Q_OBJECT

private slots:
    void summaryDateRangeCountsTheWholeLastDay()
    {
        test::TestEnv env;
        // The four times sit on both edges of the range: one second before April 1, its first
        // moment, the evening of the last day and the midnight after it. SF3 would be lost if the
        // to date stood for the midnight it begins with. What remains is 200 + 300.1 = 500.1.
        addReceipt(env, "SF1", "101", "2024-03-31 23:59:59", {{QStringLiteral("房租租金"), 100}});
        addReceipt(env, "SF2", "101", "2024-04-01", {{QStringLiteral("房租租金"), 200}});
        addReceipt(env, "SF3", "102", "2024-05-01 18:30:00", {{QStringLiteral("房租租金"), 300.1}});
        addReceipt(env, "SF4", "102", "2024-05-02", {{QStringLiteral("房租租金"), 400}});

        ChargeSummaryFilter f;
        f.from = "2024-04-01";
        f.to = "2024-5-1";  // the short form is accepted too
        ListResult r = chargeSummary(env.db, f);
        QCOMPARE(column(r, "zdlsh"), QStringList({"SF2", "SF3"}));
        QCOMPARE(r.totalText(), QString("500.1"));

        // Empty dates leave the range open at both ends, so all four receipts are found.
        f.from.clear();
        f.to.clear();
        QCOMPARE(chargeSummary(env.db, f).rows->size(), 4);

        // Month 13 raises an error; it is not taken for an open end.
        f.to = "2024-13-01";
        QVERIFY_THROWS_EXCEPTION(AppError, chargeSummary(env.db, f));
    }

    void summaryFiltersAndOrders()
    {
        test::TestEnv env;
        addReceipt(env, "SF1", "B-2", "2024-04-02", {{QStringLiteral("水费"), 10}},
                   {{"fkxm", QStringLiteral("王伟")}, {"nf", 2024}, {"yf", 3}});
        addReceipt(env, "SF2", "A-1", "2024-04-03", {{QStringLiteral("水费"), 20}},
                   {{"fkxm", QStringLiteral("李娜")}, {"nf", 2023}, {"yf", 12}, {"zmc", QStringLiteral("2幢")}});
        addReceipt(env, "SF3", "A-10", "2024-04-04", {{QStringLiteral("水费"), 30}},
                   {{"fkxm", QStringLiteral("王伟伟")}, {"nf", 2024}, {"yf", 1}});

        ChargeSummaryFilter f;
        // SF2 is in building 2幢 and comes last although A-1 is the lowest room number. Of the
        // other two, A-10 sorts before B-2.
        QCOMPARE(column(chargeSummary(env.db, f), "zdlsh"),
                 QStringList({"SF3", "SF1", "SF2"}));  // area, building, room
        // The year counts before the month: December 2023, January 2024, March 2024. By month
        // alone SF2 would be last.
        f.order = SummaryOrder::FeeMonth;
        QCOMPARE(column(chargeSummary(env.db, f), "zdlsh"), QStringList({"SF2", "SF3", "SF1"}));
        f.order = SummaryOrder::Tenant;
        QCOMPARE(chargeSummary(env.db, f).rows->size(), 3);

        f.tenant = QStringLiteral("王伟");  // whole name only
        QCOMPARE(column(chargeSummary(env.db, f), "zdlsh"), QStringList({"SF1"}));
        f.tenant.clear();
        // A-1 finds A-10 as well, hence two rows.
        f.room = "A-1";  // start of the number
        QCOMPARE(column(chargeSummary(env.db, f), "zdlsh").size(), 2);
        f.room.clear();
        f.building = QStringLiteral("2幢");
        QCOMPARE(column(chargeSummary(env.db, f), "zdlsh"), QStringList({"SF2"}));
        // kAll lifts the building condition, so the empty result that follows comes from the area
        // alone.
        f.building = words::kAll;
        f.area = QStringLiteral("B区");
        QCOMPARE(chargeSummary(env.db, f).rows->size(), 0);
        QCOMPARE(chargeSummary(env.db, f).totalText(), QString("0"));
    }

    void receiptLinesOfOneSerialAndRoom()
    {
        test::TestEnv env;
        addReceipt(env, "SF1", "101", "2024-04-02",
                   {{QStringLiteral("房租租金"), 800}, {QStringLiteral("水费"), 20}, {QStringLiteral("电费"), 60}});
        addReceipt(env, "SF1", "102", "2024-04-02", {{QStringLiteral("房租租金"), 900}});
        // A receipt is identified by serial and room together, so the line of room 102 under the
        // same SF1 is not counted.
        QCOMPARE(receiptLines(env.db, "SF1", "101")->size(), 3);
        QCOMPARE(receiptLines(env.db, "sf1", "101")->size(), 3);  // serials compare without case
        Query(env.db, "delete from zf_fjsfmxb where fjbh='102'").exec();
        QCOMPARE(receiptLines(env.db, "SF1", "102")->size(), 0);  // summary left alone, lines gone
        // lines without a serial belong to no receipt
        test::insertRow(env.db, "zf_fjsfmxb", {{"zdlsh", ""}, {"fjbh", "103"}, {"ssje", 5.0}});
        // A plain comparison with "" would find the line just inserted, so an empty serial has to
        // be handled apart.
        QCOMPARE(receiptLines(env.db, "", "103")->size(), 0);
    }

    void detailFiltersByItemAndDate()
    {
        test::TestEnv env;
        addReceipt(
            env, "SF1", "101", "2024-04-02 10:00:00",
            {{QStringLiteral("房租租金"), 800}, {QStringLiteral("押金"), 1000}, {QStringLiteral("电费"), 60.35}});
        addReceipt(env, "SF2", "101", "2024-02-02", {{QStringLiteral("房租租金"), 800}});
        ChargeDetailFilter f;
        f.from = "2024-04-01";
        f.to = "2024-04-02";
        // The charge made at 10:00 on the to date is included: 800 + 1000 + 60.35 = 1860.35.
        ListResult r = chargeDetail(env.db, f);
        QCOMPARE(r.rows->size(), 3);
        QCOMPARE(r.totalText(), QString("1860.35"));
        f.item = QStringLiteral("房租租金");
        QCOMPARE(chargeDetail(env.db, f).totalText(), QString("800"));
        f.item.clear();
        // With only the to date left, the February line joins the three of April 2.
        f.from.clear();
        QCOMPARE(chargeDetail(env.db, f).rows->size(), 4);
    }

    void deletingAReceiptTakesAllItsRowsAtOnce()
    {
        test::TestEnv env;
        addReceipt(env, "SF1", "101", "2024-04-02",
                   {{QStringLiteral("房租租金"), 800}, {QStringLiteral("押金"), 1000}, {QStringLiteral("水费"), 20}});
        addReceipt(env, "SF1", "102", "2024-04-02", {{QStringLiteral("房租租金"), 900}});
        // An empty result means that the receipt was deleted; otherwise it holds the reason for
        // refusing. The lines, the summary and the book entry live in three tables, and all three
        // are checked.
        QVERIFY(!charging::deleteReceipt(env.db, "SF1", "101"));
        QCOMPARE(env.count("zf_fjsfmxb", "fjbh='101'"), 0);
        QCOMPARE(env.count("zf_fjsfhzb", "fjbh='101'"), 0);
        QCOMPARE(env.count("zf_cwb", "fjbh='101'"), 0);
        // the same serial on another room is another receipt
        QCOMPARE(env.count("zf_fjsfmxb", "fjbh='102'"), 1);
        QCOMPARE(env.count("zf_cwb", "fjbh='102'"), 1);

        // a manual book entry has no serial: refused, nothing deleted
        test::insertRow(env.db, "zf_cwb",
                        {{"bz", QStringLiteral("收入")}, {"je", 50.0}, {"zdlsh", ""}, {"fjbh", "103"}});
        // The line and the book entry of room 103 both carry an empty serial, so a delete that
        // took "" literally would remove them. A blank serial is refused in the same way.
        test::insertRow(env.db, "zf_fjsfmxb", {{"zdlsh", ""}, {"fjbh", "103"}, {"ssje", 50.0}});
        const auto refusal = charging::deleteReceipt(env.db, " ", "103");
        QVERIFY(refusal && !refusal->isEmpty());
        QVERIFY(charging::deleteReceipt(env.db, "", "103"));
        QCOMPARE(env.count("zf_cwb", "fjbh='103'"), 1);
        QCOMPARE(env.count("zf_fjsfmxb", "fjbh='103'"), 1);

        // a failure on the last table leaves the first two untouched
        env.db.execRaw("create trigger no_delete before delete on zf_fjsfmxb begin select raise(abort, 'locked'); end");
        // In SQLite raise(abort) undoes just the statement that failed. The counts below hold only
        // if the deletes share one transaction that is rolled back as a whole.
        QVERIFY_THROWS_EXCEPTION(AppError, charging::deleteReceipt(env.db, "SF1", "102"));
        QCOMPARE(env.count("zf_cwb", "fjbh='102'"), 1);
        QCOMPARE(env.count("zf_fjsfhzb", "fjbh='102'"), 1);
    }

    void utilityArrearsByFeePeriod_data()
    {
        // For year and month alike, 0 and an empty box mean any, each independently of the other:
        // 0/3 finds March of 2025 and of 2026.
        QTest::addColumn<QString>("year");
        QTest::addColumn<QString>("month");
        QTest::addColumn<QStringList>("serials");
        QTest::newRow("0/0: any") << "0"
                                  << "0" << QStringList{"E1", "E2", "E3", "E4"};
        QTest::newRow("empty boxes: any") << ""
                                          << "" << QStringList{"E1", "E2", "E3", "E4"};
        QTest::newRow("2026/0: every month of 2026") << "2026"
                                                     << "0" << QStringList{"E1", "E2", "E4"};
        QTest::newRow("0/3: March of every year") << "0"
                                                  << "3" << QStringList{"E1", "E3"};
        QTest::newRow("2026/3") << "2026"
                                << "3" << QStringList{"E1"};
        QTest::newRow("2026/7: none") << "2026"
                                      << "7" << QStringList{};
    }
    void utilityArrearsByFeePeriod()
    {
        QFETCH(QString, year);
        QFETCH(QString, month);
        QFETCH(QStringList, serials);
        test::TestEnv env;
        addPending(env, "E1", "101", QStringLiteral("电费"), 10, {{"nf", 2026}, {"yf", 3}});
        addPending(env, "E2", "101", QStringLiteral("电费"), 20, {{"nf", 2026}, {"yf", 5}});
        addPending(env, "E3", "102", QStringLiteral("电费"), 30, {{"nf", 2025}, {"yf", 3}});
        addPending(env, "E4", "102", QStringLiteral("电费2"), 40.5,
                   {{"nf", 2026}, {"yf", 3 + 1}});  // counted under 电费
        // Water, a paid line and rent, all from March 2026. None of them is expected in any case,
        // not even in 2026/3, where E1 stands alone.
        addPending(env, "W1", "101", QStringLiteral("水费"), 5, {{"nf", 2026}, {"yf", 3}});
        addPending(env, "P1", "101", QStringLiteral("电费"), 99,
                   {{"nf", 2026}, {"yf", 3}, {"sfsf", QStringLiteral("是")}});
        addPending(env, "R1", "101", QStringLiteral("房租租金"), 800, {{"nf", 2026}, {"yf", 3}});

        UtilityArrearsFilter f;
        f.year = year;
        f.month = month;
        const ListResult r = utilityArrears(env.db, f);
        QCOMPARE(column(r, "zdlsh"), serials);
        qint64 cents = 0;
        // Each amount is rounded to whole cents before it is added, 40.5 giving 4050, so the
        // comparison with totalCents is between integers and exact.
        for (int i = 0; i < r.rows->size(); ++i)
            cents += qRound64(Record(r.rows, i).asFloat("ssje") * 100);
        QCOMPARE(r.totalCents, cents);
    }

    void utilityArrearsOtherFilters()
    {
        test::TestEnv env;
        addPending(env, "E1", "101", QStringLiteral("电费"), 10, {{"bzsm", QStringLiteral("三月抄表")}});
        addPending(env, "W1", "102", QStringLiteral("水费3"), 5, {{"zmc", QStringLiteral("2幢")}});
        UtilityArrearsFilter f;
        // The flag chooses the meter: true lists 电费, false lists 水费, and a numbered item such as
        // 水费3 counts as water.
        f.power = false;
        QCOMPARE(column(utilityArrears(env.db, f), "zdlsh"), QStringList{"W1"});
        f.building = QStringLiteral("1幢");
        QCOMPARE(utilityArrears(env.db, f).rows->size(), 0);
        f.power = true;
        f.building = words::kAll;
        // The remark is matched anywhere in the text: 抄表 is the end of 三月抄表.
        f.remark = QStringLiteral("抄表");
        QCOMPARE(column(utilityArrears(env.db, f), "zdlsh"), QStringList{"E1"});
        f.room = "102";
        QCOMPARE(utilityArrears(env.db, f).rows->size(), 0);
        // A year that is not a number is an error, unlike 0 or an empty box, which mean any.
        f.year = "twenty";
        QVERIFY_THROWS_EXCEPTION(AppError, utilityArrears(env.db, f));
    }

    void otherArrearsTakeEverythingButMeters()
    {
        test::TestEnv env;
        addPending(env, "R1", "101", QStringLiteral("房租租金"), 800, {{"jzrq", "2024-04-30 16:00:00"}});
        addPending(env, "R2", "102", QStringLiteral("物业管理费"), 80,
                   {{"jzrq", "2024-04-10"}, {"zmc", QStringLiteral("2幢")}});
        addPending(env, "R3", "101", QStringLiteral("房租租金"), 800, {{"jzrq", "2024-03-01"}});
        addPending(env, "E1", "101", QStringLiteral("电费"), 10, {{"jzrq", "2024-04-20"}});
        OtherArrearsFilter f;
        f.from = "2024-04-01";
        f.to = "2024-04-30";
        ListResult r = otherArrears(env.db, f);
        // R1 is dated 16:00 on the last day and still counts. R3 lies before the range and E1 is a
        // meter item, which leaves 800 + 80 = 880.
        QCOMPARE(column(r, "zdlsh"), QStringList({"R1", "R2"}));
        QCOMPARE(r.totalText(), QString("880"));
        // the building box filters this tab as it does the first
        f.building = QStringLiteral("2幢");
        QCOMPARE(column(otherArrears(env.db, f), "zdlsh"), QStringList{"R2"});
        // the rent line never shows among the meters
        QCOMPARE(column(utilityArrears(env.db, {}), "zdlsh"), QStringList{"E1"});
    }

    // Deleting the chosen line: with a serial its room's unpaid lines of that
    // serial go (the paid one and the other room's stay); without one, only
    // the chosen line, however the missing serial is stored.
    void arrearsDeleteTakesTheSlipOrTheLoneLine_data()
    {
        QTest::addColumn<QVariant>("serial");
        QTest::addColumn<int>("deleted");
        QTest::addColumn<bool>("wholeSlip");
        QTest::addColumn<QStringList>("left");
        // The three lines that survive in every case, in order of insertion: the paid one, the
        // other room's and the one under SF8. Without a serial the unpaid 电费 line of room 101
        // survives too, and it comes first because it was added before them.
        const QStringList others{"101/水费/是", "102/电费/否", "101/水费/否"};
        QTest::newRow("serial") << QVariant("SF9") << 2 << true << others;
        for (const auto& [name, value] : {std::pair{"empty", QVariant("")}, std::pair{"blank", QVariant("  ")},
                                          std::pair{"null", QVariant()}})
            QTest::newRow(name) << value << 1 << false << QStringList{"101/电费/否"} + others;
    }
    void arrearsDeleteTakesTheSlipOrTheLoneLine()
    {
        QFETCH(QVariant, serial);
        QFETCH(int, deleted);
        QFETCH(bool, wholeSlip);
        QFETCH(QStringList, left);
        test::TestEnv env;
        const QVariantMap serialOf{{"zdlsh", serial}};
        // The serial is passed among the extra fields, so that a null can be stored as well as a
        // text. The returned key is what deleteArrears() later gets to name the chosen line.
        const qint64 chosen = addPending(env, "", "101", QStringLiteral("水费"), 5, serialOf);
        addPending(env, "", "101", QStringLiteral("电费"), 10, serialOf);
        addPending(env, "", "101", QStringLiteral("水费"), 5, {{"zdlsh", serial}, {"sfsf", QStringLiteral("是")}});
        addPending(env, "", "102", QStringLiteral("电费"), 20, serialOf);
        addPending(env, "SF8", "101", QStringLiteral("水费"), 6);

        env.db.currentOperatorCode = "zhang";
        // The operator zhang is refused by an exception, with all five lines intact. " Admin " is
        // let through, so case and outer blanks do not count in the comparison.
        QVERIFY_THROWS_EXCEPTION(AppError, deleteArrears(env.db, chosen));
        QCOMPARE(env.count("zf_fjsfmxlsb"), 5);
        env.db.currentOperatorCode = " Admin ";
        const ArrearsDeletion d = deleteArrears(env.db, chosen);
        QCOMPARE(d.lines, deleted);
        QCOMPARE(d.wholeSlip, wholeSlip);
        // Sorting by iid gives the order of insertion, which is the order the expected lists are
        // written in.
        Query q(env.db, "select fjbh || '/' || fymc || '/' || sfsf as x from zf_fjsfmxlsb order by iid");
        q.open();
        QStringList rest;
        for (q.first(); !q.eof(); q.next())
            rest << q.asString("x");
        QCOMPARE(rest, left);
        QCOMPARE(deleteArrears(env.db, chosen).lines, 0);  // gone: nothing more to delete
    }

    void reportSumsEqualTheWindowTotalsOnEveryPage()
    {
        test::TestEnv env;
        // enough receipts for three pages, with cents that drift as floats
        for (int i = 0; i < 95; ++i)
            addReceipt(env, QStringLiteral("SF%1").arg(i), QStringLiteral("R%1").arg(i, 3, 10, QChar('0')),
                       "2024-04-02", {{QStringLiteral("房租租金"), 0.1}, {QStringLiteral("电费"), 0.2}},
                       {{"fkxm", QStringLiteral("王伟%1").arg(i)}});
        // 95 receipts of 0.1 + 0.2 make 28.5. The room numbers are padded to three digits, so
        // their text order is also their number order and 王伟94 comes last.
        const ListResult r = chargeSummary(env.db, {});
        QCOMPARE(r.totalText(), QString("28.5"));
        const auto pages = layoutListReport(chargeSummaryReport(), *r.rows);
        QVERIFY(pages.size() >= 2);
        // Title, column heading and page number must be on each page, not just on the first.
        for (const auto& p : pages) {
            QVERIFY(p.find(QStringLiteral("收费汇总报表")));
            QVERIFY(p.find(QStringLiteral("实收金额")));
            QVERIFY(p.find(QStringLiteral("当前页数：%1").arg(p.number)));
        }
        const auto& last = pages.last();
        QVERIFY(last.find(QStringLiteral("合计栏：")));
        // A single receipt comes to 0.3, so a text of 28.5 can only be a sum.
        QCOMPARE(last.textList().count("28.5"), 2);  // due and received; discount 0
        // no two texts overlap
        for (const auto& p : pages)
            for (int i = 0; i < p.texts.size(); ++i)
                for (int j = i + 1; j < p.texts.size(); ++j)
                    QVERIFY2(!p.texts[i].rect.intersects(p.texts[j].rect),
                             qPrintable(p.texts[i].text + " / " + p.texts[j].text));

        const QString pdf = env.path("summary.pdf");
        listReportToPdf(chargeSummaryReport(), *r.rows, pdf);
        const QString text = test::readablePdfText(pdf);
        QVERIFY2(text.contains(QStringLiteral("收费汇总报表")), qPrintable(text.left(400)));
        QVERIFY(text.contains(QStringLiteral("合计栏：")));
        // The name from the last receipt shows that the PDF runs to the end of the rows. On
        // failure the tail of the extracted text is printed.
        QVERIFY2(text.contains(QStringLiteral("王伟94")), qPrintable(text.right(1500)));
        QVERIFY(text.contains(QStringLiteral("当前页数：%1").arg(pages.size())));
        QVERIFY(text.contains(QStringLiteral("28.5")));
    }

    // The preview of a few thousand receipts lays out and draws only the
    // pages it shows, and gives its memory back when it closes.
    void longReportPreviewDrawsWhatItShows()
    {
        // Built by hand, without a database. The values of each row must stand in the order of
        // columns, and index maps each column name to that position.
        auto rs = std::make_shared<ResultSet>();
        rs->columns = {"sgdh", "fjbh", "fjmc", "fjlx", "fkxm", "ysfje", "zkje", "ssje", "czy", "jzrq"};
        for (int i = 0; i < rs->columns.size(); ++i)
            rs->index.insert(rs->columns[i], i);
        for (int i = 0; i < 5000; ++i)
            rs->rows.push_back({QStringLiteral("SG%1").arg(i), QStringLiteral("A%1").arg(i, 5, 10, QChar('0')),
                                QStringLiteral("阳光公寓%1室").arg(i), QStringLiteral("住宅"),
                                QStringLiteral("王伟%1").arg(i), 1234.5, 0.0, 1234.5, QStringLiteral("admin"),
                                QStringLiteral("2024-04-02 10:00:00")});
        const ListReport report = chargeSummaryReport();
        {
            // Fonts and the preview's code loaded before the first figure.
            QImage warm(200, 200, QImage::Format_RGB32);
            QPainter p(&warm);
            ListReportPages(report, rs).paintPage(p, 0);
        }
        // Taken after the 5000 rows exist and after the warm-up, so neither is charged to the
        // preview in the differences below.
        const qint64 before = residentKb();
        qint64 shown = 0;
        int drawnAtOpening = 0;
        {
            // The inner block ends the life of the pages and of the print service before the
            // closing figure is taken. The counter is declared after the pages it refers to.
            const ListReportPages pages(report, rs);
            const CountedPages counted(pages);
            QVERIFY(pages.pageCount() > 100);
            test::FakeProgressService progress;
            QtPrintService service(&progress);
            // Runs while the preview dialog is open, so it has to be registered before
            // previewPages() is called. The waits let pending paint events finish before the page
            // count and the memory are read.
            test::onModal([&](QDialog* d) {
                QTest::qWait(50);
                drawnAtOpening = counted.drawn;
                QTest::mouseClick(test::child<QPushButton>(d, "lastButton"), Qt::LeftButton);
                QTest::qWait(50);
                shown = residentKb();
                QTest::mouseClick(test::child<QPushButton>(d, "closeButton"), Qt::LeftButton);
            });
            service.previewPages(nullptr, report.pageLayout(), report.title, counted);
            // Jumping to the last page may cost at most three more paints; drawing the pages
            // passed over on the way would cost about a hundred.
            QVERIFY2(drawnAtOpening >= 1 && counted.drawn <= drawnAtOpening + 3, qPrintable(QString::number(counted.drawn)));
            // The last page is the one with the sums.
            QVERIFY(pages.page(pages.pageCount() - 1).find(QStringLiteral("合计栏：")));
        }
        const qint64 after = residentKb();
        qInfo("preview of %lld rows: resident %lld KB before, %lld KB shown, %lld KB after closing", qint64(rs->size()),
              before, shown, after);
#if defined(__SANITIZE_ADDRESS__)
        // The sanitizer keeps freed blocks in quarantine, so resident size says nothing here.
        Q_UNUSED(shown);
#else
        // The figures are in KB, so the limits are 64 MB with the preview open and 32 MB after
        // closing, both measured from the same starting figure.
        QVERIFY2(shown - before < 64 * 1024, "the preview holds more than a few pages");
        QVERIFY2(after - before < 32 * 1024, "the memory stays taken after the preview");
#endif
    }

    void longTextsShrinkInsideTheirColumn()
    {
        ResultSet rs;
        rs.columns = {"fjbh", "fjmc", "ssje"};
        rs.index = {{"fjbh", 0}, {"fjmc", 1}, {"ssje", 2}};
        rs.rows = {{QString("A-101"), QStringLiteral("很长很长的房屋名称很长很长的房屋名称很长很长"), 12.5}};
        const auto pages = layoutListReport(chargeDetailReport(), rs);
        // The search is for the full name, so the text has to be shrunk and not cut short. The
        // smaller font shows that it did not fit at the normal size.
        const ReportTextBox* name = pages[0].find(QStringLiteral("很长很长的房屋名称很长很长的房屋名称很长很长"));
        QVERIFY(name);
        QVERIFY(name->font.size < chargeDetailReport().textPoints);
        QVERIFY(pages[0].find("12.5"));
        QCOMPARE(centsText(columnCents(rs, "ssje")), QString("12.5"));
    }

    // A column total is the sum of each amount rounded to the cent, half
    // away from zero on its decimal form, whatever the stored type.
    void columnTotalRoundsEachAmountToTheCent()
    {
        ResultSet rs;
        rs.columns = {"ssje"};
        rs.index = {{"ssje", 0}};
        // A mix of doubles, an integer, texts, an empty text and a null, with amounts from a
        // billionth up to nearly a hundred billion.
        const QVector<QVariant> amounts{
            2.675, 1.005,        -2.675,           0.125,       45.0,       123.45, 0.1 + 0.2,     999999999.995,
            1e-9,  qlonglong(7), QString("3.335"), QString(""), QVariant(), -0.005, 99999999999.99};
        qint64 expected = 0;
        for (const QVariant& a : amounts) {
            rs.rows.push_back({a});
            // Each amount is rounded before it is added, because rounding only the sum can differ:
            // 0.125 + 0.125 is 0.25, but each one rounds to 0.13, which makes 0.26.
            expected += std::llround(round2(valueToFloat(a)) * 100);
        }
        QCOMPARE(columnCents(rs, "ssje"), expected);
        // the half cents went up, away from zero
        ResultSet halves;
        halves.columns = {"ssje"};
        halves.index = {{"ssje", 0}};
        // Here the cents are written out instead of being computed with round2(). In binary 2.675
        // and 1.005 lie just below the half cent, yet they must become 268 and 101. The negative
        // one goes to -268, so the sum is 435.
        halves.rows = {{2.675}, {1.005}, {-2.675}, {QString("3.335")}};
        QCOMPARE(columnCents(halves, "ssje"), qint64(268 + 101 - 268 + 334));
    }
};

// The preview test needs widgets, fonts and an event loop, so the application object that
// QTEST_MAIN creates must exist before the slots run.
QTEST_MAIN(TstChargeQueries)
#include "tst_chargequeries.moc"
