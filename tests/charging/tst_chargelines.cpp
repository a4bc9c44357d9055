// Pending charge lines without a window: property fee, previous readings,
// saving plain and meter lines with their refusals, ticks and deletion.
#include "charging/chargelines.h"
#include "charging/tst_chargefixture.h"
#include "base/text.h"
#include "base/words.h"
#include <QtTest>

using namespace lk;
using namespace lk::charging;
using namespace lk::test;

// Checks the charge-line functions directly against a test database, with no window in between.
// The usual path is to fill a LineInput, hand it to saveLine and read zf_fjsfmxlsb back through
// SQL, so the checks see what reached the table and not just what the call reported. Tests with
// many cases come as a pair: a _data slot that lists the rows and a slot of the same name that
// fetches them by column name, so a column must be renamed in both. Each test starts from its own
// fixture or environment object, and its steps build on one another in the order written.
class TestChargeLines : public QObject {
    Q_OBJECT
private slots:
    void propertyFee_data();
    void propertyFee();
    void previousReading_data();
    void previousReading();
    void savePlainLineStoresEverything();
    void saveMeterLine_data();
    void saveMeterLine();
    void saveRefusals_data();
    void saveRefusals();
    void exactToTheCent();
    void oneDepositPending();
    void linesOfOneDayShareASerial();
    void ticksAndDelete();
    void chargeKind();
    void itemsByPinyin();
};

// The amount is price * quantity * months. By area the quantity is the room's area and the price
// is per m²; by price the quantity is 1 and the item's own price counts.
void TestChargeLines::propertyFee_data()
{
    QTest::addColumn<QString>("strmj");
    QTest::addColumn<QString>("months");
    QTest::addColumn<QString>("price");
    QTest::addColumn<QString>("quantity");
    QTest::addColumn<QString>("amount");
    // Area 50.5 m² at 2 per m²; the item price is 8.
    QTest::newRow("by area") << "是"
                             << "1"
                             << "2"
                             << "50.5"
                             << "101";
    // 2 * 50.5 * 3 = 303. The quantity stays 50.5 here, because the months are a factor of their
    // own and are not folded into it.
    QTest::newRow("by area, 3 months") << "是"
                                       << "3"
                                       << "2"
                                       << "50.5"
                                       << "303";
    QTest::newRow("by price") << "否"
                              << "1"
                              << "8"
                              << "1"
                              << "8";
    QTest::newRow("by price, 3 months") << "否"
                                        << "3"
                                        << "8"
                                        << "1"
                                        << "24";
    // An empty setting must give the same figures as "否": 8 * 1 * 3 = 24.
    QTest::newRow("other setting is by price") << ""
                                               << "3"
                                               << "8"
                                               << "1"
                                               << "24";
}

void TestChargeLines::propertyFee()
{
    QFETCH(QString, strmj);
    QFETCH(QString, months);
    QFETCH(QString, price);
    QFETCH(QString, quantity);
    QFETCH(QString, amount);
    ChargeFixture f;
    // The charging:: prefix is needed: inside this class the plain name finds the test slot of the
    // same name first and hides the function.
    const PropertyFeeFill fill = charging::propertyFee(f.env.db, strmj, "A101");
    // "?" stands for a missing value and matches no expected text, so an empty optional fails
    // here. The test then returns before the dereferences below, which need both values to be set.
    QCOMPARE(fill.price.value_or("?"), price);
    QCOMPARE(fill.quantity.value_or("?"), quantity);
    // The months field multiplies what the fill put in.
    QCOMPARE(productText({*fill.price, *fill.quantity, months}).value_or("?"), amount);

    // Saved as typed, with the months in "its".
    LineInput in;
    in.item = words::kPropertyFee;
    in.price = *fill.price;
    in.quantity = *fill.quantity;
    in.months = months;
    in.amount = amount;
    // saveLine may write defaults back into its input, so it gets a named object and not a
    // temporary.
    const SaveResult r = saveLine(f.env.db, f.ho, in, f.env.clock.day);
    QVERIFY(!r.refusal);
    QCOMPARE(f.str(QString("select its from zf_fjsfmxlsb where iid=%1").arg(r.iid)), months);
    // A number selected on its own reads "303". Joined to other text with || in SQL it would read
    // "303.0", so the expected text depends on how the query is written.
    QCOMPARE(f.str(QString("select ssje from zf_fjsfmxlsb where iid=%1").arg(r.iid)), amount);
    QCOMPARE(f.str(QString("select sflx from zf_fjsfmxlsb where iid=%1").arg(r.iid)), words::kPropertyFee);
}

