#include "common/ui/gridview.h"
#include "db/rowsort.h"
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>
#include <array>

namespace lk {

namespace {
constexpr int kRowNumberWidth = 44;
}  // namespace

GridModel::GridModel(PagedResultModel* source, QObject* parent) : QAbstractProxyModel(parent), m_source(source)
{
    QAbstractProxyModel::setSourceModel(source);
    connect(source, &QAbstractItemModel::modelAboutToBeReset, this, [this] { beginResetModel(); });
    connect(source, &QAbstractItemModel::modelReset, this, [this] {
        // A grid sorted by a title shows new rows in the same order.
        setOrder(sortedOrder());
        endResetModel();
    });
    connect(source, &QAbstractItemModel::rowsAboutToBeInserted, this,
            [this](const QModelIndex&, int first, int last) {
        // Unsorted, rows come where they are; sorted, at the end first and
        // then into their places.
        const int at = m_order.empty() ? first : rowCount();
        beginInsertRows({}, at, at + last - first);
    });
    connect(source, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex&, int first, int last) {
        if (m_sortColumn < 0) {
            endInsertRows();
            return;
        }
        const int n = last - first + 1;
        for (int& r : m_order)
            if (r >= first)
                r += n;
        for (int r = first; r <= last; ++r)
            m_order.push_back(r);
        setOrder(std::move(m_order));
        endInsertRows();
        reorder();
    });
    connect(source, &QAbstractItemModel::rowsAboutToBeRemoved, this, [this](const QModelIndex&, int first, int last) {
        if (m_order.empty())
            beginRemoveRows({}, first, last);
        else
            beginResetModel();
    });
    connect(source, &QAbstractItemModel::rowsRemoved, this, [this] {
        if (m_order.empty() && m_sortColumn < 0) {
            endRemoveRows();
            return;
        }
        setOrder(sortedOrder());
        endResetModel();
    });
    connect(source, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& tl, const QModelIndex& br, const QList<int>& roles) {
        if (m_order.empty()) {
            emit dataChanged(index(tl.row(), tl.column()), index(br.row(), br.column()), roles);
            return;
        }
        if (m_sortColumn >= tl.column() && m_sortColumn <= br.column()) {
            reorder();
            return;
        }
        int lo = rowCount(), hi = -1;
        for (int r = tl.row(); r <= br.row(); ++r) {
            lo = std::min(lo, m_shown[size_t(r)]);
            hi = std::max(hi, m_shown[size_t(r)]);
        }
        if (hi >= 0)
            emit dataChanged(index(lo, tl.column()), index(hi, br.column()), roles);
    });
    connect(source, &QAbstractItemModel::layoutAboutToBeChanged, this, [this] { beginResetModel(); });
    connect(source, &QAbstractItemModel::layoutChanged, this, [this] {
        setOrder(sortedOrder());
        endResetModel();
    });
    connect(source, &QAbstractItemModel::columnsAboutToBeInserted, this,
            [this](const QModelIndex&, int first, int last) { beginInsertColumns({}, first, last); });
    connect(source, &QAbstractItemModel::columnsInserted, this, [this] { endInsertColumns(); });
    connect(source, &QAbstractItemModel::columnsAboutToBeRemoved, this,
            [this](const QModelIndex&, int first, int last) { beginRemoveColumns({}, first, last); });
    connect(source, &QAbstractItemModel::columnsRemoved, this, [this] { endRemoveColumns(); });
}

QModelIndex GridModel::index(int row, int column, const QModelIndex& parent) const
{
    if (parent.isValid() || row < 0 || column < 0 || row >= rowCount() || column >= columnCount())
        return {};
    return createIndex(row, column);
}

QModelIndex GridModel::sibling(int row, int column, const QModelIndex&) const
{
    return index(row, column);
}

int GridModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_source->rowCount();
}

int GridModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_source->columnCount();
}

QModelIndex GridModel::mapToSource(const QModelIndex& proxy) const
{
    if (!proxy.isValid() || proxy.model() != this)
        return {};
    const int r = proxy.row();
    if (m_order.empty())
        return m_source->index(r, proxy.column());
    return r < int(m_order.size()) ? m_source->index(m_order[size_t(r)], proxy.column()) : QModelIndex();
}

