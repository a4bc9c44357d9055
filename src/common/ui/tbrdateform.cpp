/*
 * Lets the clerk choose a date in a modal calendar dialog. The calendar's selection is the one
 * copy of the choice: the month and year buttons move it through setSelectedDate(), updateLabels()
 * writes it out above the calendar, and selectedDate() reads it back. Enter works in two steps,
 * first from the calendar to the OK button and then to accept. CalendarDatePicker::pick() runs the
 * dialog and turns its outcome into an optional date.
 */
#include "common/ui/tbrdateform.h"
#include "common/ui/widgethelpers.h"
#include <QAbstractItemView>
#include <QCalendarWidget>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace lk {

TBrDateForm::TBrDateForm(QWidget* parent, const QDate& initial)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("BrDateForm"));
    setWindowTitle(QStringLiteral("选择日期"));
    setModal(true);

    m_calendar = new QCalendarWidget(this);
    m_calendar->setObjectName(QStringLiteral("Calendar"));
    m_calendar->setFirstDayOfWeek(Qt::Sunday);
    m_calendar->setNavigationBarVisible(false);  // the dialog's own buttons navigate
    m_calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    m_calendar->setGridVisible(true);

    m_nf = new QLabel(this);
    m_nf->setObjectName(QStringLiteral("nf"));
    m_yf = new QLabel(this);
    m_yf->setObjectName(QStringLiteral("yf"));
    m_rq = new QLabel(this);
    m_rq->setObjectName(QStringLiteral("rq"));

    auto* top = new QHBoxLayout;
    top->addStretch();
    top->addWidget(m_nf);
    top->addWidget(new QLabel(QStringLiteral("年"), this));
    top->addWidget(m_yf);
    top->addWidget(new QLabel(QStringLiteral("月"), this));
    top->addWidget(m_rq);
    top->addWidget(new QLabel(QStringLiteral("日"), this));
    top->addStretch();

    auto* prevMonth = makeButton(this, "PrevMonthBtn", QStringLiteral("上月&S"));
    auto* nextMonthB = makeButton(this, "NextMonthBtn", QStringLiteral("下月&X"));
    auto* prior = makeButton(this, "prioryear", QStringLiteral("上年&P"));
    auto* next = makeButton(this, "nextyear", QStringLiteral("下年&N"));
    m_ok = makeButton(this, "OKBtn", QStringLiteral("确定&Y"));
    auto* cancel = makeButton(this, "cancelBtn", QStringLiteral("关闭&C "));

    auto* buttons = new QGridLayout;
    buttons->addWidget(prior, 0, 0);
    buttons->addWidget(prevMonth, 0, 1);
    buttons->addWidget(nextMonthB, 0, 2);
    buttons->addWidget(next, 0, 3);
    buttons->addWidget(m_ok, 1, 2);
    buttons->addWidget(cancel, 1, 3);

    auto* lay = new QVBoxLayout(this);
    lay->addLayout(top);
    lay->addWidget(m_calendar);
    lay->addLayout(buttons);

    connect(prevMonth, &QPushButton::clicked, this, &TBrDateForm::prevMonth);
    connect(nextMonthB, &QPushButton::clicked, this, &TBrDateForm::nextMonth);
    connect(prior, &QPushButton::clicked, this, &TBrDateForm::priorYear);
    connect(next, &QPushButton::clicked, this, &TBrDateForm::nextYear);
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_calendar, &QCalendarWidget::selectionChanged, this, &TBrDateForm::updateLabels);
    connect(m_calendar, &QCalendarWidget::currentPageChanged, this, &TBrDateForm::updateLabels);

    // Double click on a day is OK; Enter inside the calendar only moves to
    // OK (the filter keeps it from reaching the calendar's own activation).
    connect(m_calendar, &QCalendarWidget::activated, this, &QDialog::accept);
    // The calendar's inner view is what receives the keys while days are being chosen, so the
    // filter has to sit there as well as on the calendar itself.
    if (auto* view = m_calendar->findChild<QAbstractItemView*>())
        view->installEventFilter(this);
    m_calendar->installEventFilter(this);

    // Tab leads from the calendar to OK and then to "关闭", ahead of the buttons that step by month
    // and year.
    setTabOrder(m_calendar, m_ok);
    setTabOrder(m_ok, cancel);
    setSelectedDate(initial.isValid() ? initial : QDate::currentDate());
}

QDate TBrDateForm::selectedDate() const
{
    return m_calendar->selectedDate();
}

// An invalid date leaves the selection alone. The labels are refreshed directly because the
// calendar reports no change when the date is already selected: it starts on today, so opening on
// today would otherwise leave them blank.
void TBrDateForm::setSelectedDate(const QDate& d)
{
    if (d.isValid())
        m_calendar->setSelectedDate(d);
    updateLabels();
}

void TBrDateForm::prevMonth()
{
    // The day is cut to the length of the month reached and is not restored later: 31 March 2024
    // goes back to 29 February, and "下月" then gives 29 March.
    setSelectedDate(selectedDate().addMonths(-1));
}
void TBrDateForm::nextMonth()
{
    setSelectedDate(selectedDate().addMonths(1));
}
// Month and day kept; 29 February becomes the 28th in a common year.
void TBrDateForm::priorYear()
{
    setSelectedDate(selectedDate().addYears(-1));
}
void TBrDateForm::nextYear()
{
    setSelectedDate(selectedDate().addYears(1));
}

// Shows the selected day, not the month page in view, and without leading zeros: 5 March 2024
// reads 2024, 3 and 5.
void TBrDateForm::updateLabels()
{
    const QDate d = selectedDate();
    m_nf->setText(QString::number(d.year()));
    m_yf->setText(QString::number(d.month()));
    m_rq->setText(QString::number(d.day()));
}

void TBrDateForm::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    updateLabels();
    // With the focus here the arrow keys move the day at once, and the first Enter goes through
    // eventFilter().
    m_calendar->setFocus(Qt::OtherFocusReason);
}

// Receives the Enter presses that the focused widget did not take. On an enabled button Enter
// clicks that button, so on "上月" it steps a month and the dialog stays open; anywhere else it
// moves the focus to OK, and a second Enter accepts.
void TBrDateForm::keyPressEvent(QKeyEvent* e)
{
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)) {
        if (auto* b = qobject_cast<QPushButton*>(focusWidget()); b && b->isEnabled()) {
            b->click();
        } else {
            m_ok->setFocus(Qt::OtherFocusReason);
        }
        e->accept();
        return;
    }
    QDialog::keyPressEvent(e);  // Escape rejects
}

bool TBrDateForm::eventFilter(QObject* o, QEvent* e)
{
    if (e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            m_ok->setFocus(Qt::OtherFocusReason);
            // Swallowed here, or the calendar would emit activated, which is connected to accept,
            // and the first Enter would close the dialog. Other keys pass on, so the arrows still
            // move the day.
            return true;
        }
    }
    return QDialog::eventFilter(o, e);
}

// An invalid initial date falls back to today, taken from m_clock when there is one so that the
// dialog follows the program's clock, else from the system. The result is empty when the dialog
// was left without OK; a date that is returned is always valid.
std::optional<QDate> CalendarDatePicker::pick(QWidget* parent, const QDate& initial)
{
    const QDate start = initial.isValid() ? initial : (m_clock ? m_clock->today() : QDate::currentDate());
    TBrDateForm dlg(parent, start);
    if (dlg.exec() != QDialog::Accepted)
        return std::nullopt;
    const QDate d = dlg.selectedDate();
    if (!d.isValid())
        return std::nullopt;
    return d;
}

}  // namespace lk
