// Receipts and payment notices: page keys and print tables, the amount in
// capitals, the fixed receipt form and the templates printed to PDF, the
// reprint, the notice, the scratch table and the designer.
#include "charging/receipts.h"
#include "charging/report/reporttemplate.h"
#include "charging/ui/templatedesigner.h"
#include "charging/ui/templatedesigneritems.h"
#include "charging/settlement.h"
#include "charging/ui/tformfjsf.h"
#include "charging/ui/tformjsgl.h"
#include "charging/tst_chargefixture.h"
#include "base/text.h"
#include "base/errors.h"
#include "db/query.h"
#include "db/resultrows.h"
#include <QAction>
#include <QProcess>
#include <QPushButton>
#include <QtTest>
#include <QFontMetricsF>

// QTest::addColumn and QFETCH pass the lines through Qt's meta-type system, which has to know the
// type. The macro must stand outside any namespace.
Q_DECLARE_METATYPE(QVector<lk::TFormdjdy::Line>)

using namespace lk;
using namespace lk::charging;
using namespace lk::test;

namespace {

// Settles the ticked lines of A101 and returns the print job "确定" would print.
ReceiptJob settleTicked(ChargeFixture& f, double discount, const QString& remark = "现金")
{
    const SettlementStart s = prepareSettlement(f.env.db, "A101", f.env.clock.day);
    // The charge date is a day before the fixture's clock, so a printed 2024-05-19 can only come
    // from the entered date and not from the current day.
    SettlementInput in{fmtNum(s.due), fmtNum(discount), fmtNum(s.due - discount), remark, "2024-05-19"};
    SettlementValues v;
    if (validateSettlement(in, v))
        qFatal("refused");
    // Read before settle() runs, so the job carries the room as it stood before the settlement.
    const Record room = roomRow(f.env.db, "A101");
    const SettlementResult r = settle(f.env.db, "A101", v, f.env.clock.day);
    // The entered values give the amounts and date. The serial and line ids are known only from
    // the settlement's result, so they are added afterwards.
    ReceiptJob job = receiptJobFor("A101", v);
    job.zdlsh = r.zdlsh;
    job.lineIids = r.lineIids;
    job.room = room;
    return job;
}

// Collapses the blanks pdftotext puts between laid-out words. No
// normalisation: every character must read back as the code point printed.
QString flat(const QString& text)
{
    QString t = text;
    // The pattern also matches line breaks and form feeds, so page counts have to use the raw text
    // instead.
    t.remove(QRegularExpression("\\s+"));
    return t;
}

// LK_KEEP_PDF=<folder> keeps the printed receipts for a look.
void keepPdf(ChargeFixture& f)
{
    // Without the variable, or before anything was printed, this does nothing.
    const QString dir = qEnvironmentVariable("LK_KEEP_PDF");
    if (dir.isEmpty() || f.env.printer->files.isEmpty())
        return;
    QDir().mkpath(dir);
    // Named after the test function only: a second call within one function, or its next data row,
    // replaces the earlier file.
    const QString to = dir + "/" + QTest::currentTestFunction() + ".pdf";
    // QFile::copy() does not overwrite, so a file left by a previous run has to go first.
    QFile::remove(to);
    QFile::copy(f.env.printer->files.last(), to);
}

}  // namespace

// Tests that need data build their own ChargeFixture with its own printer, so they can run singly
// and in any order. Output is checked twice over where possible: in the print tables and in the
// text read back from the PDF.
class TestReceipts : public QObject {
    Q_OBJECT
private slots:
    void pageKeys_data();
    void pageKeys();
    void printTablesForThirteenLines();
    void headerRowsInNumericKeyOrder();
    void capitals_data();
    void capitals();
    void fixedReceiptPrintsOnlyItsLines();
    void fixedFormLayout();
    void fixedFormBoxesNeverOverlap_data();
    void fixedFormBoxesNeverOverlap();
    void pdfReadsBackVerbatim();
    void directPrintWithoutPrinterPreviews();
    void templatesKeepLongNamesInTheirBoxes();
    void templateReceiptToPdf();
    void previewBeforeConfirming();
    void previewShowsTheNumberTheReceiptWillGet();
    void missingTemplatePrintsNothing();
    void reprintShowsSummaryAmounts_data();
    void reprintShowsSummaryAmounts();
    void reprintEmptiesScratchOnError();
    void noticeNeedsATick();
    void noticeOfTickedLines();
    void designerChangeShowsInNextPrint();
};

void TestReceipts::pageKeys_data()
{
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("key");
    QTest::newRow("1") << 1 << "1_1";
    QTest::newRow("6") << 6 << "1_1";
    QTest::newRow("7") << 7 << "2_2";
    QTest::newRow("12") << 12 << "2_2";
    QTest::newRow("13") << 13 << "3_3";
    QTest::newRow("61") << 61 << "11_11";
}

void TestReceipts::pageKeys()
{
    QFETCH(int, line);
    QFETCH(QString, key);
    QCOMPARE(pageKey(line), key);
}

