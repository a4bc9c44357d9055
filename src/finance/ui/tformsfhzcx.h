#pragma once
// "收费汇总查询": receipts by room, tenant, charge date, area and building,
// their lines ("收费明细") and the printed list.
#include "db/resultrows.h"
#include <QDialog>
#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;

namespace lk {

struct AppContext;
class DataGrid;
class DateField;
class PagedQuery;

// The lines of one receipt, "收费明细查询".
class TFormdcmx : public QDialog {
    Q_OBJECT
public:
    TFormdcmx(std::shared_ptr<const ResultSet> lines, QWidget* parent);
    DataGrid* grid() const { return m_grid; }

private:
    DataGrid* m_grid;
};

class TFormsfhzcx : public QWidget {
    Q_OBJECT
public:
    TFormsfhzcx(AppContext& ctx, QWidget* parent);

    void query();        // "查询"
    void showLines();    // "收费明细"
    void exportGrid();   // "导出Excel"
    void printReport();  // "打印报表"

    DataGrid* grid() const { return m_grid; }
    QString totalText() const;

private:
    AppContext& m_ctx;
    QLineEdit* m_room;
    QLineEdit* m_tenant;
    DateField* m_from;
    DateField* m_to;
    QComboBox* m_area;
    QComboBox* m_building;
    QRadioButton* m_byLocation;
    QRadioButton* m_byMonth;
    QRadioButton* m_byTenant;
    DataGrid* m_grid;
    PagedQuery* m_list;
    QLabel* m_total;
};

}  // namespace lk
