#pragma once
// The paid water and electricity query: settled meter lines with their
// readings and the total received.
#include "charging/meters.h"
#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;

namespace lk {

struct AppContext;
class DataGrid;

class TFormsdcx : public QWidget {
    Q_OBJECT
public:
    TFormsdcx(AppContext& ctx, QWidget* parent);

    void runQuery();    // "查询", with the chosen order
    void kindChosen();  // "电费" / "水费": every building, by room, year and month
    void exportGrid();  // "导出Excel"

    DataGrid* grid() const { return m_grid; }
    QString totalText() const;

private:
    void display(const charging::PaidUtilityFilter& f);
    charging::PaidUtilityFilter filter() const;

    AppContext& m_ctx;
    QLineEdit* m_room;
    QLineEdit* m_tenant;
    QLineEdit* m_year;
    QLineEdit* m_month;
    QRadioButton* m_power;
    QRadioButton* m_water;
    QComboBox* m_building;
    QRadioButton* m_byRoom;
    QRadioButton* m_byMonth;
    QRadioButton* m_byEntry;
    DataGrid* m_grid;
    QLabel* m_total;
};

}  // namespace lk