void TestReceipts::printTablesForThirteenLines()
{
    ChargeFixture f;
    // "1" selects the template form, which prints from tb_khb and tb_mxb; "0" selects the fixed
    // form.
    f.env.settings->strdysd = "1";
    f.installTemplates();
    // An earlier receipt's line keeps its key and adds no page.
    f.addLine("旧费用", 9, {{"sfsf", "是"}, {"sfxz", 1}, {"zdjh", "9_9"}});
    QVector<qint64> lines;
    // The amounts 1 to 13 add up to 91. With the discount of 1 below, 90 is received, which is
    // what the header must show in figures and in capitals.
    for (int i = 1; i <= 13; ++i)
        lines << f.addLine(QString("费用%1").arg(i), i, {{"sfxz", 1}});
    f.addLine("未选", 100);  // unticked: not printed
    const ReceiptJob job = settleTicked(f, 1);
    QCOMPARE(job.lineIids, lines);
    printReceipt(f.env.ctx, nullptr, job, PrintMode::Preview);

    // One detail row for each line and one header row for each page: 13 lines make pages of 6, 6
    // and 1.
    QCOMPARE(f.env.count("tb_mxb"), 13);
    QCOMPARE(f.env.count("tb_khb"), 3);
    // The inner select fixes the row order, since group_concat joins the rows just as they reach
    // it.
    QCOMPARE(f.str("select group_concat(zdjh, ',') from (select zdjh from tb_khb order by iid)"),
             QString("1_1,2_2,3_3"));
    QCOMPARE(f.env.count("tb_mxb", "zdjh='1_1'"), 6);
    QCOMPARE(f.env.count("tb_mxb", "zdjh='2_2'"), 6);
    QCOMPARE(f.str("select fymc from tb_mxb where zdjh='3_3'"), QString("费用13"));
    // The key is also written back to the line in its source table, not only to the print table.
    QCOMPARE(f.env.count("zf_fjsfmxlsb", "zdjh='3_3'"), 1);
    QCOMPARE(f.str("select zdjh from zf_fjsfmxlsb where fymc='旧费用'"), QString("9_9"));
    // A line that was never printed has no key, which reads back as an empty text.
    QVERIFY(f.str("select zdjh from zf_fjsfmxlsb where fymc='未选'").isEmpty());
    // Every line and header carries the receipt's own serial.
    QCOMPARE(f.env.count("tb_mxb", QString("zdlsh='%1'").arg(job.zdlsh)), 13);
    QCOMPARE(f.env.count("tb_khb", QString("zdlsh='%1'").arg(job.zdlsh)), 3);

    Query h(f.env.db);
    // Only the first header row is read below; it stands for page 1_1.
    h.add("select * from tb_khb order by iid").open();
    QCOMPARE(h.asString("fjbh"), QString("A101"));
    QCOMPARE(h.asString("fjmc"), QString("阳光公寓101"));
    QCOMPARE(h.asString("fkxm"), QString("张三"));
    QCOMPARE(h.asString("lxdh"), QString("13800138000"));
    QCOMPARE(h.asString("ysje"), QString("91"));
    QCOMPARE(h.asString("zkje"), QString("1"));
    QCOMPARE(h.asString("ssje"), QString("90"));
    QCOMPARE(h.asString("jedx"), QString("玖拾元整"));
    QCOMPARE(h.asString("dysj"), QString("2024-05-19"));
    QCOMPARE(h.asString("gsmc"), QString("栖木物业管理有限公司"));
    QCOMPARE(h.asString("gsdz"), QString("东湖路8号"));
    QCOMPARE(h.asString("bz1"), QString("0571-88886666"));
    QCOMPARE(h.asString("bz2"), QString("谢谢惠顾"));
    // A null text and an empty one compare equal in QString, so this accepts either for an unset
    // remark.
    QCOMPARE(h.asString("bz3"), QString());
    QCOMPARE(h.asString("ksrq"), QString("2024-05-01"));
    QCOMPARE(h.asString("dqrq"), QString("2024-10-31"));
    QCOMPARE(h.asString("bzsm"), QString("现金"));
    QCOMPARE(h.asString("czy"), QString("admin"));

    // Three pages in the PDF, in key order.
    const QString text = f.env.printer->lastPdfText();
    // pdftotext normally ends each page with a form feed. If the last one is absent, the final
    // page is added by hand, so two feeds between three pages still give 3.
    QCOMPARE(text.count(QChar('\f')) + (text.endsWith('\f') ? 0 : 1), 3);
    QVERIFY(text.indexOf("费用6") < text.indexOf("费用7"));
    QVERIFY(text.indexOf("费用12") < text.indexOf("费用13"));
}

// Sorted as text, 10_10 and 11_11 would come before 2_2. Ten pages or more are needed to tell the
// two orders apart, hence 61 lines.
void TestReceipts::headerRowsInNumericKeyOrder()
{
    ChargeFixture f;
    QVector<qint64> iids;
    for (int i = 1; i <= 61; ++i)
        iids << f.addLine(QString("L%1").arg(i), 1);
    // The keys are written directly, without a settlement, so this covers just the paging and the
    // filling of the tables.
    writePageKeys(f.env.db, "zf_fjsfmxlsb", iids);
    Query q(f.env.db);
    q.add("select * from zf_fjsfmxlsb order by iid").open();
    fillPrintTables(f.env.db, PrintHeader{}, q.result());
    QCOMPARE(f.str("select group_concat(zdjh, ',') from (select zdjh from tb_khb order by iid)"),
             QString("1_1,2_2,3_3,4_4,5_5,6_6,7_7,8_8,9_9,10_10,11_11"));
    const ReportData d = readPrintTables(f.env.db);
    QCOMPARE(d.headers.size(), 11);
    // Index 9 is the tenth page; reading the tables back must keep the numeric order too.
    QCOMPARE(d.headers[9].value("zdjh").toString(), QString("10_10"));
    QCOMPARE(d.details.size(), 61);
    // zf_fjb holds rooms and not charge lines, so the call has to refuse it with an AppError.
    QVERIFY_THROWS_EXCEPTION(AppError, writePageKeys(f.env.db, "zf_fjb", iids));
}

