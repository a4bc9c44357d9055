/*
 * Drives the rent-out dialog through its real widgets and checks both what it shows and what it
 * leaves in a test database. DialogFixture seeds one tenant and one room, loads the room row into
 * a TFormczxzgl and picks the period mode; the tests then type, click and save, and read results
 * back through env. Questions, date picks and tenant picks are scripted in env before the action
 * that needs them, and rent handed on for charging is caught in a list. PlainLeaseDialog runs the
 * shared base class with a default policy, to show which behaviour belongs to the rent-out dialog
 * alone. Much of the dialog reacts to focus changes, so the window has to be active before fields
 * are visited.
 */
#include "common/ui/datefield.h"
#include "common/hooks.h"
#include "leasing/leasingfixture.h"
#include "leasing/ui/tformczxzgl.h"
#include "db/query.h"
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QToolButton>
#include <QtTest>

using namespace lk;
using namespace lk::test;

namespace {

// Holds the environment and the open dialog for one test. The dialog keeps working on env.ctx, so
// env is declared first and is destroyed after dlg. The basis argument goes into the room's czlx
// column, from which the period mode is chosen.
struct DialogFixture {
    TestEnv env;
    qint64 tenant = 0;
    std::unique_ptr<TFormczxzgl> dlg;
    QList<ChargeHandover> charged;  // what reached the charge window

    explicit DialogFixture(const QString& basis = "月")
    {
        // Stands in for the charge window: it records the handover and returns true without
        // opening anything. It captures this, so the fixture must stay where it was built; the
        // tests use it as a plain local.
        env.ctx.hooks.chargeWindow = [this](AppContext&, QWidget*, const ChargeHandover& h) {
            charged << h;
            return true;
        };
        tenant = addTenant(env, "张三", "13800000001");
        // The room must be in the table before the select below, because fillFromRoom works from
        // that query's current row.
        addRoom(env, "101", {{"czlx", basis}});
        dlg = std::make_unique<TFormczxzgl>(env.ctx);
        Query q(env.db, "select * from zf_fjb where fjbh = '101'");
        q.open();
        dlg->fillFromRoom(q.current());
        dlg->show();
        dlg->activateWindow();
        // focus events need the active window
        if (!QTest::qWaitForWindowActive(dlg.get()))
            qWarning("dialog not active");
        // Runs last, on a filled and visible dialog. The end date, day count and rent that
        // opening() expects are read after this call.
        dlg->modeChoice();
    }
    // Finds a field by its object name and gives null when there is none. text() uses the result
    // directly, so the name must be one the dialog really has.
    QLineEdit* edit(const char* name) { return dlg->findChild<QLineEdit*>(name); }
    QString text(const char* name) { return edit(name)->text(); }
    QComboBox* count() { return dlg->findChild<QComboBox*>("ComboBox1"); }
    // The picker is told its answer first, by matching the fkxm column, because chooseTenant()
    // asks for it at once.
    void pickTenant()
    {
        env.tenantPicker.chooseWhere("fkxm", "张三");
        dlg->chooseTenant();
    }
    // Entering the contract end fills it from the period end.
    void visitContractEnd()
    {
        // Edit10 takes the focus afterwards so that Edit20 sees both an entry and an exit, as it
        // would with a clerk tabbing through.
        edit("Edit20")->setFocus();
        edit("Edit10")->setFocus();
    }
};

// A lease dialog with the default policy: what renewal and check-out build on.
class PlainLeaseDialog : public LeaseDialogBase {
public:
    // "Edit17" names the field that shows the room's area here: defaultPolicy() finds "A区" in it,
    // while the rent-out dialog shows the same text in Edit19.
    explicit PlainLeaseDialog(AppContext& ctx) : LeaseDialogBase(ctx, nullptr, "Edit17", LeasePolicy{}) {}

protected:
    // The start date is set after the reset, so the reset cannot overwrite it. It comes from the
    // context's clock, which keeps the expected dates fixed.
    void opening() override
    {
        resetForOpening();
        m_start->setDate(m_ctx.clock->today());
    }
};

}  // namespace

