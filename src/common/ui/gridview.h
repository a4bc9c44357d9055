#pragma once
// The result grid of the list windows: read-only, one whole row selected,
// the "序号" row-number column first, one row per mouse-wheel notch.
#include "db/tdbhouse.h"
#include <QTableView>
#include <memory>

namespace lk {

class DataGrid : public QTableView {
    Q_OBJECT
public:
    explicit DataGrid(QWidget* parent = nullptr);

    ResultModel* model() const { return m_model; }
    void setColumns(const QVector<GridColumn>& columns);
    // Shows new rows. keepCurrentRow keeps the current row number (clamped),
    // otherwise the first row becomes current. Emits currentRowChanged once.
    void setResult(std::shared_ptr<const ResultSet> rs, bool keepCurrentRow = false);
    std::shared_ptr<const ResultSet> result() const { return m_model->result(); }
    int rowCount() const { return m_model->rowCount(); }

    Record currentRecord() const;  // invalid Record when there is no current row
    int currentRow() const;        // -1 when none
    void setCurrentRow(int row);   // out of range: no current row

signals:
    void currentRowChanged(int row);
    void rowActivated(int row);  // double click or Enter

protected:
    void wheelEvent(QWheelEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void applyWidths(bool fitUnsized);
    ResultModel* m_model;
    int m_wheelRemainder = 0;
    int m_lastRow = -1;
    bool m_quiet = false;
    bool m_fitPending = true;
};

} // namespace lk
