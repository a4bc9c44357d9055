// The register's dialogs driven through real events: the Enter order, the
// double-click of a list, window captions, minimising and Escape.
#include "common/ui/gridview.h"
#include "register/rooms.h"
#include "register/ui/roomdialogs.h"
#include "register/ui/tenantdialogs.h"
#include "register/ui/tformfjxx.h"
#include "register/ui/tformfkcx.h"
#include "register/ui/tformsfmcsz.h"
#include "register/ui/tformyzcx.h"
#include "support/fakes.h"
#include "support/modal.h"
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using namespace lk;
using namespace lk::rooms;

namespace {

// Names of the widgets Enter walks through, starting from `first`.
QStringList enterWalk(QDialog& dlg, QWidget* first, int presses)
{
    // Key events and focus only work in a shown, active window, so this comes before the first
    // setFocus().
    dlg.show();
    QApplication::setActiveWindow(&dlg);
    // QVERIFY cannot be used in a function that returns a value. The marker is returned as the
    // walk instead, so the caller's comparison fails and prints the reason.
    if (!QTest::qWaitForWindowActive(&dlg))
        return {"not active"};
    first->setFocus();
    QStringList walk{first->objectName()};
    // The key goes to whichever widget has the focus now, not to the first one, so each press
    // continues where the previous one led. The list ends up with one name more than there were
    // presses.
    for (int i = 0; i < presses; ++i) {
        QWidget* at = QApplication::focusWidget();
        if (!at)
            return walk << "no focus";
        QTest::keyClick(at, Qt::Key_Return);
        walk << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString("none"));
    }
    return walk;
}

}  // namespace

// The test slots act on real windows through key, mouse and show events or plain clicks, and build
// a TestEnv of their own. Focus and activation matter to several of them, so these wait for the
// window before sending input.
class TstRegisterWiring : public QObject {
    Q_OBJECT
private slots:
    void enterOrder_data()
    {
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<QStringList>("walk");
        // The order follows the layout and not the numbers in the names. Fifteen names mean
        // fourteen presses, and a field inserted into the dialog has to be added here at its
        // place.
        QTest::newRow("new room") << "TFormxzfjxx"
                                  << QStringList{"ComboBox8", "Edit1",     "ComboBox7", "ComboBox1", "Edit3",
                                                 "ComboBox2", "ComboBox3", "ComboBox6", "Edit5",     "Edit6",
                                                 "Edit7",     "Edit4",     "ComboBox4", "Edit2",     "ComboBox5"};
        QTest::newRow("new tenant") << "TFormfkxx"
                                    << QStringList{"Edit1", "ComboBox1", "ComboBox2", "Edit2", "ComboBox3", "Edit3",
                                                   "Edit4", "Edit5",     "Edit6",     "Edit7", "Edit8"};
    }
    void enterOrder()
    {
        QFETCH(QString, dialog);
        QFETCH(QStringList, walk);
        test::TestEnv env;
        if (dialog == "TFormxzfjxx") {
            TFormxzfjxx dlg(env.ctx, nullptr);
            // The first name is the starting widget and needs no press, hence one less than the
            // length of the list.
            QCOMPARE(enterWalk(dlg, dlg.ComboBox8, int(walk.size()) - 1), walk);
        } else {
            TFormfkxx dlg(env.ctx, nullptr);
            QCOMPARE(enterWalk(dlg, dlg.fields()->Edit1, int(walk.size()) - 1), walk);
        }
        // Passing through empty fields must not raise a question or a refusal; those belong to
        // saving or leaving.
        QVERIFY(env.prompter.log.isEmpty());
    }

    void captions()
    {
        test::TestEnv env;
        // The windows are created without a parent, so the test owns them and deletes them after
        // the comparison.
        const QList<QPair<QWidget*, QString>> windows = {
            {new TFormfjxx(env.ctx, nullptr), "房屋信息"},           {new TFormfkcx(env.ctx, nullptr), "租户信息"},
            {new TFormsfmcsz(env.ctx, nullptr), "收费项目名称设置"}, {new TFormyzcx(env.ctx, nullptr), "业主信息管理"},
            {new TFormxzfjxx(env.ctx, nullptr), "新增房间信息"},     {new TFormfkxx(env.ctx, nullptr), "新增用户"},
        };
        for (const auto& [w, caption] : windows) {
            QCOMPARE(w->windowTitle(), caption);
            delete w;
        }
    }

