#include "db/pagedquery.h"
#include "base/errors.h"
#include <QElapsedTimer>
#include <QThreadPool>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <numeric>
#include <sqlite3.h>

namespace lk {

namespace {

// "select <what> from <from>" with the list's filter and a tail.
Query statement(Tdbhouse& db, const PagedList& l, const QString& what, const QString& from,
                const QString& tail = QString())
{
    Query q(db, QStringLiteral("select %1 from %2").arg(what, from));
    if (l.filter)
        l.filter(q);
    if (!tail.isEmpty())
        q.add(tail);
    return q;
}

// The list's order turned round: the last rows first.
QString reversedOrder(const QString& orderBy)
{
    QStringList terms = orderBy.split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (QString& t : terms)
        t = t.trimmed() + QStringLiteral(" desc");
    return terms.join(QStringLiteral(", "));
}

}  // namespace

// Sorting two hundred thousand rows took one event of 100 ms: the rest is
// sorted on a worker thread. Whoever needs it at once (a write, a print)
// sorts it on its own thread when the worker has not begun, else waits.
struct PagedQuery::SortJob {
    std::shared_ptr<ResultSet> rows;
    QVector<SortKey> order;
    std::atomic<bool> claimed{false};
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false;
    QString error;

    void run()
    {
        if (claimed.exchange(true))
            return;
        QString failure;
        try {
            rows->rows.squeeze();
            sortResult(*rows, order);
        } catch (const AppError& e) {
            failure = e.message();
        } catch (const std::exception& e) {
            failure = QString::fromLocal8Bit(e.what());
        }
        std::lock_guard<std::mutex> lock(mutex);
        error = failure;
        done = true;
        cv.notify_all();
    }
    bool isDone()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return done;
    }
    void wait()
    {
        run();  // nothing when the worker has it
        std::unique_lock<std::mutex> lock(mutex);
        cv.wait(lock, [this] { return done; });
    }
};

std::shared_ptr<const ResultSet> readAll(Tdbhouse& db, const PagedList& list)
{
    Query q = statement(db, list, list.columns, list.table);
    q.open().sortRows(list.order);
    return q.result();
}

PagedQuery::PagedQuery(Tdbhouse& db, QObject* parent) : QObject(parent), m_db(db)
{
    // A zero timer fires once the events already waiting, the paint of the
    // first page among them, have been handled.
    m_timer.setInterval(0);
    connect(&m_timer, &QTimer::timeout, this, &PagedQuery::readSlice);
}

PagedQuery::~PagedQuery()
{
    cancel();
}

int PagedQuery::rowTotal() const
{
    return m_totals.isValid() ? int(m_totals.asInt(QStringLiteral("lk_rows"))) : 0;
}

void PagedQuery::start(const PagedList& list)
{
    cancel();
    m_list = list;
    m_rows = std::make_shared<ResultSet>();
    m_totals = Record();
    m_onDemand = 0;
    QString what = QStringLiteral("count(*) as lk_rows");
    if (!list.totals.isEmpty())
        what += QStringLiteral(", ") + list.totals;
    Query totals = statement(m_db, list, what, list.table);
    totals.open();
    m_totals = totals.at(0);
    if (rowTotal() <= kPagedFrom) {
        m_rows = readAll(m_db, list);
        return;
    }
    const QString from = list.orderIndex.isEmpty()
                             ? list.table
                             : QStringLiteral("%1 indexed by %2").arg(list.table, list.orderIndex);
    Query page = statement(m_db, list, list.columns, from,
                           QStringLiteral("order by %1 limit %2").arg(list.orderBy).arg(kPageRows));
    page.open();
    m_rows = page.result();

    // The rest: the statement without its order, sorted once it is read.
    Query rest = statement(m_db, list, list.columns, list.table);
    sqlite3* db = m_db.handle();
    const QByteArray text = rest.sql().toUtf8();
    if (sqlite3_prepare_v2(db, text.constData(), int(text.size()), &m_stmt, nullptr) != SQLITE_OK) {
        m_stmt = nullptr;
        throwDbError(db, rest.sql());
    }
    try {
        rest.bindCopies(m_stmt);
    } catch (...) {
        cancel();
        throw;
    }
    m_rest = std::make_shared<ResultSet>();
    m_rest->columns = m_rows->columns;
    m_rest->index = m_rows->index;
    m_rest->rows.setWidth(int(m_rows->columns.size()));
    m_rest->rows.reserveCells(size_t(rowTotal()) * size_t(m_rows->columns.size()));
    // The texts too, at twice the first page's bytes a row: a buffer that
    // grows on the way is copied whole inside one slice (60 ms at 200,000
    // rows). Room never written is address space only.
    const qsizetype perRow = m_rows->size() > 0 ? m_rows->rows.byteCount() / m_rows->size() + 1 : 64;
    m_rest->rows.reserveBytes(2 * perRow * rowTotal());
    m_db.addOpenRead(this);
    m_open = true;
    m_timer.setInterval(0);
    m_timer.start();
}

