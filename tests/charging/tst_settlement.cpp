// Settlement: preparing the lines, checking the dialog's values, the receipt
// rows written in one transaction, the deposit, the check-out reset, and the
// settlement dialog driven from the charge window.
#include "charging/settlement.h"
#include "charging/ui/tformfjsf.h"
#include "charging/ui/tformjsgl.h"
#include "charging/tst_chargefixture.h"
#include "common/ui/gridview.h"
#include "base/text.h"
#include "base/errors.h"
#include "db/query.h"
#include "support/filesystem.h"
#include <QLineEdit>
#include <QScopeGuard>
#include <QPushButton>
#include <QtTest>

using namespace lk;
using namespace lk::charging;
using namespace lk::test;

namespace {

// Runs the figures through validateSettlement, so settle() gets values that passed the same check
// as typed ones. The parameters are numbers and a date, but the check takes text, so they are
// formatted first. A set result means refusal. It ends the program with qFatal, because QVERIFY
// needs a void function and this one has to return a value.
SettlementValues values(double due, double discount, double received, const QDate& day,
                        const QString& remark = QString())
{
    // The fields are filled by position: due, discount, received, remark, date. They are all text,
    // so swapping two of them would still compile and would surface later as a wrong amount or an
    // unexpected refusal.
    SettlementInput in{fmtNum(due), fmtNum(discount), fmtNum(received), remark, fmtDate(day)};
    SettlementValues v;
    const auto r = validateSettlement(in, v);
    if (r)
        qFatal("unexpected refusal: %s", qPrintable(r->message));
    return v;
}

}  // namespace

// Each slot that needs a database builds its own ChargeFixture, so rows, clock and prompter
// answers do not carry over and the slots can run in any order. A slot whose name ends in _data
// fills the table for the slot of the same name, which Qt Test then runs once per row.
class TestSettlement : public QObject {
    Q_OBJECT
private slots:
    void twoOfThreeLinesWithDiscount();
    void depositReplacesHeldAmount_data();
    void depositReplacesHeldAmount();
    void checkoutResetsRoom();
    void preparingStoresSerialRentMonthAndCheckoutTicks();
    void nothingTicked();
    void validation_data();
    void validation();
    void failureWritesNothing();
    void dialogAmounts();
    void windowSettlesWithDiscount();
    void windowCancelKeepsLines();
    void printFailureAfterCommitKeepsReceipt_data();
    void printFailureAfterCommitKeepsReceipt();
};