// 整 closes an amount that has no 分. 1200.5 therefore ends in 伍角整, while 10.05 ends in 伍分 and takes
// a 零 for its empty 角 place.
void TestReceipts::capitals_data()
{
    QTest::addColumn<double>("amount");
    QTest::addColumn<QString>("text");
    QTest::newRow("95") << 95.0 << "玖拾伍元整";
    QTest::newRow("-50") << -50.0 << "负伍拾元整";
    QTest::newRow("0") << 0.0 << "零元整";
    QTest::newRow("cents") << 1200.5 << "壹仟贰佰元伍角整";
    // 10.049999999 has to be rounded to 10.05 first; cutting it off would give four 分 instead of
    // five.
    QTest::newRow("rounded to the cent") << 10.049999999 << "壹拾元零伍分";
}

void TestReceipts::capitals()
{
    QFETCH(double, amount);
    QFETCH(QString, text);
    QCOMPARE(amountCapitals(amount), text);
}

void TestReceipts::fixedReceiptPrintsOnlyItsLines()
{
    ChargeFixture f;
    // "0" selects the fixed form, which is drawn by TFormdjdy and not from a template.
    f.env.settings->strdysd = "0";
    f.tick(f.addLine("押金", 500, {{"sgdh", "NO-8"}}));
    f.tick(f.addLine("水费", 40, {{"sl", 11.5}, {"dj", 3.5}}));
    f.addLine("网络费", 60);  // pending, not ticked
    // The ticked lines make 540. Less the discount of 5, 535 is received, and all three figures
    // are looked for below.
    const ReceiptJob job = settleTicked(f, 5, "月初收费");
    printReceipt(f.env.ctx, nullptr, job, PrintMode::Direct);
    QCOMPARE(f.env.printer->calls, QStringList{"direct:收费凭证表"});
    const QString t = flat(f.env.printer->lastPdfText());
    keepPdf(f);
    // The expected texts go through flat() as well, so a blank inside one cannot cause a miss.
    // Full-width and plain colons stay distinct and must match what the form prints.
    for (const char* s : {"栖木物业管理有限公司",
                          "收费凭证表",
                          "房间编号:A101",
                          "房间名称:阳光公寓101",
                          "房客姓名:张三",
                          "押金",
                          "500.00",
                          "水费",
                          "3.5",
                          "11.5",
                          "40.00",
                          "应收金额:540",
                          "折扣金额:5",
                          "实收金额:535",
                          "大写:伍佰叁拾伍元整",
                          "手工单号:NO-8",
                          "操作员:admin",
                          "租赁日期从：2024-05-01",
                          "到2024-10-31",
                          "打印时间:2024-05-19",
                          "月初收费",
                          "0571-88886666",
                          "东湖路8号",
                          "谢谢惠顾"})
        QVERIFY2(t.contains(flat(QString::fromUtf8(s))), s);
    QVERIFY2(!t.contains("网络费"), "an unticked line is not on the receipt");
    // No template is needed for the fixed form.
    QVERIFY(!QFile::exists(f.env.path("report/sdg.rmf")));
}

// Checks the form's own rules on margins, amounts and page breaks. Most of it needs no database;
// the fixture comes in late, for its printer.
void TestReceipts::fixedFormLayout()
{
    TFormdjdy form;
    // An unset caption shows as dots. The fixed form of a reprint leaves its print time like this.
    QCOMPARE(form.caption("qrsfsj"), QString("...."));
    // Amounts have at least two digits before the point, so 5 becomes 05.00, and always two after
    // it.
    QCOMPARE(TFormdjdy::amountText(5), QString("05.00"));
    QCOMPARE(TFormdjdy::amountText(123.4), QString("123.40"));
    // The setting counts in units of 1/96 inch: 96 of them are 25.4 mm.
    form.setLeftMargin(96);  // one inch
    const QPageLayout l = form.pageLayout();
    QCOMPARE(l.pageSize().id(), QPageSize::B5);
    QCOMPARE(l.orientation(), QPageLayout::Portrait);
    QVERIFY(qAbs(l.margins(QPageLayout::Millimeter).left() - 25.4) < 0.01);
    // Never on the paper edge, whatever the setting says.
    form.setLeftMargin(-20);
    QCOMPARE(form.pageLayout().margins(QPageLayout::Millimeter).left(), TFormdjdy::kMinLeftMm);
    form.setLeftMargin(0);
    QCOMPARE(form.pageLayout().margins(QPageLayout::Millimeter).left(), TFormdjdy::kMinLeftMm);
    // Many lines run onto more pages, each with the page header.
    QVector<TFormdjdy::Line> lines;
    // 80 lines do not fit on two pages. Counting from 0, the last is 项目79, and finding it in the
    // PDF shows the end of the list was not dropped.
    for (int i = 0; i < 80; ++i)
        lines.push_back({QString("项目%1").arg(i), 1, 1, 1});
    form.setLines(lines);
    QCOMPARE(form.pageCount(), 3);
    ChargeFixture f;
    form.print(*f.env.printer);
    const QString text = f.env.printer->lastPdfText();
    QCOMPARE(text.count('\f'), 3);  // pages of the PDF
    QCOMPARE(text.count("收费凭证表"), 3);
    QVERIFY(text.contains("项目79"));
}

