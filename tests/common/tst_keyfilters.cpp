/*
 * Tests how line edits and combo boxes take typed, pasted and dropped text, and where the Esc and
 * Enter keys end up. Qt Test runs the private slots one by one, and a slot with a twin ending in
 * _data runs once for each row that twin builds. The two helpers stand in for the clerk: typeText
 * sends key events, and paste puts the text on the clipboard and then brings it into the field in
 * one of four ways. Tests on real forms also compare the prompts and the database that TestEnv
 * holds with what the field showed. Widgets and environments are built afresh in each test, but
 * the clipboard is shared, so a test must set it before reading it.
 */
#include "common/ui/keyfilters.h"
#include "admin/ui/passworddialogs.h"
#include "app/tloginfm.h"
#include "register/rooms.h"
#include "register/ui/roomdialogs.h"
#include "register/ui/tenantdialogs.h"
#include "support/fakes.h"
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QtTest>

using namespace lk;

namespace {
using Install = void (*)(QLineEdit*);

// Types text as key presses, also characters QTest has no key for.
void typeText(QWidget* w, const QString& text)
{
    // For ASCII the upper-case character code is also the Qt key code: 'a' (97) becomes 'A' (65),
    // which is Qt::Key_A. Other characters go out as Key_unknown, so only the event's text tells a
    // filter what was typed.
    for (const QChar c : text) {
        const int key = c.unicode() < 128 ? int(QChar(c).toUpper().unicode()) : int(Qt::Key_unknown);
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(c));
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &press);
        QApplication::sendEvent(w, &release);
    }
}

// How a clerk pastes into a field.
enum class Paste { CtrlV, ShiftInsert, ContextMenu, Drop };

// Must return void, because QVERIFY leaves with a plain return. A failed check ends this helper,
// not the test that called it.
void paste(QWidget* field, Paste how, const QString& text)
{
    QApplication::clipboard()->setText(text);
    switch (how) {
    case Paste::CtrlV:
        QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
        break;
    case Paste::ShiftInsert:
        QTest::keyClick(field, Qt::Key_Insert, Qt::ShiftModifier);
        break;
    case Paste::ContextMenu: {
        // Mouse events on an editable combo box land on its inner edit, so the menu and the drop
        // are aimed there. Key presses can go to the combo box itself, which hands them on.
        QWidget* at = qobject_cast<QComboBox*>(field) ? qobject_cast<QComboBox*>(field)->lineEdit() : field;
        QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, QPoint(5, 5), at->mapToGlobal(QPoint(5, 5)));
        // Relies on the menu being open but not blocking when sendEvent returns; only then can it
        // be found as the active popup.
        QApplication::sendEvent(at, &menuEvent);
        QMenu* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        QVERIFY(menu);
        // the field's own menu, its paste named with its shortcut
        const QString shortcut = QKeySequence(QKeySequence::Paste).toString(QKeySequence::NativeText);
        QAction* pasteAction = nullptr;
        // Looking for the shortcut at the end of the action's text, such as Ctrl+V, keeps the
        // search independent of the language of the menu.
        for (QAction* a : menu->actions())
            if (a->text().endsWith(shortcut))
                pasteAction = a;
        QVERIFY(pasteAction);
        pasteAction->trigger();
        menu->close();
        break;
    }
    case Paste::Drop: {
        QWidget* at = qobject_cast<QComboBox*>(field) ? qobject_cast<QComboBox*>(field)->lineEdit() : field;
        QMimeData data;
        data.setText(text);
        // Two pixels inside the right edge at half height, so text shorter than the field is
        // dropped behind what is already there.
        const QPointF point(at->width() - 2, at->height() / 2);
        QDragEnterEvent enter(point.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        // The drag has to enter first: QApplication hands a drop to the widget that accepted the
        // drag, and without one the drop goes nowhere.
        QApplication::sendEvent(at, &enter);
        QDropEvent drop(point, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(at, &drop);
        break;
    }
    }
}
}  // namespace
// Test tables keep their cells as QVariant, so both types must be known to the metatype system.
// The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(Install)
Q_DECLARE_METATYPE(Paste)

