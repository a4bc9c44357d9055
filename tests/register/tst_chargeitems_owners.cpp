/*
 * Drives the charge item window and the owner window against a fresh database, then compares the
 * rows in zf_sfxmb and zf_yzb, the input fields and the prompter's log. Both windows save by name:
 * an unknown name adds a row, a known one changes the rows that bear it. Each test has its own
 * TestEnv, in which zf_sfxmb already holds items while zf_yzb is empty, so charge items are
 * counted relative to a starting value. Answers and modal handlers must be in place before the
 * click that needs them.
 */
#include "common/ui/gridview.h"
#include "register/chargeitems.h"
#include "support/modal.h"
#include "register/owners.h"
#include "register/ui/tformsfmcsz.h"
#include "register/ui/tformyzcx.h"
#include "support/fakes.h"
#include "db/query.h"
#include "db/resultrows.h"
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using namespace lk;

namespace {

// Finds a row by its content, so that tests don't depend on the grid's sort order. Gives -1 if
// nothing matches or the grid has no result yet; the check of rs in the loop condition covers the
// latter.
int rowOf(DataGrid* grid, const QString& field, const QString& value)
{
    const auto rs = grid->result();
    for (int i = 0; rs && i < rs->size(); ++i)
        if (Record(rs, i).asString(field) == value)
            return i;
    return -1;
}

}  // namespace

using lk::test::child;

