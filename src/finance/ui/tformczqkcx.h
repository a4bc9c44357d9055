#pragma once
// "房屋出租情况查询": rooms by state, area and building, the contact line of
// a clicked row, the printed list and the rename of a row's tenant.
#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace lk {

struct AppContext;
class DataGrid;

class TFormczqkcx : public QWidget {
    Q_OBJECT
public:
    TFormczqkcx(AppContext& ctx, QWidget* parent);

    void query();         // "查询"
    void exportGrid();    // "导出Excel"
    void printReport();   // "打印报表"
    void renameTenant();  // "修改姓名"

    DataGrid* grid() const { return m_grid; }
    DataGrid* reservedGrid() const { return m_reservedGrid; }
    DataGrid* visibleGrid() const;
    QString countText() const;
    QString contactText() const;

private:
    void stateChanged();
    void showContact(DataGrid* grid);
    void clearContact();

    AppContext& m_ctx;
    QLineEdit* m_text;
    QComboBox* m_state;
    QComboBox* m_area;
    QComboBox* m_building;
    QRadioButton* m_byEntry;
    QRadioButton* m_byLocation;
    QRadioButton* m_byStart;
    QPushButton* m_print;
    DataGrid* m_grid;
    DataGrid* m_reservedGrid;
    QLabel* m_contact;
    QLabel* m_count;
};

}  // namespace lk
