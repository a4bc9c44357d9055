/*
 * Tests reserving a room: the checks before saving, the rows a reservation writes, their removal,
 * and the window on top of them. save() returns a refusal or nothing, and throws when the database
 * fails; on success it writes the reservation, a deposit line and a receipt total that share one
 * serial, and marks the room. remove() has to undo exactly that set. The first tests call these
 * functions directly on a Fixture, later ones drive TFormfjyd through its buttons, and the last
 * one checks the page layout of the voucher.
 */
#include "app/tformmain.h"
#include "common/ui/gridview.h"
#include "leasing/boardactions.h"
#include "register/reservations.h"
#include "register/tformyddy.h"
#include "register/ui/tformfjyd.h"
#include "support/fakes.h"
#include "support/modal.h"
#include "base/errors.h"
#include <QComboBox>
#include <QLineEdit>
#include <QPdfWriter>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

using namespace lk;
using namespace lk::reservations;
using lk::test::child;

namespace {

// Gives a test one free room, 101, one let room, 102, and the area 东区. The operator id is set
// because it becomes part of the receipt serial that several tests compare literally.
struct Fixture {
    test::TestEnv env;
    Fixture()
    {
        env.db.currentOperatorId = "007";
        room("101", "空闲");
        room("102", "已租");
        test::insertRow(env.db, "zf_fjfzszb", {{"fzbz", QStringLiteral("所属区域")}, {"fznr", QStringLiteral("东区")}});
    }
    // Inserts the row directly, which allows a state such as 已租 without going through a tenancy.
    // The reservation state starts as free in both rooms.
    void room(const QString& no, const QString& state)
    {
        test::insertRow(env.db, "zf_fjb",
                        {{"fjbh", no}, {"fjmc", "R" + no}, {"fjzt", state}, {"fjydzt", QStringLiteral("空闲")}});
    }
    // A reservation that passes all checks, so a test can change one field and know that the
    // outcome is due to it. The values are positional and must follow the order of the members in
    // Input.
    Input input(const QString& no = "101") const
    {
        return Input{no,
                     "R" + no,
                     "2024-06-01",
                     "2024-12-31",
                     "500",
                     "13700000000",
                     QStringLiteral("先付定"),
                     QStringLiteral("东区")};
    }
    QString row(const QString& sql) { return env.scalar(sql); }
};

}  // namespace