class TstChargeItemsOwners : public QObject {
    Q_OBJECT

private slots:
    void builtInItems_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("builtIn");
        QTest::newRow("property fee") << QStringLiteral("物业管理费") << true;
        QTest::newRow("rent") << QStringLiteral("房租租金") << true;
        QTest::newRow("electricity") << QStringLiteral("电费") << true;
        QTest::newRow("electricity 2") << QStringLiteral("电费2") << true;
        QTest::newRow("water 3") << QStringLiteral("水费3") << true;
        // The match is on the whole name, not on a part: 水费3 and 电费2 are built in, yet 水电费 is not,
        // and neither is 房租 beside 房租租金.
        QTest::newRow("water and electricity") << QStringLiteral("水电费") << false;
        QTest::newRow("deposit") << QStringLiteral("押金") << false;
        QTest::newRow("reservation deposit") << QStringLiteral("定金") << false;
        QTest::newRow("rent, other wording") << QStringLiteral("房租") << false;
    }
    void builtInItems()
    {
        QFETCH(QString, name);
        QFETCH(bool, builtIn);
        QCOMPARE(chargeitems::isBuiltIn(name), builtIn);

        test::TestEnv env;
        // Makes sure a row of this name exists, whether or not the fresh table has one. For a
        // built-in item the count of 1 further down also shows that saving added no second row.
        QVERIFY(!chargeitems::saveItem(env.db, name, "5"));
        TFormsfmcsz w(env.ctx, nullptr);
        w.grid()->setCurrentRow(rowOf(w.grid(), "sfmc", name));
        // Queued in both cases. A built-in item is refused before any question is asked, so there
        // the answer stays unused.
        env.prompter.answers = {true};
        child<QPushButton>(&w, "spSkinButton1")->click();
        const qint64 left = env.count("zf_sfxmb", "sfmc = '" + name + "'");
        if (builtIn) {
            QCOMPARE(env.prompter.log, QStringList{QStringLiteral("message:系统默认收费项目，不能删除！")});
            QCOMPARE(left, 1);
        } else {
            QCOMPARE(env.prompter.log, QStringList{QStringLiteral("ask:您确定要删除此条记录吗？")});
            QCOMPARE(left, 0);
        }
    }

    void saveByName()
    {
        test::TestEnv env;
        // The table comes with items, so the checks count from here and not from zero.
        const qint64 before = env.count("zf_sfxmb");
        TFormsfmcsz w(env.ctx, nullptr);
        w.show();
        auto* save = child<QPushButton>(&w, "spSkinButton13");
        w.nameEdit()->setText(QStringLiteral("卫生费"));
        save->click();
        // The refused save leaves the name in its field, which is why only the price is filled in
        // before the next click.
        QCOMPARE(env.prompter.log, QStringList{QStringLiteral("message:单价不能为空！")});
        w.priceEdit()->setText("12.50");
        save->click();
        QCOMPARE(env.count("zf_sfxmb"), before + 1);
        // A new item gets its own name as sflx too.
        QCOMPARE(env.scalar("select sflx from zf_sfxmb where sfmc = '卫生费'"), QStringLiteral("卫生费"));
        QCOMPARE(w.nameEdit()->text(), QString());
        // The same name again sets the price only.
        w.nameEdit()->setText(QStringLiteral("卫生费"));
        w.priceEdit()->setText("15");
        save->click();
        QCOMPARE(env.count("zf_sfxmb"), before + 1);
        QCOMPARE(env.scalar("select dj from zf_sfxmb where sfmc = '卫生费'"), QString("15"));

        env.prompter.clear();
        // The last save emptied the name field, so this click has a price but no name.
        w.priceEdit()->setText("1");
        save->click();
        QCOMPARE(env.prompter.log, QStringList{QStringLiteral("message:收费项目名称不能为空！")});
        // A price that is not a number writes nothing.
        env.prompter.clear();
        w.nameEdit()->setText(QStringLiteral("卫生费"));
        w.priceEdit()->setText("1..5");
        save->click();
        QVERIFY(env.prompter.log.value(0).startsWith("error:"));
        // Still the price from the second save: the refused text has changed nothing.
        QCOMPARE(env.scalar("select dj from zf_sfxmb where sfmc = '卫生费'"), QString("15"));

        // A click on a row copies name and price.
        const int row = rowOf(w.grid(), "sfmc", QStringLiteral("物业管理费"));
        w.grid()->setCurrentRow(row);
        // Called directly in place of a real click; setting the current row above chooses which
        // row is copied.
        w.takeRow();
        QCOMPARE(w.nameEdit()->text(), QStringLiteral("物业管理费"));
        QCOMPARE(w.priceEdit()->text(), QString("8"));
    }

    void priceDialog_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("accept");
        // The price expected in the table afterwards. "8" is the starting price, so it means that
        // nothing was written.
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("error");
        QTest::newRow("new price") << "12.5" << true << "12.5" << false;
        // An empty field is taken as 0 here, whereas the window's own save button refuses an empty
        // price.
        QTest::newRow("empty is 0") << "" << true << "0" << false;
        QTest::newRow("text") << "abc" << true << "8" << true;
        QTest::newRow("cancelled") << "99" << false << "8" << false;
    }
    void priceDialog()
    {
        QFETCH(QString, typed);
        QFETCH(bool, accept);
        QFETCH(QString, stored);
        QFETCH(bool, error);
        test::TestEnv env;
        // Gives the items a known starting price. It is written as 8.00 and must appear in the
        // dialog as "8", without the trailing zeros.
        Query(env.db, "update zf_sfxmb set dj = 8.00").exec();
        TFormsfmcsz w(env.ctx, nullptr);
        w.show();
        w.grid()->setCurrentRow(rowOf(w.grid(), "sfmc", QStringLiteral("物业管理费")));
        QString shown;
        // Registered before the click on spSkinButton3, which blocks while the dialog is open. The
        // text shown is copied out and compared after the dialog has closed.
        test::onModal([&](QDialog* d) {
            auto* dlg = qobject_cast<TFormxgdj*>(d);
            QVERIFY(dlg);
            shown = dlg->edit()->text();
            dlg->edit()->setText(typed);
            child<QPushButton>(dlg, accept ? "BitBtn1" : "BitBtn2")->click();
        });
        child<QPushButton>(&w, "spSkinButton3")->click();
        QCOMPARE(shown, QString("8"));
        QCOMPARE(env.scalar("select dj from zf_sfxmb where sfmc = '物业管理费'"), stored);
        // Cancelling and the empty price pass without a message; only the text that is no number
        // gives one.
        QCOMPARE(env.prompter.log.size(), error ? 1 : 0);
    }

    void ownerSaveByName()
    {
        test::TestEnv env;
        TFormyzcx w(env.ctx, nullptr);
        w.show();
        auto* save = child<QPushButton>(&w, "BitBtn1");
        // Sets all four fields each time, so what an earlier save left behind, such as the note,
        // can't slip into the next owner.
        auto enter = [&](const QString& name, const QString& phone, const QString& addr, const QString& note) {
            w.Edit1->setText(name);
            w.Edit2->setText(phone);
            w.Edit3->setText(addr);
            w.Edit4->setText(note);
            save->click();
        };
        enter(QStringLiteral("王业主"), "111", QStringLiteral("东街"), QStringLiteral("备注一"));
        enter(QStringLiteral("李业主"), "222", QStringLiteral("西街"), "");
        QCOMPARE(w.grid()->rowCount(), 2);
        QCOMPARE(w.Edit1->text(), QString());
        QCOMPARE(w.Edit3->text(), QString());
        QCOMPARE(w.Edit4->text(), QString());  // the last note was empty
        enter(QStringLiteral("王业主"), "333", QStringLiteral("南街"), QStringLiteral("新备注"));
        QCOMPARE(env.count("zf_yzb"), 2);
        // Phone, address and note are read as one text: 333, 南街 and 新备注 show that the second save
        // replaced all three on the existing row.
        QCOMPARE(env.scalar("select dh || dz || bzsm from zf_yzb where yzxm = '王业主'"),
                 QStringLiteral("333南街新备注"));
        QCOMPARE(w.Edit4->text(), QStringLiteral("新备注"));  // the note stays for the next owner
        // The same name with an invisible character in it is the same owner.
        enter(QStringLiteral("王\u200b业主"), "333", QStringLiteral("南街"), QStringLiteral("新备注"));
        QCOMPARE(env.count("zf_yzb"), 2);

        // Renamed to a name another owner bears: "保存" then updates both.
        w.grid()->setCurrentRow(1);
        // Renaming goes by the selected row and allows a name already in use. From then on two
        // rows are called 王业主, and a save by that name reaches both.
        test::onModal([&](QDialog* d) {
            auto* dlg = qobject_cast<TFormxgyz*>(d);
            QVERIFY(dlg);
            QCOMPARE(dlg->Edit1->text(), QStringLiteral("李业主"));
            QCOMPARE(dlg->Edit3->maxLength(), 252);
            dlg->Edit1->setText(QStringLiteral("王业主"));
            child<QPushButton>(dlg, "BitBtn1")->click();
        });
        child<QPushButton>(&w, "BitBtn5")->click();
        enter(QStringLiteral("王业主"), "444", "", "");
        // Two rows with the new phone show that the save updated both owners and added no third.
        QCOMPARE(env.count("zf_yzb", "yzxm = '王业主' and dh = '444'"), 2);
        QVERIFY(env.prompter.log.isEmpty());
    }

    void ownerDeletePaths()
    {
        test::TestEnv env;
        for (const char* n : {"甲", "乙", "丙"})
            owners::saveOwner(env.db, owners::OwnerInput{QString::fromUtf8(n), "", "", ""});
        TFormyzcx w(env.ctx, nullptr);
        w.show();
        w.Edit1->setText("x");
        w.grid()->setCurrentRow(0);
        // The first click is declined and must leave rows and fields alone. The second, on the
        // same selected row, deletes 甲 and empties the fields.
        env.prompter.answers = {false, true};
        child<QPushButton>(&w, "BitBtn2")->click();
        QCOMPARE(env.count("zf_yzb"), 3);
        QCOMPARE(w.Edit1->text(), QString("x"));
        child<QPushButton>(&w, "BitBtn2")->click();
        QCOMPARE(env.count("zf_yzb"), 2);
        QCOMPARE(w.Edit1->text(), QString());
        QCOMPARE(env.prompter.texts(), (QStringList{QStringLiteral("您确定要删除选择的这条记录吗？"),
                                                    QStringLiteral("您确定要删除选择的这条记录吗？")}));

        env.prompter.clear();
        w.Edit1->setText("y");
        // With 甲 gone the rows are 乙 and 丙, so row 1 is 丙 and 乙 is the one left at the end.
        w.grid()->setCurrentRow(1);
        env.prompter.answers = {true};
        // The double-click path asks with slightly different wording (你选择的) and, unlike the
        // button, leaves the input fields as they are.
        w.deleteByDoubleClick();
        QCOMPARE(env.prompter.texts(), QStringList{QStringLiteral("您确定要删除你选择的这条记录吗？")});
        QCOMPARE(env.count("zf_yzb"), 1);
        QCOMPARE(env.scalar("select yzxm from zf_yzb"), QStringLiteral("乙"));
        QCOMPARE(w.grid()->rowCount(), 1);
        QCOMPARE(w.Edit1->text(), QString("y"));  // the fields keep their text
    }
};

QTEST_MAIN(TstChargeItemsOwners)
#include "tst_chargeitems_owners.moc"