// There are three outcomes: a usable history row gives both reading and price, no history gives
// the rent-out reading and leaves the price alone, and a history with only later years empties
// both.
void TestChargeLines::previousReading_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<int>("year");
    // Paid history rows: "item:year:powerReading:waterReading:price", in entry order.
    QTest::addColumn<QStringList>("history");
    QTest::addColumn<QString>("reading");  // "<keep>" when the field keeps its text
    QTest::addColumn<QString>("price");

    // The fixture's room was let with the electricity meter at 1000. The price is an unset
    // optional here, which the test shows as "<keep>".
    QTest::newRow("no history: rent-out reading, price kept") << "电费" << 2024 << QStringList() << "1000"
                                                              << "<keep>";
    QTest::newRow("no history, water") << "水费" << 2024 << QStringList() << "200"
                                       << "<keep>";
    // The year is an upper limit and not an exact match: all three rows qualify for 2024, and the
    // one entered last wins, 1250 over 1180.
    QTest::newRow("last row up to the year")
        << "电费" << 2024 << QStringList{"电费:2023:1100:0:0.7", "电费:2024:1180:0:0.8", "电费:2024:1250:0:0.85"}
        << "1250"
        << "0.85";
    // The row entered last belongs to 2024, so asking for 2023 must step back to 1100 and its
    // price of 0.7.
    QTest::newRow("later years are skipped")
        << "电费" << 2023 << QStringList{"电费:2023:1100:0:0.7", "电费:2024:1180:0:0.8"} << "1100"
        << "0.7";
    // Only later years is not the same as no history: the rent-out reading of 1000 is not used,
    // and both values come back set but empty, which clears the fields instead of keeping them.
    QTest::newRow("only later years: both empty") << "电费" << 2024 << QStringList{"电费:2025:1300:0:0.9"} << ""
                                                  << "";
    // The power reading in this row is 0, so taking the wrong column would show up as 0 instead of
    // 230.5.
    QTest::newRow("water reads the water column") << "水费" << 2024 << QStringList{"水费:2024:0:230.5:3.5"} << "230.5"
                                                  << "3.5";
    // History is matched by the whole item name, although 电费1 and 电费 are saved under the same
    // kind.
    QTest::newRow("电费1 ignores 电费 history") << "电费1" << 2024 << QStringList{"电费:2024:1180:0:0.8"} << "1000"
                                                << "<keep>";
    // The 电费 row is entered last on purpose: a look-up by kind would return 1180 instead of 55.
    QTest::newRow("电费1 has its own history")
        << "电费1" << 2024 << QStringList{"电费1:2024:55:0:0.9", "电费:2024:1180:0:0.8"} << "55"
        << "0.9";
    // The same pair in the opposite order, so that neither item can pass just by being the last
    // one entered.
    QTest::newRow("电费 ignores 电费1 history")
        << "电费" << 2024 << QStringList{"电费:2024:1180:0:0.8", "电费1:2024:55:0:0.9"} << "1180"
        << "0.8";
}

void TestChargeLines::previousReading()
{
    QFETCH(QString, item);
    QFETCH(int, year);
    QFETCH(QStringList, history);
    QFETCH(QString, reading);
    QFETCH(QString, price);
    ChargeFixture f;
    for (const QString& h : history) {
        // "电费:2023:1100:0:0.7" splits into item, year, power reading, water reading and price. The
        // indexes below need all five parts in each history text.
        const QStringList p = h.split(':');
        f.addPaid(p[0], p[1].toInt(), p[2].toDouble(), p[3].toDouble(), p[4].toDouble());
    }
    // Another room's history never counts.
    insertRow(f.env.db, "zf_fjsfmxb",
              {{"fjbh", "B202"}, {"fymc", item}, {"nf", year}, {"bcdbsl", 9.0}, {"bcsbsl", 9.0}, {"dj", 9.0}});
    // The B202 row has the same item and year and was entered last with values of 9. No case
    // expects a 9, so a look-up that forgot the room would fail in every row.
    const PreviousReading r = charging::previousReading(f.env.db, "A101", item, year);
    QCOMPARE(r.reading.value_or("<keep>"), reading);
    QCOMPARE(r.price.value_or("<keep>"), price);
}

