#pragma once
// The charge window's tab "已结算明细": what the room's current tenant paid
// in a charge-date range, with the total, deletion of a whole receipt and
// its reprint.
#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;

namespace lk {

struct AppContext;
class DataGrid;
class DateField;

class PaidDetailsTab : public QWidget {
    Q_OBJECT
public:
    PaidDetailsTab(AppContext& ctx, const QString& fjbh, qint64 fkiid, QWidget* parent = nullptr);

    // Coming to the tab: today's paid details.
    void showToday();
    void query();          // "查询"
    void deleteReceipt();  // "删除整张收费单据"
    void reprint();        // "重打印"

    DataGrid* grid() const { return m_grid; }
    QString totalText() const;

private:
    AppContext& m_ctx;
    QString m_fjbh;
    qint64 m_fkiid;
    DateField* m_from = nullptr;       // Edit12 with BitBtn2
    DateField* m_to = nullptr;         // Edit13 with BitBtn3
    QPushButton* m_query = nullptr;    // spSkinButton4
    QPushButton* m_delete = nullptr;   // spSkinButton7
    QPushButton* m_reprint = nullptr;  // spSkinButton8
    DataGrid* m_grid = nullptr;        // DBGrid2
    QLabel* m_total = nullptr;         // sb2 panel 1
};

}  // namespace lk
