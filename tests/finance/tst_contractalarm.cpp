/*
 * Checks the alarm for rented rooms whose contract is about to end, from the typed lead days to
 * the reminder sent to the tenant. A room's alarm date is its end date minus the lead days; the
 * room is listed once that date is not after today, and the date is kept in zf_fjb.cxhtdqrq. Some
 * tests call contractalarm directly, others click through TFormhtdqcx and read its grid, its
 * labels and the recorded prompts. Tests that touch the database build their own environment, so
 * none relies on rows left by another.
 */
#include "app/tformmain.h"
#include "common/ui/gridview.h"
#include "common/ui/smsfailurepanel.h"
#include "finance/contractalarm.h"
#include "finance/ui/tformhtdqcx.h"
#include "register/ui/tformdxts.h"
#include "support/fakes.h"
#include "support/fakesmsmodem.h"
#include "support/modal.h"
#include "db/resultrows.h"
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>
#include <sqlite3.h>

using namespace lk;
using lk::test::child;

namespace {

// Nine rooms around the boundaries: seven rented, one vacant, one reserved. The last two ended
// long ago, so only their state can keep them out of the list.
struct Fixture {
    test::TestEnv env;
    Fixture()
    {
        // Today is 2024-05-01.
        const qint64 t1 = test::insertRow(
            env.db, "zf_fkxxb", {{"fkxm", QStringLiteral("甲")}, {"sjhm", "13100000001"}, {"dhhm", "0755-1"}});
        // A second tenant with the same name and another phone: a lookup by name instead of fkiid
        // could show the wrong number.
        test::insertRow(env.db, "zf_fkxxb", {{"fkxm", QStringLiteral("甲")}, {"sjhm", "13100000009"}});
        room("today", QStringLiteral("已租"), "2024-05-01", t1, QStringLiteral("甲"));
        room("tomorrow", QStringLiteral("已租"), "2024-05-02");
        room("in5", QStringLiteral("已租"), "2024-05-06");
        room("in100", QStringLiteral("已租"), "2024-08-09");
        room("in101", QStringLiteral("已租"), "2024-08-10");
        room("ended", QStringLiteral("已租"), "2024-01-31");
        room("noend", QStringLiteral("已租"), QString());
        room("vacant", QStringLiteral("空闲"), "2024-01-01");
        room("reserved", QStringLiteral("预订"), "2024-01-01");
        // The marker is not a date, so a room that still holds it was not written by the code
        // under test.
        env.db.execRaw("update zf_fjb set cxhtdqrq='untouched'");
    }
    void room(const QString& no, const QString& state, const QString& end, qint64 fkiid = 0, const QString& name = {})
    {
        QVariantMap v{{"fjbh", no}, {"fjzt", state}, {"fkiid", fkiid}, {"fkxm", name}};
        // A missing end date goes in as an invalid QVariant and not as empty text, so noend stands
        // for a contract without an end date.
        v.insert("htdqrq", end.isEmpty() ? QVariant() : QVariant(end));
        test::insertRow(env.db, "zf_fjb", v);
    }
};

QStringList rooms(const std::shared_ptr<const ResultSet>& rs)
{
    // A null result gives an empty list and so compares equal to "no rooms".
    QStringList out;
    for (int i = 0; rs && i < rs->size(); ++i)
        out << Record(rs, i).asString("fjbh");
    return out;
}

}  // namespace