// Year, month, quantity and months are left empty here, so the test covers the defaults as well as
// the values that were typed.
void TestChargeLines::savePlainLineStoresEverything()
{
    ChargeFixture f;
    LineInput in;
    in.item = "网络费";
    in.sgdh = "S-17";
    in.price = "50";
    in.amount = "50";
    in.note = "五月";
    // The same object is read again after the call: the defaults saved in the row must also be
    // found in it, so that the window can show them.
    const SaveResult r = saveLine(f.env.db, f.ho, in, f.env.clock.day);
    QVERIFY(!r.refusal);
    // Empty year, month and quantity are filled in for the window to show.
    QCOMPARE(in.year, QString("0"));
    QCOMPARE(in.month, QString("0"));
    QCOMPARE(in.quantity, QString("1"));

    Query q(f.env.db);
    // The row is fetched by the returned id, which also proves that SaveResult names the row just
    // written.
    q.add("select * from zf_fjsfmxlsb where iid=:iid").bindInt("iid", r.iid).open();
    QCOMPARE(q.recordCount(), 1);
    // The serial holds the day, 240520 for 2024-05-20, followed by a running part that starts at
    // 00100001.
    QCOMPARE(q.asString("zdlsh"), QString("SF24052000100001"));
    QCOMPARE(q.asString("sgdh"), QString("S-17"));
    QCOMPARE(q.asString("fjbh"), QString("A101"));
    QCOMPARE(q.asString("fjmc"), QString("阳光公寓101"));
    QCOMPARE(q.asString("fjlx"), QString("单间"));
    // 网络费 is no meter item, so its kind is the one chargeKind finds for it.
    QCOMPARE(q.asString("sflx"), QString("其他"));
    QCOMPARE(q.asString("fymc"), QString("网络费"));
    // A plain line has no readings, so the previous and current columns of both meters must read
    // zero.
    for (const char* c : {"scdbsl", "bcdbsl", "scsbsl", "bcsbsl", "zkje"})
        QCOMPARE(q.asFloat(c), 0.0);
    QCOMPARE(q.asFloat("sl"), 1.0);
    QCOMPARE(q.asFloat("dj"), 50.0);
    // The one amount typed fills both ysfje and ssje, and zkje stays at zero.
    QCOMPARE(q.asFloat("ysfje"), 50.0);
    QCOMPARE(q.asFloat("ssje"), 50.0);
    QCOMPARE(q.asString("czy"), QString("admin"));
    QCOMPARE(q.asString("jzrq"), QString("2024-05-20"));
    QCOMPARE(q.asInt("nf"), 0);
    QCOMPARE(q.asInt("yf"), 0);
    QCOMPARE(q.asInt("fkiid"), f.tenantId);
    // The room's own row names the tenant, not an older room with the same id;
    // the mobile is the tenant's by id, not a namesake's.
    QCOMPARE(q.asString("fkxm"), QString("张三"));
    QCOMPARE(q.asString("sjhm"), QString("13800138000"));
    QCOMPARE(q.asString("ssqy"), QString("东区"));
    QCOMPARE(q.asString("zmc"), QString("1幢"));
    QCOMPARE(q.asString("dymc"), QString("1单元"));
    // Months were not given, and they are stored as empty text, not as a default of 1.
    QCOMPARE(q.asString("its"), QString(""));
    QCOMPARE(q.asString("bzsm"), QString("五月"));
    // A new line starts unsettled and unticked. The pending list, its total and the select-all
    // step all depend on this starting state.
    QCOMPARE(q.asString("sfsf"), QString("否"));
    QCOMPARE(q.asBool("sfxz"), false);
    // This column has to be NULL itself, unlike "its" above, which holds an empty text.
    QVERIFY(q.isNull("tzbz"));
}

// Each pair is "previous/current". One meter's pair gets the readings and the other must stay
// "0/0", so a line written to the wrong meter fails twice.
void TestChargeLines::saveMeterLine_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("power");  // scdbsl/bcdbsl
    QTest::addColumn<QString>("water");  // scsbsl/bcsbsl
    QTest::newRow("electricity") << "电费"
                                 << "1000/1120.5"
                                 << "0/0";
    // A second electricity meter has no columns of its own: it uses the power columns, and only
    // the item name tells the two meters apart.
    QTest::newRow("second electricity meter") << "电费1"
                                              << "1000/1120.5"
                                              << "0/0";
    QTest::newRow("water") << "水费"
                           << "0/0"
                           << "1000/1120.5";
}

