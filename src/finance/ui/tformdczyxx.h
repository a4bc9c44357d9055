#pragma once
// "摘要信息查询": the stored summary phrases, searched, chosen or deleted.
#include "db/resultrows.h"
#include <QDialog>
#include <optional>

class QLineEdit;

namespace lk {

struct AppContext;
class DataGrid;

class TFormdczyxx : public QDialog {
    Q_OBJECT
public:
    // rows: the phrases the caller found for its summary text.
    TFormdczyxx(AppContext& ctx, QWidget* parent, const QString& startText, std::shared_ptr<const ResultSet> rows);

    void search();        // "查询"
    void deletePhrase();  // "删除"
    void choose();        // "选择" (accepts, also on an empty grid)
    // The phrase of the current row when the dialog was accepted ("" for an
    // empty grid).
    QString chosenPhrase() const;
    DataGrid* grid() const { return m_grid; }

    // The summary pick of the debt and repayment dialogs: no stored phrase
    // starting with `text` gives nothing, exactly one is taken at once, more
    // open the picker. nullopt: leave the box as it is.
    static std::optional<QString> pickSummary(AppContext& ctx, QWidget* parent, const QString& text);

protected:
    void showEvent(QShowEvent* e) override;

private:
    void rerun();
    AppContext& m_ctx;
    QLineEdit* m_text;  // Edit1
    DataGrid* m_grid;   // DBGrid1
    QString m_lastText;
};

}  // namespace lk
