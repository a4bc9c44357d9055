/*
 * Shows a shared result set as a grid with a row-number column in front. Two numberings meet here:
 * grid column n stands for entry n - 1 of the effective columns, and m_colIndex turns that entry
 * into a position in the result. So a new column list or a replaced result runs remap() inside a
 * model reset, while extra rows of the same columns go in as an insertion that leaves the mapping
 * alone. Ticks are passed on as a signal, and the box changes once a new result arrives.
 */
#include "db/resultmodel.h"

namespace lk {

ResultModel::ResultModel(QObject* parent) : QAbstractTableModel(parent) {}

void ResultModel::setColumns(const QVector<GridColumn>& columns)
{
    beginResetModel();
    m_cols = columns;
    remap();
    endResetModel();
}

void ResultModel::setResult(std::shared_ptr<const ResultSet> rs)
{
    beginResetModel();
    m_rs = std::move(rs);
    remap();
    endResetModel();
}

void ResultModel::appendRows(std::shared_ptr<const ResultSet> whole)
{
    const int shown = rowCount();
    // The insertion path relies on m_colIndex still fitting and on no shown row vanishing, so
    // other columns, a shorter list or a missing result mean a full reset.
    if (!m_rs || !whole || whole->columns != m_rs->columns || whole->size() < shown) {
        setResult(std::move(whole));
        return;
    }
    // With nothing to add, an insertion would end before it starts (first = shown, last = shown -
    // 1), so only the pointer is exchanged.
    if (whole->size() == shown) {
        m_rs = std::move(whole);
        return;
    }
    // With 50 rows shown and 80 in the new list, rows 50 to 79 are announced. The pointer changes
    // between the two calls because rowCount() reads it.
    beginInsertRows(QModelIndex(), shown, whole->size() - 1);
    m_rs = std::move(whole);
    endInsertRows();
}

QVector<GridColumn> ResultModel::effectiveColumns() const
{
    if (!m_cols.isEmpty() || !m_rs)
        return m_cols;
    QVector<GridColumn> all;
    for (const QString& c : m_rs->columns)
        all.push_back({c, c, 0});
    return all;
}

// Keeps m_colIndex parallel to effectiveColumns(), and columnCount() is taken from its size. A
// field the result lacks gets -1: its column stays, with blank cells.
void ResultModel::remap()
{
    m_colIndex.clear();
    for (const GridColumn& c : effectiveColumns())
        m_colIndex.push_back(m_rs ? m_rs->column(c.field) : -1);
}

QString ResultModel::fieldAt(int column) const
{
    const auto cols = effectiveColumns();
    return column >= 1 && column <= cols.size() ? cols[column - 1].field : QString();
}

int ResultModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() || !m_rs ? 0 : m_rs->size();
}

int ResultModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_colIndex.size()) + 1;
}

void ResultModel::setCheckField(const QString& field)
{
    beginResetModel();
    m_checkField = field;
    endResetModel();
}

int ResultModel::checkColumn() const
{
    if (m_checkField.isEmpty())
        return -1;
    const auto cols = effectiveColumns();
    for (int i = 0; i < cols.size(); ++i)
        if (cols[i].field.compare(m_checkField, Qt::CaseInsensitive) == 0)
            return i + 1;
    return -1;
}

Qt::ItemFlags ResultModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (index.isValid() && index.column() == checkColumn())
        f |= Qt::ItemIsUserCheckable;
    return f;
}

bool ResultModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    // The validity test matters: an invalid index has column -1, which would equal checkColumn()
    // when there is no check field.
    if (role != Qt::CheckStateRole || !index.isValid() || index.column() != checkColumn() || !m_rs)
        return false;
    emit checkRequested(index.row(), value.toInt() == Qt::Checked);
    return true;
}

QVariant ResultModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || !m_rs)
        return {};
    // The check column answers only the box and its alignment, so the stored value is not also
    // drawn as text.
    if (index.column() > 0 && index.column() == checkColumn()) {
        const int c = m_colIndex.value(index.column() - 1, -1);
        if (role == Qt::CheckStateRole)
            return int(c >= 0 && valueToBool(m_rs->rows[index.row()][c]) ? Qt::Checked : Qt::Unchecked);
        if (role == Qt::TextAlignmentRole)
            return int(Qt::AlignCenter);
        return {};
    }
    if (role == Qt::DisplayRole) {
        if (index.column() == 0)
            return index.row() + 1;
        const int c = m_colIndex.value(index.column() - 1, -1);
        return c < 0 ? QVariant() : QVariant(m_rs->rows.text(index.row(), c));
    }
    if (role == Qt::TextAlignmentRole) {
        if (index.column() == 0)
            return int(Qt::AlignCenter);
        const int c = m_colIndex.value(index.column() - 1, -1);
        if (c >= 0) {
            // Alignment follows the stored kind of each cell, so digits stored as text stay on the
            // left even in a column of numbers.
            const ResultRows::Kind k = m_rs->rows.kind(index.row(), c);
            if (k == ResultRows::Kind::Float || k == ResultRows::Kind::Int)
                return int(Qt::AlignRight | Qt::AlignVCenter);
        }
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    }
    return {};
}

QVariant ResultModel::headerData(int section, Qt::Orientation o, int role) const
{
    if (role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, o, role);
    if (o == Qt::Vertical)
        return section + 1;
    if (section == 0)
        return QStringLiteral("序号");
    const auto cols = effectiveColumns();
    return section - 1 < cols.size() ? cols[section - 1].title : QVariant();
}

}  // namespace lk
