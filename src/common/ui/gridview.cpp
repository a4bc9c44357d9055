#include "common/ui/gridview.h"
#include <QHeaderView>
#include <QKeyEvent>
#include <QWheelEvent>

namespace lk {

namespace {
constexpr int kRowNumberWidth = 44;
}

DataGrid::DataGrid(QWidget* parent) : QTableView(parent), m_model(new ResultModel(this))
{
    QTableView::setModel(m_model);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setAlternatingRowColors(true);
    setWordWrap(false);
    verticalHeader()->hide();  // the "序号" column numbers the rows
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 8);
    horizontalHeader()->setResizeContentsPrecision(200);
    horizontalHeader()->setHighlightSections(false);
    setColumnWidth(0, kRowNumberWidth);

    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& cur, const QModelIndex&) {
                const int row = cur.isValid() ? cur.row() : -1;
                if (m_quiet || row == m_lastRow)
                    return;
                m_lastRow = row;
                emit currentRowChanged(row);
            });
    connect(this, &QTableView::doubleClicked, this, [this](const QModelIndex& idx) {
        if (idx.isValid())
            emit rowActivated(idx.row());
    });
}

void DataGrid::setColumns(const QVector<GridColumn>& columns)
{
    m_model->setColumns(columns);
    m_fitPending = true;
    applyWidths(m_model->rowCount() > 0);
}

void DataGrid::applyWidths(bool fitUnsized)
{
    setColumnWidth(0, kRowNumberWidth);
    const auto& cols = m_model->columns();
    for (int i = 0; i < cols.size(); ++i) {
        if (cols[i].width > 0)
            setColumnWidth(i + 1, cols[i].width);
        else if (fitUnsized)
            resizeColumnToContents(i + 1);
    }
    if (fitUnsized)
        m_fitPending = false;
}

void DataGrid::setResult(std::shared_ptr<const ResultSet> rs, bool keepCurrentRow)
{
    const int old = currentRow();
    m_quiet = true;
    m_model->setResult(std::move(rs));
    const int n = m_model->rowCount();
    int row = n > 0 ? 0 : -1;
    if (keepCurrentRow && old >= 0 && n > 0)
        row = qMin(old, n - 1);
    setCurrentRow(row);
    if (m_model->columns().isEmpty() || (m_fitPending && n > 0))
        applyWidths(n > 0);
    m_quiet = false;
    m_lastRow = currentRow();
    emit currentRowChanged(m_lastRow);
}

Record DataGrid::currentRecord() const
{
    const int r = currentRow();
    return r < 0 ? Record() : m_model->record(r);
}

int DataGrid::currentRow() const
{
    const QModelIndex i = currentIndex();
    return i.isValid() ? i.row() : -1;
}

void DataGrid::setCurrentRow(int row)
{
    if (row < 0 || row >= m_model->rowCount()) {
        selectionModel()->clearCurrentIndex();
        selectionModel()->clearSelection();
        return;
    }
    const int col = qMax(0, currentIndex().column());
    const QModelIndex idx = m_model->index(row, col);
    selectionModel()->setCurrentIndex(idx, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    scrollTo(idx);
}

void DataGrid::wheelEvent(QWheelEvent* e)
{
    // One notch moves the current row by one, like the cursor keys.
    m_wheelRemainder += e->angleDelta().y();
    const int notches = m_wheelRemainder / 120;
    m_wheelRemainder -= notches * 120;
    if (notches != 0 && m_model->rowCount() > 0) {
        const int from = currentRow() < 0 ? 0 : currentRow();
        const int to = qBound(0, from - notches, m_model->rowCount() - 1);
        setCurrentRow(to);
    }
    e->accept();
}

void DataGrid::keyPressEvent(QKeyEvent* e)
{
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && e->modifiers() == Qt::NoModifier) {
        if (currentRow() >= 0) {
            emit rowActivated(currentRow());
            e->accept();
            return;
        }
    }
    QTableView::keyPressEvent(e);
}

} // namespace lk
