#pragma once
// Charge item names and unit prices, with the price dialog.
#include <QDialog>
#include <QWidget>

class QLineEdit;

namespace lk {

struct AppContext;
class DataGrid;

class TFormsfmcsz : public QWidget {
    Q_OBJECT
public:
    TFormsfmcsz(AppContext& ctx, QWidget* parent);

    void save();         // "保存"
    void deleteItem();   // "删除"
    void changePrice();  // "修改单价"
    void takeRow();      // click on a cell

    DataGrid* grid() const { return m_grid; }
    QLineEdit* nameEdit() const { return m_name; }
    QLineEdit* priceEdit() const { return m_price; }

private:
    void reload();
    AppContext& m_ctx;
    QLineEdit* m_name;
    QLineEdit* m_price;
    DataGrid* m_grid;
};

// "修改单价": one price field.
class TFormxgdj : public QDialog {
    Q_OBJECT
public:
    TFormxgdj(QWidget* parent, const QString& price);
    QLineEdit* edit() const { return m_edit; }

private:
    QLineEdit* m_edit;
};

}  // namespace lk
