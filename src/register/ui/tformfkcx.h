/*
 * Declares the tenant list window, whose public actions are wired to its buttons and share the
 * grid plus one remembered statement that reload repeats; the accessors hand out widgets that stay
 * owned by the window.
 */
#pragma once
// The tenant list: search, new and edit dialogs, deletion, export, SMS.
#include <QWidget>
#include <optional>
#include <QString>

class QComboBox;
class QLabel;
class QLineEdit;

namespace lk {

struct AppContext;
class DataGrid;
class SmsFailurePanel;

class TFormfkcx : public QWidget {
    Q_OBJECT
public:
    TFormfkcx(AppContext& ctx, QWidget* parent);

    void search();        // "查询"
    void newTenant();     // "新增租户"
    void editTenant();    // "修改"
    void deleteTenant();  // "删除"
    void exportGrid();    // "导出Excel"
    void smsOne();        // "单个发短信"
    void smsAll();        // "批量发短信"

    DataGrid* grid() const { return m_grid; }
    QString countText() const;
    QLabel* picture() const { return m_picture; }
    SmsFailurePanel* smsFailures() const { return m_smsFailures; }
    QLabel* progressLine() const { return m_progress; }

private:
    // Describes what reload runs. A default value means the full list; text and movedIn are read
    // only when search is true, so assigning Statement{} is enough to drop a search.
    struct Statement {
        bool search = false;
        QString text, movedIn;
    };
    void reload();
    void selectIid(qint64 iid);
    void showPicture();

    AppContext& m_ctx;
    QLineEdit* m_text;
    QComboBox* m_movedIn;
    DataGrid* m_grid;
    QLabel* m_picture;
    QLabel* m_count;
    QLabel* m_progress;
    SmsFailurePanel* m_smsFailures;
    Statement m_statement;
};

}  // namespace lk
