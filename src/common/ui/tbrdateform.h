/*
 * Declares a calendar dialog and a DatePicker over it. The dialog keeps plain pointers to its
 * calendar, three labels and a button, and hands the calendar out through calendar(); pick()
 * returns an optional date, so a caller must handle an empty result.
 */
#pragma once
// "选择日期": the small modal calendar behind every ">>>" date button.
#include "base/services.h"
#include <QDialog>

class QCalendarWidget;
class QLabel;
class QPushButton;

namespace lk {

class TBrDateForm : public QDialog {
    Q_OBJECT
public:
    explicit TBrDateForm(QWidget* parent = nullptr, const QDate& initial = QDate::currentDate());

    QDate selectedDate() const;
    void setSelectedDate(const QDate& d);

    QCalendarWidget* calendar() const { return m_calendar; }

public slots:
    void prevMonth();
    void nextMonth();
    void priorYear();
    void nextYear();

protected:
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void updateLabels();
    QCalendarWidget* m_calendar;
    QLabel* m_nf;
    QLabel* m_yf;
    QLabel* m_rq;
    QPushButton* m_ok;
};

// The real date picker: TBrDateForm owned by the caller's window.
class CalendarDatePicker : public DatePicker {
public:
    // The picker borrows the clock and does not delete it; null is the default.
    explicit CalendarDatePicker(Clock* clock = nullptr) : m_clock(clock) {}
    std::optional<QDate> pick(QWidget* parent, const QDate& initial) override;

private:
    Clock* m_clock;
};

}  // namespace lk
