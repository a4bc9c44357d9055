// Operators: validation, saving with a password, password change, delete.
#include "admin/operators.h"
#include "admin/ui/passworddialogs.h"
#include "admin/ui/tuserfm.h"
#include "app/tloginfm.h"
#include "base/passwords.h"
#include "common/ui/gridview.h"
#include "common/ui/realservices.h"
#include "support/fakes.h"
#include "support/modal.h"
#include "db/query.h"
#include "db/resultrows.h"
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace lk;
using lk::test::child;
using lk::test::onModal;

namespace {

// Logs in through the login dialog; true when it accepted.
bool logsIn(test::TestEnv& env, const QString& code, const QString& password)
{
    Tloginfm dlg(env.ctx);
    dlg.show();
    dlg.Edit1->setText(code);
    dlg.Edit2->setText(password);
    // Filled in only when the dialog has not already set a text of its own.
    if (dlg.Edit3->text().isEmpty())
        dlg.Edit3->setText("local");
    dlg.login();
    // env.db outlives the dialog, so the flag alone is not enough: comparing the code keeps
    // another operator's earlier login from counting as this one's. Case is ignored, as it is for
    // codes elsewhere.
    return env.db.loginOk && env.db.currentOperatorCode.compare(code, Qt::CaseInsensitive) == 0;
}

// The name is the code plus 名, which later checks rely on ("ls名"). "888888" is the initial
// password, used when `password` is empty. A failed QVERIFY2 leaves only this helper: the test is
// marked failed but its caller runs on.
void addOperator(test::TestEnv& env, const QString& code, const QString& id, const QString& password)
{
    const auto r = operators::addOperator(env.db, {code, code + "名", id}, password, "888888");
    QVERIFY2(!r, qPrintable(r ? r->message : QString()));
}

void click(QWidget* w, const char* button)
{
    QTest::mouseClick(child<QPushButton>(w, button), Qt::LeftButton);
}

// Clicks the grid row whose code is `code`.
void clickRow(QWidget* w, const QString& code)
{
    auto* grid = child<DataGrid>(w, "DBGrid1");
    // Row numbers of the result and of the grid's model are taken as the same, so the row found in
    // one is clicked in the other.
    for (int row = 0; row < grid->rowCount(); ++row)
        if (Record(grid->result(), row).asString("dm") == code) {
            // visualRect answers in viewport coordinates, which is why the click goes to the
            // viewport and not to the grid itself.
            const QRect cell = grid->visualRect(grid->model()->index(row, 1));
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
            // Confirms that the click really moved the current record, since the edit and delete
            // buttons act on that one.
            QCOMPARE(grid->currentRecord().asString("dm"), code);
            return;
        }
    QFAIL(qPrintable("no row " + code));
}

}  // namespace

