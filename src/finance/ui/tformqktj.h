#pragma once
// "欠款统计": what each customer still owes over a registration period.
#include <QWidget>

class QLabel;
class QLineEdit;
class QProgressBar;

namespace lk {

struct AppContext;
class DataGrid;
class DateField;

class TFormqktj : public QWidget {
    Q_OBJECT
public:
    TFormqktj(AppContext& ctx, QWidget* parent);

    void runQuery();    // "查询": rebuilds the balances and lists them
    void exportGrid();  // "导出Excel"

    DataGrid* grid() const { return m_grid; }
    QString countText() const;
    QString totalText() const;

private:
    AppContext& m_ctx;
    QLineEdit* m_name;         // Edit1
    DateField* m_from;         // Edit2
    DateField* m_to;           // Edit3
    QProgressBar* m_progress;  // pg1
    DataGrid* m_grid;          // DBGrid1
    QLabel* m_count;           // sb1 panel 1
    QLabel* m_total;           // sb1 panel 3
};

}  // namespace lk