QModelIndex GridModel::mapFromSource(const QModelIndex& source) const
{
    if (!source.isValid() || source.model() != m_source)
        return {};
    const int r = source.row();
    if (m_shown.empty())
        return index(r, source.column());
    return r < int(m_shown.size()) ? index(m_shown[size_t(r)], source.column()) : QModelIndex();
}

int GridModel::sourceRow(int row) const
{
    const QModelIndex i = mapToSource(index(row, 0));
    return i.isValid() ? i.row() : -1;
}

Record GridModel::record(int row) const
{
    return m_source->record(sourceRow(row));
}

QVariant GridModel::data(const QModelIndex& index, int role) const
{
    // The row numbers count the rows as shown.
    if (index.isValid() && index.column() == 0 && role == Qt::DisplayRole)
        return index.row() + 1;
    return QAbstractProxyModel::data(index, role);
}

QVariant GridModel::headerData(int section, Qt::Orientation o, int role) const
{
    if (o == Qt::Vertical && role == Qt::DisplayRole)
        return section + 1;
    return m_source->headerData(section, o, role);
}

void GridModel::sort(int column, Qt::SortOrder order)
{
    if (column >= 0 && m_beforeSort)
        m_beforeSort();
    m_sortColumn = column;
    m_sortOrder = order;
    reorder();
}

std::vector<int> GridModel::sortedOrder() const
{
    std::vector<int> order;
    if (m_sortColumn < 0)
        return order;
    const int n = m_source->rowCount();
    order.reserve(size_t(n));
    const auto rs = m_source->result();
    const QString field = m_source->fieldAt(m_sortColumn);
    const bool byField = rs && !field.isEmpty() && rs->column(field) >= 0;
    if (byField) {
        // As the lists order the column, through the program's own sort:
        // one order for a title click and an "order by".
        SortKey key = listOrderKey(field);
        key.descending = m_sortOrder == Qt::DescendingOrder;
        for (const int r : sortedRows(*rs, {key}))
            order.push_back(r);
    }
    // Rows a paged list could not read stay after the others as they came.
    for (int r = int(order.size()); r < n; ++r)
        order.push_back(r);
    // "序号" (no field): the rows as they came, or turned round.
    if (!byField && m_sortOrder == Qt::DescendingOrder)
        std::reverse(order.begin(), order.end());
    return order;
}

void GridModel::setOrder(std::vector<int> order)
{
    // Where each source row shows: the order turned inside out.
    m_order = std::move(order);
    m_shown.assign(m_order.size(), 0);
    for (size_t i = 0; i < m_order.size(); ++i)
        m_shown[size_t(m_order[i])] = int(i);
}

void GridModel::reorder()
{
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    QList<QPersistentModelIndex> sources;
    sources.reserve(before.size());
    for (const QModelIndex& i : before)
        sources.push_back(QPersistentModelIndex(mapToSource(i)));
    setOrder(sortedOrder());
    QModelIndexList after;
    after.reserve(before.size());
    for (const QPersistentModelIndex& s : sources)
        after.push_back(mapFromSource(s));
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

DataGrid::DataGrid(QWidget* parent)
    : QTableView(parent), m_model(new PagedResultModel(this)), m_view(new GridModel(m_model, this))
{
    QTableView::setModel(m_view);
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
    m_view->setBeforeSort([this] { readAllRowsInEvent(); });

    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& cur, const QModelIndex&) {
        const int row = cur.isValid() ? cur.row() : -1;
        if (m_quiet || row == m_lastRow)
            return;
        m_lastRow = row;
        emit currentRowChanged(row);
    });
    // A title click takes the current record to its new row: it stays the
    // current one, in view, and its new row number is told.
    connect(m_view, &QAbstractItemModel::layoutChanged, this, [this] {
        const int row = currentRow();
        if (m_quiet || row == m_lastRow)
            return;
        m_lastRow = row;
        if (row >= 0)
            scrollToRow(currentIndex());
        emit currentRowChanged(row);
    });
    connect(this, &QTableView::doubleClicked, this, [this](const QModelIndex& idx) {
        // A quick second click on a tick is a tick, not an activation.
        if (idx.isValid() && idx.column() != m_model->checkColumn() && readAllRowsInEvent())
            emit rowActivated(idx.row());
    });
}

void DataGrid::setSortable(bool on)
{
    // No order until the user picks a column.
    horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    setSortingEnabled(on);
}