void TestChargeLines::saveMeterLine()
{
    QFETCH(QString, item);
    QFETCH(QString, power);
    QFETCH(QString, water);
    ChargeFixture f;
    LineInput in;
    in.item = item;
    // This flag makes the save read the meter fields. The plain price and amount stay empty, and
    // that must not lead to a refusal.
    in.meter = true;
    in.meterSgdh = "M-1";
    in.previous = "1000";
    in.current = "1120.5";
    // 1120.5 - 1000 = 120.5, and 120.5 * 0.8 = 96.4. Both are passed in ready made, as the window
    // computes them while the user types.
    in.usage = "120.5";
    in.meterPrice = "0.8";
    in.meterAmount = "96.4";
    in.meterYear = "2024";
    in.meterMonth = "04";
    in.meterNote = "四月抄表";
    const SaveResult r = saveLine(f.env.db, f.ho, in, f.env.clock.day);
    QVERIFY(!r.refusal);
    Query q(f.env.db);
    q.add("select * from zf_fjsfmxlsb where iid=:iid").bindInt("iid", r.iid).open();
    QCOMPARE(q.asString("scdbsl") + "/" + q.asString("bcdbsl"), power);
    QCOMPARE(q.asString("scsbsl") + "/" + q.asString("bcsbsl"), water);
    // The kind is the first two characters of the item, so 电费1 is stored as 电费.
    QCOMPARE(q.asString("sflx"), item.left(2));
    QCOMPARE(q.asFloat("sl"), 120.5);
    QCOMPARE(q.asFloat("dj"), 0.8);
    QCOMPARE(q.asFloat("ysfje"), 96.4);
    QCOMPARE(q.asFloat("ssje"), 96.4);
    QCOMPARE(q.asInt("nf"), 2024);
    // "04" was typed; the column holds the number 4 without the leading zero.
    QCOMPARE(q.asInt("yf"), 4);
    QCOMPARE(q.asString("sgdh"), QString("M-1"));
    QCOMPARE(q.asString("bzsm"), QString("四月抄表"));
}

