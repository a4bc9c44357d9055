#pragma once
// The charge window's tab "水电收费明细表": the room's unpaid electricity or
// water lines with their readings.
#include <QString>
#include <QWidget>

class QRadioButton;

namespace lk {

struct AppContext;
class DataGrid;

class MeterLinesTab : public QWidget {
    Q_OBJECT
public:
    MeterLinesTab(AppContext& ctx, const QString& fjbh, QWidget* parent = nullptr);

    // Opening the tab: electricity first.
    void showPower();
    void kindChanged();  // "电费" / "水费"

    DataGrid* grid() const { return m_grid; }

private:
    AppContext& m_ctx;
    QString m_fjbh;
    QRadioButton* m_power = nullptr;  // rb1
    QRadioButton* m_water = nullptr;  // rb2
    DataGrid* m_grid = nullptr;       // DBGrid3
};

}  // namespace lk
