#pragma once
// "收费明细查询": paid charge lines by room, tenant, charge date, item, area
// and building; deleting the whole receipt of a line; the printed list.
#include <QWidget>
#include <QString>

class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;

namespace lk {

struct AppContext;
class DataGrid;
class DateField;
class PagedQuery;

class TFormsfmxcx : public QWidget {
    Q_OBJECT
public:
    TFormsfmxcx(AppContext& ctx, QWidget* parent);

    void query();          // "查询"
    void deleteReceipt();  // "删除"
    void exportGrid();     // "导出Excel"
    void printReport();    // "打印报表"

    DataGrid* grid() const { return m_grid; }
    QString totalText() const;

private:
    AppContext& m_ctx;
    QLineEdit* m_room;
    QLineEdit* m_tenant;
    DateField* m_from;
    DateField* m_to;
    QComboBox* m_item;
    QComboBox* m_area;
    QComboBox* m_building;
    QRadioButton* m_byLocation;
    QRadioButton* m_byTenant;
    DataGrid* m_grid;
    PagedQuery* m_list;
    QLabel* m_total;
};

}  // namespace lk