bool PagedQuery::step(int budgetMs)
{
    QElapsedTimer clock;
    clock.start();
    const int cols = m_rest->rows.width();
    for (int n = 1;; ++n) {
        const int rc = sqlite3_step(m_stmt);
        if (rc == SQLITE_DONE)
            return true;
        if (rc != SQLITE_ROW)
            throwDbError(m_db.handle(), QString::fromUtf8(sqlite3_sql(m_stmt)));
        m_rest->rows.appendStepped(m_stmt, cols);
        if (budgetMs >= 0 && n % 64 == 0 && clock.elapsed() >= budgetMs)
            return false;
    }
}

void PagedQuery::readSlice()
{
    try {
        if (m_stmt) {
            if (step(m_sliceMs))
                startSort();
        } else if (m_sort && m_sort->isDone()) {
            done();
        }
    } catch (const AppError& e) {
        cancel();
        emit failed(e.message());
    } catch (const std::exception& e) {
        cancel();
        emit failed(QString::fromLocal8Bit(e.what()));
    }
}

void PagedQuery::finish()
{
    if (complete())
        return;
    try {
        if (m_stmt) {
            step(-1);
            startSort();
        }
        m_sort->wait();
        done();
    } catch (...) {
        cancel();
        throw;
    }
}

bool PagedQuery::finishOrReport()
{
    try {
        finish();
        return true;
    } catch (const AppError& e) {
        emit failed(e.message());
    } catch (const std::exception& e) {
        emit failed(QString::fromLocal8Bit(e.what()));
    }
    return false;
}

void PagedQuery::finishRead()
{
    finish();
}

void PagedQuery::startSort()
{
    // The statement is done; the read stays open until the rows are sorted,
    // so that a write still waits for them.
    sqlite3_finalize(m_stmt);
    m_stmt = nullptr;
    m_sort = std::make_shared<SortJob>();
    m_sort->rows = std::move(m_rest);
    m_sort->order = m_list.order;
    QThreadPool::globalInstance()->start([job = m_sort] { job->run(); });
    m_timer.setInterval(2);  // looks for the sorted rows without spinning
}

void PagedQuery::done()
{
    const std::shared_ptr<SortJob> job = std::move(m_sort);
    m_timer.stop();
    m_db.removeOpenRead(this);
    m_blocks.clear();
    m_open = false;
    if (!job->error.isEmpty())
        throw DbError(job->error);
    m_rows = job->rows;
    emit completed(m_rows);
}

void PagedQuery::cancel()
{
    m_timer.stop();
    if (m_stmt) {
        sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
    }
    m_rest.reset();
    if (m_sort) {
        m_sort->claimed = true;  // not begun: never begins
        m_sort.reset();          // begun: it keeps its rows until it ends
    }
    m_blocks.clear();
    m_open = false;
    m_db.removeOpenRead(this);
}

