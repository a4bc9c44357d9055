// Rights window: grant and revoke, refusals, and the effect at the next login.
#include "admin/grants.h"
#include "admin/operators.h"
#include "admin/ui/tyhsqglfm.h"
#include "app/tformmain.h"
#include "app/tloginfm.h"
#include "base/menutree.h"
#include "support/fakes.h"
#include "support/modal.h"
#include "base/errors.h"
#include "db/resultrows.h"
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

using namespace lk;
using lk::test::child;

namespace {

// Sorting makes the result independent of row order, so tests can compare it with a literal list.
// Menu names (m_...) sort before command names (s_...).
QStringList rightsOf(test::TestEnv& env, const QString& code)
{
    QStringList out;
    auto rs = grants::rightsOf(env.db, code);
    for (int i = 0; i < rs->size(); ++i)
        out << Record(rs, i).asString("funcename");
    out.sort();
    return out;
}

// Changes the current row from code, without giving the list focus, so it can prepare a selection
// in one list while another stays the focused one. A failed QVERIFY2 leaves only this helper: the
// calling test runs on, already marked as failed.
void selectItem(QListWidget* l, const QString& caption)
{
    const auto found = l->findItems(caption, Qt::MatchExactly);
    QVERIFY2(!found.isEmpty(), qPrintable(caption));
    l->setCurrentItem(found.first());
}

// Double-clicks the entry: focus first, as a mouse press gives it.
void doubleClick(QListWidget* l, const QString& caption)
{
    selectItem(l, caption);
    l->setFocus();
    // visualItemRect is in viewport coordinates, which is why the mouse events go to the viewport
    // and not to the list itself.
    const QRect r = l->visualItemRect(l->currentItem());
    QTest::mouseClick(l->viewport(), Qt::LeftButton, {}, r.center());
    QTest::mouseDClick(l->viewport(), Qt::LeftButton, {}, r.center());
}

// Finds the button by object name and sends a real mouse event, which a disabled button ignores.
// Tests use this to show that a disabled button does nothing.
void click(QWidget* w, const char* button)
{
    QTest::mouseClick(child<QPushButton>(w, button), Qt::LeftButton);
}

// Clicks the entry, which focuses its list as a user's click does.
void clickItem(QListWidget* l, const QString& caption)
{
    const auto found = l->findItems(caption, Qt::MatchExactly);
    QVERIFY2(!found.isEmpty(), qPrintable(caption));
    l->setFocus();
    QTest::mouseClick(l->viewport(), Qt::LeftButton, {}, l->visualItemRect(found.first()).center());
    // Proves that the click hit the entry; one outside the visible area would be missed without
    // any other sign.
    QCOMPARE(l->currentItem(), found.first());
}

// setCurrentIndex alone does not emit textActivated, which Qt keeps for a choice made by the user,
// so the signal is emitted by hand for the window to react.
void chooseCode(QComboBox* codes, const QString& code)
{
    codes->setCurrentIndex(codes->findText(code));
    emit codes->textActivated(code);
}

}  // namespace