// Takes two ticked lines of 40 and 60 through prepareSettlement() and settle() with a discount of
// 5, then reads back the tables the receipt touches. The unticked line of 25 shows what has to
// stay as it was.
void TestSettlement::twoOfThreeLinesWithDiscount()
{
    ChargeFixture f;
    // The quantity times the price would be 11.5 * 3.5 = 40.25, while the line says 40. The detail
    // row must therefore copy the stored amount and not work it out again.
    const qint64 water = f.addLine("水费", 40,
                                   {{"sflx", "水费"},
                                    {"scsbsl", 200.0},
                                    {"bcsbsl", 211.5},
                                    {"sl", 11.5},
                                    {"dj", 3.5},
                                    {"ysfje", 40.0},
                                    {"sgdh", "W-1"}});
    const qint64 net = f.addLine("网络费", 60, {{"sflx", "其他"}, {"its", ""}, {"bzsm", "宽带"}});
    // This line stays unticked, yet its sgdh and yf turn up in the summary row further down,
    // because the room data there comes from the last listed line, paid or not.
    const qint64 third = f.addLine("电费", 25, {{"sgdh", "LAST"}, {"nf", 2024}, {"yf", 4}});
    f.tick(water);
    f.tick(net);

    const SettlementStart s = prepareSettlement(f.env.db, "A101", f.env.clock.day);
    QVERIFY(!s.nothingTicked);
    QVERIFY(!s.checkout);
    QCOMPARE(s.due, 100.0);

    // The charge date is set one day before the day of settling so the two can be told apart.
    // Details and summary must carry 2024-05-19, while the serial and the income entry go by
    // 2024-05-20.
    const QDate yesterday = f.env.clock.day.addDays(-1);
    const SettlementResult r = settle(f.env.db, "A101", values(100, 5, 95, yesterday, "现金"), f.env.clock.day);
    QCOMPARE(r.zdlsh, QString("SF24052000100001"));
    QCOMPARE(r.lineIids, (QVector<qint64>{water, net}));
    QVERIFY(!r.checkout);

    // One detail per ticked line, with the line's own amounts.
    Query d(f.env.db);
    // Sorting by iid puts the water detail first and the network detail second, in the order the
    // lines were added. The field checks below rely on that.
    d.add("select * from zf_fjsfmxb order by iid").open();
    QCOMPARE(d.recordCount(), 2);
    d.first();
    QCOMPARE(d.asString("zdlsh"), r.zdlsh);
    QCOMPARE(d.asString("fymc"), QString("水费"));
    QCOMPARE(d.asString("sgdh"), QString("W-1"));
    QCOMPARE(d.asFloat("scsbsl"), 200.0);
    QCOMPARE(d.asFloat("bcsbsl"), 211.5);
    QCOMPARE(d.asFloat("sl"), 11.5);
    QCOMPARE(d.asFloat("dj"), 3.5);
    QCOMPARE(d.asFloat("ysfje"), 40.0);
    // The discount is not spread over the lines. The details keep 40 and 60, which add up to 100,
    // and the 5 appears in the summary alone, where 100 - 5 gives 95.
    QCOMPARE(d.asFloat("zkje"), 0.0);
    QCOMPARE(d.asFloat("ssje"), 40.0);
    QCOMPARE(d.asString("czy"), QString("admin"));
    QCOMPARE(d.asString("jzrq"), QString("2024-05-19"));
    QCOMPARE(d.asString("sfrq"), QString("2024-05-19"));
    QCOMPARE(d.asInt("fkiid"), f.tenantId);
    QCOMPARE(d.asString("fkxm"), QString("张三"));
    QCOMPARE(d.asString("sjhm"), QString("13800138000"));
    QCOMPARE(d.asString("zmc"), QString("1幢"));
    QCOMPARE(d.asString("ssqy"), QString("东区"));
    d.next();
    QCOMPARE(d.asString("fymc"), QString("网络费"));
    QCOMPARE(d.asFloat("ssje"), 60.0);
    QCOMPARE(d.asString("bzsm"), QString("宽带"));

    // The summary: the dialog's amounts, room data of the last listed line.
    Query h(f.env.db);
    h.add("select * from zf_fjsfhzb").open();
    QCOMPARE(h.recordCount(), 1);
    QCOMPARE(h.asString("zdlsh"), r.zdlsh);
    QCOMPARE(h.asFloat("ysfje"), 100.0);
    QCOMPARE(h.asFloat("zkje"), 5.0);
    QCOMPARE(h.asFloat("ssje"), 95.0);
    QCOMPARE(h.asString("jzrq"), QString("2024-05-19"));
    QCOMPARE(h.asString("sgdh"), QString("LAST"));
    QCOMPARE(h.asInt("yf"), 4);
    QCOMPARE(h.asString("fkxm"), QString("张三"));
    QCOMPARE(h.asString("sjhm"), QString("13800138000"));
    QCOMPARE(h.asString("czy"), QString("admin"));

    // The income entry is dated the day of settling.
    Query c(f.env.db);
    c.add("select * from zf_cwb").open();
    QCOMPARE(c.recordCount(), 1);
    QCOMPARE(c.asString("bz"), QString("收入"));
    QCOMPARE(c.asString("sm"), QString("房屋收费记录"));
    QCOMPARE(c.asString("rq"), QString("2024-05-20"));
    QCOMPARE(c.asFloat("je"), 95.0);
    QCOMPARE(c.asString("zdlsh"), r.zdlsh);
    QCOMPARE(c.asString("fjbh"), QString("A101"));
    QCOMPARE(c.asString("fjmc"), QString("阳光公寓101"));
    QCOMPARE(c.asString("bzsm"), QString("现金"));
    QCOMPARE(c.asString("czy"), QString("admin"));

    // The ticked lines are paid (and keep their ticks); the third is untouched.
    QCOMPARE(f.str(QString("select sfsf||sfxz from zf_fjsfmxlsb where iid=%1").arg(water)), QString("是1"));
    QCOMPARE(f.str(QString("select sfsf||sfxz from zf_fjsfmxlsb where iid=%1").arg(net)), QString("是1"));
    QCOMPARE(f.str(QString("select sfsf||sfxz from zf_fjsfmxlsb where iid=%1").arg(third)), QString("否0"));
    // The total covers unpaid lines whether they are ticked or not: 125 before settling, 25 after
    // the 40 and the 60 are paid.
    QCOMPARE(pendingTotal(f.env.db, "A101"), 25.0);
    // Neither paid item is a deposit or a guarantee, so the room keeps the 300 it held.
    QCOMPARE(f.str("select yjje from zf_fjb where fjbh='A101'"), QString("300"));

    // A second receipt the same day takes the next serial.
    f.tick(third);
    // The third line had no tick in the first round, so it goes through the full sequence again,
    // prepare and then settle. The serial's last digits move from 00001 to 00002.
    prepareSettlement(f.env.db, "A101", f.env.clock.day);
    QCOMPARE(settle(f.env.db, "A101", values(25, 0, 25, f.env.clock.day), f.env.clock.day).zdlsh,
             QString("SF24052000100002"));
}

