// Report templates: loading and its errors, page layout over the print
// tables, value formats, and the drawn PDF.
#include "charging/report/reportengine.h"
#include "charging/tst_reportdata.h"
#include "base/errors.h"
#include "support/fakes.h"
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace lk;
using namespace lk::test;

namespace {

// The fixed y of 1 and default height of 8 centre the box in the 10 mm bands used here, leaving 1
// mm above and below; positions are relative to the band.
ReportItem textItem(const QString& name, const QString& text, double x, double w, double h = 8)
{
    ReportItem it;
    it.name = name;
    it.text = text;
    it.x = x;
    it.y = 1;
    it.width = w;
    it.height = h;
    return it;
}

// A 100 x 100 mm page with 5 mm margins: header, details and footer of
// 10 mm each, so one key of up to seven lines fits a page with its footer.
ReportTemplate smallTemplate()
{
    // Margins of 5 leave 90 mm of usable height. Header and footer take 20 of it, and the
    // remaining 70 hold seven detail lines; on a page without the footer there is room for eight.
    ReportTemplate t;
    t.page.paper = "custom";
    t.page.width = 100;
    t.page.height = 100;
    t.page.orientation = QPageLayout::Portrait;
    t.page.margins = QMarginsF(5, 5, 5, 5);
    auto& h = t.band(ReportBandType::Header);
    h.height = 10;
    h.items << textItem("room", "房间：[tb_khb.fjbh]", 0, 60);
    auto& d = t.band(ReportBandType::Detail);
    d.height = 10;
    d.items << textItem("no", "[#line]", 0, 10);
    // This item takes its value through `field` and has no text, while its neighbours use
    // bracketed placeholders in `text`, so the layout tests cover both ways of binding data.
    ReportItem name = textItem("name", "", 10, 40);
    name.field = "tb_mxb.Fymc";
    d.items << name;
    // The rule lies on the lower edge of the 10 mm band and spans the full 90 mm between the
    // margins. It has no name, so no test looks it up.
    ReportItem rule;
    rule.type = ReportItemType::Line;
    rule.y = 10;
    rule.width = 90;
    d.items << rule;
    auto& f = t.band(ReportBandType::Footer);
    f.height = 10;
    f.items << textItem("total", "合计：[tb_khb.ssje]", 0, 60) << textItem("pages", "[#page]/[#pages]", 60, 30);
    return t;
}

// Keeps page order and repeats a key once for each page it fills, so comparing the result checks
// both the sorting and the page breaks.
QStringList pageKeys(const QList<ReportPage>& pages)
{
    QStringList keys;
    for (const auto& p : pages)
        keys << p.key;
    return keys;
}

// Returns one entry per printed text box, in the order the page holds them. An item that was not
// printed gives an empty list, which differs from a list holding an empty string; the tests for
// hidden items rely on that.
QStringList itemTexts(const ReportPage& page, const QString& itemName)
{
    QStringList out;
    for (const auto& t : page.texts)
        if (t.itemName == itemName)
            out << t.text;
    return out;
}

}  // namespace

// Qt Test runs the private slots in declaration order. A slot with a `_data` partner runs once per
// row of that partner, and QFETCH reads the columns by name and type, so both must match between
// the two.
class TestReportEngine : public QObject {
    Q_OBJECT
private slots:
    void formatValue_data();
    void formatValue();
    void hideWhenZero_data();
    void hideWhenZero();
    void thirteenLinesSixToAPage();
    void pagesFollowNumericKeyOrder();
    void longKeyContinuesOnNextPage();
    void keyWithoutLinesStillPrints();
    void fieldNamesIgnoreCase();
    void badTemplate_data();
    void badTemplate();
    void brokenTemplatePrintsNothing();
    void shippedTemplatesRoundTrip_data();
    void shippedTemplatesRoundTrip();
    void receiptPdfCarriesChineseText();
    void noticePdfCarriesChineseText();
    void printerAndPdfPlaceTextAlike();
};