// Qt Test runs the private slots one by one, and a slot ending in _data supplies the rows for its
// namesake. The test slots build their own environment, so rows saved by one are not seen by
// another.
class TestRentOutDialog : public QObject {
    Q_OBJECT

private slots:
    void opening()
    {
        DialogFixture f;
        QCOMPARE(f.dlg->windowTitle(), QString("房间出租管理"));
        QCOMPARE(f.text("Edit4"), QString("SF24050100100001"));
        QCOMPARE(f.text("Edit6"), QString("2024-05-01"));
        QCOMPARE(f.text("Edit12"), QString("0"));
        QCOMPARE(f.text("Edit8"), QString("0"));  // no paid meter line yet
        QCOMPARE(f.text("Edit9"), QString("0"));
        QCOMPARE(f.text("Edit19"), QString("A区"));
        QVERIFY(!f.dlg->findChild<QLabel*>("Label17")->isVisibleTo(f.dlg.get()));
        // the month price caption chose the month mode
        QVERIFY(f.dlg->findChild<QRadioButton*>("rb1")->isChecked());
        QCOMPARE(f.dlg->findChild<QLabel*>("ldj")->text(), QString("月租金"));
        QCOMPARE(f.count()->count(), 24);
        QCOMPARE(f.count()->currentText(), QString("1"));
        // A month from 2024-05-01 ends the day before 2024-06-01. Both end days count, which gives
        // 31 in Edit14.
        QCOMPARE(f.text("Edit7"), QString("2024-05-31"));
        QCOMPARE(f.text("Edit14"), QString("31"));
        QCOMPARE(f.text("Edit11"), QString("1200"));
        QCOMPARE(f.text("Edit13"), QString("1200"));
        QCOMPARE(f.text("Edit18"), QString("1200"));
    }

    void modeChoiceByCaption_data()
    {
        QTest::addColumn<QString>("basis");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("countText");
        QTest::addColumn<QString>("end");
        QTest::addColumn<QString>("rent");
        // 30 days at 50 a day make 1500. The start day is the first of the 30, so the period ends
        // on 05-30 and not 05-31.
        QTest::newRow("day") << "日"
                             << "rb2"
                             << "30"
                             << "2024-05-30"
                             << "1500";
        // A year ends the day before its anniversary: 2024-05-01 leads to 2025-04-30.
        QTest::newRow("year") << "年"
                              << "rb3"
                              << "1"
                              << "2025-04-30"
                              << "12000";
        // A basis that is neither day, month nor year falls back to day mode, with the same
        // results as the "day" row.
        QTest::newRow("unknown basis") << "周"
                                       << "rb2"
                                       << "30"
                                       << "2024-05-30"
                                       << "1500";
    }
    void modeChoiceByCaption()
    {
        QFETCH(QString, basis);
        QFETCH(QString, button);
        QFETCH(QString, countText);
        QFETCH(QString, end);
        QFETCH(QString, rent);
        DialogFixture f(basis);
        QVERIFY(f.dlg->findChild<QRadioButton*>(button)->isChecked());
        QCOMPARE(f.count()->currentText(), countText);
        QCOMPARE(f.text("Edit7"), end);
        QCOMPARE(f.text("Edit11"), rent);
    }