void TestSettlement::depositReplacesHeldAmount_data()
{
    QTest::addColumn<QStringList>("items");  // ticked lines "item:received[:due]", in order
    QTest::addColumn<QString>("yjje");
    QTest::newRow("deposit replaces") << QStringList{"押金:500"} << "500";
    QTest::newRow("guarantee replaces") << QStringList{"保证金:200"} << "200";
    QTest::newRow("last one wins") << QStringList{"押金:500", "网络费:50", "保证金:150"} << "150";
    // The negative amount is stored as it stands. Adding it to the 300 already held would give 0,
    // so -300 proves that the value is replaced.
    QTest::newRow("refund line") << QStringList{"押金:-300"} << "-300";
    QTest::newRow("other items keep it") << QStringList{"网络费:50"} << "300";
    // an older database's line whose received amount is not its amount due
    QTest::newRow("received, not due") << QStringList{"押金:480:500"} << "480";
}

// A paid deposit or guarantee line overwrites the room's yjje with its received amount, and a
// later one overwrites an earlier one. With 500, 50 and 150 the receipt totals 700, but the room
// ends at 150, since the network fee in between does not count.
void TestSettlement::depositReplacesHeldAmount()
{
    QFETCH(QStringList, items);
    QFETCH(QString, yjje);
    ChargeFixture f;
    double due = 0;
    for (const QString& it : items) {
        const double amount = it.section(':', 1, 1).toDouble();
        // section() gives an empty string when there is no third part, and the amount due then
        // equals the received one. For "押金:480:500" the line is received 480, due 500, and the
        // room must end up with 480.
        const QString owed = it.section(':', 2, 2);
        f.tick(f.addLine(it.section(':', 0, 0), amount, {{"ysfje", owed.isEmpty() ? amount : owed.toDouble()}}));
        due += amount;
    }
    prepareSettlement(f.env.db, "A101", f.env.clock.day);
    settle(f.env.db, "A101", values(due, 0, due, f.env.clock.day), f.env.clock.day);
    QCOMPARE(f.str("select yjje from zf_fjb where fjbh='A101'"), yjje);
    // The other room starts without a held amount and must still have none, so the update has to
    // be limited to the settled room.
    QCOMPARE(f.str("select yjje from zf_fjb where fjbh='B202'"), QString());
}

