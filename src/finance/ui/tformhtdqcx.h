#pragma once
// "合同到期报警查询": let rooms whose contract ends within the chosen number
// of days, with the tenant's contact line, export and SMS reminders.
#include <QWidget>

class QComboBox;
class QLabel;

namespace lk {

struct AppContext;
class DataGrid;
class SmsFailurePanel;

class TFormhtdqcx : public QWidget {
    Q_OBJECT
public:
    TFormhtdqcx(AppContext& ctx, QWidget* parent);

    void query();        // "查询"
    void showContact();  // contact line of the current row
    void exportGrid();   // "导出Excel"
    void smsOne();       // "单个发短信"
    void smsAll();       // "批量发短信"

    QComboBox* leadDaysBox() const { return m_days; }
    DataGrid* grid() const { return m_grid; }
    QLabel* contactLabel() const { return m_contact; }
    QLabel* progressLine() const { return m_progress; }
    SmsFailurePanel* smsFailures() const { return m_smsFailures; }
    QString countText() const;

private:
    AppContext& m_ctx;
    QComboBox* m_days;
    DataGrid* m_grid;
    QLabel* m_contact;
    QLabel* m_progress;
    QLabel* m_count;
    SmsFailurePanel* m_smsFailures;
};

}  // namespace lk