class TstReservations : public QObject {
    Q_OBJECT

private slots:
    // Each row breaks one field of a valid reservation and names the expected message and the
    // field that should get the focus.
    void refusals_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("focus");
        QTest::newRow("room") << "fjbh"
                              << ""
                              << "房间编号不能为空！" << int(Field::RoomNo);
        QTest::newRow("start") << "ksrq"
                               << ""
                               << "租期开始日期不能为空！" << int(Field::StartDate);
        // A lone space counts as empty and gets the same message as a missing date.
        QTest::newRow("end") << "jsrq"
                             << " "
                             << "租期结束日期不能为空！" << int(Field::EndDate);
        QTest::newRow("area") << "ssqy"
                              << ""
                              << "所属区域不能为空！" << int(Field::Area);
        // There is no month 13. The message for a malformed date serves both dates and names no
        // field, hence Field::None.
        QTest::newRow("start not a date") << "ksrq"
                                          << "2024-13-01"
                                          << "日期格式不对！" << int(Field::None);
        QTest::newRow("end not a date") << "jsrq"
                                        << "abc"
                                        << "日期格式不对！" << int(Field::None);
        QTest::newRow("phone") << "tell"
                               << ""
                               << "联系电话不能为空！" << int(Field::Phone);
        QTest::newRow("deposit text") << "yj"
                                      << "5x"
                                      << "押金必须是数字！" << int(Field::Deposit);
        QTest::newRow("deposit huge") << "yj"
                                      << "1000000000000"
                                      << "押金金额太大！" << int(Field::Deposit);
        // One day before the default start of 2024-06-01, the nearest date that must be refused.
        QTest::newRow("end before start") << "jsrq"
                                          << "2024-05-31"
                                          << "租期结束日期不能早于租期开始日期！" << int(Field::EndDate);
        QTest::newRow("negative deposit") << "yj"
                                          << "-5"
                                          << "押金不能为负数！" << int(Field::Deposit);
        QTest::newRow("line break in the room number") << "fjbh"
                                                       << "10\n1"
                                                       << "房屋编号不能含有换行或控制字符！" << int(Field::RoomNo);
        QTest::newRow("room number too long") << "fjbh" << QString(10000, QLatin1Char('1'))
                                              << "房屋编号不能超过20个字符！" << int(Field::RoomNo);
        QTest::newRow("control character in the phone") << "tell"
                                                        << "137\u0007"
                                                        << "联系电话不能含有换行或控制字符！" << int(Field::Phone);
        // 256 characters is one more than the limit, so this tests the boundary itself.
        QTest::newRow("note too long") << "bz" << QString(256, QChar(u'注')) << "备注不能超过255个字符！"
                                       << int(Field::Note);
        // The fixture has room 102 as let. The two last cases need the database, unlike the ones
        // above that judge the text alone.
        QTest::newRow("let room") << "fjbh"
                                  << "102"
                                  << "此房间已经出租,不能预定！" << int(Field::RoomNo);
        QTest::newRow("room not in the register") << "fjbh"
                                                  << "999"
                                                  << "此房间编号不存在,不能预定！" << int(Field::RoomNo);
    }
    void refusals()
    {
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(QString, message);
        QFETCH(int, focus);
        Fixture f;
        Input in = f.input();
        // Maps the names used in the table to the members of this one Input, so that a single
        // assignment can replace any of them. A new field in the table needs an entry here,
        // because an unknown name would yield a null pointer.
        QHash<QString, QString*> fields{{"fjbh", &in.fjbh}, {"ksrq", &in.ksrq}, {"jsrq", &in.jsrq},
                                        {"ssqy", &in.ssqy}, {"tell", &in.tell}, {"yj", &in.yj},
                                        {"bz", &in.bz}};
        *fields.value(field) = value;
        const auto r = save(f.env.db, in, f.env.clock.day);
        QVERIFY(r);
        QCOMPARE(r->message, message);
        QCOMPARE(int(r->field), focus);
        // The sum over the three tables is zero only if none of them got a row, so a refusal must
        // come before the first write.
        QCOMPARE(f.env.count("zf_ydb") + f.env.count("zf_fjsfmxb") + f.env.count("zf_fjsfhzb"), 0);
        QCOMPARE(f.row("select fjzt from zf_fjb where fjbh='102'"), QString("已租"));
    }

    // A tenancy may end on the day it starts: only an end before the start is refused.
    void endOnTheStartDayIsTaken()
    {
        Fixture f;
        Input in = f.input();
        // Both dates become 2024-06-01. Together with the refusal of 2024-05-31 this pins the
        // comparison to strictly earlier.
        in.jsrq = in.ksrq;
        const auto r = save(f.env.db, in, f.env.clock.day);
        QVERIFY2(!r, qPrintable(r ? r->message : QString()));
        QCOMPARE(f.row("select ksrq||'|'||jsrq from zf_ydb"), QString("2024-06-01|2024-06-01"));
    }

    // A number typed instead of picked leaves the name empty: the voucher
    // and the deposit receipt still name the room.
    void typedNumberTakesTheRoomsName()
    {
        Fixture f;
        Input in = f.input();
        in.fjmc.clear();
        QVERIFY(!save(f.env.db, in, f.env.clock.day));
        // The name R101 can only come from the room's own record, since the input had none, and it
        // has to reach all three tables.
        QCOMPARE(f.row("select fjmc from zf_ydb"), QString("R101"));
        QCOMPARE(f.row("select fjmc from zf_fjsfmxb"), QString("R101"));
        QCOMPARE(f.row("select fjmc from zf_fjsfhzb"), QString("R101"));
    }

    // Compares complete rows, joined into one text. In SQL a null makes the whole concatenation
    // null, so these comparisons also require that none of the listed columns is null.
    void savesTheExactRows()
    {
        Fixture f;
        QVERIFY(!save(f.env.db, f.input(), f.env.clock.day));
        QCOMPARE(
            f.row(
                "select fjbh||'|'||fjmc||'|'||ksrq||'|'||jsrq||'|'||yj||'|'||djrq||'|'||czy||'|'||tell||'|'||bz||'|'||ssqy"
                " from zf_ydb"),
            QString("101|R101|2024-06-01|2024-12-31|500.0|2024-05-01|admin|13700000000|先付定|东区"));
        // Both the room's state and its reservation state change; the room was 空闲 in both before.
        QCOMPARE(f.row("select fjzt||fjydzt from zf_fjb where fjbh='101'"), QString("预订预订"));
        const QString serial = f.row("select zdlsh from zf_ydb");
        // Built from SF, the day 240501, the operator id 007 and a five-digit counter starting at
        // 00001.
        QCOMPARE(serial, QString("SF24050100700001"));
        // The deposit is booked as one unit at 500, with no discount and the meter readings at
        // zero. There is no tenant yet, so fkiid is 0 and the phone number takes the place of the
        // name.
        QCOMPARE(
            f.row(
                "select zdlsh||'|'||sgdh||'|'||fjbh||'|'||fjmc||'|'||fjlx||'|'||sflx||'|'||fymc||'|'||scdbsl||'|'||"
                "bcdbsl||'|'||scsbsl||'|'||bcsbsl||'|'||sl||'|'||dj||'|'||ysfje||'|'||zkje||'|'||ssje||'|'||czy||'|'||"
                "jzrq||'|'||sfrq||'|'||nf||'|'||yf||'|'||fkiid||'|'||fkxm||'|'||ssqy||'|'||its||'|'||sjhm from zf_fjsfmxb"),
            serial
                + "||101|R101||押金|押金|0.0|0.0|0.0|0.0|1.0|500.0|500.0|0.0|500.0|admin|2024-05-01|2024-05-01|"
                  "2024|5|0|13700000000|东区|0|13700000000");
        // The total carries the same serial and amounts as the line, and that serial ties the two
        // rows to the reservation.
        QCOMPARE(
            f.row("select zdlsh||'|'||sgdh||'|'||fjbh||'|'||fjmc||'|'||fjlx||'|'||ysfje||'|'||zkje||'|'||ssje||'|'||"
                  "czy||'|'||jzrq||'|'||nf||'|'||yf||'|'||fkiid||'|'||fkxm||'|'||ssqy||'|'||sjhm from zf_fjsfhzb"),
            serial + "||101|R101||500.0|0.0|500.0|admin|2024-05-01|2024|5|0|13700000000|东区|13700000000");
        QCOMPARE(f.env.count("zf_cwb"), 0);  // no book entry for a reservation
        QCOMPARE(depositTotal(f.env.db), 500.0);

        // One reservation per room.
        const auto again = save(f.env.db, f.input(), f.env.clock.day);
        // The same input was accepted a moment ago, so only the existing reservation can be the
        // cause of this refusal.
        QVERIFY(again);
        QCOMPARE(again->message, QString("此房间存在预定记录,不能保存！"));
    }

    void emptyDepositIsZeroEverywhere()
    {
        Fixture f;
        Input in = f.input();
        // An empty deposit is allowed. It must be stored as 0 in all three tables, neither refused
        // as a non-number nor left null.
        in.yj = "";
        QVERIFY(!save(f.env.db, in, f.env.clock.day));
        QCOMPARE(f.row("select yj from zf_ydb"), QString("0"));
        QCOMPARE(f.row("select ssje from zf_fjsfmxb"), QString("0"));
        QCOMPARE(f.row("select ssje from zf_fjsfhzb"), QString("0"));
        QCOMPARE(depositTotal(f.env.db), 0.0);
    }

    void aFailedWriteLeavesNothing()
    {
        Fixture f;
        // The trigger makes the insert into the receipt total fail, although the input passes all
        // checks.
        f.env.db.execRaw("create trigger nohz before insert on zf_fjsfhzb begin select raise(abort, 'disk full'); end");
        // A database failure arrives as an exception, unlike a refusal, which is returned.
        QVERIFY_THROWS_EXCEPTION(AppError, save(f.env.db, f.input(), f.env.clock.day));
        // Whatever was written before the failure has to be rolled back, including the room's
        // state checked next. This requires all writes of a save to be in one transaction.
        QCOMPARE(f.env.count("zf_ydb") + f.env.count("zf_fjsfmxb"), 0);
        QCOMPARE(f.row("select fjzt from zf_fjb where fjbh='101'"), QString("空闲"));
    }

    void deleteRemovesExactlyItsOwnReceipt()
    {
        Fixture f;
        // Same phone, day and room: an earlier, converted reservation of the
        // room and a tenant's own receipt.
        for (const char* serial : {"SF24050100700001", "SF24050100700002"}) {
            // These rows agree with the coming reservation's receipt in room, day, phone and
            // fkiid, so nothing but the serial tells them apart.
            test::insertRow(f.env.db, "zf_fjsfmxb",
                            {{"zdlsh", serial},
                             {"fjbh", "101"},
                             {"fymc", QStringLiteral("押金")},
                             {"jzrq", "2024-05-01"},
                             {"sjhm", "13700000000"},
                             {"fkiid", 0},
                             {"ssje", 80.0}});
            test::insertRow(f.env.db, "zf_fjsfhzb",
                            {{"zdlsh", serial},
                             {"fjbh", "101"},
                             {"jzrq", "2024-05-01"},
                             {"sjhm", "13700000000"},
                             {"fkiid", 0},
                             {"ssje", 80.0}});
        }
        QVERIFY(!save(f.env.db, f.input(), f.env.clock.day));
        const QString serial = f.row("select zdlsh from zf_ydb");
        // The counters 1 and 2 are taken by the rows above, so the new reservation gets 3.
        QCOMPARE(serial, QString("SF24050100700003"));
        remove(f.env.db, f.row("select iid from zf_ydb").toLongLong());
        QCOMPARE(f.env.count("zf_ydb"), 0);
        // The two older receipts must survive; the check on the serial below then shows that the
        // missing one is the reservation's own.
        QCOMPARE(f.env.count("zf_fjsfmxb"), 2);
        QCOMPARE(f.env.count("zf_fjsfhzb"), 2);
        QCOMPARE(f.env.count("zf_fjsfmxb", "zdlsh = '" + serial + "'"), 0);
        // With its reservation gone the room is free again in both states.
        QCOMPARE(f.row("select fjzt||fjydzt from zf_fjb where fjbh='101'"), QString("空闲空闲"));
    }

    // A reservation from before serials were kept finds its deposit receipt
    // by the phone, the day it was registered and the room; a tenant's
    // receipt of that day stays.
    void deleteOfAReservationWithoutSerial()
    {
        Fixture f;
        QVERIFY(!save(f.env.db, f.input(), f.env.clock.day));
        // Without the serial, the receipt has to be found by its other values.
        f.env.db.execRaw("update zf_ydb set zdlsh = null");
        // The same room, day and phone as the reservation's receipt. The difference that protects
        // this row is fkiid 5, where a reservation's receipt has 0.
        test::insertRow(f.env.db, "zf_fjsfmxb",
                        {{"zdlsh", "SF24050100100009"},
                         {"fjbh", "101"},
                         {"fymc", QStringLiteral("押金")},
                         {"jzrq", "2024-05-01"},
                         {"sjhm", "13700000000"},
                         {"fkiid", 5},
                         {"ssje", 80.0}});
        QCOMPARE(f.env.count("zf_fjsfmxb"), 2);
        remove(f.env.db, f.row("select iid from zf_ydb").toLongLong());
        // Only the tenant's serial is left, so the right one of the two lines was removed.
        QCOMPARE(f.row("select group_concat(zdlsh) from zf_fjsfmxb"), QString("SF24050100100009"));
        QCOMPARE(f.env.count("zf_fjsfhzb"), 0);
    }

    void deletingNeverFreesALetRoom()
    {
        Fixture f;
        QVERIFY(!save(f.env.db, f.input(), f.env.clock.day));
        // The room is let while the reservation is still there. Deleting must then reset only the
        // reservation state and leave 已租 alone.
        f.env.db.execRaw("update zf_fjb set fjzt='已租' where fjbh='101'");
        remove(f.env.db, f.row("select iid from zf_ydb").toLongLong());
        QCOMPARE(f.row("select fjzt||fjydzt from zf_fjb where fjbh='101'"), QString("已租空闲"));
    }

    void boardConvertsAReservationMadeHere()
    {
        Fixture f;
        QVERIFY(!save(f.env.db, f.input(), f.env.clock.day));
        leasing::convertReservation(f.env.db, f.env.clock.day, "101");
        QCOMPARE(f.env.count("zf_ydb"), 0);
        // The deposit line of 500 stays and an opposite line of -500 is added, so the room's lines
        // sum to zero. The next check confirms that this is one booking and not a deletion.
        QCOMPARE(f.row("select sum(ssje) from zf_fjsfmxb where fjbh='101'"), QString("0"));
        QCOMPARE(f.env.count("zf_fjsfmxb", QStringLiteral("fymc='定金' and ssje=-500")), 1);
    }

    // One pass through the window: pick a room, fill in the rest, preview the voucher, save,
    // provoke a refusal, then delete. The steps build on each other, so their order matters.
    void windowSavesDeletesAndPrintsTheVoucher()
    {
        Fixture f;
        // Company name, phone, address and closing words are read from the settings when printing,
        // so they must be in place before the preview.
        f.env.db.execRaw(
            "update zf_dyszb set gsmc='栖木物业', gsdh='电话:0755-8888', gsdz='地址:深圳', gsqt='谢谢惠顾', zleft=40");
        // The choice is prepared before the button is clicked, because the fake answers as soon as
        // it is called.
        f.env.roomPicker.chooseWhere("fjbh", "101");
        TFormfjyd w(f.env.ctx, nullptr);
        QCOMPARE(w.totalText(), QString("0"));
        // The start date is preset to the day of the test clock.
        QCOMPARE(child<QLineEdit>(&w, "Edit3")->text(), QString("2024-05-01"));

        QTest::mouseClick(child<QPushButton>(&w, "spSkinButton13"), Qt::LeftButton);
        QCOMPARE(child<QLineEdit>(&w, "Edit1")->text(), QString("101"));
        QCOMPARE(child<QLineEdit>(&w, "Edit2")->text(), QString("R101"));
        child<QLineEdit>(&w, "Edit4")->setText("2024-11-30");
        child<QLineEdit>(&w, "Edit5")->setText("300");
        child<QLineEdit>(&w, "Edit7")->setText("13700000000");
        child<QLineEdit>(&w, "Edit8")->setText(QStringLiteral("周末看房"));
        child<QComboBox>(&w, "ComboBox1")->setCurrentText(QStringLiteral("东区"));

        // The voucher shows what is typed, before saving.
        QTest::mouseClick(child<QPushButton>(&w, "spSkinButton5"), Qt::LeftButton);
        QCOMPARE(f.env.printer->calls, QStringList({"preview:预租凭证表"}));
        // Copies the PDF to a directory for viewing, only when the variable is set; the checks do
        // not depend on it.
        if (const QString keep = qEnvironmentVariable("LK_KEEP_PDF"); !keep.isEmpty())
            QFile::copy(f.env.printer->files.last(), keep + "/voucher.pdf");
        if (const QString keep = qEnvironmentVariable("LK_KEEP_PNG"); !keep.isEmpty()) {
            w.resize(1000, 700);
            w.grab().save(keep + "/tformfjyd.png");
        }
        // The reservation has not been saved yet, so these texts can only come from the fields of
        // the window.
        const QString pdf = f.env.printer->lastPdfText();
        for (const QString s :
             {"栖木物业", "预租凭证表", "房间编号:101", "房间名称:R101", "已收预租金:300", "操作员:admin",
              "打印时间:2024-05-01 10:00:00", "周末看房", "电话:0755-8888", "地址:深圳", "谢谢惠顾"})
            QVERIFY2(pdf.contains(s), qPrintable(s + " not in\n" + pdf));

        QTest::mouseClick(child<QPushButton>(&w, "spSkinButton8"), Qt::LeftButton);
        QVERIFY(f.env.prompter.log.isEmpty());
        QCOMPARE(w.grid()->rowCount(), 1);
        QCOMPARE(w.totalText(), QString("300"));
        // A successful save empties the form and presets the date again, ready for the next entry.
        QVERIFY(child<QLineEdit>(&w, "Edit1")->text().isEmpty());
        QCOMPARE(child<QLineEdit>(&w, "Edit3")->text(), QString("2024-05-01"));

        // A refusal says why and focuses the field.
        w.show();
        // The focus can only be checked in a shown window.
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // The form was emptied by the save, so this second click fails at the first check, the
        // room number.
        QTest::mouseClick(child<QPushButton>(&w, "spSkinButton8"), Qt::LeftButton);
        QCOMPARE(f.env.prompter.last(), QString("message:房间编号不能为空！"));
        QCOMPARE(QApplication::focusWidget(), child<QLineEdit>(&w, "Edit1"));

        // The answers are used up in order: the first click on delete is declined and keeps the
        // row, the second is confirmed.
        f.env.prompter.answers = {false, true};
        QTest::mouseClick(child<QPushButton>(&w, "spSkinButton4"), Qt::LeftButton);
        QCOMPARE(f.env.count("zf_ydb"), 1);
        QTest::mouseClick(child<QPushButton>(&w, "spSkinButton4"), Qt::LeftButton);
        QCOMPARE(f.env.prompter.last(), QString("ask:您确定要删除您选择的这条记录吗？"));
        QCOMPARE(f.env.count("zf_ydb") + f.env.count("zf_fjsfmxb"), 0);
        QCOMPARE(w.totalText(), QString("0"));
    }

    void roomPickWithoutAChoiceChangesNothing()
    {
        Fixture f;
        TFormfjyd w(f.env.ctx, nullptr);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        child<QLineEdit>(&w, "Edit1")->setText("typed");
        // No choice has been set on the fake yet. There are two rooms, so the picker is called and
        // comes back empty, and the typed text must stay.
        QTest::mouseClick(child<QPushButton>(&w, "spSkinButton13"), Qt::LeftButton);  // "返回" in the picker
        QCOMPARE(f.env.roomPicker.calls, 1);
        QCOMPARE(child<QLineEdit>(&w, "Edit1")->text(), QString("typed"));
        // Neither 101 nor 102 contains a 9, so the search finds nothing, says so and puts the
        // focus back on the search field.
        child<QLineEdit>(&w, "Edit6")->setText("9");
        QTest::mouseClick(child<QPushButton>(&w, "spSkinButton2"), Qt::LeftButton);
        QCOMPARE(f.env.prompter.last(), QString("message:没有您需要查询的数据！"));
        QCOMPARE(QApplication::focusWidget(), child<QLineEdit>(&w, "Edit6"));
        // Matches both rooms, which is what makes the picker open; a single hit would be taken
        // directly.
        child<QLineEdit>(&w, "Edit6")->setText("10");
        f.env.roomPicker.chooseWhere("fjbh", "102");
        QTest::mouseClick(child<QPushButton>(&w, "spSkinButton2"), Qt::LeftButton);
        // A let room can be picked here; it is save() that refuses it.
        QCOMPARE(child<QLineEdit>(&w, "Edit1")->text(), QString("102"));
    }

    void datePicksMoveTheFocusOn()
    {
        Fixture f;
        TFormfjyd w(f.env.ctx, nullptr);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // Handed out in order, the first date to the start field and the second to the end field.
        f.env.datePicker.results = {QDate(2024, 6, 1), QDate(2024, 12, 31)};
        child<QLineEdit>(&w, "Edit3")->setFocus();
        child<QToolButton>(&w, "BitBtn1")->click();
        QCOMPARE(child<QLineEdit>(&w, "Edit3")->text(), QString("2024-06-01"));
        // After a pick the focus goes on to the next field, from the start date to the end date
        // and from there to the deposit.
        QCOMPARE(QApplication::focusWidget(), child<QLineEdit>(&w, "Edit4"));
        child<QToolButton>(&w, "BitBtn2")->click();
        QCOMPARE(child<QLineEdit>(&w, "Edit4")->text(), QString("2024-12-31"));
        QCOMPARE(QApplication::focusWidget(), child<QLineEdit>(&w, "Edit5"));
    }

    void menuCommandOpensTheWindow()
    {
        test::TestEnv env;
        TFormmain w(env.ctx);
        w.runCommand("s_fjyd");
        // The cast gives null for a missing window as well as for one of another type, so both
        // fail the check.
        QVERIFY(qobject_cast<TFormfjyd*>(w.openWindow("TFormfjyd")));
    }

    void voucherIsB5AndKeepsItsColumnOnThePaper()
    {
        TFormyddy v;
        // Far wider than the sheet, so the margin has to be limited. B5 is 176 mm wide, and
        // keeping 119 mm printable leaves at most 57 mm for both side margins.
        v.setLeftMargin(100000);
        const QPageLayout l = v.pageLayout();
        QCOMPARE(l.pageSize().id(), QPageSize::B5);
        QVERIFY(l.paintRect(QPageLayout::Millimeter).width() >= 119);
        // The default setting (0 or a few pixels) keeps the text off the paper's edge.
        for (int px : {0, 2}) {
            // Tiny settings are raised to a minimum instead of being taken literally: 0 and 2
            // pixels must both give at least 8 mm.
            v.setLeftMargin(px);
            QVERIFY(v.pageLayout().margins(QPageLayout::Millimeter).left() >= 8);
        }
    }
};

QTEST_MAIN(TstReservations)
#include "tst_reservations.moc"