// A pending line with tzbz set turns the settlement into a check-out. Preparing then ticks every
// pending line of the room, and the room itself is reset later, by settle().
void TestSettlement::checkoutResetsRoom()
{
    ChargeFixture f;
    f.addLine("房租租金", 800, {{"tzbz", "1"}, {"sflx", "房租租金"}});
    f.addLine("押金", -300, {{"tzbz", "1"}, {"sl", -1.0}});
    const qint64 water = f.addLine("水费", 30);
    f.tick(water);  // one tick is enough to start; the check-out ticks the rest

    const SettlementStart s = prepareSettlement(f.env.db, "A101", f.env.clock.day);
    QVERIFY(s.checkout);
    // All three lines count although one was ticked by hand: 800 - 300 + 30 = 530.
    QCOMPARE(s.due, 530.0);
    QCOMPARE(f.env.count("zf_fjsfmxlsb", "sfxz=1"), 3);
    // Cancelling here keeps the tenancy.
    QCOMPARE(f.str("select fjzt from zf_fjb where fjbh='A101'"), QString("出租"));

    // The reset belongs to settle(), after the point where the operator can still back out. Moving
    // it into the preparing step would end the tenancy on a cancelled dialog.
    const SettlementResult r = settle(f.env.db, "A101", values(530, 0, 530, f.env.clock.day), f.env.clock.day);
    QVERIFY(r.checkout);
    QCOMPARE(r.lineIids.size(), 3);
    Query q(f.env.db);
    q.add("select * from zf_fjb where fjbh='A101'").open();
    QCOMPARE(q.asString("fkxm"), QString(""));
    QCOMPARE(q.asFloat("dbds"), 0.0);
    QCOMPARE(q.asFloat("sbds"), 0.0);
    QCOMPARE(q.asString("bzsm"), QString(""));
    QCOMPARE(q.asInt("yfsl"), 0);
    QCOMPARE(q.asInt("zqts"), 0);
    QCOMPARE(q.asInt("rs"), 0);
    QCOMPARE(q.asInt("fkiid"), 0);
    QCOMPARE(q.asString("fjzt"), QString("空闲"));
    QCOMPARE(q.asString("fjydzt"), QString("空闲"));
    // The three dates have to be NULL. Reading them as text might not tell a missing date from an
    // empty one, hence isNull().
    QVERIFY(q.isNull("ksrq"));
    QVERIFY(q.isNull("dqrq"));
    QVERIFY(q.isNull("htdqrq"));
    // The refund line would set the deposit; the reset clears it after.
    QCOMPARE(q.asFloat("yjje"), 0.0);
    // Contract number and prices stay.
    QCOMPARE(q.asString("htbhz"), QString("HT24050100100001"));
    QCOMPARE(q.asFloat("yzjg"), 1200.0);
    // The lines that the check-out ticked by itself are paid as well, so nothing stays pending for
    // a tenant who has left.
    QCOMPARE(pendingCount(f.env.db, "A101"), 0);
    // The other room is untouched.
    QCOMPARE(f.str("select fkxm from zf_fjb where fjbh='B202'"), QString("张三(旧)"));
}

// Preparing writes to the pending lines before any dialog opens: they share one serial, and a rent
// line gets the year and month of the settling day. No line here has tzbz set, so the ticks must
// stay as the operator left them.
void TestSettlement::preparingStoresSerialRentMonthAndCheckoutTicks()
{
    ChargeFixture f;
    // This line is not ticked, yet its serial is the one both pending lines end up with, replacing
    // the different number on the rent line.
    const qint64 a = f.addLine("网络费", 50, {{"zdlsh", "SF24051800100003"}});
    const qint64 rent = f.addLine("房租租金", 1200,
                                  {{"zdlsh", "SF24052000100001"}, {"sflx", "房租租金"}, {"nf", 2024}, {"yf", 1}});
    // A paid rent line with its own serial, year and month is the control. An update that forgot
    // to filter on sfsf would overwrite all three.
    const qint64 paid = f.addLine("房租租金", 1200,
                                  {{"zdlsh", "OLD"}, {"sflx", "房租租金"}, {"sfsf", "是"}, {"nf", 2023}, {"yf", 2}});
    f.tick(rent);
    // The day moves to July before preparing, so the stored month can come neither from the line,
    // which says January, nor from the fixture's May.
    f.env.clock.day = QDate(2024, 7, 3);
    const SettlementStart s = prepareSettlement(f.env.db, "A101", f.env.clock.day);
    QCOMPARE(s.due, 1200.0);
    QCOMPARE(f.str(QString("select zdlsh from zf_fjsfmxlsb where iid=%1").arg(rent)), QString("SF24051800100003"));
    QCOMPARE(f.str(QString("select zdlsh from zf_fjsfmxlsb where iid=%1").arg(a)), QString("SF24051800100003"));
    QCOMPARE(f.str(QString("select nf||'-'||yf from zf_fjsfmxlsb where iid=%1").arg(rent)), QString("2024-7"));
    // Only pending lines change.
    QCOMPARE(f.str(QString("select zdlsh||nf||'-'||yf from zf_fjsfmxlsb where iid=%1").arg(paid)),
             QString("OLD2023-2"));
    // Without a check-out the network fee keeps its 0, which is also why the amount due above is
    // 1200 and not 1250.
    QCOMPARE(f.str(QString("select sfxz from zf_fjsfmxlsb where iid=%1").arg(a)), QString("0"));
}

