#pragma once
// "业主费用查询统计": book entries by owner and their net sums per owner.
#include <QDialog>

class QComboBox;
class QLabel;
class QRadioButton;
class QTabWidget;

namespace lk {

struct AppContext;
class DataGrid;
class DateField;

class TFormyzfycx : public QDialog {
    Q_OBJECT
public:
    TFormyzfycx(AppContext& ctx, QWidget* parent);

    void listEntries();  // "查询"
    void sumOwners();    // "统计"
    void exportEntries();
    void exportSums();

    QTabWidget* tabs() const { return m_tabs; }
    DataGrid* entryGrid() const { return m_entries; }
    DataGrid* sumGrid() const { return m_sums; }
    QString entryTotal() const;
    QString sumTotal() const;

private:
    AppContext& m_ctx;
    QTabWidget* m_tabs;       // pg1
    QComboBox* m_entryOwner;  // ComboBox1
    DateField* m_entryFrom;   // Edit1
    DateField* m_entryTo;     // Edit2
    QRadioButton* m_byOwner;  // rb1
    QRadioButton* m_byDate;   // rb2
    QRadioButton* m_byRoom;   // rb3
    DataGrid* m_entries;      // DBGrid1
    QLabel* m_entryTotal;     // sb1 panel 1
    QComboBox* m_sumOwner;    // ComboBox2
    DateField* m_sumFrom;     // Edit3
    DateField* m_sumTo;       // Edit4
    DataGrid* m_sums;         // DBGrid2
    QLabel* m_sumTotal;       // sb2 panel 1
};

}  // namespace lk
