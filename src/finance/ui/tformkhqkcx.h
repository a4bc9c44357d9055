#pragma once
// "欠款还款管理": debts above, the repayments of the debt last clicked below.
#include "finance/debts.h"
#include <QWidget>

class QLineEdit;
class QRadioButton;

namespace lk {

struct AppContext;
class DataGrid;
class DateField;

class TFormkhqkcx : public QWidget {
    Q_OBJECT
public:
    TFormkhqkcx(AppContext& ctx, QWidget* parent);

    void runQuery();          // "查询"
    void newDebt();           // "新增欠款"
    void changeDebt();        // "修改欠款"
    void deleteDebt();        // "删除欠款"
    void newRepayment();      // "新增还款"
    void deleteRepayment();   // "删除还款"
    void exportDebts();       // "导出Excel"
    void exportRepayments();  // "导出还款"

    DataGrid* debtGrid() const { return m_debts; }
    DataGrid* repaymentGrid() const { return m_repayments; }

private:
    void debtClicked(int row);
    // The debt list again with its last conditions.
    void rerunDebts();
    void showRepayments(const QString& debtNo);
    void positionOnSelectedDebt();

    AppContext& m_ctx;
    QLineEdit* m_customer;   // Edit1
    DateField* m_from;       // Edit2
    DateField* m_to;         // Edit3
    QLineEdit* m_room;       // Edit4
    QRadioButton* m_all;     // rrball
    QRadioButton* m_paid;    // rrbyf
    QRadioButton* m_open;    // rrbwf
    DataGrid* m_debts;       // DBGrid1
    DataGrid* m_repayments;  // DBGrid2
    finance::DebtFilter m_last;
    QString m_repaymentsOf;  // debt number the repayment list shows
};

}  // namespace lk