// The line is a rent line and has tzbz set, so it would qualify for both the new month and the
// check-out tick. With no tick at all, preparing has to return before it stores either.
void TestSettlement::nothingTicked()
{
    ChargeFixture f;
    const qint64 a = f.addLine("房租租金", 1200, {{"sflx", "房租租金"}, {"yf", 1}, {"tzbz", "1"}});
    const SettlementStart s = prepareSettlement(f.env.db, "A101", f.env.clock.day);
    QVERIFY(s.nothingTicked);
    // Nothing is stored when the message stops the action.
    QCOMPARE(f.str(QString("select yf||sfxz from zf_fjsfmxlsb where iid=%1").arg(a)), QString("10"));
    // settle() refuses on its own too. A caller that ignores nothingTicked gets an AppError and no
    // summary row.
    QVERIFY_THROWS_EXCEPTION(AppError, settle(f.env.db, "A101", values(1, 0, 1, f.env.clock.day), f.env.clock.day));
    QCOMPARE(f.env.count("zf_fjsfhzb"), 0);
}

// Each refused row has a single fault, so the message and the field to focus are unambiguous. An
// empty message stands for accepted input.
void TestSettlement::validation_data()
{
    QTest::addColumn<QString>("due");
    QTest::addColumn<QString>("discount");
    QTest::addColumn<QString>("received");
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("message");
    QTest::addColumn<ChargeField>("focus");
    QTest::newRow("ok, empty discount") << "100"
                                        << ""
                                        << "100"
                                        << "2024-05-20"
                                        << "" << ChargeField::None;
    QTest::newRow("ok, short date") << "100"
                                    << "5"
                                    << "95"
                                    << "2024-5-2"
                                    << "" << ChargeField::None;
    QTest::newRow("ok, date and time") << "100"
                                       << "5"
                                       << "95"
                                       << "2024-05-02 13:45:00"
                                       << "" << ChargeField::None;
    QTest::newRow("no due") << ""
                            << "0"
                            << "100"
                            << "2024-05-20"
                            << "应收金额不能为空！" << ChargeField::Due;
    QTest::newRow("no received") << "100"
                                 << "0"
                                 << ""
                                 << "2024-05-20"
                                 << "实收金额不能为空！" << ChargeField::Received;
    // A lone minus is what the field holds while a negative number is being typed. It is refused
    // as not a number and must not be read as 0, unlike an empty discount.
    QTest::newRow("lone minus discount") << "100"
                                         << "-"
                                         << "100"
                                         << "2024-05-20"
                                         << "折扣金额必须是数字！" << ChargeField::Discount;
    QTest::newRow("bad received") << "100"
                                  << "0"
                                  << "9..5"
                                  << "2024-05-20"
                                  << "实收金额必须是数字！" << ChargeField::Received;
    QTest::newRow("bad due") << "1e"
                             << "0"
                             << "100"
                             << "2024-05-20"
                             << "应收金额必须是数字！" << ChargeField::Due;
    QTest::newRow("no date") << "100"
                             << "0"
                             << "100"
                             << ""
                             << "收费日期不能为空！" << ChargeField::ChargeDate;
    // The text has the right shape, but February 2024 ends on the 29th, so the check has to test
    // the calendar and not just the pattern.
    QTest::newRow("bad date") << "100"
                              << "0"
                              << "100"
                              << "2024-02-30"
                              << "收费日期格式不对！" << ChargeField::ChargeDate;
    QTest::newRow("date with junk") << "100"
                                    << "0"
                                    << "100"
                                    << "2024-05-20x"
                                    << "收费日期格式不对！" << ChargeField::ChargeDate;
    // The limit itself is already refused: 1000000000000 is too large. It is the same bound from
    // which the capitals tests expect no wording.
    const QString tooLarge = "太大，必须小于1000000000000！";
    // 1e308 is still a finite double, so it passes as a number and has to be caught by the range
    // check.
    QTest::newRow("due 1e308") << "1e308"
                               << "0"
                               << "100"
                               << "2024-05-20"
                               << "应收金额" + tooLarge << ChargeField::Due;
    // The size is compared without the sign, so a large negative discount gets the same message as
    // a large positive one.
    QTest::newRow("discount -10^12") << "100"
                                     << "-1e12"
                                     << "100"
                                     << "2024-05-20"
                                     << "折扣金额" + tooLarge << ChargeField::Discount;
    QTest::newRow("received 10^12") << "100"
                                    << "0"
                                    << "1000000000000"
                                    << "2024-05-20"
                                    << "实收金额" + tooLarge << ChargeField::Received;
}