    void countAndDates()
    {
        DialogFixture f;
        // Changing the text is enough to recompute. Three months run to 07-31, which is 31 + 30 +
        // 31 = 92 days, and the rent is 3 × 1200 = 3600.
        f.count()->setEditText("3");
        QCOMPARE(f.text("Edit7"), QString("2024-07-31"));
        QCOMPARE(f.text("Edit14"), QString("92"));
        QCOMPARE(f.text("Edit11"), QString("3600"));

        // Zero is accepted while typing: the end falls on the day before the start, with 0 days
        // and no rent. Only save() refuses it, as refusedSaveWritesNothing() shows.
        f.count()->setEditText("0");
        QCOMPARE(f.text("Edit7"), QString("2024-04-30"));
        QCOMPARE(f.text("Edit14"), QString("0"));
        QCOMPARE(f.text("Edit11"), QString("0"));

        // A count that is not a whole number raises a message and leaves the end date of the last
        // valid count in place.
        f.count()->setEditText("1a");
        QCOMPARE(f.env.prompter.last(), QString("message:数据格式不对！"));
        QCOMPARE(f.text("Edit7"), QString("2024-04-30"));

        // By day the rent follows the day count, also of an edited end date.
        f.dlg->findChild<QRadioButton*>("rb2")->click();
        QCOMPARE(f.count()->currentText(), QString("30"));
        QCOMPARE(f.text("Edit7"), QString("2024-05-30"));
        QCOMPARE(f.text("Edit11"), QString("1500"));
        // setText() alone is not leaving the field, so the focus goes in and out around it. 05-01
        // to 06-09 is 31 + 9 = 40 days, and 40 × 50 = 2000.
        f.edit("Edit7")->setFocus();
        f.edit("Edit7")->setText("2024-06-09");
        f.edit("Edit10")->setFocus();
        QCOMPARE(f.text("Edit14"), QString("40"));
        QCOMPARE(f.text("Edit11"), QString("2000"));
        QCOMPARE(f.text("Edit20"), QString("2024-06-09"));  // leaving the end fills the contract end

        // The ">>>" of the end date: the picked date, then the amounts.
        f.env.datePicker.results.push_back(QDate(2024, 5, 10));
        f.edit("Edit7")->setFocus();
        f.dlg->findChild<QToolButton*>("BitBtn3")->click();
        QCOMPARE(f.text("Edit7"), QString("2024-05-10"));
        QCOMPARE(f.text("Edit14"), QString("10"));
        QCOMPARE(f.dlg->focusWidget(), f.edit("Edit11"));

        // Edit13 is the rent less Edit12. The picked period of 10 days costs 500, and 500 - 120 =
        // 380.
        f.edit("Edit12")->setText("120");
        QCOMPARE(f.text("Edit13"), QString("380"));
    }

    // Characters are sent as key events because the filters act on keys; setText() would go past
    // them. The amount takes digits and a point, the meter reading also a minus, and the number of
    // people digits only.
    void keys()
    {
        DialogFixture f;
        QLineEdit* due = f.edit("Edit11");
        due->clear();
        QTest::keyClicks(due, "a1-.5x");
        QCOMPARE(due->text(), QString("1.5"));
        QLineEdit* reading = f.edit("Edit8");
        reading->clear();
        QTest::keyClicks(reading, "-2.5e");
        QCOMPARE(reading->text(), QString("-2.5"));
        QLineEdit* people = f.edit("Edit16");
        // Edit16 is not cleared first, so the expected "3" also shows that it starts empty.
        QTest::keyClicks(people, "3.-x");
        QCOMPARE(people->text(), QString("3"));

        f.edit("Edit5")->setFocus();
        // Enter moves on to the next field to fill in instead of pressing a button: from Edit5 to
        // the tenant, from Edit9 to the note.
        QTest::keyClick(f.edit("Edit5"), Qt::Key_Return);
        QCOMPARE(f.dlg->focusWidget(), f.edit("Edit3"));
        QVERIFY(f.dlg->findChild<QToolButton*>("BitBtn1")->isVisible());  // "选择" shows with the focus
        f.edit("Edit9")->setFocus();
        QTest::keyClick(f.edit("Edit9"), Qt::Key_Return);
        QCOMPARE(f.dlg->focusWidget(), f.edit("Edit10"));
        QVERIFY(f.dlg->isVisible());  // Enter never reached a button
    }

    void tenantPicker()
    {
        DialogFixture f;
        addTenant(f.env, "李四", "1");
        // With nothing scripted the picker returns no choice, and the tenant name must stay empty.
        f.dlg->chooseTenant();  // no choice: nothing changes
        QCOMPARE(f.text("Edit3"), QString());
        f.pickTenant();
        QCOMPARE(f.text("Edit3"), QString("张三"));
        QCOMPARE(f.text("editfkiid"), QString::number(f.tenant));
        // offered by pinyin: 李 li before 张 zhang, whose code comes first
        const ResultSet& shown = *f.env.tenantPicker.shown;
        QCOMPARE(shown.size(), 2);
        QCOMPARE(shown.rows.text(0, shown.column("fkxm")), QString("李四"));
        QCOMPARE(shown.rows.text(1, shown.column("fkxm")), QString("张三"));
        QCOMPARE(f.dlg->focusWidget(), f.edit("Edit16"));
    }

