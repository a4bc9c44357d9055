// Meter readings: the save rules, the reading dialog, the unified list and
// the paid utilities query.
#include "charging/meters.h"
#include "charging/ui/tformsdcx.h"
#include "charging/ui/tformtycbgl.h"
#include "charging/ui/tformxzcb.h"
#include "common/ui/gridview.h"
#include "leasing/leasingfixture.h"
#include "support/modal.h"
#include "base/errors.h"
#include "db/query.h"
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

using namespace lk;
using namespace lk::charging;
using namespace lk::test;

namespace {

// Builds a complete water or electricity reading for room 101 that the save accepts, with usage
// and amount worked out by the same functions the tests check. For 120, 150 and 0.6 it carries
// usage 30 and amount 18. Tests then change single fields to reach one rule at a time.
MeterInput reading(const QString& item, const QString& prev, const QString& cur, const QString& price)
{
    MeterInput in;
    in.area = "A区";
    in.fjbh = "101";
    in.fjmc = "房101";
    in.item = item;
    in.year = "2024";
    in.month = "5";
    in.previous = prev;
    in.current = cur;
    // Figures that cannot be computed become empty text instead of stopping the test here.
    in.usage = meterUsage(prev, cur).value_or(QString());
    in.price = price;
    in.amount = meterAmount(in.usage, price).value_or(QString());
    return in;
}

// Puts a settled line straight into the paid table, as history for the dialog or as data for the
// paid query. The reading goes into the electricity or the water column by the start of the item
// name, and the kind is its first two characters, so "电费2" is stored with kind 电费.
void addPaid(TestEnv& env, const QString& fymc, int nf, int yf, double cur, double dj, double ssje,
             const QString& fjbh = "101", const QString& zmc = "1幢")
{
    const bool power = fymc.startsWith("电费");
    insertRow(env.db, "zf_fjsfmxb",
              {{"zdlsh", "SF1"},
               {"fjbh", fjbh},
               {"fjmc", "房" + fjbh},
               {"sflx", fymc.left(2)},
               {"fymc", fymc},
               {power ? "bcdbsl" : "bcsbsl", cur},
               {"dj", dj},
               {"ssje", ssje},
               {"nf", nf},
               {"yf", yf},
               {"zmc", zmc},
               {"fkxm", "张三"},
               {"ssqy", "A区"}});
}

// The reading dialog, shown, on room 101 with the item chosen.
void chooseRoomAndItem(TFormxzcb& dlg, const QString& item)
{
    // Shown first because callers go on to type into the fields, click the save button and check
    // where the focus lands.
    dlg.show();
    child<QLineEdit>(&dlg, "editfjbh")->setText("101");
    child<QLineEdit>(&dlg, "editfjmc")->setText("房101");
    // The item comes last: choosing it makes the dialog look up the previous reading and price,
    // which needs the room number already filled in.
    child<QComboBox>(&dlg, "ComboBox1")->setCurrentText(item);
}

}  // namespace

class TestMeters : public QObject {
    Q_OBJECT
private slots:
    // Expected figures are compared as text, so a binary rounding tail such as 65.59999 or a
    // superfluous trailing zero fails the row.
    void usageAndAmountAreExact_data()
    {
        QTest::addColumn<QString>("prev");
        QTest::addColumn<QString>("cur");
        QTest::addColumn<QString>("price");
        QTest::addColumn<QString>("usage");
        QTest::addColumn<QString>("amount");
        QTest::newRow("whole") << "120"
                               << "150"
                               << "0.6"
                               << "30"
                               << "18";
        // 1300.1 - 1234.5 = 65.6, and 65.6 × 0.8 = 52.48.
        QTest::newRow("decimals") << "1234.5"
                                  << "1300.1"
                                  << "0.8"
                                  << "65.6"
                                  << "52.48";
        // 1 × 0.125 lies exactly between 0.12 and 0.13 and must go up.
        QTest::newRow("cent half up") << "0"
                                      << "1"
                                      << "0.125"
                                      << "1"
                                      << "0.13";
        // The previous reading has more decimals than the current one, and the result keeps the
        // longer count: 1300.1 - 1234.55 = 65.55.
        QTest::newRow("more decimals before") << "1234.55"
                                              << "1300.1"
                                              << "1"
                                              << "65.55"
                                              << "65.55";
        QTest::newRow("mixed decimals") << "1234"
                                        << "1300.15"
                                        << "0.8"
                                        << "66.15"
                                        << "52.92";
        // 0.30 - 0.10 is written as 0.2, not 0.20.
        QTest::newRow("trailing zeros") << "0.10"
                                        << "0.30"
                                        << "0.8"
                                        << "0.2"
                                        << "0.16";
        QTest::newRow("two decimals") << "10.25"
                                      << "10.5"
                                      << "1"
                                      << "0.25"
                                      << "0.25";
    }
    void usageAndAmountAreExact()
    {
        QFETCH(QString, prev);
        QFETCH(QString, cur);
        QFETCH(QString, price);
        const auto usage = meterUsage(prev, cur);
        QVERIFY(usage);
        QTEST(*usage, "usage");
        QTEST(meterAmount(*usage, price).value_or("?"), "amount");
        // Swapping the readings must give the same digits with a minus sign, for example -30 for
        // the first row. A negative usage is a valid result here; whether it may be saved is asked
        // in the dialog.
        QCOMPARE(meterUsage(cur, prev).value_or("?"), "-" + *usage);  // read backwards
        // Empty or non-numeric input gives no value at all, which callers must tell apart from a
        // usage or amount of zero.
        QVERIFY(!meterUsage("", cur));
        QVERIFY(!meterUsage("abc", cur));
        QVERIFY(!meterAmount("x", price));
        // The save keeps them so.
        TestEnv env;
        addRoom(env, "101");
        // The refusal is checked before the stored values, so a rejected row is reported as such
        // and not as a wrong figure.
        QVERIFY(!saveMeterReading(env.db, reading("水费", prev, cur, price), "admin", QDate(2024, 5, 3)).refusal);
        QTEST(env.scalar("select sl from zf_fjsfmxlsb"), "usage");
        QTEST(env.scalar("select ssje from zf_fjsfmxlsb"), "amount");
    }