void TestReportEngine::formatValue_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain number") << QVariant(8.0) << ""
                                  << "8";
    // The sum is 0.30000000000000004 as a double, so an empty format must not print the value at
    // full precision.
    QTest::newRow("binary noise") << QVariant(0.1 + 0.2) << ""
                                  << "0.3";
    QTest::newRow("money") << QVariant(12.5) << "0.00"
                           << "12.50";
    // Each 0 in the mask is a digit that must appear, so 5 is padded to 05.
    QTest::newRow("two-digit mask") << QVariant(5) << "00.00"
                                    << "05.00";
    // The nearest double to 2.675 lies slightly below it, and rounding the binary value would give
    // 2.67. The expected 2.68 requires rounding on the decimal form.
    QTest::newRow("half up") << QVariant(2.675) << "0.00"
                             << "2.68";
    QTest::newRow("grouping") << QVariant(1234567.891) << "#,##0.00"
                              << "1,234,567.89";
    // A # prints a digit only when there is one to show: 3.1 stays 3.1 and does not become 3.10.
    QTest::newRow("optional decimals") << QVariant(3.1) << "0.##"
                                       << "3.1";
    QTest::newRow("no integer zero") << QVariant(0.5) << "#.##"
                                     << ".5";
    QTest::newRow("negative") << QVariant(-3.5) << "0.00"
                              << "-3.50";
    // A second section after the semicolon takes over for negative values and is given the
    // magnitude. The parentheses stand for the sign, so no minus is added.
    QTest::newRow("negative section") << QVariant(-3.5) << "0.00;(0.00)"
                                      << "(3.50)";
    // The third section applies to zero and may be plain text without any digit mask.
    QTest::newRow("zero section") << QVariant(0) << "0.00;-0.00;免"
                                  << "免";
    // The value rounds to zero at two decimals, and the sign has to go with it, or the result
    // would be -0.00.
    QTest::newRow("tiny negative is zero") << QVariant(-0.001) << "0.00"
                                           << "0.00";
    QTest::newRow("literal prefix and suffix") << QVariant(95) << "￥0.00元"
                                               << "￥95.00元";
    // Text that reads as a number is formatted like one, so a column delivered as a string still
    // gets its decimals. The next row shows that other text passes through unchanged.
    QTest::newRow("number as text") << QVariant("12.5") << "0.00"
                                    << "12.50";
    QTest::newRow("text stays text") << QVariant("abc") << "0.00"
                                     << "abc";
    QTest::newRow("empty text") << QVariant("") << "0.00"
                                << "";
    QTest::newRow("null") << QVariant() << "0.00"
                          << "";
    // With no format, a time of exactly midnight is taken as a pure date and left out. The next
    // row has a real time of day and prints it to the second.
    QTest::newRow("date-time at midnight") << QVariant(QDateTime(QDate(2024, 5, 1), QTime(0, 0))) << ""
                                           << "2024-05-01";
    QTest::newRow("date-time") << QVariant(QDateTime(QDate(2024, 5, 1), QTime(13, 45, 10))) << ""
                               << "2024-05-01 13:45:10";
    QTest::newRow("date pattern") << QVariant(QDateTime(QDate(2024, 5, 1), QTime(13, 45))) << "yyyy-MM-dd"
                                  << "2024-05-01";
    // Text can be read as a date even with a one-digit month and day; the pattern then pads both
    // to two digits.
    QTest::newRow("date text pattern") << QVariant("2024-5-1") << "yyyy年MM月dd日"
                                       << "2024年05月01日";
    // Text that is no date comes back as it was, not blank.
    QTest::newRow("date pattern on text") << QVariant("张三") << "yyyy-MM-dd"
                                          << "张三";
}

void TestReportEngine::formatValue()
{
    QFETCH(QVariant, value);
    QFETCH(QString, format);
    QFETCH(QString, expected);
    QCOMPARE(formatReportValue(value, format), expected);
}