    void saveAndSettle()
    {
        DialogFixture f;
        f.pickTenant();
        f.visitContractEnd();
        QCOMPARE(f.text("Edit20"), QString("2024-05-31"));
        // The one scripted answer is for the settle question that follows a successful save. Yes
        // leads on to the charge window hook.
        f.env.prompter.answers = {true};
        f.dlg->save();
        QVERIFY(f.dlg->saved());
        QVERIFY(f.env.db.rentOutSaved);
        QCOMPARE(f.dlg->result(), int(QDialog::Accepted));
        QVERIFY(f.env.prompter.saw("数据录入成功,,您确定要结算和打印单据吗？"));
        // No number of people was typed, yet 1 is stored: an empty count is saved as one person.
        QCOMPARE(f.env.scalar("select fjzt || '/' || rs || '/' || htbhz from zf_fjb where fjbh = '101'"),
                 QString("已租/1/HT24050100100001"));
        QCOMPARE(f.env.count("zf_fjsfmxlsb", "fjbh = '101' and ssje = 1200"), qint64(1));
        QCOMPARE(f.env.count("zf_fjczbakb"), qint64(1));
        QCOMPARE(f.charged.size(), 1);
        QCOMPARE(f.charged[0].fjbh, QString("101"));
        QCOMPARE(f.charged[0].fkiid, f.tenant);
        QCOMPARE(f.text("Edit1"), QString());  // the settle step clears the room
    }

    // Answering no skips only the settling. The lease is already written by then, so the dialog
    // still closes as accepted.
    void saveAnsweredNo()
    {
        DialogFixture f;
        f.pickTenant();
        f.visitContractEnd();
        f.env.prompter.answers = {false};
        f.dlg->save();
        QVERIFY(f.dlg->saved());
        QVERIFY(f.charged.isEmpty());
        QCOMPARE(f.dlg->result(), int(QDialog::Accepted));
    }

    void refusedSaveWritesNothing()
    {
        DialogFixture f;
        f.pickTenant();
        f.visitContractEnd();
        f.count()->setEditText("0");  // ends the day before it starts
        f.dlg->save();
        QCOMPARE(f.env.prompter.last(), QString("message:租赁结束日期不能早于起始日期！"));
        QVERIFY(!f.dlg->saved());
        QVERIFY(!f.env.db.rentOutSaved);
        QVERIFY(f.dlg->isVisible());
        QCOMPARE(f.env.count("zf_fjsfmxlsb"), qint64(0));
        QCOMPARE(f.env.scalar("select fjzt from zf_fjb"), QString("空闲"));

        // The end date is still wrong here, but the missing name is reported instead: empty fields
        // are checked before dates are compared.
        f.edit("Edit3")->clear();
        f.dlg->save();
        QCOMPARE(f.env.prompter.last(), QString("message:房客姓名不能为空！"));
        QCOMPARE(f.dlg->focusWidget(), f.edit("Edit3"));
    }