// Each row spoils one field of a line that would otherwise be saved, so the message and the field
// to focus must both point at that field.
void TestChargeLines::saveRefusals_data()
{
    QTest::addColumn<bool>("meter");
    // The name must be a key of the hash in saveRefusals. An unknown name yields a null pointer
    // there, and the test writes through it.
    QTest::addColumn<QString>("field");  // LineInput member to change
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("message");
    QTest::addColumn<ChargeField>("focus");

    QTest::newRow("no item") << false << "item"
                             << ""
                             << "项目名称不能为空！" << ChargeField::Item;
    QTest::newRow("plain: no price") << false << "price"
                                     << ""
                                     << "单价不能为空！" << ChargeField::Price;
    // This text has a space after 金额 and the meter panel's text has none. Messages are compared
    // whole, so the two must stay different.
    QTest::newRow("plain: no amount") << false << "amount"
                                      << ""
                                      << "金额 不能为空！" << ChargeField::Amount;
    // A lone minus sign is not empty, so it passes the first check and has to be caught as "not a
    // number".
    QTest::newRow("plain: price not a number") << false << "price"
                                               << "-"
                                               << "单价必须是数字！" << ChargeField::Price;
    QTest::newRow("plain: pasted letters in the amount") << false << "amount"
                                                         << "5元"
                                                         << "金额必须是数字！" << ChargeField::Amount;
    // 2024.5 is a valid number, so this reaches the separate rule for whole numbers.
    QTest::newRow("plain: year not whole") << false << "year"
                                           << "2024.5"
                                           << "费用所属年份必须是整数！" << ChargeField::FeeYear;
    QTest::newRow("meter: no previous") << true << "previous"
                                        << ""
                                        << "上月度数不能为空！" << ChargeField::PreviousReading;
    QTest::newRow("meter: no year") << true << "meterYear"
                                    << ""
                                    << "年份不能为空！" << ChargeField::MeterYear;
    QTest::newRow("meter: no month") << true << "meterMonth"
                                     << ""
                                     << "月份不能为空！" << ChargeField::MeterMonth;
    QTest::newRow("meter: no current") << true << "current"
                                       << ""
                                       << "本月度数不能为空！" << ChargeField::CurrentReading;
    QTest::newRow("meter: no usage") << true << "usage"
                                     << ""
                                     << "实际用量不能为空！" << ChargeField::Usage;
    QTest::newRow("meter: no price") << true << "meterPrice"
                                     << ""
                                     << "单价不能为空！" << ChargeField::MeterPrice;
    QTest::newRow("meter: no amount") << true << "meterAmount"
                                      << ""
                                      << "金额不能为空！" << ChargeField::MeterAmount;
    QTest::newRow("meter: negative previous") << true << "previous"
                                              << "-1"
                                              << "上月度数不能是负数！" << ChargeField::PreviousReading;
    QTest::newRow("meter: negative current") << true << "current"
                                             << "-0.5"
                                             << "本月度数不能是负数！" << ChargeField::CurrentReading;
    QTest::newRow("meter: current not a number") << true << "current"
                                                 << "1.2.3"
                                                 << "本月度数必须是数字！" << ChargeField::CurrentReading;
    const QString tooLarge = "太大，必须小于1000000000000！";
    QTest::newRow("plain: amount 1e308") << false << "amount"
                                         << "1e308"
                                         << "金额" + tooLarge << ChargeField::Amount;
    // The limit itself is already refused: an amount has to be below 10^12.
    QTest::newRow("plain: amount 10^12") << false << "amount"
                                         << "1000000000000"
                                         << "金额" + tooLarge << ChargeField::Amount;
    // As typed this is under the limit, but to the cent it becomes 1000000000000.00. The limit
    // therefore has to be applied to the rounded amount.
    QTest::newRow("plain: amount rounds to 10^12") << false << "amount"
                                                   << "999999999999.995"
                                                   << "金额" + tooLarge << ChargeField::Amount;
    // The limit is on the size of the number, whatever its sign.
    QTest::newRow("plain: negative 10^12") << false << "amount"
                                           << "-1e12"
                                           << "金额" + tooLarge << ChargeField::Amount;
    QTest::newRow("plain: price 1e308") << false << "price"
                                        << "1e308"
                                        << "单价" + tooLarge << ChargeField::Price;
    QTest::newRow("meter: amount 1e300") << true << "meterAmount"
                                         << "1e300"
                                         << "金额" + tooLarge << ChargeField::MeterAmount;
    QTest::newRow("meter: reading 1e13") << true << "current"
                                         << "1e13"
                                         << "本月度数" + tooLarge << ChargeField::CurrentReading;
}

// Fills in a complete line, overwrites one member by name and expects a refusal with nothing
// written.
void TestChargeLines::saveRefusals()
{
    QFETCH(bool, meter);
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(QString, message);
    QFETCH(ChargeField, focus);
    ChargeFixture f;
    LineInput in;
    in.meter = meter;
    in.item = meter ? "电费" : "网络费";
    // Both panels get consistent values (20 - 10 = 10, 10 * 0.8 = 8), so the member changed below
    // is the only possible cause of a refusal.
    in.price = "50";
    in.quantity = "1";
    in.amount = "50";
    in.previous = "10";
    in.current = "20";
    in.usage = "10";
    in.meterPrice = "0.8";
    in.meterAmount = "8";
    in.meterYear = "2024";
    in.meterMonth = "05";
    // The hash holds the addresses of the members, so writing through it changes the very object
    // that is passed to saveLine.
    QHash<QString, QString*> fields{{"item", &in.item},
                                    {"price", &in.price},
                                    {"amount", &in.amount},
                                    {"year", &in.year},
                                    {"previous", &in.previous},
                                    {"meterYear", &in.meterYear},
                                    {"meterMonth", &in.meterMonth},
                                    {"current", &in.current},
                                    {"usage", &in.usage},
                                    {"meterPrice", &in.meterPrice},
                                    {"meterAmount", &in.meterAmount}};
    *fields.value(field) = value;
    const SaveResult r = saveLine(f.env.db, f.ho, in, f.env.clock.day);
    // Has to come before the next two checks, which dereference the refusal.
    QVERIFY(r.refusal);
    QCOMPARE(r.refusal->message, message);
    QCOMPARE(r.refusal->field, focus);
    QCOMPARE(f.env.count("zf_fjsfmxlsb"), 0);
}