void TestSettlement::validation()
{
    QFETCH(QString, due);
    QFETCH(QString, discount);
    QFETCH(QString, received);
    QFETCH(QString, date);
    QFETCH(QString, message);
    QFETCH(ChargeField, focus);
    // The input is not const because validateSettlement() writes back into it: an empty discount
    // comes out as "0", which is checked below along with the number in v.
    SettlementInput in{due, discount, received, "r", date};
    SettlementValues v;
    const auto r = validateSettlement(in, v);
    if (message.isEmpty()) {
        // The message may be read only when r is set, so the failure text is picked by the same
        // condition.
        QVERIFY2(!r, r ? qPrintable(r->message) : "");
        QCOMPARE(v.discount, discount.isEmpty() ? 0.0 : discount.toDouble());
        QCOMPARE(in.discount, discount.isEmpty() ? QString("0") : discount);
        QVERIFY(v.chargeDate.isValid());
    } else {
        QVERIFY(r);
        QCOMPARE(r->message, message);
        QCOMPARE(r->field, focus);
    }
}

// Settling is all or nothing. The failure is placed at the book entry, so there is earlier work to
// undo.
void TestSettlement::failureWritesNothing()
{
    ChargeFixture f;
    const qint64 a = f.addLine("押金", 500);
    f.tick(a);
    prepareSettlement(f.env.db, "A101", f.env.clock.day);
    // The book refuses the entry after the details and summary went in.
    f.env.db.execRaw("create trigger no_book before insert on zf_cwb begin select raise(abort, 'book locked'); end");
    QVERIFY_THROWS_EXCEPTION(AppError, settle(f.env.db, "A101", values(500, 0, 500, f.env.clock.day), f.env.clock.day));
    QCOMPARE(f.env.count("zf_fjsfmxb"), 0);
    QCOMPARE(f.env.count("zf_fjsfhzb"), 0);
    QCOMPARE(f.env.count("zf_cwb"), 0);
    // The ticked line is a deposit of 500, so a half-finished settlement could show here as 500 in
    // place of 300.
    QCOMPARE(f.str("select yjje from zf_fjb where fjbh='A101'"), QString("300"));
    QCOMPARE(f.str(QString("select sfsf from zf_fjsfmxlsb where iid=%1").arg(a)), QString("否"));
}

// Drives the dialog without the charge window. Changing the discount sets received to due minus
// discount, and entering the cash sets the change to cash minus received.
void TestSettlement::dialogAmounts()
{
    ChargeFixture f;
    TFormjsgl dlg(f.env.ctx);
    dlg.setup("A101", 100);
    auto* due = dlg.findChild<QLineEdit*>("Edit1");
    auto* discount = dlg.findChild<QLineEdit*>("Edit2");
    auto* received = dlg.findChild<QLineEdit*>("Edit3");
    auto* cash = dlg.findChild<QLineEdit*>("Edit5");
    auto* change = dlg.findChild<QLineEdit*>("Edit4");
    QCOMPARE(dlg.windowTitle(), QString("收费结算"));
    QCOMPARE(due->text(), QString("100"));
    QCOMPARE(discount->text(), QString("0"));
    QCOMPARE(received->text(), QString("100"));
    QCOMPARE(dlg.findChild<QLineEdit*>("Edit7")->text(), QString("2024-05-20"));
    QVERIFY(due->isReadOnly());
    discount->setText("5");
    QCOMPARE(received->text(), QString("95"));
    cash->setText("100");
    // The change is taken from the discounted amount: 100 - 95 = 5.
    QCOMPARE(change->text(), QString("5"));
    // Bad input leaves the results as they were, without a message.
    discount->setText("-");
    QCOMPARE(received->text(), QString("95"));
    received->setText("90");
    QCOMPARE(change->text(), QString("5"));  // typing the received amount does not recompute
    QVERIFY(f.env.prompter.log.isEmpty());
    // Differences are exact in decimal.
    discount->setText("0.1");
    cash->setText("100.2");
    // The new discount overwrites the 90 typed above: 100 - 0.1 = 99.9. The change is then 100.2 -
    // 99.9, which plain double arithmetic would put slightly below 0.3.
    QCOMPARE(received->text(), QString("99.9"));
    QCOMPARE(change->text(), QString("0.3"));
    discount->setText("-");

    // Confirming with a bad discount writes nothing and keeps the dialog.
    f.tick(f.addLine("网络费", 100));
    // A ticked line is waiting, so the refusal can only be due to the discount and not to an empty
    // selection.
    QVERIFY(!dlg.confirm());
    QCOMPARE(f.env.prompter.last(), QString("message:折扣金额必须是数字！"));
    QCOMPARE(f.env.count("zf_fjsfmxb") + f.env.count("zf_fjsfhzb") + f.env.count("zf_cwb"), 0);
    QVERIFY(!dlg.settlement());
    // Rejected is also the value a QDialog starts with, so this shows that confirm() did not
    // accept the dialog.
    QCOMPARE(dlg.result(), int(QDialog::Rejected));
}