class TstKeyFilters : public QObject {
    Q_OBJECT
private slots:
    void typedCharacters_data()
    {
        QTest::addColumn<Install>("install");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("result");
        // Both filters share one signature, so the two pairs have the same type and can sit in one
        // braced list. The four rows below are made once per filter, as in "plain digits" and "esc
        // digits".
        for (auto [name, fn] : {std::pair{"plain", &NumericKeyFilter}, std::pair{"esc", &NumericKeyFilterEsc}}) {
            QTest::newRow(qPrintable(QString(name) + " digits")) << Install(fn) << "12.50"
                                                                 << "12.50";
            // The comma and the trailing blank go the same way as the letters.
            QTest::newRow(qPrintable(QString(name) + " letters dropped")) << Install(fn) << "1a2b,3 "
                                                                          << "123";
            // "-" and "." are accepted anywhere; the save checks the number.
            QTest::newRow(qPrintable(QString(name) + " signs anywhere")) << Install(fn) << "5-.-."
                                                                         << "5-.-.";
            // QChar::isDigit also counts full-width digits as digits, so a filter built on it
            // would fail this row; only the ASCII ones may pass.
            QTest::newRow(qPrintable(QString(name) + " full-width")) << Install(fn) << "１２。"
                                                                     << "";
        }
    }
    void typedCharacters()
    {
        QFETCH(Install, install);
        QFETCH(QString, typed);
        QFETCH(QString, result);
        QLineEdit e;
        install(&e);
        typeText(&e, typed);
        QCOMPARE(e.text(), result);
    }

