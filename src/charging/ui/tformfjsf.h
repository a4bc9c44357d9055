#pragma once
// "出租收费管理": the charge window of one let room. Entry of pending charge
// lines (plain items, the property fee, water and electricity), the list of
// pending lines with its tick column, settlement, the payment notice, the
// template designer, the unpaid meter lines and the tenancy data.
#include "charging/chargelines.h"
#include "common/hooks.h"
#include <QDialog>
#include <memory>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QWidget;

namespace lk {

struct AppContext;
class DataGrid;

class TFormfjsf : public QDialog {
    Q_OBJECT
public:
    TFormfjsf(AppContext& ctx, const ChargeHandover& handover, QWidget* parent = nullptr);
    ~TFormfjsf() override;

    // Caption of the line list's group box (the room board sets its own).
    void setListCaption(const QString& caption);

    // Handlers, also driven by tests.
    void formShow();
    void itemChanged();
    void lastReading();                // "上月度数"
    void saveLine();                   // "保存>>"
    void deleteCurrentLine();          // "删除" and double click
    void selectAll(bool ticked);       // "全选"
    void toggleTick(int row);          // the tick column
    void settle();                     // "收费结算收款"
    void printNotice();                // "交费通知单打印"
    void openDesigner(bool notice);    // "收费单设计" / "通知单设计"
    void pageChanged(int index);
    void meterKindChanged();           // "电费" / "水费" of the unpaid meter tab

    DataGrid* lineGrid() const { return m_grid; }
    DataGrid* meterGrid() const { return m_meterGrid; }
    QString totalText() const;
    ChargeHandover handover() const { return m_ho; }

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void buildUi();
    void wireCalculations();
    void reloadLines(bool keepRow = false);
    void showTotal(bool emptyWhenNone);
    void applyPreviousReading();
    charging::LineInput collectInput() const;
    void showRefusal(const charging::Refusal& r);
    void sortBy(int section);
    std::shared_ptr<const ResultSet> sorted(std::shared_ptr<const ResultSet> rs) const;
    void recalcPlain();
    void recalcUsage();
    void recalcMeterAmount();
    void fillTenancy();
    QLineEdit* field(const char* name) const;

    AppContext& m_ctx;
    ChargeHandover m_ho;
    QString m_ssqy;
    bool m_shown = false;
    bool m_recalcBusy = false;
    QString m_sortField;
    bool m_sortDescending = false;
    int m_tickColumn = 1;

    QComboBox* m_item = nullptr;      // ComboBox1
    QWidget* m_plain = nullptr;       // pqt
    QWidget* m_meter = nullptr;       // psdf
    QLabel* m_monthsLabel = nullptr;  // lts
    QLineEdit* m_months = nullptr;    // ets
    QGroupBox* m_listBox = nullptr;   // spSkinGroupBox2
    QTabWidget* m_pages = nullptr;    // pg1
    DataGrid* m_grid = nullptr;       // dbgrid1
    DataGrid* m_meterGrid = nullptr;  // DBGrid3
    QCheckBox* m_selectAll = nullptr; // cbxz
    QLabel* m_total = nullptr;        // sb1 panel 1
    QRadioButton* m_rbPower = nullptr;
    QRadioButton* m_rbWater = nullptr;
    QMenu* m_designMenu = nullptr;    // popsj
    QWidget* m_tenancy = nullptr;     // TabSheet5
};

// The charge window, modal, for what the room board and the lease dialogs
// hand over.
void openChargeWindow(AppContext& ctx, QWidget* parent, const ChargeHandover& ho);

} // namespace lk