    // The opening readings follow the meter rules (typed past the key
    // filter); the slip number and the note, which the room row and the
    // history row keep, follow the field rules.
    void readingsAndTextsFollowTheRules()
    {
        DialogFixture f;
        f.pickTenant();
        f.visitContractEnd();
        // A row gives the field to spoil, the text put in it and the refusal expected. The note of
        // 256 characters is one over its limit, and 1e15 is a valid number that only the upper
        // bound of 10^12 stops.
        const struct {
            const char* field;
            QString typed;
            QString message;
        } cases[] = {{"Edit8", "-5", "开租时电表度数不能是负数！"},
                     {"Edit9", "1e15", "开租时水表度数太大，必须小于1000000000000！"},
                     {"Edit8", "1e308", "开租时电表度数太大，必须小于1000000000000！"},
                     {"Edit10", "朝南\n两窗", "单据备注不能含有换行或控制字符！"},
                     {"Edit10", QStringLiteral("朝南\u2028"), "单据备注不能含有换行或控制字符！"},
                     {"Edit10", QString(256, u'注'), "单据备注不能超过255个字符！"},
                     {"Edit5", "A\t1", "手工单号不能含有换行或控制字符！"},
                     {"Edit5", QString(1000, u'9'), "手工单号不能超过50个字符！"}};
        for (const auto& c : cases) {
            // Puts all four fields back to acceptable values before spoiling one. Otherwise a bad
            // value left by the previous case could be refused first and hide the one under test.
            for (const char* e : {"Edit8", "Edit9"})
                f.edit(e)->setText("0");
            for (const char* e : {"Edit5", "Edit10"})
                f.edit(e)->clear();
            f.edit(c.field)->setText(c.typed);
            f.dlg->save();
            QCOMPARE(f.env.prompter.last(), "message:" + c.message);
            QCOMPARE(f.dlg->focusWidget(), f.edit(c.field));
            QVERIFY(!f.dlg->saved());
            QCOMPARE(f.env.count("zf_fjsfmxlsb"), qint64(0));
            QCOMPARE(f.env.scalar("select fjzt from zf_fjb"), QString("空闲"));
            QCOMPARE(f.env.count("zf_fjczbakb"), qint64(0));
        }
    }

    void escapeAndReturn()
    {
        DialogFixture f;
        // The flag is raised by hand so that its clearing can be seen; it would be false on a
        // dialog that never saved.
        f.env.db.rentOutSaved = true;
        f.dlg->returnClicked();
        QVERIFY(!f.env.db.rentOutSaved);
        QCOMPARE(f.dlg->result(), int(QDialog::Rejected));

        DialogFixture g;
        g.env.db.rentOutSaved = true;  // Escape must clear it
        g.dlg->activateWindow();
        QTest::keyClick(g.dlg.get(), Qt::Key_Escape);
        QVERIFY(!g.dlg->isVisible());
        QVERIFY(!g.dlg->saved());
        QVERIFY(!g.env.db.rentOutSaved);
        QCOMPARE(g.env.count("zf_fjsfmxlsb"), qint64(0));
    }

    // The contract end follows the period end until the clerk types one, so a
    // refused end corrected later cannot stay behind in it.
    void contractEndFollowsTheEnd()
    {
        DialogFixture f;
        f.pickTenant();
        QCOMPARE(f.text("Edit20"), QString("2024-05-31"));
        f.edit("Edit7")->setFocus();
        f.edit("Edit7")->setText("2024-04-20");
        f.edit("Edit10")->setFocus();
        QCOMPARE(f.text("Edit20"), QString("2024-04-20"));
        // Queued before the first save, though only the second save gets as far as the settle
        // question.
        f.env.prompter.answers = {false};
        f.dlg->save();
        QCOMPARE(f.env.prompter.last(), QString("message:租赁结束日期不能早于起始日期！"));
        // The contract end still holds a copied date and not a typed one, so the new count moves
        // it along with the period end. The second save then passes, and the corrected date
        // reaches htdqrq.
        f.count()->setEditText("2");
        QCOMPARE(f.text("Edit7"), QString("2024-06-30"));
        QCOMPARE(f.text("Edit20"), QString("2024-06-30"));
        f.dlg->save();
        QVERIFY(f.dlg->saved());
        QCOMPARE(f.env.scalar("select htdqrq from zf_fjb where fjbh = '101'"), QString("2024-06-30"));

        // A contract end the clerk typed stays.
        DialogFixture g;
        g.edit("Edit20")->setFocus();
        g.edit("Edit20")->selectAll();
        // Key events make the date count as the clerk's own; Qt's setText() does not signal a user
        // edit. The old text is selected first so that typing replaces it.
        QTest::keyClicks(g.edit("Edit20"), "2025-04-30");
        g.count()->setEditText("3");
        QCOMPARE(g.text("Edit7"), QString("2024-07-31"));
        QCOMPARE(g.text("Edit20"), QString("2025-04-30"));
    }

