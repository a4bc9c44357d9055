#pragma once
// "押金查询": the deposits held for let rooms, their number and total.
#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;

namespace lk {

struct AppContext;
class DataGrid;

class TFormyjcx : public QWidget {
    Q_OBJECT
public:
    TFormyjcx(AppContext& ctx, QWidget* parent);

    void query();       // "查询"
    void exportGrid();  // "导出Excel"

    DataGrid* grid() const { return m_grid; }
    QString countText() const;
    QString totalText() const;

private:
    AppContext& m_ctx;
    QLineEdit* m_text;
    QComboBox* m_area;
    DataGrid* m_grid;
    QLabel* m_count;
    QLabel* m_total;
};

}  // namespace lk