// The values in a line are item, price, quantity and amount, as in 1.2 x 123.4 = 148.08. The rows
// push each column to its widest, alone and next to wide neighbours.
void TestReceipts::fixedFormBoxesNeverOverlap_data()
{
    QTest::addColumn<QVector<TFormdjdy::Line>>("lines");
    using L = TFormdjdy::Line;
    // Ten characters three times over: 30 characters, meant to be too much for one line of the
    // item column.
    const QString longItem = QString("特别长的收费项目名称").repeated(3);
    QTest::newRow("a year's rent") << QVector<L>{{"房租租金", 12000, 1, 12000}};
    QTest::newRow("large price") << QVector<L>{{"房租租金", 12345.67, 1, 12345.67}};
    QTest::newRow("price beside quantity") << QVector<L>{{"电费", 1.2, 123.4, 148.08}, {"水费", 3.5, 1234.5, 4320.75}};
    QTest::newRow("long item name") << QVector<L>{{longItem, 8, 1, 8}};
    QTest::newRow("largest amounts") << QVector<L>{{longItem, 999999999999.99, 999999999999.99, 999999999999.99},
                                                   {"押金", 0.01, 1234567.891, 999999999999.99}};
    QVector<L> many;
    // Every seventh line, beginning with the first, takes the long name, so rows of different
    // height meet the page breaks at varying places.
    for (int i = 0; i < 60; ++i)
        many.push_back({i % 7 ? QString("项目%1").arg(i) : longItem, 12345.67, 1234.5, 999999999.99});
    QTest::newRow("many pages") << many;
}

void TestReceipts::fixedFormBoxesNeverOverlap()
{
    QFETCH(QVector<TFormdjdy::Line>, lines);
    TFormdjdy form;
    // With no margin set at all, the form still keeps at least 5 mm on the left.
    QVERIFY(form.pageLayout().margins(QPageLayout::Millimeter).left() >= 5);
    form.setLines(lines);
    // The captions are filled with very long texts too, so header and footer boxes are put under
    // the same strain as the lines.
    form.setCaption("QRLabel18", "栖木物业管理有限公司第一分公司（城东片区）");
    form.setCaption("qfjbh", "A101");
    form.setCaption("qfjmc", QString("阳光花园东区七号楼二单元一零一室").left(20));
    form.setCaption("qfkxm", "欧阳娜娜娜娜娜娜娜娜娜娜");
    form.setCaption("qysje", "999999999999.99");
    form.setCaption("qssje", "999999999999.99");
    form.setCaption("qjedx", "玖仟玖佰玖拾玖亿玖仟玖佰玖拾玖万玖仟玖佰玖拾玖元玖角玖分");
    form.setCaption("qrbz", QString("备注：本次收取的是二零二四年全年的租金和押金，").repeated(3));
    form.setCaption("qlab2", QString("地址：某某省某某市某某区某某街道某某路一百二十八号").repeated(2));
    const QList<TFormdjdy::Page> pages = form.layoutPages();
    QVERIFY(!pages.isEmpty());
    // The area the boxes must stay within; their positions are in millimetres, measured from its
    // top left corner.
    const QRectF strip(0, 0, TFormdjdy::stripWidth(), form.pageHeight());
    int amounts = 0;
    for (const TFormdjdy::Page& page : pages) {
        for (int i = 0; i < page.boxes.size(); ++i) {
            const TFormdjdy::Box& a = page.boxes[i];
            const QRectF& r = a.rect;
            QVERIFY2(strip.contains(a.rect), qPrintable(a.text));
            // Every text fits its box as it will be drawn.
            const QRectF need = QFontMetricsF(TFormdjdy::fontFor(a, 1200))
                                    .boundingRect(QRectF(0, 0, a.rect.width() * 1200 / 25.4, 1e7), a.flags, a.text);
            // Back in millimetres, with 0.01 allowed for rounding.
            QVERIFY2(need.width() * 25.4 / 1200 <= a.rect.width() + 0.01, qPrintable(a.text));
            QVERIFY2(need.height() * 25.4 / 1200 <= a.rect.height() + 0.01, qPrintable(a.text));
            // Starting at i + 1 takes each pair of boxes once and never compares a box with
            // itself.
            for (int j = i + 1; j < page.boxes.size(); ++j) {
                // Boxes side by side keep a visible gap; others do not share a line.
                const QRectF& b = page.boxes[j].rect;
                // Two boxes share a line as soon as their vertical ranges overlap, even partly.
                const bool sameLine = r.top() < b.bottom() && b.top() < r.bottom();
                // One of the two differences is the space between the boxes. For 0 to 20 and 21.5
                // to 40 they are 1.5 and -40, so the gap is 1.5. It turns negative when the boxes
                // overlap sideways.
                const double gap = std::max(b.left() - r.right(), r.left() - b.right());
                QVERIFY2(!sameLine || gap >= 1.0, qPrintable(a.text + " / " + page.boxes[j].text));
            }
            // A ruled line may touch the edge of a box but must not run through its text.
            for (const double y : page.rules)
                QVERIFY2(y <= a.rect.top() || y >= a.rect.bottom(), qPrintable(a.text));
            // Counts the first line's amount. Without it, a layout that left the lines out would
            // pass every check above.
            if (a.text == TFormdjdy::amountText(lines.first().ssje))
                ++amounts;
        }
    }
    QVERIFY(amounts >= 1);
}