void DataGrid::setColumns(const QVector<GridColumn>& columns)
{
    m_model->setColumns(columns);
    m_fitPending = true;
    applyWidths(m_model->rowCount() > 0);
}

int DataGrid::textAdvance(const QString& text) const
{
    // A text of several lines is shown line under line: its widest line
    // counts, not all of them side by side.
    int widest = 0, w = 0;
    for (const QChar ch : text) {
        if (ch == QLatin1Char('\n') || ch == QChar::LineSeparator) {
            widest = std::max(widest, w);
            w = 0;
            continue;
        }
        auto it = m_advances.constFind(ch.unicode());
        if (it == m_advances.constEnd())
            it = m_advances.insert(ch.unicode(), fontMetrics().horizontalAdvance(ch));
        w += it.value();
    }
    return std::max(widest, w);
}

int DataGrid::fitWidth(int column) const
{
    // Laying out every cell of 200 rows through the delegate cost more than
    // reading a month of lines. The texts are ranked by the sum of their
    // characters' advances, and only the widest few are laid out, which also
    // accounts for kerning between them.
    constexpr int kCandidates = 3;
    const int n = m_view->rowCount();
    const int precision = std::max(1, horizontalHeader()->resizeContentsPrecision());
    const int first = std::clamp(rowAt(0), 0, std::max(0, n - precision));
    const int last = std::min(n, first + precision);
    std::array<std::pair<int, int>, kCandidates> best;  // (advance, row), widest first
    best.fill({-1, -1});
    // The row numbers grow to the last row's: it has the most digits, also
    // when it is far below the rows measured.
    if (column == 0 && n > 0)
        best.front() = {0, n - 1};
    for (int r = column == 0 ? last : first; r < last; ++r) {
        const int w = textAdvance(m_view->index(r, column).data().toString());
        if (w <= best.back().first)
            continue;
        best.back() = {w, r};
        std::sort(best.begin(), best.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    }
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    int hint = 0;
    for (const auto& [w, r] : best) {
        if (r < 0)
            break;
        const QModelIndex idx = m_view->index(r, column);
        hint = std::max(hint, itemDelegateForIndex(idx)->sizeHint(option, idx).width());
    }
    return showGrid() ? hint + 1 : hint;
}

void DataGrid::changeEvent(QEvent* e)
{
    if (e->type() == QEvent::FontChange)
        m_advances.clear();
    QTableView::changeEvent(e);
}

void DataGrid::applyWidths(bool fitUnsized)
{
    // A set width is the least a column gets: with rows, every column grows
    // to its widest value and its header, so that nothing shows "148…".
    setColumnWidth(0, fitUnsized ? std::max(kRowNumberWidth, fitWidth(0)) : kRowNumberWidth);
    const auto& cols = m_model->columns();
    for (int i = 0; i < cols.size(); ++i) {
        if (!fitUnsized) {
            if (cols[i].width > 0)
                setColumnWidth(i + 1, cols[i].width);
            continue;
        }
        const int need = std::max(fitWidth(i + 1), horizontalHeader()->sectionSizeHint(i + 1));
        setColumnWidth(i + 1, std::max(cols[i].width, need));
    }
    if (fitUnsized)
        m_fitPending = false;
}

void DataGrid::detachPaged()
{
    if (m_pagedDone)
        disconnect(m_pagedDone);
    m_paged = nullptr;
    m_model->setPaged(nullptr);
}

void DataGrid::setPagedResult(PagedQuery* source, bool keepCurrentRow)
{
    // Rows sorted by a title would show the first page's order.
    if (m_view->sortColumn() >= 0)
        source->finish();
    detachPaged();
    if (!source->complete()) {
        m_paged = source;
        m_model->setPaged(source);
        m_pagedDone = connect(source, &PagedQuery::completed, this, [this](std::shared_ptr<const ResultSet> all) {
            if (all->size() == m_model->rowCount()) {
                // every row where it was counted: nothing moves
                m_model->appendRows(std::move(all));
                detachPaged();
            } else {
                detachPaged();
                showRows(std::move(all), true);
            }
        });
    }
    showRows(source->rows(), keepCurrentRow);
}

void DataGrid::readAllRows() const
{
    if (m_paged)
        m_paged->finish();
}

bool DataGrid::readAllRowsInEvent() const
{
    return !m_paged || m_paged->finishOrReport();
}

void DataGrid::setResult(std::shared_ptr<const ResultSet> rs, bool keepCurrentRow)
{
    detachPaged();
    showRows(std::move(rs), keepCurrentRow);
}

void DataGrid::showRows(std::shared_ptr<const ResultSet> rs, bool keepCurrentRow)
{
    const int old = currentRow();
    m_quiet = true;
    m_model->setResult(std::move(rs));
    const int n = m_view->rowCount();
    int row = n > 0 ? 0 : -1;
    if (keepCurrentRow && old >= 0 && n > 0)
        row = qMin(old, n - 1);
    setCurrentRow(row);
    // After every load, not only the first.
    if (m_model->columns().isEmpty() || n > 0)
        applyWidths(n > 0);
    m_quiet = false;
    m_lastRow = currentRow();
    emit currentRowChanged(m_lastRow);
}

Record DataGrid::currentRecord() const
{
    const int r = currentRow();
    return r < 0 ? Record() : m_view->record(r);
}

int DataGrid::currentRow() const
{
    const QModelIndex i = currentIndex();
    return i.isValid() ? i.row() : -1;
}

void DataGrid::setCurrentRow(int row)
{
    if (row < 0 || row >= m_view->rowCount()) {
        selectionModel()->clearCurrentIndex();
        selectionModel()->clearSelection();
        return;
    }
    const int col = qMax(0, currentIndex().column());
    const QModelIndex idx = m_view->index(row, col);
    // Qt scrolls to a new current cell itself, also across.
    const int across = horizontalScrollBar()->value();
    selectionModel()->setCurrentIndex(idx, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    horizontalScrollBar()->setValue(across);
    scrollToRow(idx);
}

void DataGrid::scrollToRow(const QModelIndex& idx)
{
    // Up or down only: the columns in view stay, such as a title just
    // clicked far to the right, whatever the current cell's column.
    const int across = horizontalScrollBar()->value();
    scrollTo(idx);
    horizontalScrollBar()->setValue(across);
}

void DataGrid::keyboardSearch(const QString& search)
{
    // Row by row through rows read on demand would read the list many times.
    if (readAllRowsInEvent())
        QTableView::keyboardSearch(search);
}

void DataGrid::wheelEvent(QWheelEvent* e)
{
    // One notch moves the current row by one, like the cursor keys.
    m_wheelRemainder += e->angleDelta().y();
    const int notches = m_wheelRemainder / 120;
    m_wheelRemainder -= notches * 120;
    if (notches != 0 && m_view->rowCount() > 0) {
        const int from = currentRow() < 0 ? 0 : currentRow();
        const int to = qBound(0, from - notches, m_view->rowCount() - 1);
        setCurrentRow(to);
    }
    e->accept();
}

void DataGrid::keyPressEvent(QKeyEvent* e)
{
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && e->modifiers() == Qt::NoModifier) {
        if (currentRow() >= 0 && readAllRowsInEvent()) {
            emit rowActivated(currentRow());
            e->accept();
            return;
        }
    }
    QTableView::keyPressEvent(e);
}

bool DataGrid::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event)
{
    const int tick = m_model->checkColumn();
    if (!event || tick < 0 || !index.isValid())
        return QTableView::edit(index, trigger, event);
    const auto toggle = [this, tick](int row) {
        if (!readAllRowsInEvent())
            return;
        const QModelIndex cell = m_view->index(row, tick);
        const bool on = cell.data(Qt::CheckStateRole).toInt() == Qt::Checked;
        m_view->setData(cell, int(on ? Qt::Unchecked : Qt::Checked), Qt::CheckStateRole);
    };
    switch (event->type()) {
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Space || key == Qt::Key_Select) {
            toggle(index.row());
            return true;
        }
        break;
    }
    case QEvent::MouseButtonPress:
        if (index.column() == tick)
            return false;  // selects the row as anywhere else
        break;
    case QEvent::MouseButtonRelease:
        if (index.column() == tick && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            const int row = index.row();
            setCurrentRow(row);
            toggle(row);
            return true;
        }
        break;
    case QEvent::MouseButtonDblClick:
        if (index.column() == tick)
            return true;
        break;
    default:
        break;
    }
    return QTableView::edit(index, trigger, event);
}

}  // namespace lk
