#pragma once
// "欠费查询": unpaid water and electricity lines by fee year and month, and
// every other unpaid line by entry date; the super operator deletes a
// room's unpaid lines of one serial.
#include "finance/chargequeries.h"
#include <QWidget>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QTabWidget;

namespace lk {

struct AppContext;
class DataGrid;
class DateField;

class TFormqfcx : public QWidget {
    Q_OBJECT
public:
    TFormqfcx(AppContext& ctx, QWidget* parent);

    void queryUtilities();  // "欠费查询" of the first tab
    void queryOthers();     // "欠费查询" of the second tab
    void deleteSerial();    // "删除" of the visible tab
    void exportGrid();      // "导出Excel" of the visible tab

    QTabWidget* tabs() const { return m_tabs; }
    DataGrid* utilityGrid() const { return m_utilityGrid; }
    DataGrid* otherGrid() const { return m_otherGrid; }
    QString utilityTotal() const;
    QString otherTotal() const;

private:
    void closeLists();
    void showReadingColumns();
    DataGrid* currentGrid() const;
    void rerun();

    AppContext& m_ctx;
    QTabWidget* m_tabs;
    // first tab
    QComboBox* m_year;
    QComboBox* m_month;
    QComboBox* m_utilityRoom;
    QRadioButton* m_power;
    QRadioButton* m_water;
    QComboBox* m_utilityArea;
    QComboBox* m_utilityBuilding;
    QLineEdit* m_utilityRemark;
    DataGrid* m_utilityGrid;
    QLabel* m_utilityTotal;
    // second tab
    QComboBox* m_otherRoom;
    DateField* m_from;
    DateField* m_to;
    QComboBox* m_otherArea;
    QComboBox* m_otherBuilding;
    QLineEdit* m_otherRemark;
    DataGrid* m_otherGrid;
    QLabel* m_otherTotal;

    std::optional<finance::UtilityArrearsFilter> m_lastUtility;
    std::optional<finance::OtherArrearsFilter> m_lastOther;
};

}  // namespace lk
