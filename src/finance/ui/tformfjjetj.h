#pragma once
// "房屋费用查询统计": book entries of rooms and their net sums per room.
#include <QDialog>

class QLabel;
class QLineEdit;
class QRadioButton;
class QTabWidget;

namespace lk {

struct AppContext;
class DataGrid;
class DateField;

class TFormfjjetj : public QDialog {
    Q_OBJECT
public:
    TFormfjjetj(AppContext& ctx, QWidget* parent);

    void listEntries();  // "查询"
    void sumRooms();     // "统计"
    void exportEntries();
    void exportSums();

    QTabWidget* tabs() const { return m_tabs; }
    DataGrid* entryGrid() const { return m_entries; }
    DataGrid* sumGrid() const { return m_sums; }
    QString entryTotal() const;
    QString sumTotal() const;

private:
    AppContext& m_ctx;
    QTabWidget* m_tabs;      // pg1
    QLineEdit* m_entryRoom;  // Edit5
    DateField* m_entryFrom;  // Edit1
    DateField* m_entryTo;    // Edit2
    QRadioButton* m_byRoom;  // rb1
    QRadioButton* m_byDate;  // rb2
    DataGrid* m_entries;     // DBGrid1
    QLabel* m_entryTotal;    // sb1 panel 1
    QLineEdit* m_sumRoom;    // Edit6
    DateField* m_sumFrom;    // Edit3
    DateField* m_sumTo;      // Edit4
    DataGrid* m_sums;        // DBGrid2
    QLabel* m_sumTotal;      // sb2 panel 1
};

}  // namespace lk
