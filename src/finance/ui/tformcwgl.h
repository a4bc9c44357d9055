#pragma once
// "财务收支管理": the income and expense book with its filters and totals.
#include "finance/book.h"
#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace lk {

struct AppContext;
class DataGrid;
class DateField;

class TFormcwgl : public QWidget {
    Q_OBJECT
public:
    TFormcwgl(AppContext& ctx, QWidget* parent);

    void runQuery();     // "查询" and every other trigger
    void newEntry();     // "新增"
    void deleteEntry();  // "删除"
    void exportGrid();   // "导出Excel"
    void ownerStats();   // "支付给业主费用查询"
    void roomStats();    // "房屋收支查询"
    // Runs the list's last statement again, leaving the total as it is.
    void rerunList();

    DataGrid* grid() const { return m_grid; }
    QString totalLabel() const;
    QString totalText() const;

private:
    void kindChosen(finance::BookKind kind);
    void reloadDescriptions();

    AppContext& m_ctx;
    QRadioButton* m_income;    // rb1
    QRadioButton* m_expense;   // rb2
    QRadioButton* m_all;       // rb3
    QComboBox* m_incomeText;   // ComboBox1
    QComboBox* m_expenseText;  // ComboBox2
    QLineEdit* m_room;         // Edit3
    DateField* m_from;         // Edit1
    DateField* m_to;           // Edit2
    QRadioButton* m_byEntry;   // prb1
    QRadioButton* m_byRoom;    // prb2
    QRadioButton* m_byDate;    // prb3
    DataGrid* m_grid;          // DBGrid1
    QLabel* m_totalLabel;      // sb1 panel 0
    QLabel* m_total;           // sb1 panel 1
    finance::BookFilter m_last;
    bool m_ran = false;
};

}  // namespace lk