// `first` is written to both `sl` and `scdbsl`, so the rows with a field and the rows with
// placeholders can share one set of columns. `second` only matters to the placeholder rows.
void TestReportEngine::hideWhenZero_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QVariant>("first");
    QTest::addColumn<QVariant>("second");
    QTest::addColumn<QString>("expected");  // empty: not printed
    QTest::newRow("field zero") << ""
                                << "tb_mxb.sl" << QVariant(0.0) << QVariant() << "";
    QTest::newRow("field zero text") << ""
                                     << "tb_mxb.sl" << QVariant("0") << QVariant() << "";
    QTest::newRow("field null") << ""
                                << "tb_mxb.sl" << QVariant() << QVariant() << "";
    QTest::newRow("field value") << ""
                                 << "tb_mxb.sl" << QVariant(2.5) << QVariant() << "2.5";
    // All placeholders are zero here, one as a number and one as the text "0.00", so the whole
    // item goes, including the dash between them.
    QTest::newRow("both zero") << "[tb_mxb.scdbsl]-[tb_mxb.Bcdbsl]"
                               << "" << QVariant(0.0) << QVariant("0.00") << "";
    // One value other than zero is enough to keep the item, and the zero beside it is then printed
    // too: 0-35.
    QTest::newRow("one reading") << "[tb_mxb.scdbsl]-[tb_mxb.Bcdbsl]"
                                 << "" << QVariant(0.0) << QVariant(35.0) << "0-35";
    // Text without placeholders has no value to be zero, so the flag must not hide it.
    QTest::newRow("static text stays") << "单位：度"
                                       << "" << QVariant(0.0) << QVariant(0.0) << "单位：度";
}

void TestReportEngine::hideWhenZero()
{
    QFETCH(QString, text);
    QFETCH(QString, field);
    QFETCH(QVariant, first);
    QFETCH(QVariant, second);
    QFETCH(QString, expected);

    ReportTemplate t = smallTemplate();
    // The probe starts at 50, where the name item ends, and runs to the right edge at 90, so it
    // overlaps nothing in the detail band.
    ReportItem it = textItem("probe", text, 50, 40);
    it.field = field;
    it.hideWhenZero = true;
    t.band(ReportBandType::Detail).items << it;
    // This template is changed in memory and never passes through load(), so it is checked here
    // before the layout uses it.
    t.validate();

    ReportData d = receiptData(1);
    // The one detail line is changed in place. Its other columns keep the fixture's values, so the
    // rest of the template still resolves.
    d.details[0]["sl"] = first;
    d.details[0]["scdbsl"] = first;
    d.details[0]["Bcdbsl"] = second;
    const auto pages = layoutReport(t, d);
    QCOMPARE(pages.size(), 1);
    const QStringList shown = itemTexts(pages[0], "probe");
    // A hidden item must leave no text box at all; a box with an empty string would make the list
    // non-empty and fail.
    if (expected.isEmpty())
        QVERIFY2(shown.isEmpty(), qPrintable(shown.join('|')));
    else
        QCOMPARE(shown, QStringList{expected});
}

// The fixture puts six lines under each key, so 13 lines give keys with 6, 6 and 1 lines, and each
// key gets its own page.
void TestReportEngine::thirteenLinesSixToAPage()
{
    const ReportTemplate t = ReportTemplate::load(shippedTemplate(kReceiptTemplateFile));
    const auto pages = layoutReport(t, receiptData(13));
    QCOMPARE(pageKeys(pages), (QStringList{"1_1", "2_2", "3_3"}));

    QCOMPARE(itemTexts(pages[0], "line_item"), (QStringList{"费用1", "费用2", "费用3", "费用4", "费用5", "费用6"}));
    // Line numbers run on across pages: the second page starts at 7, not at 1.
    QCOMPARE(itemTexts(pages[1], "line_no"), (QStringList{"7", "8", "9", "10", "11", "12"}));
    QCOMPARE(itemTexts(pages[2], "line_item"), QStringList{"费用13"});
    QCOMPARE(itemTexts(pages[2], "page_no"), QStringList{"第3页 共3页"});
    // Every page carries the header and the totals of the printout.
    for (const auto& p : pages) {
        QCOMPARE(itemTexts(p, "room_no"), QStringList{"房间编号：A101"});
        QCOMPARE(itemTexts(p, "amount_total"), QStringList{"￥95.00"});
        QCOMPARE(itemTexts(p, "charge_date"), QStringList{"收费日期：2024-05-01"});
    }
    // The last page is ruled for six lines like the others: the footer
    // sits at the same height on every page.
    QCOMPARE(pages[2].findItem("amount_words")->rect, pages[0].findItem("amount_words")->rect);
    // The third page holds one line against six on the first, so equal frame counts mean that the
    // unused rows are ruled as well.
    QCOMPARE(pages[2].frames.size(), pages[0].frames.size());

    // Readings only where the line has them; amounts with two decimals.
    QCOMPARE(itemTexts(pages[0], "line_meter_e"), (QStringList{"1001-1051", "1004-1054"}));
    // Six lines yield only two texts per reading item, so a line without a reading adds no box,
    // not even an empty one or a lone dash.
    QCOMPARE(itemTexts(pages[0], "line_meter_w"), (QStringList{"202-206", "205-209"}));
    QCOMPARE(itemTexts(pages[0], "line_amount").first(), "40.00");
    QCOMPARE(itemTexts(pages[0], "line_price").first(), "0.80");
}

