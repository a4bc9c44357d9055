#pragma once
// The charge window's first tab "收费明细表": the room's pending lines with
// their tick column, delete, select all, settlement, the payment notice, the
// template designers and the total.
#include "charging/chargelines.h"
#include <QWidget>

class QCheckBox;
class QLabel;
class QMenu;
class QPushButton;

namespace lk {

struct AppContext;
class DataGrid;

class PendingLinesTab : public QWidget {
    Q_OBJECT
public:
    PendingLinesTab(AppContext& ctx, const QString& fjbh, QWidget* parent = nullptr);

    void reload(bool keepRow = false);
    // The total of the pending lines; empty instead of 0 when asked and none is left.
    void showTotal(bool emptyWhenNone);
    QString totalText() const;
    // Coming back to the tab: no line ticked, the box unticked.
    void clearTicks();

    void deleteCurrentLine();        // "删除" and a double click
    void selectAll(bool ticked);     // "全选"
    void toggleTick(int row);        // a shown row
    void settle();                   // "收费结算收款"
    void printNotice();              // "交费通知单打印"
    void openDesigner(bool notice);  // "收费单设计" / "通知单设计"

    DataGrid* grid() const { return m_grid; }

private:
    void storeTick(int sourceRow, bool ticked);
    void uncheckSelectAll();

    AppContext& m_ctx;
    QString m_fjbh;
    QPushButton* m_delete = nullptr;   // spSkinButton1
    QPushButton* m_settle = nullptr;   // spSkinButton3
    QPushButton* m_design = nullptr;   // spSkinButton9
    QCheckBox* m_selectAll = nullptr;  // cbxz
    QPushButton* m_notice = nullptr;   // spSkinButton10
    QMenu* m_designMenu = nullptr;     // popsj
    DataGrid* m_grid = nullptr;        // dbgrid1
    QLabel* m_total = nullptr;         // sb1 panel 1
};

}  // namespace lk
