#pragma once
// The result grid of the list windows: read-only, one whole row selected,
// the "序号" row-number column first, one row per mouse-wheel notch.
#include "db/pagedquery.h"
#include "db/resultmodel.h"
#include "db/resultrows.h"
#include <QPointer>
#include <QAbstractProxyModel>
#include <QTableView>
#include <functional>
#include <memory>
#include <vector>

namespace lk {

// What a grid shows: its result model, in the order of the column the user
// sorted by, as the lists order that column (entry order until then). Rows
// are counted as shown. Until a title is clicked the rows pass straight
// through: a list of a million rows costs no mapping of its own at the
// first paint.
class GridModel : public QAbstractProxyModel {
    Q_OBJECT
public:
    explicit GridModel(PagedResultModel* source, QObject* parent = nullptr);
    ResultModel* resultModel() const { return m_source; }
    Record record(int row) const;  // the shown row's record
    int sourceRow(int row) const;  // -1 when out of range
    QString fieldAt(int column) const { return m_source->fieldAt(column); }
    const QVector<GridColumn>& columns() const { return m_source->columns(); }
    std::shared_ptr<const ResultSet> result() const { return m_source->result(); }
    int sortColumn() const { return m_sortColumn; }
    Qt::SortOrder sortOrder() const { return m_sortOrder; }
    // Rows held in an order of the grid's own (0 while they pass through).
    int mappedRows() const { return int(m_order.size()); }

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex&) const override { return {}; }
    QModelIndex sibling(int row, int column, const QModelIndex& idx) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override { return !parent.isValid() && rowCount() > 0; }
    QModelIndex mapToSource(const QModelIndex& proxy) const override;
    QModelIndex mapFromSource(const QModelIndex& source) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation o, int role = Qt::DisplayRole) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    // Called before sorting by a column: the rows still to come are read.
    void setBeforeSort(std::function<void()> f) { m_beforeSort = std::move(f); }

private:
    // Orders the rows by the sort column again, moving the persistent
    // indexes with them (none: entry order).
    void reorder();
    void setOrder(std::vector<int> order);  // and where each source row shows
    std::vector<int> sortedOrder() const;

    PagedResultModel* m_source;
    std::function<void()> m_beforeSort;
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    std::vector<int> m_order;  // source row of each shown row; empty: the same
    std::vector<int> m_shown;  // shown row of each source row
};

class DataGrid : public QTableView {
    Q_OBJECT
public:
    explicit DataGrid(QWidget* parent = nullptr);

    GridModel* model() const { return m_view; }
    ResultModel* resultModel() const { return m_model; }
    // A click on a column title sorts by it; a second click reverses.
    void setSortable(bool on);
    void setColumns(const QVector<GridColumn>& columns);
    // Shows new rows. keepCurrentRow keeps the current row number (clamped),
    // otherwise the first row becomes current. Emits currentRowChanged once.
    void setResult(std::shared_ptr<const ResultSet> rs, bool keepCurrentRow = false);
    // Shows a paged read: every row of the list is counted from the first
    // page on, rows not read yet are read when they are shown or made
    // current, and the rest replaces them in the same order once it has
    // come. Whatever needs every row (result(), sorting by a title, a tick,
    // Enter or a double click, an export) has the rest read first. A grid
    // sorted by a title waits for every row. setResult() ends the link; so
    // must the owner before it starts the read again.
    void setPagedResult(PagedQuery* source, bool keepCurrentRow = false);
    // Reads the rest of a paged list now; throws DbError when it cannot.
    void readAllRows() const;
    bool hasAllRows() const { return !m_paged; }

    std::shared_ptr<const ResultSet> result() const
    {
        readAllRows();
        return m_model->result();
    }
    // Every row of a paged list, also those not read yet.
    int rowCount() const { return m_model->rowCount(); }

    Record currentRecord() const;  // invalid Record when there is no current row
    int currentRow() const;        // -1 when none
    void setCurrentRow(int row);   // out of range: no current row, else scrolled into view

signals:
    void currentRowChanged(int row);
    void rowActivated(int row);  // double click (not on a tick) or Enter

protected:
    void wheelEvent(QWheelEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    // A tickable cell toggles on a click anywhere in it, and Space toggles
    // the current row's tick.
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;

    void changeEvent(QEvent* e) override;
    // Typing a text looks through every row, not only those read.
    void keyboardSearch(const QString& search) override;

private:
    void scrollToRow(const QModelIndex& idx);
    void showRows(std::shared_ptr<const ResultSet> rs, bool keepCurrentRow);
    void applyWidths(bool fitUnsized);
    // What sizeHintForColumn() gives over the same rows, with only the few
    // widest texts laid out by the delegate.
    int fitWidth(int column) const;
    int textAdvance(const QString& text) const;
    void detachPaged();
    // readAllRows() inside an event: false when the rest could not be read
    // (the read tells it by its failed()).
    bool readAllRowsInEvent() const;
    PagedResultModel* m_model;
    QPointer<PagedQuery> m_paged;  // the read whose rest is still to come
    QMetaObject::Connection m_pagedDone;
    mutable QHash<char16_t, int> m_advances;  // of the grid's font
    GridModel* m_view;
    int m_wheelRemainder = 0;
    int m_lastRow = -1;
    bool m_quiet = false;
    bool m_fitPending = true;
};

}  // namespace lk
