#pragma once
// The grids' table model: read-only, over a shared result set, with the
// row-number column "序号" first and the grid's own columns after it. It
// holds the rows, never a live statement; the rows shown change only by a
// new result or by more rows after those shown.
#include "db/resultrows.h"
#include <QAbstractTableModel>
#include <QString>
#include <QVector>
#include <memory>

namespace lk {

// A grid column: the field shown and its title.
struct GridColumn {
    QString field;
    QString title;
    int width = 0;  // 0: the view decides
};

// Read-only table model over a result set, with the row-number column
// "序号" first. It holds the rows, not a live statement.
class ResultModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit ResultModel(QObject* parent = nullptr);
    void setColumns(const QVector<GridColumn>& columns);  // empty: every field, titled by name
    // Shows a 0/1 field as a check box the user can tick. A tick does not
    // change the rows: it asks the owner (checkRequested), who stores the
    // new value and loads the rows again.
    void setCheckField(const QString& field);
    int checkColumn() const;  // grid column of the check field, -1 without one
    void setResult(std::shared_ptr<const ResultSet> rs);
    // The same list with more rows after those shown, which stay where they
    // are (a list read a page at a time).
    void appendRows(std::shared_ptr<const ResultSet> whole);
    std::shared_ptr<const ResultSet> result() const { return m_rs; }
    Record record(int row) const { return Record(m_rs, row); }
    const QVector<GridColumn>& columns() const { return m_cols; }
    QString fieldAt(int column) const;  // "" for the row-number column

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

signals:
    void checkRequested(int row, bool checked);

private:
    QVector<GridColumn> effectiveColumns() const;
    std::shared_ptr<const ResultSet> m_rs;
    QVector<GridColumn> m_cols;
    QString m_checkField;
    QVector<int> m_colIndex;  // result column of each grid column
    void remap();
};

}  // namespace lk