void TestChargeLines::exactToTheCent()
{
    // What the window computes live: usage to the readings' decimals, amounts to the cent.
    QCOMPARE(differenceText("1300.1", "1234.5").value_or("?"), QString("65.6"));
    QCOMPARE(productText({"65.6", "0.8"}).value_or("?"), QString("52.48"));
    // In binary 1.005 lies slightly below the half cent, so simple rounding of the stored value
    // would give 1.00. The half cent as written must round up.
    QCOMPARE(productText({"1.005", "1"}).value_or("?"), QString("1.01"));
    // The product is beyond the range of a double. The result is an empty text and not an unset
    // value, which would show as "?".
    QCOMPARE(productText({"1e300", "1e300"}).value_or("?"), QString());

    ChargeFixture f;
    LineInput in;
    in.item = "电费";
    in.meter = true;
    in.previous = "1234.5";
    in.current = "1300.1";
    in.usage = fmtNum(1300.1 - 1234.5);  // "65.6": the artefact never reaches the field
    in.meterPrice = "0.8";
    // Slightly under the true product 65.6 * 0.8 = 52.48; the save is expected to bring it to the
    // cent.
    in.meterAmount = "52.4799999999999";
    in.meterYear = "2024";
    in.meterMonth = "5";
    const SaveResult r = saveLine(f.env.db, f.ho, in, f.env.clock.day);
    QVERIFY(!r.refusal);
    LineInput plain;
    plain.item = "网络费";
    plain.price = "0.1";
    plain.quantity = "3";
    // This is what 0.1 * 3 gives in double arithmetic, so it stands for an amount computed without
    // rounding.
    plain.amount = "0.30000000000000004";
    QVERIFY(!saveLine(f.env.db, f.ho, plain, f.env.clock.day).refusal);
    Query q(f.env.db);
    // Ordering by iid puts the meter line first and the plain line second, which the checks below
    // rely on.
    q.add("select sl, ssje, ysfje from zf_fjsfmxlsb order by iid").open();
    QCOMPARE(fmtNum(q.asFloat("sl")), QString("65.6"));
    QCOMPARE(q.asFloat("ssje"), 52.48);
    QCOMPARE(q.asFloat("ysfje"), 52.48);
    q.next();
    QCOMPARE(q.asFloat("ssje"), 0.3);
    // 52.48 + 0.3 = 52.78, the sum of the two saved amounts.
    QCOMPARE(pendingTotal(f.env.db, f.ho.fjbh), 52.78);
}

// The rule covers one room's unsettled deposits only. The steps test the refusal first and then
// each way around it.
void TestChargeLines::oneDepositPending()
{
    ChargeFixture f;
    LineInput in;
    in.item = words::kDeposit;
    in.price = "500";
    in.amount = "500";
    QVERIFY(!saveLine(f.env.db, f.ho, in, f.env.clock.day).refusal);
    LineInput again = in;
    const SaveResult second = saveLine(f.env.db, f.ho, again, f.env.clock.day);
    QVERIFY(second.refusal);
    QCOMPARE(second.refusal->message, QString("已经存在押金记录了，不能再保存！"));
    // The refusal is about a row already in the table, so it names no field to focus.
    QCOMPARE(second.refusal->field, ChargeField::None);
    QCOMPARE(f.env.count("zf_fjsfmxlsb", "fymc='押金'"), 1);

    // "保证金" has no such limit.
    LineInput g;
    g.item = words::kGuarantee;
    g.price = "200";
    g.amount = "200";
    QVERIFY(!saveLine(f.env.db, f.ho, g, f.env.clock.day).refusal);
    LineInput g2 = g;
    QVERIFY(!saveLine(f.env.db, f.ho, g2, f.env.clock.day).refusal);

    // A deposit of another room does not count; a settled one neither.
    f.addLine(words::kDeposit, 500, {{"fjbh", "B202"}});
    // Settles A101's deposit directly in the table while the one in B202 stays pending. The next
    // save can succeed only if both the room and the settled mark are looked at.
    Query(f.env.db, "update zf_fjsfmxlsb set sfsf='是' where fjbh='A101' and fymc='押金'").exec();
    LineInput third = in;
    QVERIFY(!saveLine(f.env.db, f.ho, third, f.env.clock.day).refusal);
    // One settled deposit and the new pending one.
    QCOMPARE(f.env.count("zf_fjsfmxlsb", "fjbh='A101' and fymc='押金'"), 2);
}