class TstContractAlarm : public QObject {
    Q_OBJECT

private slots:
    void leadDaysAsTyped_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("days");  // -9999: refused
        QTest::newRow("empty") << "" << 1;
        QTest::newRow("0") << "0" << 0;
        QTest::newRow("1") << " 1 " << 1;
        QTest::newRow("100") << "100" << 100;
        QTest::newRow("negative") << "-3" << -3;
        QTest::newRow("x") << "x" << -9999;
        QTest::newRow("fraction") << "1.5" << -9999;
        // Being a whole number is not enough: the accepted range ends somewhere between 100 and
        // 1000000.
        QTest::newRow("too many") << "1000000" << -9999;
    }
    void leadDaysAsTyped()
    {
        QFETCH(QString, text);
        QFETCH(int, days);
        const auto d = contractalarm::leadDays(text);
        QCOMPARE(d.value_or(-9999), days);
    }

    void listedRoomsByLeadDays_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<QString>("message");
        const QStringList base{"today", "ended", "noend"};
        QTest::newRow("0") << "0" << base << "";
        QTest::newRow("1") << "1" << QStringList{"today", "tomorrow", "ended", "noend"} << "";
        QTest::newRow("empty is 1") << "" << QStringList{"today", "tomorrow", "ended", "noend"} << "";
        // 2024-08-09 minus 100 days is 2024-05-01, so in100 is just due; in101 falls on 2024-05-02
        // and stays out.
        QTest::newRow("100, not in the list")
            << "100" << QStringList{"today", "tomorrow", "in5", "in100", "ended", "noend"} << "";
        QTest::newRow("x") << "x" << QStringList{} << "error:“x”不是有效的天数，请输入整数！";
    }
    void listedRoomsByLeadDays()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, listed);
        QFETCH(QString, message);
        Fixture f;
        TFormhtdqcx w(f.env.ctx, nullptr);
        QCOMPARE(w.leadDaysBox()->currentText(), QString("1"));
        QCOMPARE(w.grid()->rowCount(), 0);  // no list before "查询"
        // Typing 100 works only while the box is editable: a QComboBox that is not editable
        // ignores setCurrentText for a text missing from its items.
        w.leadDaysBox()->setCurrentText(typed);
        QTest::mouseClick(child<QPushButton>(&w, "spSkinButton2"), Qt::LeftButton);
        QCOMPARE(rooms(w.grid()->result()), listed);
        if (message.isEmpty()) {
            QVERIFY(f.env.prompter.log.isEmpty());
            QCOMPARE(w.countText(), QString::number(listed.size()));
        } else {
            QCOMPARE(f.env.prompter.last(), message);
            QCOMPARE(f.env.count("zf_fjb", "cxhtdqrq = 'untouched'"), 9);  // nothing written
        }
        // Vacant and reserved rooms are never listed nor changed.
        QCOMPARE(f.env.count("zf_fjb", "fjzt <> '已租' and cxhtdqrq = 'untouched'"), 2);
    }

    void alarmDatesWritten()
    {
        Fixture f;
        contractalarm::run(f.env.db, 5, f.env.clock.day);
        QCOMPARE(f.env.scalar("select cxhtdqrq from zf_fjb where fjbh='in5'"), QString("2024-05-01"));
        // Without an end date the count starts at 1899-12-30, and five days before that is
        // 1899-12-25.
        QCOMPARE(f.env.scalar("select cxhtdqrq from zf_fjb where fjbh='noend'"), QString("1899-12-25"));
        QCOMPARE(f.env.scalar("select cxhtdqrq from zf_fjb where fjbh='today'"), QString("2024-04-26"));
        // A negative lead moves the alarm date later: 2024-01-31 plus 1000 days is long after
        // 2020-01-01, while 1899-12-30 plus 1000 days is still in 1902. Only noend is left.
        const auto none = contractalarm::run(f.env.db, -1000, QDate(2020, 1, 1));
        QCOMPARE(rooms(none), QStringList({"noend"}));
        // The same lead again writes no row; the dates stay as they are.
        contractalarm::run(f.env.db, 5, f.env.clock.day);
        // SQLite counts every row changed since the connection was opened, even one updated to the
        // same value. An equal number after the next run therefore shows that no update touched a
        // row. The count is taken after a run with lead 5, because the run with -1000 used other
        // dates.
        const int written = sqlite3_total_changes(f.env.db.handle());
        contractalarm::run(f.env.db, 5, f.env.clock.day);
        QCOMPARE(sqlite3_total_changes(f.env.db.handle()), written);
        QCOMPARE(f.env.scalar("select cxhtdqrq from zf_fjb where fjbh='in5'"), QString("2024-05-01"));
    }

    void navigationButtonOpensItWithoutARightsTest()
    {
        test::TestEnv env;
        TFormmain w(env.ctx);
        w.navigate("spSkinButton8");
        // The window is looked up by its class name; the empty log then shows that no prompt came
        // up on the way.
        QVERIFY(qobject_cast<TFormhtdqcx*>(w.openWindow("TFormhtdqcx")));
        QVERIFY(env.prompter.log.isEmpty());
    }

    void nothingFoundSaysSo()
    {
        test::TestEnv env;
        TFormhtdqcx w(env.ctx, nullptr);
        QTest::mouseClick(child<QPushButton>(&w, "spSkinButton2"), Qt::LeftButton);
        QCOMPARE(env.prompter.last(), QString("message:没有您需要查询的数据！"));
        QCOMPARE(w.countText(), QString("0"));
    }

    void contactLineAndRemindersReachTheTenant()
    {
        Fixture f;
        // Declared before the window, so the modem outlives it.
        test::FakeSmsModem modem;
        f.env.ctx.sms = &modem;
        f.env.db.smsReady = true;
        f.env.settings->strdxnr = QStringLiteral("合同即将到期，请来续签");
        TFormhtdqcx w(f.env.ctx, nullptr);
        // Lead 0 lists today, ended and noend in this order, so row 0 is the one room that has a
        // tenant id.
        w.leadDaysBox()->setCurrentText("0");
        QTest::mouseClick(child<QPushButton>(&w, "spSkinButton2"), Qt::LeftButton);
        w.resize(1000, 600);
        w.show();
        // The click position comes from visualRect, which needs a window that is shown and laid
        // out.
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QTest::mouseClick(w.grid()->viewport(), Qt::LeftButton, {},
                          w.grid()->visualRect(w.grid()->model()->index(0, 4)).center());
        QCOMPARE(w.contactLabel()->text(), QString("用户联系方式:0755-1   13100000001"));

        // The handler is set before the click, since the dialog has to be answered while that
        // click is still being handled.
        test::onModal([](QDialog* d) {
            QTest::mouseClick(child<QRadioButton>(d, "rbb2"), Qt::LeftButton);
            QTest::mouseClick(child<QPushButton>(d, "BitBtn1"), Qt::LeftButton);
        });
        QTest::mouseClick(child<QPushButton>(&w, "spSkinButton10"), Qt::LeftButton);
        QCOMPARE(modem.sent.size(), 1);
        QCOMPARE(modem.sent[0].mobile, QString("13100000001"));
        // Three rooms are listed but one reminder is sent: the two rooms without a tenant each
        // leave a line with nothing on either side of the semicolon.
        QCOMPARE(w.smsFailures()->lines(), QStringList({SmsFailurePanel::heading(), ";", ";"}));
        QCOMPARE(f.env.prompter.last(), QString("message:发送完成！"));
    }
};

// The test class is defined in this source file, so its moc output has to be included below or the
// Q_OBJECT parts would not link.
QTEST_MAIN(TstContractAlarm)
#include "tst_contractalarm.moc"
