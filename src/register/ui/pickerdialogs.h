#pragma once
// The room picker and tenant picker dialogs, and the picker services that
// show them.
#include "db/resultrows.h"
#include "register/pickers.h"
#include <QDialog>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace lk {

class DataGrid;

// Chooses one room among the caller's rows (or among its own search's).
class TFormdcfjxx : public QDialog {
    Q_OBJECT
public:
    TFormdcfjxx(AppContext& ctx, QWidget* parent, std::shared_ptr<const ResultSet> rows);
    // The chosen row; nothing when the picker was left without a choice.
    std::optional<Record> choice() const { return m_choice; }
    DataGrid* grid() const { return m_grid; }

    void search();  // "查询"
    void choose();  // "确定", double click, Enter in the grid

private:
    AppContext& m_ctx;
    QComboBox* m_area;
    QComboBox* m_building;
    QLineEdit* m_number;
    DataGrid* m_grid;
    std::optional<Record> m_choice;
};

// Chooses one tenant among the caller's rows (or among its own search's).
class TFormdcfkxx : public QDialog {
    Q_OBJECT
public:
    TFormdcfkxx(AppContext& ctx, QWidget* parent, std::shared_ptr<const ResultSet> rows);
    std::optional<Record> choice() const { return m_choice; }
    DataGrid* grid() const { return m_grid; }

    void search();     // "查询"
    void choose();     // "确定", double click
    void newTenant();  // "新增房客"

private:
    void showPicture();
    AppContext& m_ctx;
    QLineEdit* m_text;
    DataGrid* m_grid;
    QLabel* m_picture;
    std::optional<Record> m_choice;
};

// The picker services of the running program.
class DialogRoomPicker : public RoomPicker {
public:
    explicit DialogRoomPicker(AppContext& ctx) : m_ctx(ctx) {}
    std::optional<Record> pick(QWidget* parent, std::shared_ptr<const ResultSet> rows) override;

private:
    AppContext& m_ctx;
};

class DialogTenantPicker : public TenantPicker {
public:
    explicit DialogTenantPicker(AppContext& ctx) : m_ctx(ctx) {}
    std::optional<Record> pick(QWidget* parent, std::shared_ptr<const ResultSet> rows) override;

private:
    AppContext& m_ctx;
};

}  // namespace lk