// The first two tests call the grants functions directly, the last two drive the window through
// its widgets. Each test builds its own TestEnv, so no rights carry over from one to the next and
// the expected row counts can be exact.
class TstRights : public QObject {
    Q_OBJECT

private slots:
    void grantRules()
    {
        test::TestEnv env;
        // addOperator returns something that tests false on success, hence the negation; the
        // grants functions report success as an empty string.
        QVERIFY(!operators::addOperator(env.db, {"zs", "张三", "002"}, "1", "888888"));
        const grants::Right menu{"m_xtwh", "系统维护"};
        QCOMPARE(grants::grantCommand(env.db, "zs", menu, {"s_sjbf", "数据备份恢复"}), QString());
        // Granting the same command again succeeds and adds nothing. The command brings its menu's
        // row along, so two rows are expected in all.
        QCOMPARE(grants::grantCommand(env.db, "zs", menu, {"s_sjbf", "数据备份恢复"}), QString());
        QCOMPARE(rightsOf(env, "zs"), (QStringList{"m_xtwh", "s_sjbf"}));
        QCOMPARE(grants::grantMenu(env.db, "zs", menu), QString());
        // The whole menu fills in the two commands still lacking and keeps the s_sjbf granted
        // before, without a second row for it.
        QCOMPARE(rightsOf(env, "zs"), (QStringList{"m_xtwh", "s_czygl", "s_sjbf", "s_sqgl"}));
        QCOMPARE(grants::grantAll(env.db, "zs"), QString());
        // A full grant is one row for each menu in fcd and each command in scd.
        QCOMPARE(env.count("yhqxb", "loginuser='zs'"), env.count("fcd") + env.count("scd"));
        QCOMPARE(grants::revokeAll(env.db, "zs"), QString());
        QCOMPARE(rightsOf(env, "zs"), QStringList());

        // Refusals: no code, and the super operator in any case.
        const qint64 before = env.count("yhqxb");
        // A code of blanks counts as no code, just like an empty one.
        QCOMPARE(grants::grantAll(env.db, " "), grants::kNoCode);
        QCOMPARE(grants::revokeAll(env.db, ""), grants::kNoCode);
        // The super operator is recognised whatever the letter case and surrounding blanks.
        for (const char* c : {"admin", "ADMIN", "Admin", " admin "}) {
            QCOMPARE(grants::revokeAll(env.db, c), grants::kSuperRefused);
            QCOMPARE(grants::revoke(env.db, c, 1), grants::kSuperRefused);
        }
        // Counted over the whole table, so a refusal that touched another operator's rows would
        // show too.
        QCOMPARE(env.count("yhqxb"), before);
        // The name is found by the exact code, not by a prefix.
        QVERIFY(!operators::addOperator(env.db, {"zs2", "张二", "003"}, "1", "888888"));
        QCOMPARE(grants::operatorName(env.db, "zs"), QStringLiteral("张三"));
        QCOMPARE(grants::operatorName(env.db, "z"), QString());
    }

    void grantAllIsAtomic()
    {
        test::TestEnv env;
        grants::grantMenu(env.db, "zs", {"m_xtwh", "系统维护"});
        // The state the failed grant must return to. Rows that grantAll wrote before reaching
        // s_sjbf have to be undone as well.
        const QStringList before = rightsOf(env, "zs");
        // A command row that cannot be written stops the whole grant.
        env.db.execRaw("create trigger stop_last before insert on yhqxb when new.funcename='s_sjbf' "
                       "begin select raise(abort, 'stop'); end");
        // A database failure is thrown, unlike a refusal, which comes back as text.
        QVERIFY_THROWS_EXCEPTION(AppError, grants::grantAll(env.db, "zs"));
        QCOMPARE(rightsOf(env, "zs"), before);
    }

    // 全部授权, 撤消 and 全部撤消 through clicks; the super operator keeps its rights.
    void windowGrantAllRevokeRevokeAll()
    {
        test::TestEnv env;
        QVERIFY(!operators::addOperator(env.db, {"zs", "张三", "002"}, "1", "888888"));
        Tyhsqglfm w(env.ctx, nullptr);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        auto* codes = child<QComboBox>(&w, "ComboBox1");
        auto* menus = child<QListWidget>(&w, "Look1");
        auto* rights = child<QListWidget>(&w, "Look2");
        chooseCode(codes, "zs");

        click(&w, "sb2");  // disabled until a list of grantable rights is entered
        QCOMPARE(env.count("yhqxb", "loginuser='zs'"), 0);
        clickItem(menus, QStringLiteral("系统维护"));
        click(&w, "sb2");
        // 6 menus plus 23 commands, one row each. The list is checked next, since it must follow
        // the table.
        QCOMPARE(env.count("yhqxb", "loginuser='zs'"), 6 + 23);
        QCOMPARE(rights->count(), 6 + 23);

        clickItem(rights, QStringLiteral("操作记帐员管理"));
        click(&w, "SB3");
        QCOMPARE(env.count("yhqxb", "loginuser='zs'"), 6 + 23 - 1);
        QCOMPARE(env.count("yhqxb", "loginuser='zs' and funcename='s_czygl'"), 0);
        // Revoking a command leaves its menu's row in place, so the count falls by exactly one,
        // from 29 to 28.
        QCOMPARE(env.count("yhqxb", "loginuser='zs' and funcename='m_xtwh'"), 1);
        QCOMPARE(rights->count(), 6 + 23 - 1);

        click(&w, "SB4");
        QCOMPARE(env.prompter.last(), QStringLiteral("message:用户权限删除成功！"));
        QCOMPARE(env.count("yhqxb", "loginuser='zs'"), 0);
        QCOMPARE(rights->count(), 0);

        const qint64 adminRights = env.count("yhqxb", "loginuser='admin'");
        chooseCode(codes, "admin");
        // With a right selected, SB3 has something to revoke, so the refusal comes from the code
        // and not from an empty selection.
        clickItem(rights, QStringLiteral("数据备份恢复"));
        // Cleared so that texts() holds just the two refusals, one from each button.
        env.prompter.clear();
        click(&w, "SB3");
        click(&w, "SB4");
        QCOMPARE(env.prompter.texts(), (QStringList{grants::kSuperRefused, grants::kSuperRefused}));
        QCOMPARE(env.count("yhqxb", "loginuser='admin'"), adminRights);
    }

