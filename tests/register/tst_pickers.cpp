/*
 * Tests how a room or tenant is picked from a list of rows. The protocol test calls pickRoom and
 * pickTenant with fake pickers and checks when a picker is consulted at all. The other tests open
 * the real dialogs, either directly or through DialogRoomPicker and DialogTenantPicker, whose
 * handler has to be registered with onModal before pick() is called. The last test joins both
 * sides: a calling window hands its rows to the fake picker, and the real dialog is then built on
 * those captured rows to see whether its grid can be filled.
 */
#include "charging/ui/tformxzcb.h"
#include "common/ui/gridview.h"
#include "finance/ui/tformqkdj.h"
#include "finance/ui/tformxzcw.h"
#include "register/ui/tformfjyd.h"
#include "support/modal.h"
#include "register/ui/pickerdialogs.h"
#include "register/pickers.h"
#include "register/rooms.h"
#include "register/ui/tenantdialogs.h"
#include "register/tenants.h"
#include "support/fakes.h"
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using namespace lk;

namespace {

// Goes through saveNewRoom instead of a raw insert, so the row has what the register itself
// writes. The building is optional and stays empty unless a test searches by it. QVERIFY leaves
// the function with a plain return, so the helper has to return void.
void addRoom(test::TestEnv& env, const QString& no, const QString& area, const QString& building = {})
{
    rooms::RoomInput in;
    in.fjbh = no;
    in.fjmc = QStringLiteral("房") + no;
    in.fjlx = QStringLiteral("住宅");
    in.czlx = QStringLiteral("月");
    in.ssqy = area;
    in.zmc = building;
    // saveNewRoom hands back a refusal, so an empty result is the success case.
    QVERIFY(!rooms::saveNewRoom(env.db, in));
}

// The condition is pasted into the statement as it stands; the default "1 = 1" keeps the where
// clause valid when all rooms are wanted. The order by iid fixes the row positions, which tests
// that select a row by its index depend on.
std::shared_ptr<const ResultSet> roomRows(test::TestEnv& env, const QString& where = "1 = 1")
{
    Query q(env.db, "select * from zf_fjb where " + where + " order by iid");
    q.open();
    return q.result();
}

// Reads one field from the rows in their order, so a position in the list is also a row number in
// the grid. A null result gives an empty list, the same as a result without rows.
QStringList column(const std::shared_ptr<const ResultSet>& rs, const QString& field)
{
    QStringList out;
    for (int i = 0; rs && i < rs->size(); ++i)
        out << Record(rs, i).asString(field);
    return out;
}

}  // namespace

using lk::test::child;