// Follows the whole path from the window: ticks, dialog, stored receipt, print question, closing
// message and the refreshed line list.
void TestSettlement::windowSettlesWithDiscount()
{
    ChargeFixture f;
    const qint64 a = f.addLine("押金", 500);
    const qint64 b = f.addLine("水费", 100);
    const qint64 c = f.addLine("网络费", 50);
    TFormfjsf w(f.env.ctx, f.ho);
    w.show();
    w.toggleTick(0);
    w.toggleTick(1);
    f.env.prompter.answers = {false};  // no print
    // The checks inside the callback prove nothing if it never runs. This flag shows that it ran
    // and that the dialog was the settlement one.
    bool sawDialog = false;
    // The callback has to be registered before settle(), which blocks while the modal dialog is
    // open. Everything the operator would do in the dialog happens in here.
    onModal([&](QDialog* d) {
        sawDialog = qobject_cast<TFormjsgl*>(d) != nullptr;
        QCOMPARE(d->findChild<QLineEdit*>("Edit1")->text(), QString("600"));
        QCOMPARE(d->findChild<QLineEdit*>("editfjbh")->text(), QString("A101"));
        d->findChild<QLineEdit*>("Edit2")->setText("10");
        d->findChild<QLineEdit*>("Edit6")->setText("月初收费");
        d->findChild<QPushButton*>("BitBtn1")->click();
    });
    w.settle();
    QVERIFY(sawDialog);
    QCOMPARE(f.env.prompter.log, (QStringList{"ask:您确定要打印单据吗？", "message:收费成功！"}));
    // SQLite writes a REAL with its decimal when joining text, hence "600.0". The amounts are 500
    // + 100 = 600, less 10, which leaves 590.
    QCOMPARE(f.str("select ysfje||'/'||zkje||'/'||ssje from zf_fjsfhzb"), QString("600.0/10.0/590.0"));
    QCOMPARE(f.str("select je||bzsm from zf_cwb"), QString("590.0月初收费"));
    // The room holds the full deposit of 500. The discount of 10 lowers the receipt, not the
    // deposit.
    QCOMPARE(f.str("select yjje from zf_fjb where fjbh='A101'"), QString("500"));
    QCOMPARE(f.str(QString("select sfsf from zf_fjsfmxlsb where iid=%1").arg(a)), QString("是"));
    QCOMPARE(f.str(QString("select sfsf from zf_fjsfmxlsb where iid=%1").arg(b)), QString("是"));
    QCOMPARE(f.str(QString("select sfsf||sfxz from zf_fjsfmxlsb where iid=%1").arg(c)), QString("否0"));
    QCOMPARE(w.lineGrid()->rowCount(), 1);
    QCOMPARE(w.totalText(), QString("50"));
    QVERIFY(f.env.printer->calls.isEmpty());
}