    // The window: grant two commands by double-click and button, revoke one,
    // then log in as the operator and see only those commands enabled.
    void windowRoundTripWithLogin()
    {
        test::TestEnv env;
        QVERIFY(!operators::addOperator(env.db, {"zs", "张三", "002"}, "1234", "888888"));
        Tyhsqglfm w(env.ctx, nullptr);
        w.show();
        w.activateWindow();
        // The test depends on focus moving between the lists, and focus goes to widgets of the
        // active window.
        QVERIFY(QTest::qWaitForWindowActive(&w));
        auto* codes = child<QComboBox>(&w, "ComboBox1");
        auto* menus = child<QListWidget>(&w, "Look1");
        auto* commands = child<QListWidget>(&w, "look3");
        auto* rights = child<QListWidget>(&w, "Look2");
        auto* grant = child<QPushButton>(&w, "SB1");
        QVERIFY(!grant->isEnabled());

        // No code yet: the double-click is refused.
        doubleClick(menus, QStringLiteral("系统维护"));
        QCOMPARE(env.prompter.last(), "message:" + grants::kNoCode);

        codes->setFocus();
        QTest::keyClicks(codes, "z");  // picks "zs" from the drop-down list
        codes->setCurrentIndex(codes->findText("zs"));
        emit codes->textActivated("zs");
        QCOMPARE(child<QLineEdit>(&w, "Edit1")->text(), QStringLiteral("张三"));
        QCOMPARE(rights->count(), 0);

        selectItem(menus, QStringLiteral("系统维护"));
        doubleClick(commands, QStringLiteral("数据备份恢复"));
        // The list last focused is the active one; its heading turns red and the others are black.
        QCOMPARE(w.activeList(), Tyhsqglfm::List::Commands);
        QCOMPARE(child<QLabel>(&w, "Label5")->styleSheet(), QString("color: red"));
        QCOMPARE(child<QLabel>(&w, "Label1")->styleSheet(), QString("color: black"));
        selectItem(commands, QStringLiteral("操作记帐员管理"));
        QVERIFY(grant->isEnabled());
        grant->click();
        // Two commands of one menu share a single m_xtwh row.
        QCOMPARE(rightsOf(env, "zs"), (QStringList{"m_xtwh", "s_czygl", "s_sjbf"}));
        QCOMPARE(rights->count(), 3);

        // Revoke one command by double-click in the rights list, then re-grant.
        doubleClick(rights, QStringLiteral("操作记帐员管理"));
        QCOMPARE(w.activeList(), Tyhsqglfm::List::Rights);
        // SB1 only grants, so it is disabled while the rights list is active.
        QVERIFY(!grant->isEnabled());
        QCOMPARE(rightsOf(env, "zs"), (QStringList{"m_xtwh", "s_sjbf"}));
        selectItem(menus, QStringLiteral("基础数据管理"));
        doubleClick(commands, QStringLiteral("打印信息设置"));
        QCOMPARE(rightsOf(env, "zs"), (QStringList{"m_jcsjgl", "m_xtwh", "s_dyxxsz", "s_sjbf"}));

        // The next login of zs enables exactly those commands.
        Tloginfm login(env.ctx);
        login.show();
        login.Edit1->setText("zs");
        login.Edit2->setText("1234");
        login.Edit3->setText("local");
        login.login();
        // Stops here if the login failed; the checks below would otherwise say nothing about the
        // rights of zs.
        QVERIFY(env.db.loginOk);
        TFormmain main(env.ctx);
        main.ApplyRights();
        for (const MenuGroup& g : businessMenus())
            for (const MenuCommand& c : g.commands) {
                const QString name = QString::fromUtf8(c.name);
                // Checks both directions over every command: the two granted ones are enabled and
                // the rest disabled, including s_czygl, which was granted and then revoked.
                QCOMPARE(main.command(name)->isEnabled(), name == "s_sjbf" || name == "s_dyxxsz");
            }
    }
};

// QTEST_MAIN creates the QApplication that the widgets need. The moc include below is required
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TstRights)
#include "tst_rights.moc"
