#pragma once
// Long lists read a page at a time: the count and totals from one aggregate
// statement and the first screenful in the list's order at once, the rest
// after the window has painted.
#include "db/tdbhouse.h"
#include <QObject>
#include <QTimer>
#include <functional>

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
// order; the rest is read from the event loop a slice at a time, sorted by
// the program, and handed over by completed(). A new start(), cancel() or
// the destructor drops an unfinished read; the connection finishes it
// before it writes.
class PagedQuery : public QObject, private OpenRead {
    Q_OBJECT
public:
    static constexpr int kPageRows = 200;   // a screenful and more; the grid fits its columns on these
    static constexpr int kPagedFrom = 2000;  // lists up to this long are read at once

    explicit PagedQuery(Tdbhouse& db, QObject* parent = nullptr);
    ~PagedQuery() override;

    void start(const PagedList& list);
    // The rows read so far: the first page, then every row.
    std::shared_ptr<const ResultSet> rows() const { return m_rows; }
    bool complete() const { return !m_stmt; }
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

    // Time one slice of the rest may take before the events waiting get
    // their turn.
    void setSliceMs(int ms) { m_sliceMs = ms; }

signals:
    // Every row: the rows shown so far first, in the same order.
    void completed(std::shared_ptr<const ResultSet> rows);
    // The rest could not be read from the event loop; the read is dropped.
    void failed(const QString& message);

private:
    void finishRead() override;
    void readSlice();
    bool step(int budgetMs);  // true when the statement is done
    void done();

    Tdbhouse& m_db;
    PagedList m_list;
    std::shared_ptr<const ResultSet> m_rows;
    Record m_totals;
    sqlite3_stmt* m_stmt = nullptr;
    std::shared_ptr<ResultSet> m_rest;
    QTimer m_timer;
    int m_sliceMs = 10;
};

}  // namespace lk
