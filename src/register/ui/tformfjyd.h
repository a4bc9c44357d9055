#pragma once
// "房间预定管理": reservations with their deposit, the deposit total and the
// reservation voucher.
#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;

namespace lk {

struct AppContext;
class DataGrid;
class DateField;

class TFormfjyd : public QWidget {
    Q_OBJECT
public:
    TFormfjyd(AppContext& ctx, QWidget* parent);

    void pickAllRooms();    // "全部浏览"
    void pickRooms();       // "查询"
    void save();            // "保存"
    void deleteCurrent();   // "删除"
    void previewVoucher();  // "打印预览"
    void exportGrid();      // "导出Excel"

    DataGrid* grid() const { return m_grid; }
    QString totalText() const;

private:
    void reload();
    void pickFrom(bool all);

    AppContext& m_ctx;
    QLineEdit* m_searchNo;
    QLineEdit* m_roomNo;
    QLineEdit* m_roomName;
    DateField* m_start;
    DateField* m_end;
    QLineEdit* m_deposit;
    QLineEdit* m_phone;
    QLineEdit* m_note;
    QComboBox* m_area;
    DataGrid* m_grid;
    QLabel* m_total;
};

}  // namespace lk