std::pair<std::shared_ptr<const ResultSet>, int> PagedQuery::rowAt(int r)
{
    if (r < 0)
        return {};
    if (r < m_rows->size())
        return {m_rows, r};
    if (!m_open || r >= rowTotal())
        return {};
    const int block = r / kBlockRows;
    auto it = m_blocks.find(block);
    if (it == m_blocks.end()) {
        // A long jump about leaves many blocks behind; they are read again
        // when they are needed again.
        if (m_blocks.size() >= 64)
            m_blocks.clear();
        std::shared_ptr<const ResultSet> rows;
        try {
            rows = readBlock(block);
        } catch (...) {
            // told once, not at every paint
            m_blocks.emplace(block, std::make_shared<ResultSet>());
            throw;
        }
        it = m_blocks.emplace(block, std::move(rows)).first;
    }
    const int local = r - block * kBlockRows;
    if (local >= it->second->size())
        return {};
    return {it->second, local};
}

Record PagedQuery::record(int r)
{
    const auto [rows, local] = rowAt(r);
    return rows ? Record(rows, local) : Record();
}

std::shared_ptr<const ResultSet> PagedQuery::readBlock(int block)
{
    // By the list's order from the top, or turned round from the bottom,
    // whichever skips fewer rows. The open rest holds the database as it
    // was counted: a write finishes the read first.
    const int total = rowTotal();
    const int first = block * kBlockRows;
    const int count = std::min(kBlockRows, total - first);
    const int below = total - first - count;
    const bool fromEnd = below < first;
    const QString from = m_list.orderIndex.isEmpty()
                             ? m_list.table
                             : QStringLiteral("%1 indexed by %2").arg(m_list.table, m_list.orderIndex);
    Query q = statement(m_db, m_list, m_list.columns, from,
                        QStringLiteral("order by %1 limit :lk_limit offset :lk_offset")
                            .arg(fromEnd ? reversedOrder(m_list.orderBy) : m_list.orderBy));
    q.bindInt(QStringLiteral("lk_limit"), count).bindInt(QStringLiteral("lk_offset"), fromEnd ? below : first);
    q.open();
    auto rows = std::const_pointer_cast<ResultSet>(q.result());
    m_onDemand += rows->size();
    if (fromEnd) {
        QVector<int> order(rows->size());
        std::iota(order.rbegin(), order.rend(), 0);
        rows->rows = rows->rows.reordered(order);
    }
    return rows;
}

// ---- grid model ----------------------------------------------------------

int PagedResultModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    return m_paged ? std::max(heldRows(), m_paged->rowTotal()) : heldRows();
}

Record PagedResultModel::record(int row) const
{
    if (row < heldRows() || !m_paged)
        return ResultModel::record(row);
    try {
        return m_paged->record(row);
    } catch (const std::exception&) {
        return Record();  // told by data() when the row was shown
    }
}

QVariant PagedResultModel::data(const QModelIndex& index, int role) const
{
    // The row numbers need no row.
    if (!index.isValid() || index.column() == 0 || index.row() < heldRows())
        return ResultModel::data(index, role);
    if (!m_paged)
        return {};
    std::pair<std::shared_ptr<const ResultSet>, int> at;
    try {
        at = m_paged->rowAt(index.row());
    } catch (const std::exception& e) {
        // Not inside a paint: the read tells it from the event loop.
        const QString message = dynamic_cast<const AppError*>(&e) ? static_cast<const AppError&>(e).message()
                                                                  : QString::fromLocal8Bit(e.what());
        QMetaObject::invokeMethod(
            m_paged, [list = m_paged, message] { if (list) emit list->failed(message); }, Qt::QueuedConnection);
        return {};
    }
    const auto& [rows, local] = at;
    if (!rows)
        return {};
    const int c = rows->column(fieldAt(index.column()));
    if (index.column() == checkColumn()) {
        if (role == Qt::CheckStateRole)
            return int(c >= 0 && valueToBool(rows->rows[local][c]) ? Qt::Checked : Qt::Unchecked);
        if (role == Qt::TextAlignmentRole)
            return int(Qt::AlignCenter);
        return {};
    }
    if (role == Qt::DisplayRole)
        return c < 0 ? QVariant() : QVariant(rows->rows.text(local, c));
    if (role == Qt::TextAlignmentRole) {
        const ResultRows::Kind k = c >= 0 ? rows->rows.kind(local, c) : ResultRows::Kind::Null;
        if (k == ResultRows::Kind::Float || k == ResultRows::Kind::Int)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    }
    return {};
}

}  // namespace lk
