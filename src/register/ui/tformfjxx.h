#pragma once
// The room list: filters, order, count, export, and the room dialogs.
#include "register/rooms.h"
#include <QWidget>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;

namespace lk {

struct AppContext;
class DataGrid;

class TFormfjxx : public QWidget {
    Q_OBJECT
public:
    TFormfjxx(AppContext& ctx, QWidget* parent);

    void runQuery();    // "查询"
    void newRoom();     // "新增房屋"
    void editRoom();    // "修改房屋" and double click
    void exportGrid();  // "导出Excel"

    DataGrid* grid() const { return m_grid; }
    QString countText() const;
    // The statement the list shows (nothing: every room by number).
    const std::optional<rooms::RoomFilter>& filter() const { return m_filter; }

private:
    // Runs the list's current statement again.
    void reload();
    void selectIid(qint64 iid);

    AppContext& m_ctx;
    QLineEdit* m_text;
    QComboBox* m_area;
    QComboBox* m_building;
    QRadioButton* m_byNumber;
    QRadioButton* m_byEntry;
    DataGrid* m_grid;
    QLabel* m_count;
    std::optional<rooms::RoomFilter> m_filter;
};

}  // namespace lk