    // One line per room, item, year and month: another month or year of the
    // same meter is a line of its own; the same month again updates it.
    void oneLinePerRoomItemYearAndMonth()
    {
        TestEnv env;
        addRoom(env, "101");
        const QDate day(2024, 6, 3);
        // Returns the refusal's message when there is one, so a failed comparison shows why the
        // save was refused. The save date is the same for each call, which leaves year and month
        // as the difference between lines.
        const auto save = [&](const QString& year, const QString& month, const QString& cur) {
            MeterInput in = reading("水费", "5", cur, "1");
            in.year = year;
            in.month = month;
            const MeterSaveResult r = saveMeterReading(env.db, in, "admin", day);
            return r.refusal ? r.refusal->message : QString(r.saved == MeterSaved::Inserted ? "inserted" : "updated");
        };
        QCOMPARE(save("2024", "5", "9"), QString("inserted"));
        QCOMPARE(save("2024", "6", "12"), QString("inserted"));
        // Same month as the first line but another year, so a match on the month alone would
        // update 2024-5 instead.
        QCOMPARE(save("2025", "5", "20"), QString("inserted"));
        QCOMPARE(save("2024", "6", "13"), QString("updated"));
        // Ordering by iid shows that the second save for 2024-6 changed the line in place: it
        // keeps the second position and now reads 13.
        Query q(env.db, "select nf, yf, bcsbsl from zf_fjsfmxlsb order by iid");
        q.open();
        QStringList lines;
        for (q.first(); !q.eof(); q.next())
            lines << q.asString("nf") + "-" + q.asString("yf") + ":" + q.asString("bcsbsl");
        QCOMPARE(lines, (QStringList{"2024-5:9", "2024-6:13", "2025-5:20"}));
    }

    void insertThenUpdateThenRefuseAfterPayment()
    {
        TestEnv env;
        const qint64 tenant = addTenant(env, "张三", "13800000001");
        // The room carries the tenant's id and name but not the mobile, so the number checked
        // further down has to come from the tenant's own record.
        addRoom(env, "101", {{"fjzt", "已租"}, {"fkiid", tenant}, {"fkxm", "张三"}});
        const QDate day(2024, 5, 3);

        MeterSaveResult r = saveMeterReading(env.db, reading("电费", "120", "150", "0.6"), "admin", day);
        QVERIFY(!r.refusal);
        QCOMPARE(r.saved, MeterSaved::Inserted);
        QCOMPARE(env.count("zf_fjsfmxlsb"), 1);
        Query q(env.db, "select * from zf_fjsfmxlsb");
        q.open();
        QCOMPARE(q.asFloat("scdbsl"), 120.0);
        QCOMPARE(q.asFloat("bcdbsl"), 150.0);
        // An electricity reading leaves the water columns at zero.
        QCOMPARE(q.asFloat("scsbsl"), 0.0);
        QCOMPARE(q.asFloat("sl"), 30.0);
        QCOMPARE(q.asFloat("ssje"), 18.0);
        QCOMPARE(q.asString("sflx"), QString("电费"));
        // A new line starts as not yet charged; this flag decides below whether the line may still
        // be changed.
        QCOMPARE(q.asString("sfsf"), QString("否"));
        // The slip number begins with SF and the save date as two-digit year, month and day, so
        // 2024-05-03 gives SF240503.
        QVERIFY(q.asString("zdlsh").startsWith("SF240503"));
        // No tenant chosen: the room's tenant, with the mobile by id.
        QCOMPARE(q.asInt("fkiid"), tenant);
        QCOMPARE(q.asString("fkxm"), QString("张三"));
        QCOMPARE(q.asString("sjhm"), QString("13800000001"));

        // Same room, item, year and month, so the line is updated: (160 - 120) × 0.6 = 24.
        r = saveMeterReading(env.db, reading("电费", "120", "160", "0.6"), "admin", day);
        QCOMPARE(r.saved, MeterSaved::Updated);
        QCOMPARE(env.count("zf_fjsfmxlsb"), 1);
        QCOMPARE(env.scalar("select ssje from zf_fjsfmxlsb"), QString("24"));

        // Another meter of the same room is a line of its own.
        QCOMPARE(saveMeterReading(env.db, reading("电费1", "0", "10", "1"), "admin", day).saved, MeterSaved::Inserted);
        QCOMPARE(env.count("zf_fjsfmxlsb"), 2);

        // Marks the 电费 line as charged directly in the table. The 电费1 line stays open, since the
        // lock belongs to a single line.
        env.db.execRaw("update zf_fjsfmxlsb set sfsf='是' where fymc='电费'");
        r = saveMeterReading(env.db, reading("电费", "120", "170", "0.6"), "admin", day);
        QVERIFY(r.refusal);
        QVERIFY(r.refusal->message.contains("已经收费"));
        // The refused save would have made the amount 30, from (170 - 120) × 0.6; 24 shows the
        // charged line was left alone.
        QCOMPARE(env.scalar("select ssje from zf_fjsfmxlsb where fymc='电费'"), QString("24"));
    }