void TestReceipts::pdfReadsBackVerbatim()
{
    // The radicals ⻆ ⺠ ⻚ ⽊ ⾦ ⽔ ⼤ share their glyphs with 角 民 页 木 金 水 大.
    const QString capitals = "壹仟叁佰叁拾陆元贰角伍分";
    const QString room = "木金水大民页楼角";
    const QString tenant = "金大民";
    TFormdjdy form;
    form.setCaption("qfjbh", "A101");
    form.setCaption("qfjmc", room);
    form.setCaption("qfkxm", tenant);
    form.setCaption("qjedx", capitals);
    form.setLines({{"水费", 3.5, 381.5, 1335.25}, {"木工角料费", 1, 1, 1}});
    ChargeFixture f;
    form.preview(*f.env.printer, nullptr);
    const QString text = f.env.printer->lastPdfText();
    // Searched in the raw text without flat(), so each name has to come back in one piece.
    for (const QString& s : {capitals, room, tenant, QString("木工角料费"), QString("1335.25")})
        QVERIFY2(text.contains(s), qPrintable(s + " in " + text));
    // This range holds the CJK and Kangxi radicals. Checking every character also catches a
    // swapped one that is not in the expected texts.
    for (const QChar c : text)
        QVERIFY2(c.unicode() < 0x2E80 || c.unicode() > 0x2FDF, qPrintable(text));
}

// Runs once for the fixed form and once for the template, each with its own fixture, so the
// printer calls are counted from zero.
void TestReceipts::directPrintWithoutPrinterPreviews()
{
    // The charge is stored either way; without a printer the preview opens.
    for (const QString& strdysd : {QString("0"), QString("1")}) {
        ChargeFixture f;
        f.env.settings->strdysd = strdysd;
        f.installTemplates();
        f.tick(f.addLine("押金", 500));
        const ReceiptJob job = settleTicked(f, 0);
        // Switched off only after the settlement, so the receipt is already stored when printing
        // finds no printer.
        f.env.printer->hasPrinter = false;
        printReceipt(f.env.ctx, nullptr, job, PrintMode::Direct);
        // The direct print is tried first and the preview follows, so both calls are recorded in
        // that order.
        QCOMPARE(f.env.printer->calls.size(), 2);
        QVERIFY(f.env.printer->calls[0].startsWith("direct:"));
        QVERIFY(f.env.printer->calls[1].startsWith("preview:"));
        QVERIFY2(flat(f.env.printer->lastPdfText()).contains("伍佰元整"), qPrintable(strdysd));
    }
}

// Word boxes of a PDF, through pdftotext -bbox.
struct Word {
    QRectF box;
    QString text;
};
// The words of all pages end up in one list, while the page size is taken from the first page. If
// pdftotext cannot run, the list is empty and the size is zero, so callers have to check for an
// empty list.
QList<Word> pdfWords(const QString& pdf, QSizeF* page)
{
    QProcess p;
    p.start("pdftotext", {"-bbox", pdf, "-"});
    p.waitForFinished(30000);
    const QString html = QString::fromUtf8(p.readAllStandardOutput());
    static const QRegularExpression pageRe(R"re(<page width="([\d.]+)" height="([\d.]+)")re");
    const auto pm = pageRe.match(html);
    *page = QSizeF(pm.captured(1).toDouble(), pm.captured(2).toDouble());
    // Captures the left, top, right and bottom edges in points, then the word itself.
    static const QRegularExpression wordRe(
        R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re");
    QList<Word> out;
    for (auto it = wordRe.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        out.append({QRectF(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()),
                           QPointF(m.captured(3).toDouble(), m.captured(4).toDouble())),
                    m.captured(5)});
    }
    return out;
}

void TestReceipts::templatesKeepLongNamesInTheirBoxes()
{
    // The name has 16 characters, so left(20) keeps all of it and the four letters bring it to 20.
    const QString room = QString("阳光花园东区七号楼二单元一零一室").left(20) + "ABCD";
    const QString tenant = "欧阳娜娜娜娜娜娜娜娜娜娜娜";
    // The receipt and the notice have templates of their own, so each gets a full pass.
    for (const bool notice : {false, true}) {
        ChargeFixture f;
        f.env.settings->strdysd = "1";
        f.installTemplates();
        Query(f.env.db, "update zf_fjb set fjmc=:m, fkxm=:t where fjbh='A101'")
            .bind("m", room)
            .bind("t", tenant)
            .exec();
        f.tick(f.addLine("房租租金", 12000));
        f.tick(f.addLine("水费", 4320.75, {{"sl", 1234.5}, {"dj", 3.5}}));
        // The long name goes into the room, the pending lines and the tenant record, so it is
        // printed whichever of them the template data is taken from.
        Query(f.env.db, "update zf_fjsfmxlsb set fkxm=:t").bind("t", tenant).exec();
        Query(f.env.db, "update zf_fkxxb set fkxm=:t").bind("t", tenant).exec();
        if (notice) {
            // printNotice() returns a refusal with a message, so an empty result is what is wanted
            // here.
            QVERIFY(!printNotice(f.env.ctx, nullptr, "A101"));
        } else {
            const ReceiptJob job = settleTicked(f, 0);
            printReceipt(f.env.ctx, nullptr, job, PrintMode::Preview);
        }
        keepPdf(f);
        QSizeF page;
        const QList<Word> words = pdfWords(f.env.printer->files.last(), &page);
        // Has to come before the pair checks, which would pass without comparing anything if no
        // words had been read.
        QVERIFY(!words.isEmpty());
        const QString t = flat(f.env.printer->lastPdfText());
        QVERIFY2(t.contains(flat(room)), qPrintable(t));
        QVERIFY2(t.contains(flat(tenant)), qPrintable(t));
        for (int i = 0; i < words.size(); ++i) {
            QVERIFY2(QRectF(QPointF(0, 0), page).contains(words[i].box), qPrintable(words[i].text));
            for (int j = i + 1; j < words.size(); ++j) {
                const QRectF o = words[i].box.intersected(words[j].box);
                // Boxes may touch or graze each other; only an overlap of half a point or more in
                // both directions fails.
                QVERIFY2(o.width() < 0.5 || o.height() < 0.5,
                         qPrintable(QString("%1 / %2 (notice %3)").arg(words[i].text, words[j].text).arg(notice)));
            }
        }
    }
}

