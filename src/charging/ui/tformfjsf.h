#pragma once
// "出租收费管理": the charge window of one let room. The entry panel of
// pending charge lines at the left; at the right the tabs of the pending
// lines (tick, settle, notice, designers), the unpaid meter lines, the
// paid details and paid meter lines of the tenant, and the tenancy data.
#include "charging/chargelines.h"
#include "common/hooks.h"
#include <QDialog>

class QGroupBox;
class QLineEdit;
class QTabWidget;

namespace lk {

struct AppContext;
class ChargeEntryPanel;
class DataGrid;
class MeterLinesTab;
class PaidDetailsTab;
class PaidMeterTab;
class PendingLinesTab;
class TenancyTab;

class TFormfjsf : public QDialog {
    Q_OBJECT
public:
    TFormfjsf(AppContext& ctx, const ChargeHandover& handover, QWidget* parent = nullptr);
    ~TFormfjsf() override;

    // Caption of the line list's group box (the room board sets its own).
    void setListCaption(const QString& caption);

    // Reads (and unticks) what the window shows, before it shows. False,
    // with the cause said, when that did not finish: such a window is never
    // shown, since an empty list would read as nothing owed.
    bool load();

    // Handlers, also driven by tests.
    void formShow();
    void itemChanged();
    void lastReading();              // "上月度数"
    void saveLine();                 // "保存>>"
    void deleteCurrentLine();        // "删除" and double click
    void selectAll(bool ticked);     // "全选"
    void toggleTick(int row);        // the tick column
    void settle();                   // "收费结算收款"
    void printNotice();              // "交费通知单打印"
    void openDesigner(bool notice);  // "收费单设计" / "通知单设计"
    void pageChanged(int index);

    DataGrid* lineGrid() const;
    DataGrid* meterGrid() const;
    PaidDetailsTab* paidDetails() const { return m_paid; }
    QString totalText() const;
    ChargeHandover handover() const { return m_ho; }

    // The window's tabs, for the tabs that join them.
    QTabWidget* pages() const { return m_pages; }

    // A window shown without load() loads first; one whose loading failed
    // stays hidden, and exec() returns Rejected at once.
    int exec() override;
    void setVisible(bool visible) override;

private:
    AppContext& m_ctx;
    ChargeHandover m_ho;
    bool m_loaded = false;

    // Hand-over fields, hidden, as the callers know them.
    QLineEdit* m_roomNo = nullptr;    // editfjbh
    QLineEdit* m_roomName = nullptr;  // editfjmc
    QLineEdit* m_roomType = nullptr;  // editfjlx
    QLineEdit* m_area = nullptr;      // Edit18 (the room's region)
    QLineEdit* m_tenantId = nullptr;  // editfkiid

    ChargeEntryPanel* m_entry = nullptr;    // spSkinGroupBox1
    QGroupBox* m_listBox = nullptr;         // spSkinGroupBox2
    QTabWidget* m_pages = nullptr;          // pg1
    PendingLinesTab* m_lines = nullptr;     // TabSheet1
    MeterLinesTab* m_meterLines = nullptr;  // TabSheet2
    PaidDetailsTab* m_paid = nullptr;       // TabSheet3
    PaidMeterTab* m_paidMeters = nullptr;   // TabSheet4
    TenancyTab* m_tenancy = nullptr;        // TabSheet5
};

// The charge window, modal, for what the room board and the lease dialogs
// hand over. False when it did not open (its loading failed, and it said so).
bool openChargeWindow(AppContext& ctx, QWidget* parent, const ChargeHandover& ho);

// What is said when the charge window does not open for `e`: after a lease
// dialog's save (`savedBefore`), that the save stands and the lines wait
// for the board's "房间收费"; the cause in any case.
QString chargeWindowNotOpened(const QString& savedBefore, const std::exception& e);

}  // namespace lk
