#include "common/ui/keyfilters.h"
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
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
    for (const QChar c : text) {
        const int key = c.unicode() < 128 ? int(QChar(c).toUpper().unicode()) : int(Qt::Key_unknown);
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(c));
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &press);
        QApplication::sendEvent(w, &release);
    }
}
}  // namespace
Q_DECLARE_METATYPE(Install)

class TstKeyFilters : public QObject {
    Q_OBJECT
private slots:
    void typedCharacters_data()
    {
        QTest::addColumn<Install>("install");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("result");
        for (auto [name, fn] : {std::pair{"plain", &NumericKeyFilter}, std::pair{"esc", &NumericKeyFilterEsc}}) {
            QTest::newRow(qPrintable(QString(name) + " digits")) << Install(fn) << "12.50"
                                                                 << "12.50";
            QTest::newRow(qPrintable(QString(name) + " letters dropped")) << Install(fn) << "1a2b,3 "
                                                                          << "123";
            // "-" and "." are accepted anywhere; the save checks the number.
            QTest::newRow(qPrintable(QString(name) + " signs anywhere")) << Install(fn) << "5-.-."
                                                                         << "5-.-.";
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
        QTest::keyClick(&e, Qt::Key_End);
        QTest::keyClick(&e, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(e.text(), QString("2537x"));
    }

    void escapeOnlyThroughTheEscVariant()
    {
        // What the field passes on reaches its window.
        struct Window : QWidget {
            int escapes = 0;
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
        hidden->hide();
        disabled->setEnabled(false);
        NumericKeyFilter(a);  // the filters leave Enter alone
        EnterMovesFocusAll(&w);
        QSignalSpy returned(a, &QLineEdit::returnPressed);
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));

        a->setFocus();
        QTest::keyClick(a, Qt::Key_Return);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(combo));
        QCOMPARE(returned.count(), 0);  // Enter does not reach the field's window
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter, Qt::KeypadModifier);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(b));
        QTest::keyClick(b, Qt::Key_Return);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(ok));
    }
};

QTEST_MAIN(TstKeyFilters)
#include "tst_keyfilters.moc"
