#pragma once
// "房屋出租历史查询": rental history rows by room, tenant and area, with the
// printed list, deletion of a row and the row's contract attachments.
#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;

namespace lk {

struct AppContext;
class DataGrid;

class TFormczlscx : public QWidget {
    Q_OBJECT
public:
    TFormczlscx(AppContext& ctx, QWidget* parent);

    void query();        // "查询"
    void exportGrid();   // "导出Excel"
    void printReport();  // "打印报表"
    void attachments();  // "合同附件"
    void deleteRow();    // context menu "删除"

    DataGrid* grid() const { return m_grid; }
    QString contactText() const;

private:
    void reload(bool keepRow);

    AppContext& m_ctx;
    QLineEdit* m_room;
    QLineEdit* m_tenant;
    QComboBox* m_area;
    DataGrid* m_grid;
    QLabel* m_contact;
    bool m_queried = false;
};

}  // namespace lk