void TestReceipts::templateReceiptToPdf()
{
    ChargeFixture f;
    f.env.settings->strdysd = "1";
    f.installTemplates();
    f.tick(f.addLine("押金", 500));
    // The readings fit the quantity: 211.5 - 200 = 11.5.
    f.tick(f.addLine("水费", 40, {{"scsbsl", 200.0}, {"bcsbsl", 211.5}, {"sl", 11.5}, {"dj", 3.5}}));
    f.addLine("网络费", 60);
    const ReceiptJob job = settleTicked(f, 5);
    // Plays the user who confirms the print dialog.
    f.env.printer->dialogAccepts = true;
    printReceipt(f.env.ctx, nullptr, job, PrintMode::Dialog);
    QCOMPARE(f.env.printer->calls, QStringList{"dialog:收费单据"});
    keepPdf(f);
    const QString t = flat(f.env.printer->lastPdfText());
    for (const char* s : {"A101", "阳光公寓101", "张三", "押金", "水费", "211.5", "540", "535", "伍佰叁拾伍元整"})
        QVERIFY2(t.contains(flat(QString::fromUtf8(s))), s);
    // The serial is given out by the settlement, so it is compared with the job and not with a
    // fixed text.
    QVERIFY(t.contains(job.zdlsh));
    QVERIFY(!t.contains("网络费"));
}

void TestReceipts::previewBeforeConfirming()
{
    ChargeFixture f;
    f.env.settings->strdysd = "0";
    const qint64 a = f.addLine("押金", 500);
    f.tick(a);
    f.addLine("网络费", 60);
    // Filled in by hand, since nothing is settled yet: the job has no serial and its lines are the
    // ones ticked at this moment.
    ReceiptJob job;
    job.fjbh = "A101";
    job.dueText = "500";
    job.discountText = "0";
    job.receivedText = "500";
    job.received = 500;
    job.chargeDate = QDateTime(QDate(2024, 5, 20), QTime(0, 0));
    job.lineIids = tickedLines(f.env.db, "A101");
    printReceipt(f.env.ctx, nullptr, job, PrintMode::Preview);
    QCOMPARE(f.env.printer->calls, QStringList{"preview:收费凭证表"});
    // Even a preview writes the page keys to the pending lines, because the printed lines are
    // picked by them.
    QCOMPARE(f.str(QString("select zdjh from zf_fjsfmxlsb where iid=%1").arg(a)), QString("1_1"));
    QVERIFY(!flat(f.env.printer->lastPdfText()).contains("网络费"));
    // A preview writes no receipt.
    QCOMPARE(f.env.count("zf_fjsfhzb"), 0);
    // Both the ticked and the unticked line are still waiting to be charged.
    QCOMPARE(pendingCount(f.env.db, "A101"), 2);
}

// Lines saved the same day carry the serial that was next when they were
// saved; another room's settlement may take it first. "打印单据" before
// "确定" shows the number the receipt will be stored under, as the print
// after "确定" does.
void TestReceipts::previewShowsTheNumberTheReceiptWillGet()
{
    ChargeFixture f;
    f.env.settings->strdysd = "1";
    f.installTemplates();
    // Both rooms' lines are saved with this same serial, as happens when they are entered before
    // either room settles.
    const QString linesSerial = "SF24052000100001";
    f.addLine("网络费", 60, {{"zdlsh", linesSerial}});
    f.tick(f.addLine("网络费", 70, {{"zdlsh", linesSerial}, {"fjbh", "B202"}}));
    SettlementInput in{"70", "0", "70", "", "2024-05-20"};
    SettlementValues v;
    QVERIFY(!validateSettlement(in, v));
    // B202 settles first and takes the serial, so A101's line now carries a number that belongs to
    // another receipt.
    QCOMPARE(settle(f.env.db, "B202", v, f.env.clock.day).zdlsh, linesSerial);

    // Ticked only now, after B202 has settled, and looked up by room because its id was not kept.
    f.tick(f.str("select iid from zf_fjsfmxlsb where fjbh='A101'").toLongLong());
    const SettlementStart start = prepareSettlement(f.env.db, "A101", f.env.clock.day);
    TFormjsgl dlg(f.env.ctx);
    dlg.setup("A101", start.due);
    // The dialog's own buttons are used, so the preview and the later print go through the same
    // job building as in daily use.
    dlg.findChild<QPushButton*>("BitBtn3")->click();  // "打印单据"
    QCOMPARE(f.env.printer->calls, QStringList{"preview:收费单据"});
    const QString preview = flat(f.env.printer->lastPdfText());
    // The answer has to be waiting before the click, since the question whether to print comes up
    // during it.
    f.env.prompter.answers = {true};  // print after "确定"
    dlg.findChild<QPushButton*>("BitBtn1")->click();
    const QString stored = f.str("select zdlsh from zf_fjsfhzb where fjbh='A101'");
    QCOMPARE(stored, QString("SF24052000100002"));
    // The new number must be there and the old one must be gone: showing both would still mislead
    // the tenant.
    QVERIFY2(preview.contains(stored) && !preview.contains(linesSerial), qPrintable(preview));
    QCOMPARE(f.env.printer->calls.size(), 2);
    const QString printed = flat(f.env.printer->lastPdfText());
    QVERIFY2(printed.contains(stored) && !printed.contains(linesSerial), qPrintable(printed));
}