// 61 lines at six to a key make ten full keys and an eleventh with a single line.
void TestReportEngine::pagesFollowNumericKeyOrder()
{
    // 61 lines: keys 1_1 .. 11_11, handed over in text order ("10_10" first).
    const ReportData d = receiptData(61);
    // Checks the fixture itself: in text order "10_10" precedes "1_1", because a digit sorts
    // before the underscore. If the headers arrived already in numeric order, the test would pass
    // without any sorting.
    QCOMPARE(d.headers.first()["zdjh"].toString(), "10_10");
    const auto pages = layoutReport(smallTemplate(), d);
    QStringList expected;
    for (int k = 1; k <= 11; ++k)
        expected << QStringLiteral("%1_%1").arg(k);
    QCOMPARE(pageKeys(pages), expected);
    QCOMPARE(itemTexts(pages[9], "name").first(), "费用55");
    QCOMPARE(itemTexts(pages[10], "name"), QStringList{"费用61"});
    QCOMPARE(itemTexts(pages[10], "no"), QStringList{"61"});

    // As text "9_9" would come after "10_10". The checks below cover equal first parts, where the
    // second decides by number (2 before 10), and equal keys, where neither may be less, as a sort
    // comparison requires.
    QVERIFY(reportKeyLess("9_9", "10_10"));
    QVERIFY(!reportKeyLess("10_10", "9_9"));
    QVERIFY(reportKeyLess("2_2", "2_10"));
    QVERIFY(!reportKeyLess("3_3", "3_3"));
}

// The header ends at 15 mm and eight lines of 10 mm reach 95, exactly the bottom margin. The ninth
// line no longer fits, and neither would the footer.
void TestReportEngine::longKeyContinuesOnNextPage()
{
    // Nine lines under one key: eight fill the first page, the ninth and the
    // footer go to a second page that repeats the header.
    ReportData d = receiptData(1);
    d.details.clear();
    for (int n = 1; n <= 9; ++n) {
        QVariantMap line = receiptLine(n);
        // Puts all nine lines under the one header that the fixture supplies, so only the page
        // height can force a break.
        line["zdjh"] = "1_1";
        d.details << line;
    }
    const ReportTemplate t = smallTemplate();
    auto pages = layoutReport(t, d);
    QCOMPARE(pageKeys(pages), (QStringList{"1_1", "1_1"}));
    QCOMPARE(itemTexts(pages[0], "name").size(), 8);
    QCOMPARE(itemTexts(pages[1], "name"), QStringList{"费用9"});
    QCOMPARE(itemTexts(pages[1], "room"), QStringList{"房间：A101"});
    QCOMPARE(itemTexts(pages[1], "total"), QStringList{"合计：95"});
    // The page total counts both pages of the key, so it can only be known once every break has
    // been placed.
    QCOMPARE(itemTexts(pages[1], "pages"), QStringList{"2/2"});
    // The footer belongs to the end of the key and must not appear on a page whose lines continue
    // overleaf.
    QVERIFY(itemTexts(pages[0], "total").isEmpty());
    // Nothing runs past the bottom margin.
    for (const auto& p : pages)
        for (const auto& tb : p.texts)
            QVERIFY2(tb.rect.bottom() <= 95 + 1e-9, qPrintable(tb.text));

    // Works on a copy, since `t` is const; only the repeat flag differs from the layout above.
    ReportTemplate once = t;
    once.band(ReportBandType::Header).repeatOnEveryPage = false;
    pages = layoutReport(once, d);
    QVERIFY(itemTexts(pages[1], "room").isEmpty());
    // Without the header the details move up to the top margin: 5 for the margin plus the item's
    // own offset of 1. With the header repeated it would be 16.
    QCOMPARE(pages[1].findItem("name")->rect.top(), 5 + 1.0);
}

