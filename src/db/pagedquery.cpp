#include "db/pagedquery.h"
#include "base/errors.h"
#include <QElapsedTimer>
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

}  // namespace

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
    m_db.addOpenRead(this);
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
        if (m_stmt && step(m_sliceMs))
            done();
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
    if (!m_stmt)
        return;
    try {
        step(-1);
    } catch (...) {
        cancel();
        throw;
    }
    done();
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

void PagedQuery::done()
{
    sqlite3_finalize(m_stmt);
    m_stmt = nullptr;
    m_timer.stop();
    m_db.removeOpenRead(this);
    std::shared_ptr<ResultSet> all = std::move(m_rest);
    all->rows.squeeze();
    sortResult(*all, m_list.order);
    m_rows = all;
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
    m_db.removeOpenRead(this);
}

}  // namespace lk