void TestReceipts::missingTemplatePrintsNothing()
{
    ChargeFixture f;
    f.env.settings->strdysd = "1";
    f.tick(f.addLine("押金", 500));
    const ReceiptJob job = settleTicked(f, 0);
    // Missing, then unreadable.
    QVERIFY_THROWS_EXCEPTION(AppError, printReceipt(f.env.ctx, nullptr, job, PrintMode::Dialog));
    QDir().mkpath(f.env.path("report"));
    QFile bad(f.env.path("report/sdg.rmf"));
    QVERIFY(bad.open(QIODevice::WriteOnly));
    bad.write("not a template");
    bad.close();
    QVERIFY_THROWS_EXCEPTION(AppError, printReceipt(f.env.ctx, nullptr, job, PrintMode::Preview));
    QVERIFY(f.env.printer->calls.isEmpty());
    QVERIFY(f.env.printer->files.isEmpty());
}

void TestReceipts::reprintShowsSummaryAmounts_data()
{
    QTest::addColumn<QString>("strdysd");
    QTest::newRow("fixed form") << "0";
    QTest::newRow("template") << "1";
}

// A reprint takes its lines from the stored receipt and its amounts from the summary, and both
// forms must show the same figures.
void TestReceipts::reprintShowsSummaryAmounts()
{
    QFETCH(QString, strdysd);
    ChargeFixture f;
    f.env.settings->strdysd = strdysd;
    f.installTemplates();
    f.tick(f.addLine("押金", 500));
    f.tick(f.addLine("水费", 40));
    const ReceiptJob job = settleTicked(f, 5);
    // Another receipt of another room under its own serial.
    insertRow(f.env.db, "zf_fjsfmxb", {{"zdlsh", job.zdlsh}, {"fjbh", "B202"}, {"fymc", "别的房间"}, {"ssje", 7.0}});
    // The reprint happens on a later day than the settlement, so the two dates can be told apart
    // below.
    f.env.clock.day = QDate(2024, 6, 2);
    reprintReceipt(f.env.ctx, nullptr, job.zdlsh, "A101");
    // The lines are copied to a scratch table for the print, and it must be empty again
    // afterwards.
    QCOMPARE(f.env.count("zf_fjsfmxlsb2"), 0);
    QCOMPARE(f.env.printer->calls.size(), 1);
    QVERIFY(f.env.printer->calls.first().startsWith("preview:"));
    const QString t = flat(f.env.printer->lastPdfText());
    QVERIFY2(t.contains("押金") && t.contains("水费"), qPrintable(t));
    QVERIFY(!t.contains("别的房间"));
    if (strdysd == "0") {
        for (const char* s : {"应收金额:540", "折扣金额:5", "实收金额:535", "大写:伍佰叁拾伍元整", "打印时间:...."})
            QVERIFY2(t.contains(flat(QString::fromUtf8(s))), s);
    } else {
        // Due, discount and received in a single text: 540 less 5 gives 535.
        QCOMPARE(f.str("select ysje||'/'||zkje||'/'||ssje from tb_khb"), QString("540/5/535"));
        QCOMPARE(f.str("select jedx from tb_khb"), QString("伍佰叁拾伍元整"));
        // The template form is dated with the day of the reprint, whereas the fixed form leaves
        // dots in that place.
        QCOMPARE(f.str("select dysj from tb_khb"), QString("2024-06-02"));
        QVERIFY(t.contains("伍佰叁拾伍元整"));
    }
}

// The missing template makes the print throw halfway. The scratch table still has to be emptied,
// or the leftover lines could turn up in the next reprint.
void TestReceipts::reprintEmptiesScratchOnError()
{
    ChargeFixture f;
    f.env.settings->strdysd = "1";  // no template installed
    f.tick(f.addLine("押金", 500));
    const ReceiptJob job = settleTicked(f, 0);
    QVERIFY_THROWS_EXCEPTION(AppError, reprintReceipt(f.env.ctx, nullptr, job.zdlsh, "A101"));
    QCOMPARE(f.env.count("zf_fjsfmxlsb2"), 0);
    QVERIFY(f.env.printer->files.isEmpty());
}

void TestReceipts::noticeNeedsATick()
{
    ChargeFixture f;
    f.installTemplates();
    // No pending lines: nothing at all.
    QVERIFY(!printNotice(f.env.ctx, nullptr, "A101"));
    // The serial and month are chosen so that a change would show: a notice that goes through
    // rewrites both.
    const qint64 rent = f.addLine("房租租金", 1200, {{"sflx", "房租租金"}, {"yf", 1}, {"zdlsh", "X1"}});
    const auto r = printNotice(f.env.ctx, nullptr, "A101");
    QVERIFY(r);
    QCOMPARE(r->message, QString("请至少钩选一条记录！"));
    // X1 joined with month 1 reads X11, so the refused notice touched neither the serial nor the
    // month.
    QCOMPARE(f.str(QString("select zdlsh||yf from zf_fjsfmxlsb where iid=%1").arg(rent)), QString("X11"));
    QVERIFY(f.env.printer->calls.isEmpty());
}

