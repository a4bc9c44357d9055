#pragma once
// Owners: entry fields, list, change dialog, deletion, export.
#include <QDialog>
#include <QWidget>

class QLineEdit;

namespace lk {

struct AppContext;
class DataGrid;
class Record;

// "修改信息": the four owner fields.
class TFormxgyz : public QDialog {
    Q_OBJECT
public:
    TFormxgyz(QWidget* parent, const Record& owner);
    QLineEdit *Edit1, *Edit2, *Edit3, *Edit4;
};

class TFormyzcx : public QWidget {
    Q_OBJECT
public:
    TFormyzcx(AppContext& ctx, QWidget* parent);

    void save();         // "保存"
    void deleteOwner();  // "删除"
    void deleteByDoubleClick();
    void changeOwner();  // "修改"
    void exportGrid();   // "导出Excel"

    DataGrid* grid() const { return m_grid; }
    QLineEdit *Edit1, *Edit2, *Edit3, *Edit4;

private:
    void reload();
    AppContext& m_ctx;
    DataGrid* m_grid;
};

}  // namespace lk
