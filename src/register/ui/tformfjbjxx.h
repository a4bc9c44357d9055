#pragma once
// "房屋到期预警/报警信息": the due rooms the main window has just looked up
// (the data module's qyj2), with the tenant's contact line, export and SMS.
#include <QWidget>

class QLabel;

namespace lk {

struct AppContext;
class DataGrid;
class SmsFailurePanel;

class TFormfjbjxx : public QWidget {
    Q_OBJECT
public:
    TFormfjbjxx(AppContext& ctx, QWidget* parent);
    ~TFormfjbjxx() override;

    // Shows the hand-over rows again (the opener re-ran them).
    Q_INVOKABLE void reloadHandOver();

    void showContact();  // contact line of the current row
    void exportGrid();   // "导出Excel"
    void smsOne();       // "单个发短信"
    void smsAll();       // "批量发短信"

    DataGrid* grid() const { return m_grid; }
    QLabel* contactLabel() const { return m_contact; }
    QLabel* progressLine() const { return m_progress; }
    SmsFailurePanel* smsFailures() const { return m_smsFailures; }

private:
    AppContext& m_ctx;
    DataGrid* m_grid;
    QLabel* m_contact;
    QLabel* m_progress;
    SmsFailurePanel* m_smsFailures;
};

}  // namespace lk