// Pages come from the headers, not from the detail lines: a header alone still prints its totals,
// while data without headers gives no pages and no error at this level.
void TestReportEngine::keyWithoutLinesStillPrints()
{
    ReportData d;
    d.headers << receiptHeader("1_1");
    const auto pages = layoutReport(smallTemplate(), d);
    QCOMPARE(pages.size(), 1);
    QCOMPARE(itemTexts(pages[0], "total"), QStringList{"合计：95"});
    QVERIFY(itemTexts(pages[0], "name").isEmpty());

    QVERIFY(layoutReport(smallTemplate(), ReportData{}).isEmpty());
}

void TestReportEngine::fieldNamesIgnoreCase()
{
    // Column names come back from the database as the schema spells them;
    // templates may spell them otherwise.
    ReportTemplate t = smallTemplate();
    // Table and column are both in capitals, so the table prefix has to be matched without regard
    // to case as well.
    t.band(ReportBandType::Header).items << textItem("upper", "[TB_KHB.FJMC]", 0, 80);
    ReportData d = receiptData(1);
    // QVariantMap keys are case-sensitive, so without this removal both spellings would exist side
    // by side and the lookup could find the old value.
    d.details[0].remove("Fymc");
    d.details[0]["FYMC"] = "电费";
    const auto pages = layoutReport(t, d);
    QCOMPARE(itemTexts(pages[0], "upper"), QStringList{"阳光公寓一单元"});
    QCOMPARE(itemTexts(pages[0], "name"), QStringList{"电费"});
}

// Each row damages an otherwise valid template in one way, so the reported error can only come
// from that change. Rows that need a wrong value edit the template object; the others edit its
// JSON text.
void TestReportEngine::badTemplate_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("message");  // part of the error text
    const QByteArray good = smallTemplate().toJson();
    // Works on a copy, so `good` stays intact for the next row. The assertion, active in debug
    // builds, catches a search text that no longer occurs in the JSON; the row would otherwise
    // test an undamaged template.
    auto edit = [&](const QByteArray& from, const QByteArray& to) {
        QByteArray b = good;
        Q_ASSERT(b.contains(from));
        return b.replace(from, to);
    };
    QTest::newRow("not json") << QByteArray("{ \"format\": ") << "不是有效的 JSON";
    // The length is given explicitly because the constructor would otherwise stop at the zero byte
    // and drop it.
    QTest::newRow("binary") << QByteArray("\x01\x02RMF\x00", 6) << "不是有效的 JSON";
    QTest::newRow("other format") << edit("lodgekeel-report", "other") << "不是本程序的报表模板";
    QTest::newRow("newer version") << edit("\"version\": 1", "\"version\": 9") << "版本 9";
    ReportTemplate unknownField = smallTemplate();
    unknownField.band(ReportBandType::Footer).items << textItem("bad", "[tb_khb.nosuch]", 0, 10);
    // The table is known and only the column is not; the message must name the full field so that
    // the user can find it in the template.
    QTest::newRow("unknown field") << unknownField.toJson() << "tb_khb.nosuch";
    QTest::newRow("unknown band") << edit("\"pageFooter\"", "\"sidebar\"") << "sidebar";
    ReportTemplate tall = smallTemplate();
    // With the 10 mm header a detail band of 81 needs 91 mm, one more than the 90 between the
    // margins, so not even a single line could be placed.
    tall.band(ReportBandType::Detail).height = 81;
    QTest::newRow("band too tall") << tall.toJson() << "明细区域太高";
    ReportTemplate negative = smallTemplate();
    negative.band(ReportBandType::Header).items[0].width = -5;
    QTest::newRow("negative size") << negative.toJson() << "不能为负数";
    QTest::newRow("wrong type") << edit("\"x\": 10", "\"x\": \"ten\"") << "不是数字";
}

// Goes through a real file because the message must contain both the reason and the path, and only
// load() knows the path.
void TestReportEngine::badTemplate()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString path = dir.filePath("sdg.rmf");
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
    // Closing flushes the buffered bytes; load() opens the file separately and could otherwise
    // read an incomplete one.
    f.close();
    try {
        ReportTemplate::load(path);
        QFAIL("loaded a bad template");
    } catch (const AppError& e) {
        QVERIFY2(e.message().contains(message), qPrintable(e.message()));
        QVERIFY2(e.message().contains(path), qPrintable(e.message()));
    }
}

