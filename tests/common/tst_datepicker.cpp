/*
 * Tests choosing a date at three levels: the dialog by itself, the picker that runs it, and the
 * field that calls a picker. The dialog is first built directly and stepped through months and
 * years with its own buttons. The picker tests then run it for real, with a handler that closes it
 * in a given way and a check on the optional date that comes back. The field tests put the
 * environment's fake picker in its place, so the answers are set in advance and no dialog needs
 * handling.
 */
#include "common/ui/datefield.h"
#include "common/ui/tbrdateform.h"
#include "support/fakes.h"
#include "support/modal.h"
#include <QAbstractItemView>
#include <QCalendarWidget>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

using namespace lk;

namespace {
// Looks the button up by object name among all descendants. An unknown name gives null, and
// callers use the result unchecked, so the names here must match those set in the dialog.
QPushButton* button(QWidget* dlg, const char* name)
{
    return dlg->findChild<QPushButton*>(name);
}
QString label(QWidget* dlg, const char* name)
{
    return dlg->findChild<QLabel*>(name)->text();
}

// Runs the real picker and acts on its dialog once it is up.
std::optional<QDate> pickWith(const QDate& initial, std::function<void(TBrDateForm*)> act)
{
    // The handler has to be registered before pick() is called, since pick() returns only when the
    // dialog has closed. Closing it is therefore the job of act.
    test::onModal([act](QDialog* d) {
        auto* dlg = qobject_cast<TBrDateForm*>(d);
        QVERIFY(dlg);
        act(dlg);
    });
    CalendarDatePicker picker;
    return picker.pick(nullptr, initial);
}
}  // namespace

class TstDatePicker : public QObject {
    Q_OBJECT
private slots:
    void dialogLayout()
    {
        // A leap day is the start because stepping a year from it has no matching day.
        TBrDateForm f(nullptr, QDate(2024, 2, 29));
        QCOMPARE(f.windowTitle(), QString("选择日期"));
        QCOMPARE(f.calendar()->firstDayOfWeek(), Qt::Sunday);
        QCOMPARE(button(&f, "PrevMonthBtn")->text(), QString("上月&S"));
        QCOMPARE(button(&f, "NextMonthBtn")->text(), QString("下月&X"));
        QCOMPARE(button(&f, "prioryear")->text(), QString("上年&P"));
        QCOMPARE(button(&f, "nextyear")->text(), QString("下年&N"));
        QCOMPARE(button(&f, "OKBtn")->text(), QString("确定&Y"));
        // The blank after the C is part of the compared caption.
        QCOMPARE(button(&f, "cancelBtn")->text(), QString("关闭&C "));
        QCOMPARE(label(&f, "nf"), QString("2024"));
        QCOMPARE(label(&f, "yf"), QString("2"));
        QCOMPARE(label(&f, "rq"), QString("29"));

        // The day drops to 28 and stays there: 2025-02-28, 2025-03-28, then 2024-03-28, 2024-02-28
        // and 2024-01-28. Coming back to the leap year does not restore the 29th.
        button(&f, "nextyear")->click();  // no 29 February in 2025
        QCOMPARE(f.selectedDate(), QDate(2025, 2, 28));
        button(&f, "NextMonthBtn")->click();
        QCOMPARE(f.selectedDate(), QDate(2025, 3, 28));
        QCOMPARE(label(&f, "yf"), QString("3"));
        button(&f, "prioryear")->click();
        button(&f, "PrevMonthBtn")->click();
        button(&f, "PrevMonthBtn")->click();
        QCOMPARE(f.selectedDate(), QDate(2024, 1, 28));
        QCOMPARE(label(&f, "nf"), QString("2024"));
        // The calendar page must follow the buttons too, not just the labels and the selected
        // date.
        QCOMPARE(f.calendar()->monthShown(), 1);
    }