    void waterGoesIntoTheWaterColumns()
    {
        TestEnv env;
        addRoom(env, "101");
        // The counterpart of the electricity case: the readings land in scsbsl and bcsbsl, and the
        // electricity pair stays at zero.
        QVERIFY(!saveMeterReading(env.db, reading("水费", "5", "9", "3"), "admin", QDate(2024, 5, 3)).refusal);
        Query q(env.db, "select * from zf_fjsfmxlsb");
        q.open();
        QCOMPARE(q.asFloat("scsbsl"), 5.0);
        QCOMPARE(q.asFloat("bcsbsl"), 9.0);
        QCOMPARE(q.asFloat("scdbsl"), 0.0);
        QCOMPARE(q.asFloat("bcdbsl"), 0.0);
        QCOMPARE(q.asString("sflx"), QString("水费"));
    }

    // Each row spoils one field of an otherwise valid water reading, so the refusal can only come
    // from that field. The focus column holds the MeterField as an int and says which input the
    // user is sent back to.
    void refusalsWriteNothing_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("focus");
        QTest::newRow("item") << "item"
                              << ""
                              << "项目名称不能为空！" << int(MeterField::Item);
        // 押金 is a filled-in item, so it passes the empty check and is refused for being neither
        // water nor electricity.
        QTest::newRow("not a meter") << "item"
                                     << "押金"
                                     << "项目名称必须是水费或电费！" << int(MeterField::Item);
        QTest::newRow("room") << "fjbh"
                              << ""
                              << "房间编号不能为空！" << int(MeterField::Room);
        QTest::newRow("previous") << "previous"
                                  << ""
                                  << "上月度数不能为空！" << int(MeterField::Previous);
        QTest::newRow("year") << "year"
                              << ""
                              << "年份不能为空！" << int(MeterField::Year);
        QTest::newRow("month 13") << "month"
                                  << "13"
                                  << "月份必须是1到12的数字！" << int(MeterField::Month);
        QTest::newRow("price text") << "price"
                                    << "abc"
                                    << "单价必须是数字！" << int(MeterField::Price);
        // 1e12 is exactly the limit named in the message, so the limit itself is already too
        // large. It also shows that exponent notation is read as a number.
        QTest::newRow("huge amount") << "amount"
                                     << "1e12"
                                     << "金额太大，必须小于1000000000000！" << int(MeterField::Amount);
        QTest::newRow("negative previous") << "previous"
                                           << "-1"
                                           << "上月度数不能是负数！" << int(MeterField::Previous);
        // Only the current reading is replaced; usage and amount keep the values of 5 to 9. The
        // refusal must therefore come from the reading itself.
        QTest::newRow("negative current") << "current"
                                          << "-9"
                                          << "本月度数不能是负数！" << int(MeterField::Current);
        QTest::newRow("huge current") << "current"
                                      << "1e12"
                                      << "本月度数太大，必须小于1000000000000！" << int(MeterField::Current);
        QTest::newRow("line break in the slip number") << "sgdh"
                                                       << "A\n1"
                                                       << "手工单号不能含有换行或控制字符！" << int(MeterField::SlipNo);
        QTest::newRow("note of 1000") << "note" << QString(1000, u'注') << "备注说明不能超过255个字符！"
                                      << int(MeterField::Note);
        // The number is well formed but no such room was added, so this check needs the database
        // and not just the input.
        QTest::newRow("unknown room") << "fjbh"
                                      << "999"
                                      << "没有这个房间编号！" << int(MeterField::Room);
    }
    void refusalsWriteNothing()
    {
        QFETCH(QString, field);
        QFETCH(QString, value);
        TestEnv env;
        addRoom(env, "101");
        MeterInput in = reading("水费", "5", "9", "3");
        // Maps the field names of the data rows to the members of the input, so one test body can
        // overwrite any of them. A name missing here would yield a null pointer that the next
        // statement dereferences, so a new field in the data needs an entry in this map.
        QHash<QString, QString*> f{{"item", &in.item},     {"fjbh", &in.fjbh},      {"previous", &in.previous},
                                   {"year", &in.year},     {"month", &in.month},    {"price", &in.price},
                                   {"amount", &in.amount}, {"current", &in.current},
                                   {"sgdh", &in.sgdh},     {"note", &in.note}};
        *f.value(field) = value;
        const MeterSaveResult r = saveMeterReading(env.db, in, "admin", QDate(2024, 5, 3));
        QVERIFY(r.refusal);
        QTEST(r.refusal->message, "message");
        QTEST(int(r.refusal->field), "focus");
        // A refusal must come before anything is written.
        QCOMPARE(env.count("zf_fjsfmxlsb"), 0);
    }

    // A note stored with a line break does not block correcting the
    // reading; it is cleaned as the line is written.
    void storedBadNoteDoesNotBlockTheUpdate()
    {
        TestEnv env;
        addRoom(env, "101");
        QVERIFY(!saveMeterReading(env.db, reading("水费", "5", "9", "3"), "admin", QDate(2024, 5, 3)).refusal);
        // Changes the stored note behind the save's back, putting a carriage return and a line
        // feed between the two characters.
        env.db.execRaw("update zf_fjsfmxlsb set bzsm = '抄' || char(13) || char(10) || '表'");
        MeterInput in = reading("水费", "5", "10", "3");
        // The note goes back in exactly as stored, as when a reading is corrected and the note is
        // left untouched.
        in.note = env.scalar("select bzsm from zf_fjsfmxlsb");
        const MeterSaveResult r = saveMeterReading(env.db, in, "admin", QDate(2024, 5, 3));
        QVERIFY2(!r.refusal, qPrintable(r.refusal ? r.refusal->message : QString()));
        // Carriage return and line feed together become one space. The usage is 10 - 5, and it
        // prints as 5.0 because SQLite writes a real number with a decimal point when it is joined
        // to text.
        QCOMPARE(env.scalar("select sl || '/' || bzsm from zf_fjsfmxlsb"), QStringLiteral("5.0/抄 表"));
    }

    void previousReadingComesFromTheSameMeter()
    {
        TestEnv env;
        // dbds is the electricity reading at rent-out, used as the starting point when a meter has
        // no paid history.
        addRoom(env, "101", {{"dbds", 77.0}});
        // Two paid lines with different readings and prices, so the value in the field tells which
        // line was picked.
        addPaid(env, "电费", 2024, 3, 140, 0.6, 10);
        addPaid(env, "电费", 2025, 1, 200, 0.7, 10);
        TFormxzcb dlg(env.ctx, nullptr);
        child<QLineEdit>(&dlg, "editfjbh")->setText("101");
        auto* item = child<QComboBox>(&dlg, "ComboBox1");
        item->setCurrentText("电费");
        QCOMPARE(child<QLineEdit>(&dlg, "Edit4")->text(), QString("140"));  // 2025 is after the dialog's year
        // The price comes from the same line as the reading: 0.6 belongs to 2024, 0.7 to 2025.
        QCOMPARE(child<QLineEdit>(&dlg, "Edit7")->text(), QString("0.6"));
        // History is matched by the full item name. The lines of 电费 do not count for 电费1, although
        // both are electricity.
        item->setCurrentText("电费1");  // no history: the reading at rent-out
        QCOMPARE(child<QLineEdit>(&dlg, "Edit4")->text(), QString("77"));
        // Typing the current reading fills usage and amount.
        child<QLineEdit>(&dlg, "Edit4")->setText("140");
        // Reading and price are put back because the switch to 电费1 filled the fields anew. They
        // are set before the current reading is typed, so the typing has both to compute from.
        child<QLineEdit>(&dlg, "Edit7")->setText("0.6");
        QTest::keyClicks(child<QLineEdit>(&dlg, "Edit5"), "150");
        QCOMPARE(child<QLineEdit>(&dlg, "Edit6")->text(), QString("10"));
        // (150 - 140) × 0.6 = 6.
        QCOMPARE(child<QLineEdit>(&dlg, "Edit8")->text(), QString("6"));
    }

    // History only in later years: no previous reading; electricity starts
    // from a price of 0, water from none, and the save follows from that.
    void laterHistoryOnly_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("price");
        QTest::addColumn<QString>("saved");
        // With a price of 0 the save goes through, and 20 units cost 0.
        QTest::newRow("electricity") << "电费"
                                     << "0"
                                     << "0";
        // An empty price is not the same as 0: the save refuses it and writes no line.
        QTest::newRow("water") << "水费"
                               << ""
                               << "message:单价不能为空！";
    }
    void laterHistoryOnly()
    {
        QFETCH(QString, item);
        TestEnv env;
        // Both rent-out readings are set, yet the previous reading must stay empty below. They are
        // a fallback for a meter without any history, and a later paid line counts as history.
        addRoom(env, "101", {{"dbds", 77.0}, {"sbds", 66.0}});
        addPaid(env, item, 2025, 1, 200, 0.7, 10);
        TFormxzcb dlg(env.ctx, nullptr);
        chooseRoomAndItem(dlg, item);
        QCOMPARE(child<QLineEdit>(&dlg, "Edit4")->text(), QString());
        QTEST(child<QLineEdit>(&dlg, "Edit7")->text(), "price");
        // Typed by hand because the dialog offered no previous reading; the usage becomes 120 -
        // 100 = 20.
        QTest::keyClicks(child<QLineEdit>(&dlg, "Edit4"), "100");
        QTest::keyClicks(child<QLineEdit>(&dlg, "Edit5"), "120");
        QTest::mouseClick(child<QPushButton>(&dlg, "spSkinButton13"), Qt::LeftButton);
        QFETCH(QString, saved);
        // The test prompter logs messages with the prefix "message:". A row whose expected value
        // starts with it stands for a refusal, any other value for the stored amount.
        if (saved.startsWith("message:")) {
            QCOMPARE(env.prompter.last(), saved);
            QCOMPARE(env.count("zf_fjsfmxlsb"), 0);
        } else {
            QCOMPARE(env.scalar("select ssje from zf_fjsfmxlsb"), saved);
        }
    }

    // A current reading below the previous one is saved only when the clerk
    // says so; a negative reading is refused without a question.
    void lowerReadingAsksFirst()
    {
        TestEnv env;
        addRoom(env, "101");
        TFormxzcb dlg(env.ctx, nullptr);
        chooseRoomAndItem(dlg, "电费");
        QLineEdit* previous = child<QLineEdit>(&dlg, "Edit4");
        QLineEdit* current = child<QLineEdit>(&dlg, "Edit5");
        previous->setText("150");
        QTest::keyClicks(current, "120");
        QTest::keyClicks(child<QLineEdit>(&dlg, "Edit7"), "0.6");
        // (120 - 150) × 0.6 = -18. The dialog computes and displays the negative amount before any
        // question is asked.
        QCOMPARE(child<QLineEdit>(&dlg, "Edit8")->text(), QString("-18"));
        auto* save = child<QPushButton>(&dlg, "spSkinButton13");

        // Queues the clerk's answer ahead of the click, since the question comes up while the
        // click is being handled.
        env.prompter.answers = {false};
        QTest::mouseClick(save, Qt::LeftButton);
        QCOMPARE(env.prompter.last(), QString("ask:本次读数小于上次读数，用量为负数，确定要保存吗？"));
        QCOMPARE(env.count("zf_fjsfmxlsb"), 0);
        // After a No the entries stay in place, so the clerk can correct the reading without
        // typing everything again.
        QCOMPARE(current->text(), QString("120"));
        QCOMPARE(child<QLineEdit>(&dlg, "Edit6")->text(), QString("-30"));

        // The same entries saved with a Yes keep the negative usage and amount as they are.
        env.prompter.answers = {true};
        QTest::mouseClick(save, Qt::LeftButton);
        QCOMPARE(env.scalar("select sl from zf_fjsfmxlsb"), QString("-30"));
        QCOMPARE(env.scalar("select ssje from zf_fjsfmxlsb"), QString("-18"));

        // Clears the log so that the comparison below covers this attempt alone. The fields are
        // filled again because a successful insert empties the dialog for the next reading.
        env.prompter.clear();
        previous->setText("150");
        current->setText("-120");  // pasted past the key filter
        child<QLineEdit>(&dlg, "Edit7")->setText("0.6");
        QTest::mouseClick(save, Qt::LeftButton);
        // Comparing the whole log proves that no question came before the refusal: -120 is also
        // below 150, so the check for negative readings has to run before the check for a lower
        // one.
        QCOMPARE(env.prompter.log, QStringList{"message:本月度数不能是负数！"});
        QCOMPARE(dlg.focusWidget(), current);
        // The one line is the reading saved before; the refused one added nothing.
        QCOMPARE(env.count("zf_fjsfmxlsb"), 1);
    }

    // A reading below the previous one, or a usage below zero, is saved only
    // after the clerk's Yes to a question that says which of the two it is.
    void questionSaysWhatIsBelow_data()
    {
        QTest::addColumn<QString>("previous");
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("usage");  // "": as computed
        QTest::addColumn<QString>("question");
        QTest::addColumn<QString>("saved");
        // Two separate conditions, a reading below the previous one and a usage below zero, give
        // three questions; when neither holds there is none.
        const QString both = "本次读数小于上次读数，用量为负数，确定要保存吗？";
        const QString lower = "本次读数小于上次读数，确定要保存吗？";
        const QString negative = "用量为负数，确定要保存吗？";
        // Takes the values in the order of the columns above: readings, usage, question, stored
        // usage.
        const auto row = [](const char* name, const char* previous, const char* current, const char* usage,
                            const QString& question, const char* saved) {
            QTest::newRow(name) << QString(previous) << QString(current) << QString(usage) << question
                                << QString(saved);
        };
        row("forwards", "100", "120", "", "", "20");
        // Equal readings give a usage of 0, which is neither lower nor negative, so nothing is
        // asked.
        row("unchanged", "100", "100", "", "", "0");
        row("backwards", "150", "120", "", both, "-30");
        // The typed usage wins over the computed -30 and is what gets stored.
        row("backwards, usage typed below zero", "150", "120", "-5", both, "-5");
        // A replaced meter starts again near zero, so 5 after 1000 is plausible. The clerk types
        // the real usage of 30, and the question then mentions the reading but not the usage.
        row("new meter, usage typed", "1000", "5", "30", lower, "30");
        row("backwards, usage typed zero", "150", "120", "0", lower, "0");
        // The readings are in order, so the question must name the typed usage alone.
        row("forwards, usage typed below zero", "100", "120", "-80", negative, "-80");
        row("unchanged, usage typed below zero", "100", "100", "-0.5", negative, "-0.5");
    }
    void questionSaysWhatIsBelow()
    {
        QFETCH(QString, previous);
        QFETCH(QString, current);
        QFETCH(QString, usage);
        QFETCH(QString, question);
        TestEnv env;
        addRoom(env, "101");
        TFormxzcb dlg(env.ctx, nullptr);
        chooseRoomAndItem(dlg, "水费");
        // Selects the old content so that the keys replace it, then types. Unlike setText, typed
        // keys pass through the field's input filter and emit textEdited, as with a real user.
        const auto type = [&](const char* field, const QString& text) {
            QLineEdit* e = child<QLineEdit>(&dlg, field);
            e->selectAll();
            QTest::keyClicks(e, text);
        };
        type("Edit4", previous);
        type("Edit5", current);
        type("Edit7", "1.2");
        if (!usage.isEmpty())  // last: a change of any other field computes it again
            type("Edit6", usage);
        auto* save = child<QPushButton>(&dlg, "spSkinButton13");
        // Rows with a question are first answered No, which must leave the table empty, and then
        // go through the common save below with a Yes. Rows without one go straight to that save.
        if (!question.isEmpty()) {
            env.prompter.answers = {false};
            QTest::mouseClick(save, Qt::LeftButton);
            QCOMPARE(env.prompter.log, QStringList{"ask:" + question});
            QCOMPARE(env.count("zf_fjsfmxlsb"), 0);
            env.prompter.clear();
            env.prompter.answers = {true};
        }
        QTest::mouseClick(save, Qt::LeftButton);
        // The log was cleared after the No, so exactly one question is expected again, or an empty
        // log where nothing should be asked.
        QCOMPARE(env.prompter.log, question.isEmpty() ? QStringList() : QStringList{"ask:" + question});
        QTEST(env.scalar("select sl from zf_fjsfmxlsb"), "saved");
    }

    // A reading or price too large for an amount is named, not the amount it
    // left empty.
    void tooLargeIsNamed_data()
    {
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("price");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("focus");
        // Fourteen digits, above the limit for a reading. The message and the focus belong to the
        // current reading, although the amount is empty too.
        QTest::newRow("reading") << "99999999999999"
                                 << "0.6"
                                 << "本月度数太大，必须小于1000000000000！"
                                 << "Edit5";
        // Reading and price are each acceptable, but (130 - 100) × 40000000000 = 1200000000000
        // exceeds the limit. The fault is in the product, so the amount field gets the message and
        // the focus.
        QTest::newRow("price") << "130"
                               << "40000000000"
                               << "金额太大，必须小于1000000000000！"
                               << "Edit8";
    }
    void tooLargeIsNamed()
    {
        QFETCH(QString, current);
        QFETCH(QString, price);
        TestEnv env;
        addRoom(env, "101");
        TFormxzcb dlg(env.ctx, nullptr);
        chooseRoomAndItem(dlg, "水费");
        child<QLineEdit>(&dlg, "Edit4")->setText("100");
        // With 100 as the previous reading, the price 1 and the reading 120 give an amount of 20,
        // which the next entries make out of date.
        QTest::keyClicks(child<QLineEdit>(&dlg, "Edit7"), "1");  // an amount to be left behind
        QTest::keyClicks(child<QLineEdit>(&dlg, "Edit5"), "120");
        QCOMPARE(child<QLineEdit>(&dlg, "Edit8")->text(), QString("20"));
        child<QLineEdit>(&dlg, "Edit5")->setText(current);
        child<QLineEdit>(&dlg, "Edit7")->setText(price);
        // The old 20 must disappear once no amount can be computed. Left standing, it could be
        // saved with a reading it does not belong to.
        QCOMPARE(child<QLineEdit>(&dlg, "Edit8")->text(), QString());
        QTest::mouseClick(child<QPushButton>(&dlg, "spSkinButton13"), Qt::LeftButton);
        QFETCH(QString, message);
        QFETCH(QString, focus);
        QCOMPARE(env.prompter.last(), "message:" + message);
        QCOMPARE(dlg.focusWidget()->objectName(), focus);
        QCOMPARE(env.count("zf_fjsfmxlsb"), 0);
    }

    void roomSearchLeftWithoutChoiceChangesNothing()
    {
        TestEnv env;
        addRoom(env, "101");
        addRoom(env, "102");
        TFormxzcb dlg(env.ctx, nullptr);
        // The search is limited to the chosen area; the end of the test relies on this by
        // switching to another one.
        child<QComboBox>(&dlg, "ComboBox7")->setCurrentText("A区");
        child<QLineEdit>(&dlg, "editfjbh")->setText("10");
        child<QPushButton>(&dlg, "BitBtn1")->click();
        // The picker was opened once but nothing was chosen, so the typed "10" stays and no room
        // name is filled in.
        QCOMPARE(env.roomPicker.calls, 1);
        QCOMPARE(child<QLineEdit>(&dlg, "editfjbh")->text(), QString("10"));
        QCOMPARE(child<QLineEdit>(&dlg, "editfjmc")->text(), QString());
        // From here on the picker selects room 102, and the same button now fills in the name and
        // the building.
        env.roomPicker.chooseWhere("fjbh", "102");
        child<QPushButton>(&dlg, "BitBtn1")->click();
        QCOMPARE(child<QLineEdit>(&dlg, "editfjmc")->text(), QString("房102"));
        QCOMPARE(child<QLineEdit>(&dlg, "Edit21")->text(), QString("1幢"));
        // Both rooms are in A区, so a search in B区 finds nothing and the user is told so.
        child<QComboBox>(&dlg, "ComboBox7")->setCurrentText("B区");
        child<QPushButton>(&dlg, "BitBtn1")->click();
        QVERIFY(env.prompter.saw("没有您需要查询的数据！"));
    }

    void listAddsEditsAndDeletesThroughTheDialog()
    {
        TestEnv env;
        addRoom(env, "101");
        // The clock is set before the list is created, because the list takes its start date from
        // it: seven days before 2024-05-03 is 2024-04-26.
        env.clock.day = QDate(2024, 5, 3);
        TFormtycbgl list(env.ctx, nullptr);
        QCOMPARE(child<QLineEdit>(&list, "Edit2")->text(), QString("2024-04-26"));
        QCOMPARE(list.grid()->rowCount(), 0);

        // The handler is registered before the click that opens the dialog. The dialog is modal,
        // so that click does not return until the handler has closed it.
        onModal([](QDialog* d) {
            child<QComboBox>(d, "ComboBox7")->setCurrentText("A区");
            child<QLineEdit>(d, "editfjbh")->setText("101");
            child<QLineEdit>(d, "editfjmc")->setText("房101");
            child<QComboBox>(d, "ComboBox1")->setCurrentText("水费");
            child<QLineEdit>(d, "Edit4")->setText("5");
            child<QLineEdit>(d, "Edit5")->setText("9");
            child<QLineEdit>(d, "Edit7")->setText("3");
            child<QPushButton>(d, "spSkinButton13")->click();  // inserted: stays open
            // The current reading is emptied after an insert, ready for the next room.
            QCOMPARE(child<QLineEdit>(d, "Edit5")->text(), QString());
            // Saving a new line does not close the dialog, so without this the click that opened
            // it would never return.
            d->reject();
        });
        child<QPushButton>(&list, "spSkinButton4")->click();
        QCOMPARE(list.grid()->rowCount(), 1);
        // (9 - 5) × 3 = 12, read from the list, which has refreshed itself after the dialog
        // closed.
        QCOMPARE(list.grid()->currentRecord().asString("ssje"), QString("12"));

        onModal([](QDialog* d) {
            // The edit dialog opens on the stored line, with its previous reading filled in.
            QCOMPARE(child<QLineEdit>(d, "Edit4")->text(), QString("5"));
            child<QLineEdit>(d, "Edit5")->setText("11");
            child<QPushButton>(d, "spSkinButton13")->click();  // updated: closes
        });
        child<QPushButton>(&list, "spSkinButton5")->click();
        QVERIFY(env.prompter.saw("修改成功！"));
        // (11 - 5) × 3 = 18.
        QCOMPARE(list.grid()->currentRecord().asString("ssje"), QString("18"));

        // Electricity lists none of the water lines, and shows its own readings.
        const auto hidden = [&](const char* field) {
            const auto& cols = list.grid()->model()->columns();
            for (int i = 0; i < cols.size(); ++i)
                if (cols[i].field == QLatin1String(field))
                    return list.grid()->isColumnHidden(i + 1);
            return false;
        };
        // The list opens on water, so the electricity column is the hidden one before any kind is
        // clicked.
        QVERIFY(hidden("scdbsl") && !hidden("scsbsl"));
        child<QRadioButton>(&list, "rb1")->click();
        QCOMPARE(list.grid()->rowCount(), 0);
        QVERIFY(!hidden("bcdbsl") && hidden("bcsbsl"));
        // Back to water, so that the line is listed again and can be deleted.
        child<QRadioButton>(&list, "rb2")->click();
        // One No is queued: the first click on delete asks and leaves the line. The second click
        // finds no queued answer, goes through and removes it.
        env.prompter.answers = {false};
        child<QPushButton>(&list, "spSkinButton7")->click();
        QCOMPARE(env.count("zf_fjsfmxlsb"), 1);
        child<QPushButton>(&list, "spSkinButton7")->click();
        QCOMPARE(env.count("zf_fjsfmxlsb"), 0);
        QVERIFY(env.prompter.saw("您确定要删除你选择的这条记录吗？"));
    }

    void paidUtilitiesFiltersAndTotals()
    {
        TestEnv env;
        addPaid(env, "电费", 2026, 5, 100, 1, 10.5, "101", "1幢");
        addPaid(env, "电费2", 2026, 5, 100, 1, 2.25, "1001", "2幢");
        // Room "10" matches the room text used below but is a line of April, so the month has to
        // leave it out.
        addPaid(env, "电费", 2026, 4, 100, 1, 7, "10", "1幢");
        addPaid(env, "电费", 2026, 5, 100, 1, 100, "201", "1幢");
        addPaid(env, "水费", 2026, 5, 100, 1, 3, "101", "1幢");
        PaidUtilityFilter f;
        f.roomText = "10";
        f.power = true;
        f.year = "2026";
        // Months are compared as numbers, so "05" and "5" find the same lines.
        f.month = "05";
        PaidUtilities r = paidUtilities(env.db, f);
        QCOMPARE(r.rows->size(), 2);  // 101 and 1001, "电费2" counted under 电费
        // 10.5 + 2.25 = 12.75.
        QCOMPARE(r.total, 12.75);
        f.month = "5";
        QCOMPARE(paidUtilities(env.db, f).rows->size(), 2);
        f.building = "2幢";
        QCOMPARE(paidUtilities(env.db, f).total, 2.25);
        // Resets the filter. Empty room, building, year and month set no limit, so the total
        // covers the electricity lines of both months: 10.5 + 2.25 + 7 + 100 = 119.75.
        f = {};
        f.power = true;
        QCOMPARE(paidUtilities(env.db, f).total, 119.75);
        // A year that is not a number raises an AppError instead of being ignored, which would
        // silently list all years.
        f.year = "x";
        QVERIFY_THROWS_EXCEPTION(AppError, paidUtilities(env.db, f));

        // Adds a room in 2幢 before the window is created, so that the building box can offer that
        // building.
        addRoom(env, "1001", {{"zmc", "2幢"}});
        TFormsdcx w(env.ctx, nullptr);
        child<QLineEdit>(&w, "Edit2")->setText("2026");
        child<QLineEdit>(&w, "Edit3")->setText("05");
        child<QComboBox>(&w, "ComboBox2")->setCurrentText("2幢");
        child<QRadioButton>(&w, "rb3")->click();  // the kind lists every building
        QCOMPARE(w.grid()->rowCount(), 3);
        // Choosing the kind drops the building but keeps year and month: 10.5 + 2.25 + 100 =
        // 112.75, without the 7 of April.
        QCOMPARE(w.totalText(), QString("112.75"));
        // The query button applies the building box again, which leaves the line of room 1001.
        child<QPushButton>(&w, "spSkinButton3")->click();
        QCOMPARE(w.grid()->rowCount(), 1);
        QCOMPARE(w.totalText(), QString("2.25"));
    }
};

QTEST_MAIN(TestMeters)
#include "tst_meters.moc"