// The first tests call the operators functions directly, the later ones drive the Tuserfm window
// over the same rules. A fresh TestEnv already holds one operator, admin with id 001, and the
// counts include it: after adding zs, userk has 2 rows.
class TstOperators : public QObject {
    Q_OBJECT

private slots:
    // An empty message means the input is accepted. Each refused row breaks one rule and keeps the
    // other fields valid, so the message shows which check answered.
    void validation_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("isNew");
        QTest::addColumn<QString>("message");
        QTest::newRow("no code") << " "
                                 << "张"
                                 << "002" << true << "请输入用户代号!";
        QTest::newRow("no name") << "zs"
                                 << ""
                                 << "002" << true << "请输入用户姓名!";
        QTest::newRow("no id") << "zs"
                               << "张"
                               << "" << true << "请输入用户ID号!";
        QTest::newRow("id of 2") << "zs"
                                 << "张"
                                 << "02" << true << "输入用户ID号长度应为3位!";
        QTest::newRow("id of 4") << "zs"
                                 << "张"
                                 << "0002" << true << "输入用户ID号长度应为3位!";
        QTest::newRow("id taken") << "zs"
                                  << "张"
                                  << "001" << true << "用户ID不能重复！";
        // With isNew false the taken id 001 passes here. The window still refuses another
        // operator's id on an edit, as windowEditCancelDelete shows.
        QTest::newRow("edit keeps any id") << "zs"
                                           << "张"
                                           << "001" << false << "";
        QTest::newRow("fine") << "zs"
                              << "张"
                              << "002" << true << "";
        QTest::newRow("a copied cell's ends") << "zs\r\n"
                                              << "张"
                                              << "\u3000002\t" << true << "";
        // Two digits and the hidden character make three, so the length check alone would let this
        // id through.
        QTest::newRow("zero-width space in id") << "zs"
                                                << "张" << QStringLiteral("00\u200B") << true
                                                << "用户ID号不能含有不可见的字符！";
    }
    void validation()
    {
        QFETCH(QString, code);
        QFETCH(QString, name);
        QFETCH(QString, id);
        QFETCH(bool, isNew);
        QFETCH(QString, message);
        test::TestEnv env;
        // The result is empty when the input is valid and otherwise carries the message, so both
        // outcomes compare against one string.
        const auto r = operators::validate(env.db, {code, name, id}, isNew);
        QCOMPARE(r ? r->message : QString(), message);
    }

    // A name keeps what shows: the characters that show nothing are dropped.
    void invisibleCharactersLeaveTheName()
    {
        test::TestEnv env;
        // The name is repaired and saved, whereas the same characters inside a code or an id are
        // refused: those must match exactly what is typed later.
        QVERIFY(!operators::addOperator(env.db, {"ww", QStringLiteral("\uFEFF王\u200B五"), "004"}, "1", "888888"));
        QCOMPARE(env.scalar("select loginuser from userk where dm='ww'"), QStringLiteral("王五"));
    }

    void passwordsAndLogin()
    {
        test::TestEnv env;
        addOperator(env, "zs", "002", "1234");
        addOperator(env, "ls", "003", "");  // the initial password
        // The column holds an encoded Argon2 hash, so a password can be checked by logging in but
        // not by comparing the stored text.
        QVERIFY(env.scalar("select pd from userk where dm='zs'").startsWith("$argon2"));
        QVERIFY(logsIn(env, "zs", "1234"));
        QVERIFY(logsIn(env, "ls", "888888"));
        // The initial password stands in only for an empty one; zs was given its own.
        QVERIFY(!logsIn(env, "zs", "888888"));

        // Bad passwords and a taken code write nothing.
        const qint64 before = env.count("userk");
        // Eight digits are refused here and seven are accepted for admin further down, so seven is
        // the longest password.
        QCOMPARE(operators::addOperator(env.db, {"ww", "王", "004"}, "12345678", "888888")->message,
                 operators::kPasswordRule);
        QCOMPARE(operators::addOperator(env.db, {"ww", "王", "004"}, "12a", "888888")->message,
                 operators::kPasswordRule);
        // pasted with a line break: it could never be typed at the login
        QCOMPARE(operators::addOperator(env.db, {"ww", "王", "004"}, "1234\n", "888888")->message,
                 operators::kPasswordRule);
        // Blanks are dropped and case is ignored before the comparison, so " ZS " collides with
        // the stored zs.
        QCOMPARE(operators::addOperator(env.db, {" ZS ", "王", "004"}, "1", "888888")->message,
                 QString("用户重复，请重新输入!"));
        QCOMPARE(env.count("userk"), before);

        // Change: old password checked against the hash; the new one logs in.
        using operators::ChangeResult;
        QCOMPARE(operators::changePassword(env.db, "zs", "9999", "55"), ChangeResult::WrongOldPassword);
        // An unknown code gives the same answer as a wrong password, so the result does not tell
        // which of the two was wrong.
        QCOMPARE(operators::changePassword(env.db, "nobody", "1234", "55"), ChangeResult::WrongOldPassword);
        QCOMPARE(operators::changePassword(env.db, "zs", "1234", "5-5"), ChangeResult::InvalidNewPassword);
        QCOMPARE(operators::changePassword(env.db, "zs", "1234", "55\n"), ChangeResult::InvalidNewPassword);
        QCOMPARE(operators::changePassword(env.db, "zs", "1234", "55"), ChangeResult::Changed);
        QVERIFY(logsIn(env, "zs", "55"));
        QVERIFY(!logsIn(env, "zs", "1234"));
        // cskl is "1" while the operator still has the initial password. Changing admin's password
        // must turn it to "0"; ls, never changed, keeps "1".
        QCOMPARE(env.scalar("select cskl from userk where dm='admin'"), QString("1"));
        QCOMPARE(operators::changePassword(env.db, "admin", "888888", "7654321"), ChangeResult::Changed);
        QVERIFY(logsIn(env, "admin", "7654321"));
        // the login hint's flag follows, without a hash of the initial password
        QCOMPARE(env.scalar("select cskl from userk where dm='admin'"), QString("0"));
        QCOMPARE(env.scalar("select cskl from userk where dm='ls'"), QString("1"));
        QCOMPARE(env.scalar("select cskl from userk where dm='zs'"), QString("0"));
    }

    void editNeverTouchesPassword()
    {
        test::TestEnv env;
        addOperator(env, "zs", "002", "1234");
        const QString hash = env.scalar("select pd from userk where dm='zs'");
        // The row is addressed by iid because the edit changes dm, the code it would otherwise be
        // found by.
        const qint64 iid = env.scalar("select iid from userk where dm='zs'").toLongLong();
        // In yhqxb the column loginuser holds the operator's code, while in userk the column of
        // that name holds the display name.
        test::insertRow(env.db, "yhqxb", {{"loginuser", "zs"}, {"funcename", "s_sjbf"}, {"funccname", "x"}});
        QVERIFY(!operators::updateOperator(env.db, iid, {"zs2", "张二", "009"}));
        QCOMPARE(env.scalar("select pd from userk where iid=" + QString::number(iid)), hash);
        // The rights row follows the new code; left under "zs" it would belong to nobody.
        QCOMPARE(env.count("yhqxb", "loginuser='zs2'"), 1);
        QVERIFY(logsIn(env, "zs2", "1234"));
        // The super operator is refused whatever the case of its code.
        const qint64 admin = env.scalar("select iid from userk where dm='admin'").toLongLong();
        QCOMPARE(operators::updateOperator(env.db, admin, {"root", "x", "001"})->message,
                 QString("超级用户不能修改！"));
        // The new code is checked as well as the old one: an ordinary operator cannot be renamed
        // to admin in any spelling of case.
        QCOMPARE(operators::updateOperator(env.db, iid, {"Admin", "x", "009"})->message, QString("超级用户不能修改！"));
    }

    void deleteRules()
    {
        test::TestEnv env;
        const qint64 admin = env.scalar("select iid from userk where dm='admin'").toLongLong();
        auto yes = [] { return true; };
        // With a single row the last-operator rule answers first. Once zs exists, the same call
        // reaches the rule that protects the super operator.
        QCOMPARE(operators::deleteOperator(env.db, admin, yes), QString("系统至少要有一条用户登录记录!"));
        addOperator(env, "zs", "002", "1");
        QCOMPARE(operators::deleteOperator(env.db, admin, yes), QString("超级用户，不能删除!"));
        const qint64 zs = env.scalar("select iid from userk where dm='zs'").toLongLong();
        test::insertRow(env.db, "yhqxb", {{"loginuser", "zs"}, {"funcename", "s_sjbf"}, {"funccname", "x"}});
        // A declined confirmation returns an empty string, just as a completed delete does. Only
        // the row count tells the two apart.
        QCOMPARE(operators::deleteOperator(env.db, zs, [] { return false; }), QString());
        QCOMPARE(env.count("userk"), 2);
        QCOMPARE(operators::deleteOperator(env.db, zs, yes), QString());
        QCOMPARE(env.count("userk"), 1);
        // The operator's rights go with the row, and only those: admin's must still be there.
        QCOMPARE(env.count("yhqxb", "loginuser='zs'"), 0);
        QVERIFY(env.count("yhqxb", "loginuser='admin'") > 0);
    }

    // Pasted codes and names: a line break or another control character, or
    // more than the column holds, is refused with a message and writes
    // nothing, on a new operator and on an edited one.
    void windowRefusesUnsafeCodesAndNames_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("refusal");  // "" when saved
        QTest::newRow("line break in code") << "zs\nx" << "张三" << "用户代号不能含有换行或控制字符！";
        QTest::newRow("tab in code") << "z\ts" << "张三" << "用户代号不能含有换行或控制字符！";
        // U+2028 is not an ASCII control character, yet it breaks a line, so a check for codes
        // below 32 would miss it.
        QTest::newRow("line separator in code") << "z\u2028s" << "张三" << "用户代号不能含有换行或控制字符！";
        QTest::newRow("code of 10000") << QString(10000, 'a') << "张三" << "用户代号最长为7个字符！";
        // One past the limit. The row "widest code and name" sits exactly on both limits, 7 and
        // 10, and must be saved.
        QTest::newRow("code of 8") << "abcdefgh" << "张三" << "用户代号最长为7个字符！";
        QTest::newRow("return in name") << "zs" << "张\r三" << "用户姓名不能含有换行或控制字符！";
        QTest::newRow("name of 11") << "zs" << QString(11, u'名') << "用户姓名最长为10个字符！";
        QTest::newRow("widest code and name") << "abcdefg" << QString(10, u'名') << "";
        // Another operator that reads "admin" is refused.
        QTest::newRow("zero-width space after code") << QStringLiteral("admin\u200B") << "张三"
                                                     << "用户代号不能含有不可见的字符！";
        QTest::newRow("byte order mark before code") << QStringLiteral("\uFEFFadmin") << "张三"
                                                     << "用户代号不能含有不可见的字符！";
        QTest::newRow("direction isolate in code") << QStringLiteral("zs\u2066") << "张三"
                                                   << "用户代号不能含有不可见的字符！";
        // Length is counted in characters as seen, not in QString units: each of these emoji takes
        // two units, so ten have size() 20 and still fit, while eleven do not.
        QTest::newRow("name of 10 emoji") << "zs" << QString::fromUcs4(U"\U0001F600").repeated(10) << "";
        QTest::newRow("name of 11 emoji") << "zs" << QString::fromUcs4(U"\U0001F600").repeated(11)
                                          << "用户姓名最长为10个字符！";
    }
    void windowRefusesUnsafeCodesAndNames()
    {
        QFETCH(QString, code);
        QFETCH(QString, name);
        QFETCH(QString, refusal);
        test::TestEnv env;
        // Gives the second half a row to edit. Its name ls名 is what the last check expects to find
        // untouched.
        addOperator(env, "ls", "003", "1");
        Tuserfm w(env.ctx, nullptr);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const qint64 before = env.count("userk");
        click(&w, "spSkinButton1");  // 新增
        child<QLineEdit>(&w, "DBEdit1")->setText(code);
        child<QLineEdit>(&w, "DBEdit2")->setText(name);
        // A valid, free id, so that a refusal can only come from the code or the name under test.
        child<QLineEdit>(&w, "DBEdit3")->setText("002");
        // The password dialog comes only when the texts pass.
        if (refusal.isEmpty())
            onModal([](QDialog* d) {
                // The handler is set up before the save click because the dialog runs its own
                // event loop inside that click; nothing after the click runs until it closes.
                qobject_cast<TDialogfm*>(d)->Edit1->setText("1");
                d->accept();
            });
        else  // a password dialog here would be a text let through: closed, and the checks below fail
            onModal([](QDialog* d) { d->reject(); }, test::ModalShows::Maybe);
        click(&w, "spSkinButton5");  // 保存
        if (refusal.isEmpty()) {
            Query q(env.db, "select loginuser from userk where dm=:dm");
            q.bind("dm", code).open();
            // The whole name must come back, so a name at the limit is not cut on its way into the
            // column.
            QCOMPARE(q.asString("loginuser"), name);
            QVERIFY(!w.isEditing());
            return;
        }
        QCOMPARE(env.prompter.texts(), QStringList{refusal});
        // A refusal leaves the window in edit mode, so the text can be corrected; that is also why
        // the cancel below is needed before another row is picked.
        QVERIFY(w.isEditing());
        QCOMPARE(env.count("userk"), before);

        // The same text typed over an existing operator.
        click(&w, "spSkinButton4");  // 取消
        clickRow(&w, "ls");
        click(&w, "spSkinButton2");  // 修改
        QVERIFY(w.isEditing());
        child<QLineEdit>(&w, "DBEdit1")->setText(code);
        child<QLineEdit>(&w, "DBEdit2")->setText(name);
        // Drops the first refusal, so the list compared below holds the message of the edit alone.
        env.prompter.clear();
        click(&w, "spSkinButton5");
        QCOMPARE(env.prompter.texts(), QStringList{refusal});
        // Both the code and the name must be the old ones, since a partial save would change one
        // of them.
        QCOMPARE(env.count("userk", "dm='ls' and loginuser='ls名'"), 1);
    }

    // A code pasted with a copied cell's line break, or blanks, at its ends
    // is taken as the clerk meant it, as a room number is: the ends dropped,
    // for a new operator and an edited one; the code then logs in.
    void pastedCodesLoseTheirEnds()
    {
        test::TestEnv env;
        Tuserfm w(env.ctx, nullptr);
        w.show();
        // Setting focus and sending the paste shortcut need the active window, so being exposed is
        // not enough here.
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        auto* code = child<QLineEdit>(&w, "DBEdit1");
        auto* id = child<QLineEdit>(&w, "DBEdit3");
        const auto paste = [](QLineEdit* field, const QString& copied) {
            QApplication::clipboard()->setText(copied);
            field->setFocus();
            field->selectAll();
            QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
            // The field still holds the line break after pasting, which shows that the ends are
            // dropped on saving and not while editing.
            QCOMPARE(field->text(), copied);  // a code keeps what was copied
        };
        click(&w, "spSkinButton1");  // 新增
        paste(code, QStringLiteral("op2\r\n"));
        // The name stays the same through both saves and serves to find the row while its code
        // changes from op2 to op3.
        QTest::keyClicks(child<QLineEdit>(&w, "DBEdit2"), "wang");
        QTest::keyClicks(id, "002");
        QString label;
        onModal([&](QDialog* d) {
            auto* dlg = qobject_cast<TDialogfm*>(d);
            // Copied out while the dialog exists and compared after it closes. It must show the
            // trimmed code, without the pasted line break.
            label = dlg->Label2->text();
            dlg->Edit1->setText("1234");
            dlg->accept();
        });
        click(&w, "spSkinButton5");  // 保存
        QVERIFY2(env.prompter.log.isEmpty(), qPrintable(env.prompter.log.join("; ")));
        QCOMPARE(label, QStringLiteral("用户代码：op2"));
        QCOMPARE(env.scalar("select dm || '|' || userid from userk where loginuser = 'wang'"), QString("op2|002"));
        QVERIFY(logsIn(env, "op2", "1234"));

        clickRow(&w, "op2");
        click(&w, "spSkinButton2");  // 修改
        paste(code, QStringLiteral("\u3000op3 \n"));
        // No dialog handler is set up this time: saving an edit asks for no password, and the old
        // one goes on working with the new code.
        click(&w, "spSkinButton5");
        QVERIFY2(env.prompter.log.isEmpty(), qPrintable(env.prompter.log.join("; ")));
        QCOMPARE(env.scalar("select dm from userk where loginuser = 'wang'"), QString("op3"));
        QVERIFY(logsIn(env, "op3", "1234"));
    }

    // 修改, 取消 and 删除 through clicks on the grid and the buttons.
    void windowEditCancelDelete()
    {
        test::TestEnv env;
        addOperator(env, "zs", "002", "1");
        addOperator(env, "ls", "003", "1");
        Tuserfm w(env.ctx, nullptr);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        auto* id = child<QLineEdit>(&w, "DBEdit3");

        // Another operator's id is refused on an edit too; 取消 shows the stored row again.
        clickRow(&w, "zs");
        click(&w, "spSkinButton2");  // 修改
        QVERIFY(w.isEditing());
        id->setText("003");
        click(&w, "spSkinButton5");  // 保存
        QCOMPARE(env.prompter.texts(), QStringList{"用户ID不能重复！"});
        // Focus goes back to the field that was refused, so the clerk can retype it at once.
        QVERIFY(id->hasFocus());
        QCOMPARE(env.scalar("select userid from userk where dm='zs'"), QString("002"));
        click(&w, "spSkinButton4");  // 取消
        QVERIFY(!w.isEditing());
        QVERIFY(id->isReadOnly());
        QCOMPARE(id->text(), QString("002"));
        // An id of nobody else's is taken.
        click(&w, "spSkinButton2");
        // Cancelling left zs as the current row, so it can be edited again without another click
        // on the grid.
        id->setText("009");
        click(&w, "spSkinButton5");
        QVERIFY(!w.isEditing());
        QCOMPARE(env.scalar("select userid from userk where dm='zs'"), QString("009"));

        // The super operator is neither edited nor deleted.
        env.prompter.clear();
        clickRow(&w, "admin");
        click(&w, "spSkinButton2");
        QVERIFY(!w.isEditing());
        click(&w, "spSkinButton3");  // 删除, answered Yes
        // The order matters: the edit is refused without a question, while the delete asks first
        // and applies the super operator rule after the Yes.
        QCOMPARE(env.prompter.log, (QStringList{"message:超级用户不能修改！", "ask(提示):您确定要删除该记录吗？!",
                                                "info:提示:超级用户，不能删除!"}));
        QCOMPARE(env.count("userk"), 3);

        // 删除: No keeps the row, Yes deletes the clicked one.
        clickRow(&w, "ls");
        // The answers are used up in order, one per click: the first delete is declined, the
        // second confirmed.
        env.prompter.answers = {false, true};
        click(&w, "spSkinButton3");
        QCOMPARE(env.count("userk", "dm='ls'"), 1);
        click(&w, "spSkinButton3");
        QCOMPARE(env.count("userk", "dm='ls'"), 0);
        QCOMPARE(env.count("userk"), 2);
        // The grid must have been reloaded after the delete, or it would still show three rows.
        QCOMPARE(child<DataGrid>(&w, "DBGrid1")->rowCount(), 2);

        // On screen the question is a Yes/No box titled "提示"; Escape is No.
        MessageBoxPrompter real;
        // The window must look the prompter up through the context at the moment of the click, so
        // swapping the pointer after construction takes effect.
        env.ctx.prompter = &real;
        clickRow(&w, "zs");
        QString title;
        onModal([&title](QDialog* box) {
            title = box->windowTitle();
            QTest::keyClick(box, Qt::Key_Escape);
        });
        click(&w, "spSkinButton3");
        // Put back before `real` goes out of scope: the window and env are destroyed after it and
        // must not be left pointing to it.
        env.ctx.prompter = &env.prompter;
        QCOMPARE(title, QStringLiteral("提示"));
        QCOMPARE(env.count("userk", "dm='zs'"), 1);
    }

    // Through the window: 新增, typing, Enter in the id field, the password
    // dialog answered, then the password change dialog.
    void windowAddAndChange()
    {
        test::TestEnv env;
        Tuserfm w(env.ctx, nullptr);
        w.show();
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        child<QPushButton>(&w, "spSkinButton1")->click();
        QVERIFY(w.isEditing());
        auto* code = child<QLineEdit>(&w, "DBEdit1");
        auto* name = child<QLineEdit>(&w, "DBEdit2");
        auto* id = child<QLineEdit>(&w, "DBEdit3");
        QTest::keyClicks(code, "zs");
        QTest::keyClick(code, Qt::Key_Return);
        QVERIFY(name->hasFocus());
        // setText bypasses the key filter, which works on typed keys. The id below is typed first
        // to show the filter, then set to a valid value.
        name->setText(QStringLiteral("张三"));
        QTest::keyClicks(id, "0x2");  // the key filter drops the letter
        QCOMPARE(id->text(), QString("02"));
        id->setText("002");
        QString label;
        onModal([&](QDialog* d) {
            auto* dlg = qobject_cast<TDialogfm*>(d);
            label = dlg->Label2->text();
            // The letter brings up the password rule and is left out, while the digits around it
            // stay, so the password becomes 123. The login further down proves it.
            QTest::keyClicks(dlg->Edit1, "12a3");
            QTest::keyClick(dlg->Edit1, Qt::Key_Return);
        });
        // Return in the last field saves just as the button does, and so opens the password dialog
        // handled above.
        QTest::keyClick(id, Qt::Key_Return);
        QCOMPARE(label, QStringLiteral("用户代码：zs"));
        QVERIFY(env.prompter.saw(operators::kPasswordRule));  // the letter was refused
        QVERIFY(!w.isEditing());
        QCOMPARE(env.count("userk", "dm='zs' and userid='002'"), 1);
        QVERIFY(logsIn(env, "zs", "123"));

        // Change zs's password: typed twice, the second time wrong first.
        code->setText("zs");
        // The fields are the old password, the new one and its repetition. A mismatch (77 against
        // 78) must keep the dialog open, so the same handler can correct the third field and
        // confirm again.
        onModal([&](QDialog* d) {
            auto* dlg = qobject_cast<Tmmlr1_fm*>(d);
            dlg->Edit1->setText("123");
            dlg->Edit2->setText("77");
            dlg->Edit3->setText("78");
            QTest::keyClick(dlg->Edit3, Qt::Key_Return);
            QVERIFY(dlg->isVisible());
            dlg->Edit3->setText("77");
            QTest::keyClick(dlg->Edit3, Qt::Key_Return);
        });
        // Removes the password rule message from the first half; the list below must hold the
        // mismatch and the success, in that order.
        env.prompter.clear();
        child<QPushButton>(&w, "spSkinButton6")->click();
        QCOMPARE(env.prompter.texts(), (QStringList{"新密码与确认密码不相符,请重输！", "密码成功更改！"}));
        QVERIFY(logsIn(env, "zs", "77"));

        // Cancelled change dialog changes nothing.
        onModal([](QDialog* d) { d->reject(); });
        // After a cancel the log must stay empty: neither a success message nor an error may
        // appear, and the password 77 still works.
        env.prompter.clear();
        child<QPushButton>(&w, "spSkinButton6")->click();
        QVERIFY(env.prompter.log.isEmpty());
        QVERIFY(logsIn(env, "zs", "77"));
    }
};

// Creates the QApplication the windows need and runs the slots. The .moc include has to follow
// because the Q_OBJECT class is defined in this .cpp and not in a header.
QTEST_MAIN(TstOperators)
#include "tst_operators.moc"