// Qt Test runs the private slots as tests, and a slot named with _data supplies the table for the
// slot of the same name. The test slots build their own TestEnv, so no rooms, tenants or prompts
// carry over from one case to the next.
class TstPickers : public QObject {
    Q_OBJECT

private slots:
    void protocol_data()
    {
        QTest::addColumn<bool>("tenant");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("pickerChooses");  // fjbh / fkxm, or empty for no choice
        QTest::addColumn<int>("pickerCalls");
        QTest::addColumn<QString>("result");
        QTest::addColumn<QStringList>("prompts");
        const QStringList none;
        // The fake is told to choose R2 although there are no rows. Zero calls and an empty result
        // then show that the message comes instead of the picker, not after it.
        QTest::newRow("room, no row") << false << 0 << "R2" << 0 << ""
                                      << QStringList{QStringLiteral("message:没有您需要查询的数据！")};
        // No choice is set here, so the result R1 can only have come from the single row itself.
        QTest::newRow("room, one row taken without the picker") << false << 1 << "" << 0 << "R1" << none;
        QTest::newRow("room, several rows: the picker's choice") << false << 3 << "R2" << 1 << "R2" << none;
        QTest::newRow("room, several rows, no choice") << false << 3 << "" << 1 << "" << none;
        // Tenants differ from rooms in two cases: with no row the picker still opens and no
        // message appears, and with one row the user still has to confirm it.
        QTest::newRow("tenant, no row: the picker all the same") << true << 0 << "" << 1 << "" << none;
        QTest::newRow("tenant, one row: still the picker") << true << 1 << "T1" << 1 << "T1" << none;
        QTest::newRow("tenant, one row, no choice") << true << 1 << "" << 1 << "" << none;
        QTest::newRow("tenant, several rows") << true << 3 << "T3" << 1 << "T3" << none;
    }
    // Inserts the wanted number of rows, passes them to pickRoom or pickTenant and compares four
    // things: the calls to the picker, the returned record, the confirmed flag on the database
    // object and the prompts. For example, three rooms with the choice R2 must give one call, the
    // record R2, a set flag and an empty log.
    void protocol()
    {
        QFETCH(bool, tenant);
        QFETCH(int, rows);
        QFETCH(QString, pickerChooses);
        QFETCH(int, pickerCalls);
        QFETCH(QString, result);
        QFETCH(QStringList, prompts);
        test::TestEnv env;
        const QString field = tenant ? "fkxm" : "fjbh";
        // Numbering starts at 1, so three rows are R1, R2, R3 or T1, T2, T3, the names the table
        // uses.
        for (int i = 1; i <= rows; ++i) {
            if (tenant)
                Query(env.db, "insert into zf_fkxxb (fkxm) values (:n)").bind("n", QString("T%1").arg(i)).exec();
            else
                addRoom(env, QString("R%1").arg(i), "A");
        }
        Query q(env.db, QString("select * from %1 order by iid").arg(tenant ? "zf_fkxxb" : "zf_fjb"));
        q.open();
        std::optional<Record> chosen;
        int calls = 0;
        if (tenant) {
            // An empty choice leaves the fake unconfigured, which is how it stands for a user who
            // backs out.
            if (!pickerChooses.isEmpty())
                env.tenantPicker.chooseWhere(field, pickerChooses);
            chosen = pickTenant(env.ctx, nullptr, q.result());
            calls = env.tenantPicker.calls;
            // The flag has to follow the outcome and not the call: it stays false when the picker
            // was opened but nothing was chosen.
            QCOMPARE(env.db.tenantPickConfirmed, !result.isEmpty());
        } else {
            if (!pickerChooses.isEmpty())
                env.roomPicker.chooseWhere(field, pickerChooses);
            chosen = pickRoom(env.ctx, nullptr, q.result());
            calls = env.roomPicker.calls;
            // The flag is also set when the only room was taken without the picker, as in the
            // one-row case.
            QCOMPARE(env.db.roomPickConfirmed, !result.isEmpty());
        }
        QCOMPARE(calls, pickerCalls);
        QCOMPARE(chosen.has_value(), !result.isEmpty());
        // The record may only be read when there is one; the check above has already compared its
        // presence with the expected result.
        if (chosen)
            QCOMPARE(chosen->asString(field), result);
        QCOMPARE(env.prompter.log, prompts);
    }

