#pragma once
// The unified meter reading list: water or electricity lines of every room,
// with the reading dialog for new and changed readings.
#include "charging/meters.h"
#include <QWidget>

class QComboBox;
class QLineEdit;
class QRadioButton;

namespace lk {

struct AppContext;
class DataGrid;
class DateField;

class TFormtycbgl : public QWidget {
    Q_OBJECT
public:
    TFormtycbgl(AppContext& ctx, QWidget* parent);

    void runQuery();     // "查询"
    void reloadAfterSave();
    void kindChosen();   // "电费" / "水费"
    void newReading();   // "新增抄表"
    void editReading();  // "修改抄表"
    void deleteLine();   // "删除"
    void exportGrid();   // "导出Excel"

    DataGrid* grid() const { return m_grid; }

private:
    AppContext& m_ctx;
    QLineEdit* m_room;
    DateField* m_from;
    DateField* m_to;
    QComboBox* m_area;
    QComboBox* m_building;
    QRadioButton* m_power;
    QRadioButton* m_water;
    QRadioButton* m_byRoom;
    QRadioButton* m_byMonth;
    QRadioButton* m_byEntry;
    DataGrid* m_grid;
};

}  // namespace lk