    void doubleClickInTheListOpensTheRoom()
    {
        test::TestEnv env;
        for (const char* no : {"101", "102"}) {
            RoomInput in;
            in.fjbh = no;
            in.fjmc = QString("房") + no;
            in.ssqy = "东区";
            in.fjlx = "住宅";
            in.czlx = "月";
            // The result is a refusal if there is one, and its message is printed so that a broken
            // setup explains itself.
            const auto refusal = saveNewRoom(env.db, in);
            QVERIFY2(!refusal, qPrintable(refusal ? refusal->message : QString()));
        }
        TFormfjxx w(env.ctx, nullptr);
        // The cell's rectangle is needed further down, so the window gets a fixed size and has to
        // be exposed before the grid is measured.
        w.resize(900, 600);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        test::child<QPushButton>(&w, "spSkinButton3")->click();  // the list
        QVERIFY(w.grid()->model()->rowCount() >= 2);
        int column = 0;
        // A hidden column has an empty rectangle, which would leave nowhere to click, so the first
        // visible one is used.
        while (w.grid()->isColumnHidden(column))
            ++column;
        // Row 1 is the second room in the list, 102. Opening the wrong row would show 101 and fail
        // the last comparison.
        const QRect cell = w.grid()->visualRect(w.grid()->model()->index(1, column));
        QVERIFY(!cell.isEmpty());
        QString opened;
        test::onModal([&](QDialog* d) {
            if (auto* dlg = qobject_cast<TFormxgfjxx*>(d))
                opened = dlg->Edit1->text();
            // Stands outside the condition so that a dialog of another type is closed too and does
            // not keep the test waiting.
            d->reject();
        });
        // As the mouse sends it: a click, then the second press as a double-click.
        QWidget* viewport = w.grid()->viewport();
        QTest::mouseClick(viewport, Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(viewport, Qt::LeftButton, {}, cell.center());
        // Polls with a running event loop, so the test also holds if the dialog opens only after
        // the mouse events have returned.
        QTRY_VERIFY(!opened.isEmpty());
        QCOMPARE(opened, QString("102"));
    }

    void restoringKeepsTypedRoom()
    {
        test::TestEnv env;
        TFormxzfjxx dlg(env.ctx, nullptr);
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        dlg.Edit1->setText("A901");
        dlg.showMinimized();
        dlg.showNormal();
        // A show event without a hide before it is what restoring a window can bring. It is sent
        // by hand so that the case does not depend on what the platform does for showNormal().
        QShowEvent show;
        QApplication::sendEvent(&dlg, &show);
        QCOMPARE(dlg.Edit1->text(), QString("A901"));
        // Opening it again starts empty.
        dlg.hide();
        // After a real hide the same event must clear the field, so the dialog has to tell the two
        // situations apart.
        dlg.show();
        QCOMPARE(dlg.Edit1->text(), QString());
    }

    void escapeAsksBeforeDiscarding_data()
    {
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<bool>("typed");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<bool>("closed");
        for (const char* d : {"room", "tenant"}) {
            // The answer is false here and the dialog closes all the same, which shows that the
            // question is not asked when there is nothing to lose.
            QTest::addRow("%s, nothing typed", d) << d << false << false << true;
            QTest::addRow("%s, typed, keep", d) << d << true << false << false;
            QTest::addRow("%s, typed, discard", d) << d << true << true << true;
        }
    }
    void escapeAsksBeforeDiscarding()
    {
        QFETCH(QString, dialog);
        QFETCH(bool, typed);
        QFETCH(bool, answer);
        QFETCH(bool, closed);
        test::TestEnv env;
        env.prompter.defaultAnswer = answer;
        // Owns the dialog, while field is only a pointer into it and is valid as long as the
        // dialog lives.
        std::unique_ptr<QDialog> dlg;
        QLineEdit* field = nullptr;
        if (dialog == "room") {
            auto* d = new TFormxzfjxx(env.ctx, nullptr);
            field = d->Edit1;
            dlg.reset(d);
        } else {
            auto* d = new TFormfkxx(env.ctx, nullptr);
            field = d->fields()->Edit1;
            dlg.reset(d);
        }
        dlg->show();
        QApplication::setActiveWindow(dlg.get());
        QVERIFY(QTest::qWaitForWindowActive(dlg.get()));
        if (typed)
            QTest::keyClicks(field, "A9");
        field->setFocus();
        QTest::keyClick(field, Qt::Key_Escape);
        QCOMPARE(!dlg->isVisible(), closed);
        // One entry in the log means that Escape asked exactly once, and none that it closed
        // without asking.
        QCOMPARE(env.prompter.log.size(), typed ? 1 : 0);
        // Choosing to stay must also keep what was typed.
        if (!closed)
            QCOMPARE(field->text(), QString("A9"));
    }
};

QTEST_MAIN(TstRegisterWiring)
#include "tst_registerwiring.moc"