    // Every way out of the room picker but a chosen row is no choice.
    void roomPickerWaysOut_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("result");
        QTest::newRow("确定") << "ok"
                              << "R2";
        QTest::newRow("double click") << "double"
                                      << "R2";
        QTest::newRow("Enter in the grid") << "enter"
                                           << "R2";
        QTest::newRow("返回") << "back"
                              << "";
        QTest::newRow("Escape") << "escape"
                                << "";
        QTest::newRow("close box") << "close"
                                   << "";
        QTest::newRow("确定 on an empty grid") << "emptyok"
                                               << "";
    }
    // Runs the real dialog once for each way of leaving it. The second of three rooms is made
    // current first, so a way out that chooses must return R2, and one that does not must return
    // nothing although a row is selected.
    void roomPickerWaysOut()
    {
        QFETCH(QString, how);
        QFETCH(QString, result);
        test::TestEnv env;
        for (const char* no : {"R1", "R2", "R3"})
            addRoom(env, no, "A");
        DialogRoomPicker picker(env.ctx);
        // The handler works on the dialog while pick() is waiting for it, so it is registered
        // before the call. A failed check inside the lambda returns from the lambda only.
        test::onModal([&](QDialog* d) {
            auto* dlg = qobject_cast<TFormdcfjxx*>(d);
            QVERIFY(dlg);
            QCOMPARE(dlg->windowTitle(), QStringLiteral("房屋信息"));
            // Rows count from 0, so row 1 is R2. A dialog that ignored the current row and
            // returned the first one would give R1 and fail.
            dlg->grid()->setCurrentRow(1);
            if (how == "ok") {
                child<QPushButton>(dlg, "BitBtn1")->click();
            } else if (how == "double") {
                const QModelIndex idx = dlg->grid()->model()->index(1, 1);
                // The signal is emitted directly, so this covers the dialog's reaction to it and
                // not the translation of mouse events.
                emit dlg->grid()->doubleClicked(idx);
            } else if (how == "enter") {
                // The key goes to the grid itself, because Enter has to choose from there and not
                // only from the button.
                dlg->grid()->setFocus();
                QTest::keyClick(dlg->grid(), Qt::Key_Return);
            } else if (how == "back") {
                child<QPushButton>(dlg, "BitBtn2")->click();
            } else if (how == "escape") {
                QTest::keyClick(dlg, Qt::Key_Escape);
            } else if (how == "close") {
                dlg->close();
            } else if (how == "emptyok") {
                // The area has to be filled in first, since a search without one is refused and
                // would leave the three rows in place. No room has the number "nothing", so the
                // grid ends up empty and the button has no row to return.
                child<QComboBox>(dlg, "ComboBox7")->setEditText("A");
                child<QLineEdit>(dlg, "Edit1")->setText("nothing");
                child<QPushButton>(dlg, "BitBtn3")->click();
                QCOMPARE(dlg->grid()->rowCount(), 0);
                child<QPushButton>(dlg, "BitBtn1")->click();
            }
        });
        const auto chosen = picker.pick(nullptr, roomRows(env));
        QCOMPARE(chosen.has_value(), !result.isEmpty());
        if (chosen)
            QCOMPARE(chosen->asString("fjbh"), result);
        // Holds for the empty search too: the room dialog reports nothing when it finds no room.
        QVERIFY(env.prompter.log.isEmpty());
    }

    void roomPickerSearch_data()
    {
        QTest::addColumn<QString>("area");
        QTest::addColumn<QString>("building");
        QTest::addColumn<QString>("number");
        QTest::addColumn<QStringList>("expected");
        // The expected numbers refer to three rooms: 1 in 东区 A幢, 2 in 东区 B幢 and 3 in 西区 B幢. 东区
        // with all buildings therefore gives 1 and 2.
        QTest::newRow("area") << QStringLiteral("东区") << QStringLiteral("所有") << "" << QStringList{"1", "2"};
        // 管理所有区域 is not the area of a room here but lifts the area condition, just as 所有 lifts the
        // one on the building.
        QTest::newRow("every area") << QStringLiteral("管理所有区域") << QStringLiteral("所有") << ""
                                    << QStringList{"1", "2", "3"};
        QTest::newRow("building") << QStringLiteral("管理所有区域") << QStringLiteral("B幢") << ""
                                  << QStringList{"2", "3"};
        QTest::newRow("number prefix") << QStringLiteral("西区") << QStringLiteral("所有") << "3" << QStringList{"3"};
        QTest::newRow("no hit, no message") << QStringLiteral("南区") << QStringLiteral("所有") << "" << QStringList{};
    }
    // Starts the dialog with one room, checks that state, tries a search without an area and then
    // runs the search of the data row. The expected lists contain rooms that were not passed in,
    // which shows that a search reads the table and does not filter the caller's rows.
    void roomPickerSearch()
    {
        QFETCH(QString, area);
        QFETCH(QString, building);
        QFETCH(QString, number);
        QFETCH(QStringList, expected);
        test::TestEnv env;
        addRoom(env, "1", QStringLiteral("东区"), QStringLiteral("A幢"));
        addRoom(env, "2", QStringLiteral("东区"), QStringLiteral("B幢"));
        addRoom(env, "3", QStringLiteral("西区"), QStringLiteral("B幢"));
        // Only room 1 is passed in, so the rows on opening can be told apart from the result of a
        // search.
        TFormdcfjxx dlg(env.ctx, nullptr, roomRows(env, "fjbh = '1'"));
        auto* areaBox = child<QComboBox>(&dlg, "ComboBox7");
        auto* buildingBox = child<QComboBox>(&dlg, "ComboBox1");
        QCOMPARE(areaBox->currentText(), QString());
        QCOMPARE(areaBox->count(), 2);
        QCOMPARE(buildingBox->currentText(), QStringLiteral("所有"));
        QCOMPARE(buildingBox->itemText(0), QStringLiteral("所有"));
        QCOMPARE(column(dlg.grid()->result(), "fjbh"), QStringList{"1"});  // the caller's rows

        // The area is required.
        dlg.search();
        QCOMPARE(env.prompter.log, QStringList{QStringLiteral("message:所属区域不能为空!")});
        // A refused search must leave the grid as it was, not empty it.
        QCOMPARE(column(dlg.grid()->result(), "fjbh"), QStringList{"1"});
        // Drops the refusal, so that the check at the end speaks for the second search alone.
        env.prompter.clear();

        // The text is set directly because an area need not be in the list: no room here belongs
        // to 南区.
        areaBox->setEditText(area);
        buildingBox->setCurrentText(building);
        child<QLineEdit>(&dlg, "Edit1")->setText(number);
        dlg.search();
        QCOMPARE(column(dlg.grid()->result(), "fjbh"), expected);
        QVERIFY(env.prompter.log.isEmpty());
    }

    // The tenant list and a search through the picker read by pinyin.
    void tenantsByPinyin()
    {
        test::TestEnv env;
        // 吴刚杰 and 王刚静 share the initials wgj and are inserted in the wrong order on purpose.
        // Sorting by initials alone would leave them tied; the full syllables put wang before wu.
        for (const char* n : {"张", "吴刚杰", "安", "王刚静", "白"}) {
            tenants::TenantInput in;
            in.fkxm = QString::fromUtf8(n);
            tenants::insertTenant(env.db, in, env.clock.today(), QString());
        }
        const QStringList want{"安", "白", "王刚静", "吴刚杰", "张"};
        Query all(env.db);
        tenants::buildPickerList(all);
        all.open();
        QCOMPARE(column(all.result(), "fkxm"), want);

        DialogTenantPicker picker(env.ctx);
        QStringList searched;
        test::onModal([&](QDialog* d) {
            auto* dlg = qobject_cast<TFormdcfkxx*>(d);
            QVERIFY(dlg);
            // An empty search text finds all tenants, so the result can be compared with the same
            // list as the query above.
            child<QLineEdit>(dlg, "Edit1")->clear();
            child<QPushButton>(dlg, "spSkinButton1")->click();
            searched = column(dlg->grid()->result(), "fkxm");
            child<QPushButton>(dlg, "BitBtn2")->click();
        });
        // The handler leaves through BitBtn2, so no record comes back; what counts is the list it
        // stored in searched while the dialog was open.
        QVERIFY(!picker.pick(nullptr, all.result()));
        QCOMPARE(searched, want);
    }

    // Opens the same picker four times over one tenant list: a search by initials with a choice, a
    // search without a hit, a return without a choice, and a tenant added from inside the picker.
    // A handler is registered anew before each pick().
    void tenantPicker()
    {
        test::TestEnv env;
        for (const char* n : {"张三", "李四", "张三丰"}) {
            tenants::TenantInput in;
            in.fkxm = QString::fromUtf8(n);
            tenants::insertTenant(env.db, in, env.clock.today(), QString());
        }
        DialogTenantPicker picker(env.ctx);
        Query all(env.db);
        tenants::buildPickerList(all);
        all.open();

        // Find by initials, then choose.
        test::onModal([&](QDialog* d) {
            auto* dlg = qobject_cast<TFormdcfkxx*>(d);
            QVERIFY(dlg);
            QCOMPARE(dlg->windowTitle(), QStringLiteral("用户信息"));
            // The letters are the initials of zhang san feng. 张三 has only zs, so the search must
            // leave a single row.
            child<QLineEdit>(dlg, "Edit1")->setText("zsf");
            child<QPushButton>(dlg, "spSkinButton1")->click();
            QCOMPARE(column(dlg->grid()->result(), "fkxm"), QStringList{QStringLiteral("张三丰")});
            child<QPushButton>(dlg, "BitBtn1")->click();
        });
        auto chosen = picker.pick(nullptr, all.result());
        QVERIFY(chosen);
        QCOMPARE(chosen->asString("fkxm"), QStringLiteral("张三丰"));

        // A search without a hit says so and leaves an empty grid: "确定" is then no choice.
        test::onModal([&](QDialog* d) {
            child<QLineEdit>(d, "Edit1")->setText("qq");
            child<QPushButton>(d, "spSkinButton1")->click();
            child<QPushButton>(d, "BitBtn1")->click();
        });
        // The rows passed in are not empty, so the missing choice is due to the search that
        // emptied the grid.
        QVERIFY(!picker.pick(nullptr, all.result()));
        QCOMPARE(env.prompter.log, QStringList{QStringLiteral("message:没有查询到您需要的数据！")});

        // "返回" is no choice even with a current row.
        test::onModal([&](QDialog* d) { child<QPushButton>(d, "BitBtn2")->click(); });
        QVERIFY(!picker.pick(nullptr, all.result()));

        // "新增房客": the new tenant can be chosen at once.
        test::onModal([&](QDialog* d) {
            auto* dlg = qobject_cast<TFormdcfkxx*>(d);
            // The inner handler has to be in place before spSkinButton2 is clicked, because that
            // click opens the new tenant's dialog and the lines after it rely on that dialog being
            // finished.
            test::onModal([&](QDialog* inner) {
                auto* add = qobject_cast<TFormfkxx*>(inner);
                QVERIFY(add);
                add->fields()->Edit1->setText(QStringLiteral("阿新"));
                child<QPushButton>(add, "spSkinButton1")->click();
                child<QPushButton>(add, "spSkinButton4")->click();
            });
            child<QPushButton>(dlg, "spSkinButton2")->click();
            const QStringList names = column(dlg->grid()->result(), "fkxm");
            // Three tenants were inserted above, so four rows show that the grid was reloaded
            // after the new one was stored.
            QCOMPARE(names.size(), 4);
            // The row is looked up by name because the new tenant's place depends on the sort
            // order.
            dlg->grid()->setCurrentRow(names.indexOf(QStringLiteral("阿新")));
            child<QPushButton>(dlg, "BitBtn1")->click();
        });
        chosen = picker.pick(nullptr, all.result());
        QVERIFY(chosen);
        QCOMPARE(chosen->asString("fkxm"), QStringLiteral("阿新"));
        // Only the name was typed; the initials of a xin were derived when the tenant was saved.
        QCOMPARE(chosen->asString("pyzjh"), QString("ax"));
    }

    // Each window that fills the room picker with rows of its own hands it
    // every column the picker's grid shows, not only the ones it reads back.
    void callersFillEveryPickerColumn_data()
    {
        QTest::addColumn<QString>("caller");
        // The text of a case also steers the test: its beginning selects the window, and a word
        // such as income or 查询 selects the button.
        for (const char* c : {"meter reading >>>", "book income 选择", "book expense 选择", "debt 选择",
                              "reservation 全部浏览", "reservation 查询"})
            QTest::newRow(c) << c;
    }
    // Fills two rooms completely, lets one window call the fake picker and then builds the real
    // dialog on the rows the fake was shown. An empty cell in the first row means that the
    // window's query did not deliver that column.
    void callersFillEveryPickerColumn()
    {
        QFETCH(QString, caller);
        test::TestEnv env;
        // Two rooms are needed, because a single row would be taken without calling the picker.
        // All the optional fields are filled as well, so that an empty cell cannot be blamed on
        // the data.
        for (const char* no : {"R1", "R2"}) {
            rooms::RoomInput in;
            in.fjbh = no;
            in.fjmc = QStringLiteral("房") + no;
            in.fjlx = QStringLiteral("住宅");
            in.czlx = QStringLiteral("月");
            in.ssqy = "A";
            in.zmc = QStringLiteral("1幢");
            in.dymc = QStringLiteral("2单元");
            in.fjmj = "35.5";
            in.fjzxqk = QStringLiteral("精装");
            in.fjsb = QStringLiteral("空调");
            in.fjyt = QStringLiteral("居住");
            QVERIFY(!rooms::saveNewRoom(env.db, in));
        }
        const auto press = [](QWidget* w, const char* button) { child<QPushButton>(w, button)->click(); };
        if (caller.startsWith("meter")) {
            TFormxzcb d(env.ctx, nullptr);
            child<QComboBox>(&d, "ComboBox7")->setCurrentText("A");
            // Both room numbers begin with R, so the search finds two rows and the picker is
            // needed.
            child<QLineEdit>(&d, "editfjbh")->setText("R");
            press(&d, "BitBtn1");
        } else if (caller.startsWith("book")) {
            TFormxzcw d(env.ctx, nullptr);
            press(&d, caller.contains("income") ? "BitBtn5" : "BitBtn6");
        } else if (caller.startsWith("debt")) {
            TFormqkdj d(env.ctx, nullptr);
            child<QLineEdit>(&d, "Edit10")->setText("R");
            press(&d, "BitBtn5");
        } else {
            TFormfjyd w(env.ctx, nullptr);
            child<QLineEdit>(&w, "Edit6")->setText("R");
            press(&w, caller.contains("查询") ? "spSkinButton2" : "spSkinButton13");
        }
        // Confirms that the window really reached the picker, since without a call there would be
        // no captured rows to examine.
        QCOMPARE(env.roomPicker.calls, 1);
        TFormdcfjxx picker(env.ctx, nullptr, env.roomPicker.shown);
        const auto* model = static_cast<const GridModel*>(picker.grid()->model());
        QCOMPARE(model->rowCount(), 2);
        int shown = 0;
        for (int c = 0; c < model->columnCount(); ++c) {
            if (model->fieldAt(c).isEmpty())
                continue;  // the row numbers
            ++shown;
            // The field name is printed on failure, which tells the missing column directly.
            QVERIFY2(!model->index(0, c).data().toString().isEmpty(), qPrintable(model->fieldAt(c)));
        }
        // Keeps the loop from passing without having checked anything. A column added to or
        // removed from the picker's grid changes this number.
        QCOMPARE(shown, 9);
    }
};

// The class with Q_OBJECT is declared in a .cpp file, so its generated moc code has to be included
// after it.
QTEST_MAIN(TstPickers)
#include "tst_pickers.moc"