    // The filter must let through keys that carry no digit. The steps build on each other: 1234
    // loses its end, then its start, and the 5 goes in behind the 2 to give 253.
    void editingKeysStillWork()
    {
        QLineEdit e;
        NumericKeyFilter(&e);
        e.setText("1234");
        e.setCursorPosition(4);
        QTest::keyClick(&e, Qt::Key_Backspace);
        QCOMPARE(e.text(), QString("123"));
        QTest::keyClick(&e, Qt::Key_Home);
        QTest::keyClick(&e, Qt::Key_Delete);
        QCOMPARE(e.text(), QString("23"));
        QTest::keyClick(&e, Qt::Key_Right);
        QTest::keyClick(&e, Qt::Key_5);
        QCOMPARE(e.text(), QString("253"));

        // Copy and paste are shortcuts, not typing; pasted text is checked on save.
        e.selectAll();
        QTest::keyClick(&e, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(), QString("253"));
        QApplication::clipboard()->setText("7x");
        // End also clears the selection; with 253 still selected the paste would replace it and
        // leave just 7x.
        QTest::keyClick(&e, Qt::Key_End);
        QTest::keyClick(&e, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(e.text(), QString("2537x"));
    }

    // A copied spreadsheet cell pasted into 备注信息 of the tenant form goes in
    // as it will be stored, however it is pasted, and saves without a word:
    // its trailing line break dropped, one inside read as a blank.
    void pasteIntoAOneLineField_data()
    {
        QTest::addColumn<Paste>("how");
        QTest::addColumn<QString>("copied");
        QTest::addColumn<QString>("shown");
        // Four ways with two texts each give eight rows; the two rows after the loop go by Ctrl+V
        // alone.
        const struct {
            const char* name;
            Paste how;
        } ways[] = {{"Ctrl+V", Paste::CtrlV},
                    {"Shift+Insert", Paste::ShiftInsert},
                    {"menu", Paste::ContextMenu},
                    {"drop", Paste::Drop}};
        for (const auto& w : ways) {
            QTest::addRow("%s: a cell", w.name) << w.how << QStringLiteral("老租户续签\r\n") << QStringLiteral("老租户续签");
            // The inner break becomes a single blank, while both breaks at the end disappear.
            QTest::addRow("%s: two lines", w.name)
                << w.how << QStringLiteral("老租户\n续签\n\n") << QStringLiteral("老租户 续签");
        }
        // The ideographic space U+3000 is trimmed like an ordinary blank.
        QTest::newRow("blanks and a tab around") << Paste::CtrlV << QStringLiteral("\u3000老租户续签 \t")
                                                 << QStringLiteral("老租户续签");
        QTest::newRow("plain text as copied") << Paste::CtrlV << QStringLiteral("老租户 续签") << QStringLiteral("老租户 续签");
    }
    void pasteIntoAOneLineField()
    {
        QFETCH(Paste, how);
        QFETCH(QString, copied);
        QFETCH(QString, shown);
        test::TestEnv env;
        TFormfkxx dlg(env.ctx, nullptr);
        dlg.show();
        QVERIFY(QTest::qWaitForWindowActive(&dlg));
        // The final query finds the saved row by this text, so both must stay the same.
        dlg.fields()->Edit1->setText(QStringLiteral("赵六"));
        QLineEdit* note = dlg.fields()->Edit8;  // 备注信息
        note->setFocus();
        paste(note, how, copied);
        QCOMPARE(note->text(), shown);
        dlg.findChild<QPushButton*>("spSkinButton1")->click();
        // A prompt of any kind fails the test, and its text is printed as the reason.
        QVERIFY2(env.prompter.log.isEmpty(), qPrintable(env.prompter.log.join("; ")));
        // The column is held against the same value as the field, so what the clerk sees before
        // saving is exactly what gets stored.
        QCOMPARE(env.scalar("select bzsm from zf_fkxxb where fkxm = '赵六'"), shown);
    }

    // A line break or tab the copied text brings reads as a blank, as the
    // stored text reads it: dropped where it lands at an end of the field's
    // text, kept where it lands between words. The paste is one undo step:
    // one Ctrl+Z takes it back and leaves what was typed before it.
    void pastedBreaksReadAsBlanks_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("atStart");  // pasted before the typed text, else after it
        QTest::addColumn<QString>("copied");
        QTest::addColumn<QString>("shown");
        QTest::newRow("a number after a name") << QStringLiteral("张三") << false << QStringLiteral("\r\n13800000000")
                                               << QStringLiteral("张三 13800000000");
        QTest::newRow("a tab before a word") << "abc" << false << "\tdef"
                                             << "abc def";
        QTest::newRow("a cell before the text") << QStringLiteral("续签") << true << QStringLiteral("老租户\r\n")
                                                << QStringLiteral("老租户 续签");
        // Here the break lands at the very end of the field and is dropped; in the row above the
        // same break has text behind it and stays as a blank.
        QTest::newRow("a cell after the text") << QStringLiteral("老租户") << false << QStringLiteral("续签\r\n")
                                               << QStringLiteral("老租户续签");
        QTest::newRow("blanks and breaks at both ends") << "" << false << QStringLiteral("\u3000\t老租户 续签\n ")
                                                        << QStringLiteral("老租户 续签");
        // The copied blank stays and the break adds one more, so two blanks are expected: runs are
        // not squeezed into one.
        QTest::newRow("a blank and a break between words")
            << QStringLiteral("续签") << true << QStringLiteral("老租户 \n") << QStringLiteral("老租户  续签");
        QTest::newRow("as copied, pasted by the field itself") << "abc" << false << " def"
                                                               << "abc def";
    }
    // The field is a bare QLineEdit on which the test installs nothing, so the behaviour must not
    // depend on a form or a key filter.
    void pastedBreaksReadAsBlanks()
    {
        QFETCH(QString, typed);
        QFETCH(bool, atStart);
        QFETCH(QString, copied);
        QFETCH(QString, shown);
        QWidget w;
        auto* field = new QLineEdit(&w);
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        field->setFocus();
        // Typed rather than set, because setText clears the undo history. With the typing on
        // record, a Ctrl+Z that took back more than the paste would show.
        typeText(field, typed);
        if (atStart)
            QTest::keyClick(field, Qt::Key_Home);
        paste(field, Paste::CtrlV, copied);
        QCOMPARE(field->text(), shown);
        // The cursor must stand right behind the pasted part. Pasting before 续签 gives six
        // characters in all, less the two typed, so position 4, after the new blank.
        QCOMPARE(field->cursorPosition(), atStart ? shown.size() - typed.size() : shown.size());
        QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(field->text(), typed);
        // Typing after the paste is a step of its own too.
        paste(field, Paste::CtrlV, copied);
        typeText(field, "x");
        QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
        // Had the x joined the paste's undo step, only the typed text would be left. The
        // comparison also needs the first undo to have put the cursor back, or the second paste
        // would land elsewhere.
        QCOMPARE(field->text(), shown);
    }

