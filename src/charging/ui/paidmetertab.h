#pragma once
// The charge window's tab "已结算水电收费明细表": the paid electricity or
// water lines of the room's current tenant for a year and month.
#include <QString>
#include <QWidget>

class QLineEdit;
class QPushButton;
class QRadioButton;

namespace lk {

struct AppContext;
class DataGrid;

class PaidMeterTab : public QWidget {
    Q_OBJECT
public:
    PaidMeterTab(AppContext& ctx, const QString& fjbh, qint64 fkiid, QWidget* parent = nullptr);

    // Coming to the tab: this year and month, nothing listed yet.
    void showCurrentMonth();
    void kindChanged();  // "电费" / "水费": their reading columns, then the list
    void query();        // "查询"

    DataGrid* grid() const { return m_grid; }

private:
    AppContext& m_ctx;
    QString m_fjbh;
    qint64 m_fkiid;
    QRadioButton* m_power = nullptr;  // rb3
    QRadioButton* m_water = nullptr;  // rb4
    QLineEdit* m_year = nullptr;      // Edit11
    QLineEdit* m_month = nullptr;     // Edit14
    QPushButton* m_query = nullptr;   // spSkinButton5
    DataGrid* m_grid = nullptr;       // DBGrid4
};

}  // namespace lk