void TestReceipts::noticeOfTickedLines()
{
    ChargeFixture f;
    f.env.settings->strdysd = "0";  // notices always use their template
    f.installTemplates();
    // The first pending line stays unticked and has its own serial. Finding SF2 on all three lines
    // then shows that the first ticked line decides, not the first line.
    const qint64 a = f.addLine("网络费", 60, {{"zdlsh", "SF1"}});
    const qint64 rent = f.addLine("房租租金", 1200, {{"sflx", "房租租金"}, {"yf", 1}, {"zdlsh", "SF2"}});
    const qint64 water = f.addLine("水费", 40, {{"zdlsh", "SF3"}});
    f.tick(rent);
    f.tick(water);
    QVERIFY(!printNotice(f.env.ctx, nullptr, "A101"));
    QCOMPARE(f.env.printer->calls, QStringList{"preview:交费通知单"});
    // Serial of the first ticked line on every pending line; rent dated this month.
    QCOMPARE(f.env.count("zf_fjsfmxlsb", "zdlsh='SF2'"), 3);
    // The rent line was entered for month 1 and now carries the month of the fixture's clock.
    QCOMPARE(f.str(QString("select nf||'-'||yf from zf_fjsfmxlsb where iid=%1").arg(rent)), QString("2024-5"));
    QCOMPARE(f.env.count("zf_fjsfmxlsb2"), 0);
    // 1200 + 40 = 1240, with no discount between the slashes. That field must be empty and not
    // null, since joining a null would make the whole text null.
    QCOMPARE(f.str("select ysje||'/'||zkje||'/'||ssje||'/'||jedx from tb_khb"), QString("1240//1240/壹仟贰佰肆拾元整"));
    QCOMPARE(f.env.count("tb_mxb"), 2);
    const QString t = flat(f.env.printer->lastPdfText());
    QVERIFY(t.contains("房租租金") && t.contains("水费"));
    QVERIFY(!t.contains("网络费"));
    // Nothing is paid by a notice.
    QCOMPARE(pendingCount(f.env.db, "A101"), 3);
    Q_UNUSED(a);
}

void TestReceipts::designerChangeShowsInNextPrint()
{
    ChargeFixture f;
    f.env.settings->strdysd = "1";
    f.installTemplates();
    f.tick(f.addLine("押金", 500));
    const ReceiptJob job = settleTicked(f, 0);
    printReceipt(f.env.ctx, nullptr, job, PrintMode::Preview);
    // Loaded before the designer saves, to keep the old positions for comparison.
    const ReportTemplate before = ReportTemplate::load(reportTemplatePath(kReceiptTemplateFile));
    const auto& items = before.band(ReportBandType::Header).items;
    int title = -1;
    // Looked up by name, because the title's place among the header items is not fixed.
    for (int i = 0; i < items.size(); ++i)
        if (items[i].name == "title")
            title = i;
    QVERIFY(title >= 0);

    // "收费单设计" from the charge window: move the title 20 mm down and save.
    TFormfjsf w(f.env.ctx, f.ho);
    w.show();
    bool opened = false;
    // Set up before openDesigner(), which waits until the dialog closes. The steps inside run
    // while the dialog is open.
    onModal([&](QDialog* d) {
        auto* designer = qobject_cast<TemplateDesigner*>(d);
        opened = designer != nullptr;
        // Any other dialog is closed as well; left open, it would block the test for good.
        if (!designer)
            return d->reject();
        QCOMPARE(designer->templatePath(), reportTemplatePath(kReceiptTemplateFile));
        auto* e = designer->elementAt(ReportBandType::Header, title);
        e->setPos(e->pos() + QPointF(0, 20));
        // Moving the element from code does not report the change as dragging would, so the
        // callback is called by hand. Without it the template might be saved with the old
        // position.
        if (e->onChanged)
            e->onChanged(e);
        QVERIFY(designer->save());
        designer->reject();
    });
    w.openDesigner(false);
    // The checks inside the callback count for nothing if no designer came up, so that is made
    // sure of here.
    QVERIFY(opened);

    const ReportTemplate after = ReportTemplate::load(reportTemplatePath(kReceiptTemplateFile));
    QCOMPARE(after.band(ReportBandType::Header).items[title].y, items[title].y + 20);
    // The next print lays the title out where it was moved to.
    const ReportData data = readPrintTables(f.env.db);
    // Gives -1 when the title is missing. If both layouts lacked it, the comparison would be -1
    // against 19 and fail.
    const auto find = [](const QList<ReportPage>& pages) {
        const ReportTextBox* b = pages.first().findItem("title");
        return b ? b->rect.top() : -1;
    };
    QCOMPARE(find(layoutReport(after, data)), find(layoutReport(before, data)) + 20);
    printReceipt(f.env.ctx, nullptr, job, PrintMode::Preview);
    // One PDF from before the change and one from after it.
    QCOMPARE(f.env.printer->files.size(), 2);

    // The menu's "通知单设计" opens the notice template.
    QString noticePath;
    onModal([&](QDialog* d) {
        if (auto* designer = qobject_cast<TemplateDesigner*>(d))
            noticePath = designer->templatePath();
        // Closes whatever dialog came up, so trigger() below can return. If it was not a designer,
        // the path stays empty and the last check fails.
        d->reject();
    });
    auto* n1 = w.findChild<QAction*>("N1");
    QVERIFY(n1);
    QCOMPARE(n1->text(), QString("通知单设计"));
    n1->trigger();
    QCOMPARE(noticePath, reportTemplatePath(kNoticeTemplateFile));
}

// This defines main(), as the other test file does, so the two have to be built as separate
// programs.
QTEST_MAIN(TestReceipts)
#include "tst_receipts.moc"