// Preview, print and direct print must all throw before the printer is touched. The fake records
// its calls, so an empty list proves that nothing was started.
void TestReportEngine::brokenTemplatePrintsNothing()
{
    QTemporaryDir dir;
    PdfPrintService printer(dir.filePath("prints"));
    const ReportData data = receiptData(3);
    const QString missing = dir.filePath("report/sdg.rmf");
    try {
        previewReport(printer, nullptr, missing, data, "收费收据");
        QFAIL("previewed without a template");
    } catch (const AppError& e) {
        QVERIFY2(e.message().contains("找不到报表模板文件") && e.message().contains(missing), qPrintable(e.message()));
    }
    QVERIFY_THROWS_EXCEPTION(AppError, printReport(printer, nullptr, missing, data, "收费收据"));
    QVERIFY_THROWS_EXCEPTION(AppError, printReportDirect(printer, missing, data, "收费收据"));
    QVERIFY(printer.calls.isEmpty());

    // A good template with nothing to print is refused as well.
    QVERIFY_THROWS_EXCEPTION(
        AppError, previewReport(printer, nullptr, shippedTemplate(kReceiptTemplateFile), ReportData{}, "收费收据"));
    QVERIFY(printer.calls.isEmpty());

    // The same printer and data work with a good template, which shows that the empty call lists
    // above were not due to a fake that records nothing.
    previewReport(printer, nullptr, shippedTemplate(kReceiptTemplateFile), data, "收费收据");
    QCOMPARE(printer.calls, QStringList{"preview:收费收据"});
    QVERIFY(pdfText(printer.files.last()).contains("费用3"));
}

void TestReportEngine::shippedTemplatesRoundTrip_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("receipt") << QString(kReceiptTemplateFile);
    QTest::newRow("notice") << QString(kNoticeTemplateFile);
}

// Compares whole templates after a trip through a file and through JSON in memory, so a property
// that is compared but not written, or not read back, fails here.
void TestReportEngine::shippedTemplatesRoundTrip()
{
    QFETCH(QString, file);
    const ReportTemplate t = ReportTemplate::load(shippedTemplate(file));
    QVERIFY(t.band(ReportBandType::Detail).items.size() > 5);
    // 210 x 148 mm is A5 in landscape; the two getters must give the size after the orientation is
    // applied.
    QCOMPARE(t.page.pageWidth(), 210.0);
    QCOMPARE(t.page.pageHeight(), 148.0);

    QTemporaryDir dir;
    const QString copy = dir.filePath(file);
    t.save(copy);
    QCOMPARE(ReportTemplate::load(copy), t);
    QCOMPARE(ReportTemplate::fromJson(t.toJson()), t);
}

// Reads the text back from the finished PDF, so it covers loading, layout, formatting and drawing
// in one pass. The values come from both the header and the lines, with 费用13 standing only on the
// last page.
void TestReportEngine::receiptPdfCarriesChineseText()
{
    QTemporaryDir dir;
    const QString pdf = dir.filePath("receipt.pdf");
    renderToPdf(ReportTemplate::load(shippedTemplate(kReceiptTemplateFile)), receiptData(13), pdf);
    const QString text = pdfText(pdf);
    for (const char* s :
         {"栖木物业管理有限公司", "房间编号：A101", "房客：张三", "阳光公寓一单元", "费用1", "费用13", "玖拾伍元整",
          "￥95.00", "收费日期：2024-05-01", "收款人：admin", "1001-1051", "流水号：SF24050100100001",
          "租期：2024-01-01 至 2024-12-31", "备注：现金支付", "合计人民币", "第1页 共3页"})
        QVERIFY2(text.contains(QString::fromUtf8(s)), s);
    // The title may be drawn with gaps between its characters, which text extraction returns as
    // spaces, so any amount of white space is accepted.
    QVERIFY(text.contains(QRegularExpression("收\\s*费\\s*收\\s*据")));
    QCOMPARE(text.count('\f'), 3);  // one form feed per page

    QProcess fonts;
    // Extracted text does not tell which font was used. pdffonts lists the fonts in the file, so a
    // fallback to another family fails here; the tool and the Noto font must both be installed.
    fonts.start("pdffonts", {pdf});
    QVERIFY(fonts.waitForFinished(30000));
    QVERIFY(QString::fromUtf8(fonts.readAllStandardOutput()).contains("NotoSansCJKsc"));
}