    // The same in the tenant form's fields, by the field's menu and in a
    // combo box's edit.
    void pasteKeepsTheRestOfTheField()
    {
        test::TestEnv env;
        TFormfkxx dlg(env.ctx, nullptr);
        dlg.show();
        QVERIFY(QTest::qWaitForWindowActive(&dlg));
        QLineEdit* note = dlg.fields()->Edit8;
        note->setFocus();
        typeText(note, QStringLiteral("续签"));
        // With the cursor in front of the typed word, the break at the end of the pasted text
        // falls between two words and turns into a blank.
        note->setCursorPosition(0);
        paste(note, Paste::ContextMenu, QStringLiteral("老租户\r\n"));
        QCOMPARE(note->text(), QStringLiteral("老租户 续签"));
        // Moves to the end without selecting; a selection would be overwritten by the next paste.
        note->end(false);
        paste(note, Paste::CtrlV, QStringLiteral(" 到期\t "));
        QCOMPARE(note->text(), QStringLiteral("老租户 续签 到期"));

        QComboBox* nation = dlg.fields()->ComboBox1;  // 民族: free typing
        nation->setFocus();
        paste(nation, Paste::CtrlV, QStringLiteral("汉族\n"));
        QCOMPARE(nation->currentText(), QStringLiteral("汉族"));
        // A leading break after existing text becomes the separating blank, and the single undo
        // below takes back this paste but not the one before it.
        paste(nation, Paste::ContextMenu, QStringLiteral("\n(汉)"));
        QCOMPARE(nation->currentText(), QStringLiteral("汉族 (汉)"));
        QTest::keyClick(nation, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(nation->currentText(), QStringLiteral("汉族"));
    }

    // A password field takes a pasted text exactly as copied: the login and
    // the password rules refuse what is no password, where a cleaned text
    // would pass as another.
    void passwordFieldsTakeTheTextAsCopied()
    {
        test::TestEnv env;
        Tloginfm login(env.ctx);
        TDialogfm password(env.ctx, nullptr);
        Tmmlr1_fm change(env.ctx, nullptr);
        // The five fields belong to three windows, so each pass shows the field's own window and
        // hides it again.
        for (QLineEdit* field : {login.Edit2, password.Edit1, change.Edit1, change.Edit2, change.Edit3}) {
            field->window()->show();
            // Being exposed is enough, and no focus is set: the key press is sent straight to the
            // field.
            QVERIFY(QTest::qWaitForWindowExposed(field->window()));
            for (const QString& copied : {QStringLiteral("888888\n"), QStringLiteral(" 12\t")}) {
                field->clear();
                paste(field, Paste::CtrlV, copied);
                QCOMPARE(field->text(), copied);
            }
            field->window()->hide();
        }
    }

    // A code keeps what was copied, and the rule refuses it: a room number
    // is never changed behind the clerk's back.
    void aCodeFieldKeepsItsRefusal()
    {
        test::TestEnv env;
        TFormxzfjxx dlg(env.ctx, nullptr);
        dlg.show();
        QVERIFY(QTest::qWaitForWindowActive(&dlg));
        // The other inputs are filled in so that the room number is the one thing left to refuse;
        // a second message would break the comparison of prompts below.
        rooms::RoomInput in;
        in.fjmc = QStringLiteral("一号");
        in.fjlx = QStringLiteral("住宅");
        in.czlx = QStringLiteral("月");
        in.ssqy = QStringLiteral("A区");
        dlg.setInput(in);
        dlg.Edit1->setFocus();
        for (const Paste how : {Paste::CtrlV, Paste::ContextMenu}) {
            dlg.Edit1->clear();
            paste(dlg.Edit1, how, QStringLiteral("A-\n101"));
            QCOMPARE(dlg.Edit1->text(), QStringLiteral("A-\n101"));
        }
        // Saves with the text of the last paste, which the loop leaves in the field.
        dlg.findChild<QPushButton*>("spSkinButton1")->click();
        QCOMPARE(env.prompter.texts(), QStringList{QStringLiteral("房屋编号不能含有换行或控制字符！")});
        // The refusal must come before anything is written to the table.
        QCOMPARE(env.count("zf_fjb"), 0);
    }

    // A key press that a child widget ignores goes on to its parent. A count of 0 therefore means
    // that the plain filter stopped Esc at the field, and 1 that the other variant let it pass.
    void escapeOnlyThroughTheEscVariant()
    {
        // What the field passes on reaches its window.
        struct Window : QWidget {
            int escapes = 0;
            // The comparison adds 1 for Esc and 0 for any other key that arrives.
            void keyPressEvent(QKeyEvent* k) override { escapes += k->key() == Qt::Key_Escape; }
        };
        Window plainWin, escWin;
        auto* plain = new QLineEdit(&plainWin);
        auto* esc = new QLineEdit(&escWin);
        NumericKeyFilter(plain);
        NumericKeyFilterEsc(esc);
        QTest::keyClick(plain, Qt::Key_Escape);
        QTest::keyClick(esc, Qt::Key_Escape);
        QCOMPARE(plainWin.escapes, 0);
        QCOMPARE(escWin.escapes, 1);
    }

    // Enter must walk a, combo, b, ok and step over the hidden and the disabled field. The widgets
    // are created and laid out in the same order, so the tab order and the order on screen agree.
    void enterMovesToTheNextField()
    {
        QWidget w;
        auto* lay = new QVBoxLayout(&w);
        auto* a = new QLineEdit(&w);
        auto* hidden = new QLineEdit(&w);
        auto* disabled = new QLineEdit(&w);
        auto* combo = new QComboBox(&w);
        combo->setEditable(true);
        auto* b = new QLineEdit(&w);
        auto* ok = new QPushButton("ok", &w);
        for (QWidget* x : {static_cast<QWidget*>(a), static_cast<QWidget*>(hidden), static_cast<QWidget*>(disabled),
                           static_cast<QWidget*>(combo), static_cast<QWidget*>(b), static_cast<QWidget*>(ok)})
            lay->addWidget(x);
        // Hidden explicitly, so showing the parent later does not bring it back.
        hidden->hide();
        disabled->setEnabled(false);
        NumericKeyFilter(a);  // the filters leave Enter alone
        EnterMovesFocusAll(&w);
        // Would count a press that the edit handled itself instead of giving up the focus.
        QSignalSpy returned(a, &QLineEdit::returnPressed);
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));

        a->setFocus();
        QTest::keyClick(a, Qt::Key_Return);
        // The QTRY form keeps the event loop running until the focus arrives, so the move need not
        // be finished when keyClick returns.
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(combo));
        QCOMPARE(returned.count(), 0);  // Enter does not reach the field's window
        // The keypad's Enter has a key code of its own, different from Return, and must move the
        // focus as well.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter, Qt::KeypadModifier);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(b));
        QTest::keyClick(b, Qt::Key_Return);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(ok));
    }
};

// Creates the QApplication that widgets and clipboard need. The moc output is included below
// because the Q_OBJECT class is defined in a source file, not in a header.
QTEST_MAIN(TstKeyFilters)
#include "tst_keyfilters.moc"
