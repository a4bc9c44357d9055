#pragma once
// Long lists read a page at a time: the count and totals from one aggregate
// statement and the first screenful in the list's order at once, the rest
// after the window has painted.
#include "db/tdbhouse.h"
#include "db/query.h"
#include "db/resultmodel.h"
#include "db/resultrows.h"
#include "db/rowsort.h"
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <unordered_map>

struct sqlite3_stmt;

namespace lk {

// What a list reads.
struct PagedList {
    QString columns = QStringLiteral("*");
    QString table;
    // Adds the "where ..." lines and binds their values.
    std::function<void(Query&)> filter;
    // The list's order in SQL ("ssqy, zmc, fjbh, iid") and the same order as
    // the program sorts it; it ends with a unique column, so that each row
    // has one place.
    QString orderBy;
    QVector<SortKey> order;
    // An index in the order's columns (after a column the filter fixes, if
    // it starts with one) which holds every filter column: the first rows of
    // a long list are then found without reading every row that matches.
    // Empty: none.
    QString orderIndex;
    // Aggregates over the same rows beside "count(*) as lk_rows", e.g.
    // "lk_cents(ssje) as ssje". Each must read 0 over no rows.
    QString totals;
};

// Every row at once, in the list's order.
std::shared_ptr<const ResultSet> readAll(Tdbhouse& db, const PagedList& list);

// Reads a list for a grid. start() runs the aggregate statement and then
// either reads every row (a short list) or the first kPageRows in the list's
// order; the rest is read from the event loop a slice at a time, sorted on
// a worker thread, and handed over by completed(). Until then rowAt() reads
// any other row on demand, a block at a time in the list's order from the
// nearer end. A new start(), cancel() or the destructor drops an unfinished
// read; the connection finishes it before it writes.
class PagedQuery : public QObject, private OpenRead {
    Q_OBJECT
public:
    static constexpr int kPageRows = 200;   // a screenful and more; the grid fits its columns on these
    static constexpr int kPagedFrom = 2000;  // lists up to this long are read at once
    static constexpr int kBlockRows = 128;   // rows read on demand at once

    explicit PagedQuery(Tdbhouse& db, QObject* parent = nullptr);
    ~PagedQuery() override;

    void start(const PagedList& list);
    // The rows read so far: the first page, then every row.
    std::shared_ptr<const ResultSet> rows() const { return m_rows; }
    bool complete() const { return !m_stmt && !m_sort; }
    // The aggregate row: lk_rows and the list's totals.
    const Record& totals() const { return m_totals; }
    int rowTotal() const;
    // Reads the rest now (nothing when complete). Throws DbError; the read
    // is then dropped.
    void finish();
    // The same inside an event: a failure is told by failed(); false then.
    bool finishOrReport();
    // Drops an unfinished read; the rows read so far stay.
    void cancel();

    // Row r of the whole list (0 <= r < rowTotal()): the rows that hold it
    // and its place among them. A row not read yet is read now with the
    // rows around it. Throws DbError; null past the end or after cancel().
    std::pair<std::shared_ptr<const ResultSet>, int> rowAt(int r);
    Record record(int r);
    // Rows read so far by rowAt() (what a jump into the list costs).
    qint64 rowsReadOnDemand() const { return m_onDemand; }

    // Time one slice of the rest may take before the events waiting get
    // their turn.
    void setSliceMs(int ms) { m_sliceMs = ms; }

signals:
    // Every row: the rows shown so far first, in the same order.
    void completed(std::shared_ptr<const ResultSet> rows);
    // The rest could not be read from the event loop; the read is dropped.
    void failed(const QString& message);

private:
    struct SortJob;
    void finishRead() override;
    void readSlice();
    bool step(int budgetMs);  // true when the statement is done
    void startSort();
    void done();
    std::shared_ptr<const ResultSet> readBlock(int block);

    Tdbhouse& m_db;
    PagedList m_list;
    std::shared_ptr<const ResultSet> m_rows;
    Record m_totals;
    sqlite3_stmt* m_stmt = nullptr;
    std::shared_ptr<ResultSet> m_rest;
    std::shared_ptr<SortJob> m_sort;  // the rest being sorted
    std::unordered_map<int, std::shared_ptr<const ResultSet>> m_blocks;  // read on demand
    qint64 m_onDemand = 0;
    bool m_open = false;  // rows past the first page may be read (the list is not dropped)
    QTimer m_timer;
    int m_sliceMs = 10;
};

// The model of a grid that shows a paged list: from the first page on it
// counts every row of the list, and rows not read yet are read when asked
// for, so that the scroll bar, Ctrl+End and PageDown reach the whole list.
// Rows never change under the view: when every row has come it holds them
// in the same order.
class PagedResultModel : public ResultModel {
    Q_OBJECT
public:
    using ResultModel::ResultModel;
    // The list whose rows past those held are read on demand; null: none.
    // Set it before the first page is shown.
    void setPaged(PagedQuery* list) { m_paged = list; }
    PagedQuery* paged() const { return m_paged; }
    Record record(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    int heldRows() const { return result() ? result()->size() : 0; }
    QPointer<PagedQuery> m_paged;
    mutable QString m_failure;  // of a read on demand, told once
};

}  // namespace lk