void TestReportEngine::noticePdfCarriesChineseText()
{
    QTemporaryDir dir;
    const QString pdf = dir.filePath("notice.pdf");
    // The receipt fixture also serves the notice, with two header columns replaced before
    // rendering.
    ReportData d = receiptData(2);
    d.headers[0]["zkje"] = "";
    d.headers[0]["dysj"] = "2024-05-01";
    renderToPdf(ReportTemplate::load(shippedTemplate(kNoticeTemplateFile)), d, pdf);
    const QString text = pdfText(pdf);
    for (const char* s : {"尊敬的张三", "费用2", "应交金额合计", "玖拾伍元整", "通知日期：2024-05-01"})
        QVERIFY2(text.contains(QString::fromUtf8(s)), s);
    QVERIFY(text.contains(QRegularExpression("交\\s*费\\s*通\\s*知\\s*单")));
}

namespace {

// Top-left corner (points) of the first word starting with `start`.
QPointF wordAt(const QString& pdf, const QString& start)
{
    // With -bbox pdftotext writes one element per word, measured in points from the top-left
    // corner of the page. If the tool gives no output or no word matches, the result is (-1, -1),
    // which lies outside the range the caller accepts.
    QProcess p;
    p.start("pdftotext", {"-bbox", pdf, "-"});
    p.waitForFinished(30000);
    const QString xml = QString::fromUtf8(p.readAllStandardOutput());
    // Relies on xMin and yMin being the first two attributes; the others are skipped. Being
    // static, the pattern is compiled once for both calls.
    static const QRegularExpression re("<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\"[^>]*>([^<]*)</word>");
    for (auto it = re.globalMatch(xml); it.hasNext();) {
        const auto m = it.next();
        if (m.captured(3).startsWith(start))
            return {m.captured(1).toDouble(), m.captured(2).toDouble()};
    }
    return {-1, -1};
}

}  // namespace

void TestReportEngine::printerAndPdfPlaceTextAlike()
{
    // The printer (and its preview) and the PDF writer draw the same page:
    // positions count from the paper's corner, margins included once.
    QTemporaryDir dir;
    const ReportTemplate t = ReportTemplate::load(shippedTemplate(kReceiptTemplateFile));
    const QString pdf = dir.filePath("direct.pdf");
    renderToPdf(t, receiptData(3), pdf);
    PdfPrintService printer(dir.filePath("prints"));
    // The fake printer writes a PDF as well, so the printing path can be measured with the same
    // tool as the file from renderToPdf.
    QVERIFY(printReportDirect(printer, shippedTemplate(kReceiptTemplateFile), receiptData(3), "收费收据"));

    const QPointF a = wordAt(pdf, "地址");
    const QPointF b = wordAt(printer.files.last(), "地址");
    // A point is 1/72 inch, so 10 mm is about 28.3 points. If the margin were applied twice, the
    // word would start near 56.7, far beyond the 2 points of slack allowed.
    const double mmToPt = 72 / 25.4;
    // The address item sits at the left margin (10 mm), 20.5 mm below the top one (8 mm).
    QVERIFY2(a.x() >= 10 * mmToPt - 0.5 && a.x() <= 10 * mmToPt + 2, qPrintable(QString::number(a.x())));
    // The lower limit is 8 + 20.5 = 28.5 mm, the top of the item. The 6 mm above that leave room
    // for where the glyphs sit inside the box.
    QVERIFY2(a.y() >= 28.5 * mmToPt && a.y() <= 34.5 * mmToPt, qPrintable(QString::number(a.y())));
    // Half a point is under 0.2 mm, enough for rounding between the two paths but not for a
    // shifted origin.
    QVERIFY(std::abs(a.x() - b.x()) < 0.5 && std::abs(a.y() - b.y()) < 0.5);
}

QTEST_MAIN(TestReportEngine)
#include "tst_reportengine.moc"