    void closeAndChoose_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("chosen");
        QTest::newRow("OK") << "ok" << true;
        QTest::newRow("close") << "close" << false;
        QTest::newRow("escape") << "escape" << false;
        QTest::newRow("double click") << "dblclick" << true;
        QTest::newRow("enter then enter") << "enter" << true;
    }
    void closeAndChoose()
    {
        QFETCH(QString, how);
        QFETCH(bool, chosen);
        const auto r = pickWith(QDate(2024, 5, 1), [how](TBrDateForm* dlg) {
            // The 17th differs from the initial 1st, so a returned 17th shows that the dialog's
            // selection is passed on, not the date it was opened with.
            dlg->calendar()->setSelectedDate(QDate(2024, 5, 17));
            if (how == "ok") {
                button(dlg, "OKBtn")->click();
            } else if (how == "close") {
                button(dlg, "cancelBtn")->click();
            } else if (how == "escape") {
                QTest::keyClick(dlg, Qt::Key_Escape);
            } else if (how == "dblclick") {
                // Double click on the 23rd: that day is chosen.
                auto* view = dlg->calendar()->findChild<QAbstractItemView*>();
                QModelIndex day;
                // Row 0 holds the day names. The rest of the May 2024 grid is filled with late
                // April and early June days, so the first row showing 23 is the wanted one.
                for (int r = 1; r < view->model()->rowCount() && !day.isValid(); ++r)
                    for (int c = 0; c < view->model()->columnCount(); ++c)
                        if (view->model()->index(r, c).data().toString() == "23")
                            day = view->model()->index(r, c);
                QVERIFY(day.isValid());
                const QPoint at = view->visualRect(day).center();
                QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
                QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
            } else if (how == "enter") {
                // Enter in the calendar only moves to OK; Enter on OK chooses.
                auto* view = dlg->calendar()->findChild<QAbstractItemView*>();
                QTest::keyClick(view, Qt::Key_Return);
                // Still visible means the first Enter did not accept the dialog.
                QVERIFY(dlg->isVisible());
                QCOMPARE(dlg->focusWidget(), static_cast<QWidget*>(button(dlg, "OKBtn")));
                QTest::keyClick(button(dlg, "OKBtn"), Qt::Key_Return);
            }
        });
        QCOMPARE(r.has_value(), chosen);
        // The optional is read only when a date was chosen. A double click returns the 23rd it
        // landed on, the other choosing ways the 17th set before.
        if (chosen)
            QCOMPARE(*r, QDate(2024, 5, how == "dblclick" ? 23 : 17));
    }

    void fieldTakesThePickedDate()
    {
        test::TestEnv env;
        QWidget w;
        auto* lay = new QVBoxLayout(&w);
        auto* field = new DateField(env.ctx, &w);
        // Created after the field, so it follows in the tab order and is where the focus lands
        // after a choice.
        auto* next = new QLineEdit(&w);
        lay->addWidget(field);
        lay->addWidget(next);
        field->setDate(QDate(2024, 3, 9));
        QCOMPARE(field->text(), QString("2024-03-09"));
        QCOMPARE(field->button()->text(), QString(">>>"));
        w.show();
        // Focus changes take effect only in an active window, and the button's visibility below
        // depends on them.
        QVERIFY(QTest::qWaitForWindowActive(&w));

        // The button shows while the field has the focus.
        next->setFocus();
        QTRY_VERIFY(!field->button()->isVisible());
        field->edit()->setFocus();
        QTRY_VERIFY(field->button()->isVisible());

        // Closed without a choice: the field keeps its text.
        env.datePicker.results = {std::nullopt};
        field->button()->click();
        QCOMPARE(env.datePicker.calls, 1);
        QCOMPARE(field->text(), QString("2024-03-09"));

        // A choice is written without a time part; the focus moves on.
        field->edit()->setFocus();
        env.datePicker.results = {QDate(2024, 5, 1)};
        // Attached after the cancelled pick, so the count of 1 covers the real choice alone.
        QSignalSpy changed(field, &DateField::dateChanged);
        field->button()->click();
        QCOMPARE(field->text(), QString("2024-05-01"));
        QCOMPARE(field->date(), std::optional<QDate>(QDate(2024, 5, 1)));
        QCOMPARE(changed.count(), 1);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(next));
        QVERIFY(!field->button()->isVisible());
    }

    void fieldParsesTypedDates_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QDate>("expected");  // invalid: no date
        QTest::newRow("full") << "2024-05-01" << QDate(2024, 5, 1);
        QTest::newRow("short") << "2024-5-1" << QDate(2024, 5, 1);
        QTest::newRow("blanks") << " 2024-12-31 " << QDate(2024, 12, 31);
        QTest::newRow("empty") << "" << QDate();
        QTest::newRow("no such day") << "2023-02-29" << QDate();
        QTest::newRow("words") << "tomorrow" << QDate();
    }
    void fieldParsesTypedDates()
    {
        QFETCH(QString, typed);
        QFETCH(QDate, expected);
        test::TestEnv env;
        DateField field(env.ctx);
        field.setText(typed);
        // A missing date becomes an invalid QDate, which equals the invalid one in the data rows;
        // one comparison thus serves both kinds of row.
        QCOMPARE(field.date().value_or(QDate()), expected);
        // Setting an invalid date empties the text, whatever was typed before.
        field.setDate(QDate());
        QCOMPARE(field.text(), QString());
    }
};

QTEST_MAIN(TstDatePicker)
#include "tst_datepicker.moc"