    void datesThatCannotBeSaved()
    {
        DialogFixture f;
        f.pickTenant();
        // A negative count computes nothing.
        f.count()->setEditText("-3");
        QCOMPARE(f.env.prompter.last(), QString("message:租期数量不能是负数！"));
        QCOMPARE(f.text("Edit7"), QString("2024-05-31"));
        f.dlg->save();
        QCOMPARE(f.env.prompter.last(), QString("message:租期数量不能是负数！"));
        QCOMPARE(f.dlg->focusWidget(), static_cast<QWidget*>(f.count()));
        QVERIFY(!f.dlg->saved());

        // A contract end before the lease start.
        f.count()->setEditText("1");
        f.edit("Edit20")->setFocus();
        f.edit("Edit20")->selectAll();
        QTest::keyClicks(f.edit("Edit20"), "2024-04-30");
        f.dlg->save();
        QCOMPARE(f.env.prompter.last(), QString("message:合同到期日不能早于租赁起始日期！"));
        QCOMPARE(f.dlg->focusWidget(), f.edit("Edit20"));
        QVERIFY(!f.dlg->saved());
        QCOMPARE(f.env.count("zf_fjsfmxlsb"), qint64(0));
        QCOMPARE(f.env.scalar("select fjzt from zf_fjb"), QString("空闲"));
    }

    // Without the rent-out's policies: Enter stays, the rent waits for "计算租金",
    // the contract end is the clerk's.
    void defaultPolicy()
    {
        TestEnv env;
        addRoom(env, "101", {{"czlx", "月"}});
        PlainLeaseDialog dlg(env.ctx);
        Query q(env.db, "select * from zf_fjb where fjbh = '101'");
        q.open();
        dlg.fillFromRoom(q.current());
        dlg.show();
        // Inactivity fails the test here, while DialogFixture only warns about it.
        QVERIFY(QTest::qWaitForWindowActive(&dlg));
        dlg.modeChoice();
        auto edit = [&](const char* n) { return dlg.findChild<QLineEdit*>(n); };
        QCOMPARE(edit("Edit17")->text(), QString("A区"));
        QCOMPARE(edit("Edit7")->text(), QString("2024-05-31"));
        QCOMPARE(edit("Edit11")->text(), QString());  // no rent until asked
        QCOMPARE(edit("Edit20")->text(), QString());
        edit("Edit5")->setFocus();
        QTest::keyClick(edit("Edit5"), Qt::Key_Return);
        QCOMPARE(dlg.focusWidget(), edit("Edit5"));
        // No key filter is installed under the default policy, so the letter stays in the field.
        QTest::keyClicks(edit("Edit16"), "3x");
        QCOMPARE(edit("Edit16")->text(), QString("3x"));
        // Two months at 1200 make 2400. The contract end stays empty, because here it does not
        // follow the period end.
        dlg.findChild<QComboBox*>("ComboBox1")->setEditText("2");
        QCOMPARE(edit("Edit7")->text(), QString("2024-06-30"));
        QCOMPARE(edit("Edit20")->text(), QString());
        QCOMPARE(edit("Edit11")->text(), QString("2400"));  // a count change computes it
        // A change of the day count, unlike a change of the period count, must not bring the
        // cleared rent back.
        edit("Edit11")->clear();
        edit("Edit14")->setText("45");
        QCOMPARE(edit("Edit11")->text(), QString());
        // Entering an empty contract end still offers the lease end.
        edit("Edit20")->setFocus();
        QCOMPARE(edit("Edit20")->text(), QString("2024-06-30"));
    }

    // Nothing was saved, so there is no charge line to settle: a message appears and the charge
    // window is not opened.
    void settleWithoutPendingLines()
    {
        DialogFixture f;
        f.dlg->settleStep();
        QCOMPARE(f.env.prompter.last(), QString("message:没有收费记录要结算！"));
        QVERIFY(f.charged.isEmpty());
    }
};

// Supplies main() with an application object. The .moc include after it is needed because the
// Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestRentOutDialog)
#include "tst_rentoutdialog.moc"