void TestChargeLines::linesOfOneDayShareASerial()
{
    ChargeFixture f;
    LineInput a;
    a.item = "网络费";
    a.price = "50";
    a.amount = "50";
    // Copied before the first save, so both lines go in with the same input.
    LineInput b = a;
    saveLine(f.env.db, f.ho, a, f.env.clock.day);
    saveLine(f.env.db, f.ho, b, f.env.clock.day);
    QCOMPARE(f.str("select count(distinct zdlsh) from zf_fjsfmxlsb"), QString("1"));
    // Once a receipt holds that serial, the next line gets the next one.
    Query(f.env.db, "insert into zf_fjsfhzb (zdlsh, fjbh) values ('SF24052000100001', 'A101')").exec();
    LineInput c = a;
    saveLine(f.env.db, f.ho, c, f.env.clock.day);
    // Serials have equal length, so the largest text is also the newest number. The two earlier
    // lines keep the one ending in 1.
    QCOMPARE(f.str("select max(zdlsh) from zf_fjsfmxlsb"), QString("SF24052000100002"));
}

// Two pending lines of A101 stand beside a settled one and one of another room. Ticks, totals and
// counts may touch only the first two.
void TestChargeLines::ticksAndDelete()
{
    ChargeFixture f;
    const qint64 a = f.addLine("网络费", 50);
    const qint64 b = f.addLine("水费", 20);
    const qint64 paid = f.addLine("电费", 30, {{"sfsf", "是"}});
    const qint64 other = f.addLine("电费", 30, {{"fjbh", "B202"}});
    setTick(f.env.db, a, true);
    QCOMPARE(f.str(QString("select sfxz from zf_fjsfmxlsb where iid=%1").arg(a)), QString("1"));
    setAllTicks(f.env.db, "A101", true);
    // Line a was ticked already and stays ticked, because the call sets the mark and does not flip
    // it. Line b joins it, which makes 2.
    QCOMPARE(f.env.count("zf_fjsfmxlsb", "sfxz=1"), 2);
    QCOMPARE(f.str(QString("select sfxz from zf_fjsfmxlsb where iid=%1").arg(paid)), QString("0"));
    QCOMPARE(f.str(QString("select sfxz from zf_fjsfmxlsb where iid=%1").arg(other)), QString("0"));
    // 50 + 20 = 70. The two lines of 30 are left out, one for being settled and one for its room.
    QCOMPARE(pendingTotal(f.env.db, "A101"), 70.0);
    QCOMPARE(pendingCount(f.env.db, "A101"), 2);

    deleteLine(f.env.db, b);
    QCOMPARE(pendingLines(f.env.db, "A101")->size(), 1);
    QCOMPARE(pendingTotal(f.env.db, "A101"), 50.0);
    // A room without any lines gives a total of 0, not an error.
    QCOMPARE(pendingTotal(f.env.db, "C303"), 0.0);
}

void TestChargeLines::chargeKind()
{
    ChargeFixture f;
    // Meter items by their first two characters, whatever their row says.
    Query(f.env.db, "insert into zf_sfxmb (sfmc, sflx, dj) values ('水费2', '其他', 1)").exec();
    // The inserted row says 其他, yet the name starts with 水费, and the name decides.
    QCOMPARE(charging::chargeKind(f.env.db, "水费2"), QString("水费"));
    QCOMPARE(charging::chargeKind(f.env.db, "电费3"), QString("电费"));
    QCOMPARE(charging::chargeKind(f.env.db, "网络费"), QString("其他"));
    // An unknown item has no kind, and the result is an empty text.
    QCOMPARE(charging::chargeKind(f.env.db, "无此项目"), QString());
    const QStringList items = chargeItems(f.env.db);
    QVERIFY(items.contains(words::kPropertyFee));
    // The numbered meters must not make the base item appear twice.
    QCOMPARE(items.count("电费"), 1);
    QVERIFY(items.indexOf("电费") < items.indexOf("电费1"));
}

// The item list of a new office reads by pinyin, not by the characters' codes.
void TestChargeLines::itemsByPinyin()
{
    // A plain environment is used because ChargeFixture knows further items, such as 网络费, which
    // would change the list.
    test::TestEnv env;
    // By sound the order is dian, fang, shui, wu, ya. By character code 房 would come first and 电
    // last.
    QCOMPARE(chargeItems(env.db), QStringList({"电费", "房租租金", "水费", "物业管理费", "押金"}));
}

// Creates no GUI application, so no test in this program may build a widget.
QTEST_GUILESS_MAIN(TestChargeLines)
#include "tst_chargelines.moc"