// Preparing stores its changes before the dialog appears, so cancelling cannot take them back.
// What cancelling does prevent is a receipt, a payment and the reset of the room.
void TestSettlement::windowCancelKeepsLines()
{
    ChargeFixture f;
    f.addLine("房租租金", 800, {{"tzbz", "1"}, {"sflx", "房租租金"}, {"yf", 1}});
    f.addLine("水费", 30);
    TFormfjsf w(f.env.ctx, f.ho);
    w.show();
    w.toggleTick(1);
    onModal([](QDialog* d) {
        // Just the water line was ticked by hand. The check-out adds the rent, so the dialog opens
        // with 800 + 30 = 830.
        QCOMPARE(d->findChild<QLineEdit*>("Edit1")->text(), QString("830"));
        d->findChild<QPushButton*>("BitBtn2")->click();
    });
    w.settle();
    QVERIFY(f.env.prompter.log.isEmpty());
    QCOMPARE(f.env.count("zf_fjsfhzb"), 0);
    // Ticks of the check-out and the rent month stay stored; the room stays let.
    QCOMPARE(f.env.count("zf_fjsfmxlsb", "sfxz=1 and sfsf='否'"), 2);
    // The month went from 1 to 5, the month of the fixture's day, although nothing was paid.
    QCOMPARE(f.str("select yf from zf_fjsfmxlsb where sflx='房租租金'"), QString("5"));
    QCOMPARE(f.str("select fjzt from zf_fjb where fjbh='A101'"), QString("出租"));
    QCOMPARE(w.lineGrid()->rowCount(), 2);
}

// The receipt cannot be printed after it was stored: no template, or the
// disk full when its page keys are written. The message says the charge
// stands (not that it was not done), and the lines are paid.
void TestSettlement::printFailureAfterCommitKeepsReceipt_data()
{
    QTest::addColumn<bool>("fullDisk");
    QTest::addColumn<QString>("cause");
    // The cause is left empty here, so this row checks the fixed opening of the message and
    // accepts any reason after it.
    QTest::newRow("no template") << false << QString();
    // The expected text stops at the opening quote, because the folder name that follows depends
    // on the run.
    QTest::newRow("disk full as it prints") << true << QString("磁盘已满。请在数据文件夹“");
}

void TestSettlement::printFailureAfterCommitKeepsReceipt()
{
    QFETCH(bool, fullDisk);
    QFETCH(QString, cause);
    ChargeFixture f;
    f.env.settings->strdysd = "1";  // template layout, but no template installed
    std::unique_ptr<SmallDisk> disk;
    if (fullDisk) {
        // The database moves to the small disk before the line is added and the window opened.
        // Without such a mount there is nothing to fill, and the row is skipped.
        disk = databaseOnSmallDisk(f.env.db, "test-key");
        if (!disk)
            QSKIP("no tmpfs mount here");
    }
    // Locals are destroyed in reverse order, so this guard runs before disk goes away. The
    // database is then closed while the disk under it still exists.
    const auto closeFirst = qScopeGuard([&] { f.env.db.close(); });
    OnFirstAskPrompter prompter;
    // The first question is the one about printing, and it comes after the receipt is committed.
    // Filling the disk at that moment lets the charge be saved and makes just the printing fail.
    if (disk)
        prompter.then = [&] { disk->fill("filler"); };
    f.env.ctx.prompter = &prompter;
    f.tick(f.addLine("网络费", 50));
    TFormfjsf w(f.env.ctx, f.ho);
    w.show();
    w.toggleTick(0);
    prompter.answers = {true};  // print
    onModal([](QDialog* d) { d->findChild<QPushButton*>("BitBtn1")->click(); });
    StderrCapture err;
    w.settle();
    // Exactly three entries: the question, the error about printing, and the success message. The
    // failed print must not suppress the last one.
    QCOMPARE(prompter.log.size(), 3);
    QCOMPARE(prompter.log[0], QString("ask:您确定要打印单据吗？"));
    QVERIFY2(prompter.log[1].startsWith("error:收费已保存，但单据没有打印出来：" + cause)
                 && !prompter.log[1].contains("刚才的操作"),
             qPrintable(prompter.log[1]));
    QCOMPARE(prompter.log[2], QString("message:收费成功！"));
    QVERIFY(f.env.printer->files.isEmpty());
    // Stored and paid: it cannot be charged a second time.
    QCOMPARE(f.env.count("zf_fjsfhzb"), 1);
    QCOMPARE(f.env.count("zf_cwb"), 1);
    QCOMPARE(pendingCount(f.env.db, "A101"), 0);
    // With no line left the total is blank, not "0".
    QCOMPARE(w.totalText(), QString());
}

// The class is declared in this source file, so its moc output has to be included at the end.
// QTEST_MAIN also sets up the application object that the windows and dialogs need.
QTEST_MAIN(TestSettlement)
#include "tst_settlement.moc"
