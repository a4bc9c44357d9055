/*
 * Runs SQL on the connection's kept statements with values bound by name, and holds the rows of a
 * SELECT in memory. The add and bind methods only gather text and values; open() and exec() both
 * go through run(), which matches the values to the statement's names, cleans the texts, binds,
 * steps and stores the result. The field readers then read the row at m_pos, so open() has to come
 * before them. bindCopies() gives the same values to a statement the caller owns, and addIfNew()
 * joins a look-up and an insert in one transaction.
 */
#include "db/query.h"
#include "base/fieldtext.h"
#include "db/bindcheck.h"
#include "db/transaction.h"
#include "db/keptstatements.h"
#include "db/rowsort.h"
#include "db/tdbhouse.h"
#include "base/errors.h"
#include "base/text.h"
#include <cstring>
#include <sqlite3.h>

namespace lk {

namespace {

// Writes the text as QString::toUtf8() gives it (at most 3 bytes a
// character) and returns the end.
char* appendUtf8(char* out, const QString& text)
{
    // The caller provides three bytes for each UTF-16 unit. A surrogate pair fits too: it takes
    // four bytes of its six.
    const char16_t* u = reinterpret_cast<const char16_t*>(text.constData());
    const qsizetype n = text.size();
    char* const start = out;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = u[i];
        // One to three bytes by the size of the unit: U+4E2D, for example, becomes E4 B8 AD.
        if (c < 0x80) {
            *out++ = char(c);
        } else if (c < 0x800) {
            *out++ = char(0xC0 | (c >> 6));
            *out++ = char(0x80 | (c & 0x3F));
        } else if (c < 0xD800 || c > 0xDFFF) {
            *out++ = char(0xE0 | (c >> 12));
            *out++ = char(0x80 | ((c >> 6) & 0x3F));
            *out++ = char(0x80 | (c & 0x3F));
        } else {
            // surrogates, paired or not: Qt's own encoding
            const QByteArray b = text.toUtf8();
            // Written from the start again, over what the loop has put there, because toUtf8()
            // converts the whole text.
            memcpy(start, b.constData(), size_t(b.size()));
            return start + b.size();
        }
    }
    return out;
}

}  // namespace

Query::Query(Tdbhouse& db) : m_db(db) {}
Query::Query(Tdbhouse& db, const QString& sql) : m_db(db)
{
    add(sql);
}

Query& Query::clear()
{
    m_sql.clear();
    m_lineCount = 0;
    m_params.clear();
    close();
    return *this;
}

// Lines are counted by calls, not by whether the SQL is empty, so the constructor's text is the
// first line and even an empty first line is followed by a newline.
Query& Query::add(const QString& line)
{
    // One line, the usual case, is kept as given: no copy.
    if (m_lineCount++ == 0) {
        m_sql = line;
    } else {
        m_sql += QLatin1Char('\n');
        m_sql += line;
    }
    return *this;
}

// Binding a name again reuses its slot, which keeps names unique in m_params. The caller sets the
// kind and the value; the reference holds only until another name is added, since the array may
// then move.
Query::Param& Query::param(const QString& name)
{
    // ":kbb" and "kbb" mean the same slot.
    const QStringView key = name.startsWith(QLatin1Char(':')) ? QStringView(name).mid(1) : QStringView(name);
    for (Param& p : m_params)
        if (p.name == key) {
            p.text.clear();
            p.blob.clear();
            return p;
        }
    m_params.append(Param());
    Param& p = m_params.back();
    p.name = key.size() == name.size() ? name : key.toString();
    return p;
}

Query& Query::bind(const QString& name, const QString& text, fieldtext::Stored kind)
{
    Param& p = param(name);
    p.kind = Param::Text;
    p.stored = kind;
    p.text = text;  // a null text is bound as an empty one
    return *this;
}
Query& Query::bindStartsWith(const QString& name, const QString& typed)
{
    // Cleaned before the "%" goes on: after that a trailing space would no longer be at the end of
    // the text when run() cleans it.
    return bind(name, fieldtext::cleaned(typed) + QLatin1Char('%'));
}
Query& Query::bindContains(const QString& name, const QString& typed)
{
    return bind(name, QLatin1Char('%') + fieldtext::cleaned(typed) + QLatin1Char('%'));
}
Query& Query::bindInt(const QString& name, qint64 v)
{
    Param& p = param(name);
    p.kind = Param::Int;
    p.i = v;
    return *this;
}
Query& Query::bindFloat(const QString& name, double v)
{
    Param& p = param(name);
    p.kind = Param::Float;
    p.f = v;
    return *this;
}
Query& Query::bindDate(const QString& name, const QDate& d)
{
    if (!d.isValid())
        return bindNull(name);
    // Exact, because this is a text formatted here and not one typed into a one-line field.
    return bind(name, fmtDate(d), fieldtext::Stored::Exact);
}
Query& Query::bindDateTime(const QString& name, const QDateTime& dt)
{
    if (!dt.isValid())
        return bindNull(name);
    return bind(name, fmtDateTime(dt), fieldtext::Stored::Exact);
}
Query& Query::bindBool(const QString& name, bool v)
{
    return bindInt(name, v ? 1 : 0);
}
Query& Query::bindBlob(const QString& name, const QByteArray& data)
{
    Param& p = param(name);
    p.kind = Param::Blob;
    p.blob = data;
    return *this;
}
Query& Query::bindNull(const QString& name)
{
    param(name).kind = Param::Null;
    return *this;
}

// Sorts the kept set in place, so a result() or Record handed out earlier sees the new order too.
// The position goes back to the first row; without rows nothing happens.
Query& Query::sortRows(const QVector<SortKey>& keys)
{
    if (!m_rs)
        return *this;
    sortResult(*m_rs, keys);
    m_pos = 0;
    return *this;
}

// Drops only this query's hold on the rows: whoever took result() or a Record keeps them.
void Query::close()
{
    m_rs.reset();
    m_pos = 0;
}

Query& Query::open()
{
    run(true);
    return *this;
}

int Query::exec()
{
    run(false);
    // SQLite counts here the last INSERT, UPDATE or DELETE finished on the connection, so after
    // any other statement the number is not that statement's own.
    return sqlite3_changes(m_db.handle());
}

// The query reads its current row in place, without a Record of its own.
QString Query::asString(const QString& f) const
{
    return m_rs->rows.text(m_pos, checkedColumn(m_rs.get(), m_pos, f));
}
double Query::asFloat(const QString& f) const
{
    return m_rs->rows.number(m_pos, checkedColumn(m_rs.get(), m_pos, f));
}
qint64 Query::asInt(const QString& f) const
{
    return m_rs->rows.integer(m_pos, checkedColumn(m_rs.get(), m_pos, f));
}
bool Query::isNull(const QString& f) const
{
    return m_rs->rows.isNull(m_pos, checkedColumn(m_rs.get(), m_pos, f));
}
QDate Query::asDate(const QString& f) const
{
    return valueToDate(m_rs->rows.value(m_pos, checkedColumn(m_rs.get(), m_pos, f)));
}
bool Query::asBool(const QString& f) const
{
    return valueToBool(m_rs->rows.value(m_pos, checkedColumn(m_rs.get(), m_pos, f)));
}
QByteArray Query::asBlob(const QString& f) const
{
    return m_rs->rows.value(m_pos, checkedColumn(m_rs.get(), m_pos, f)).toByteArray();
}

// The texts and blobs are copied (SQLITE_TRANSIENT) because the caller's statement may outlive
// this query. A value whose name the statement lacks is passed over here, where run() throws.
void Query::bindCopies(sqlite3_stmt* st) const
{
    sqlite3* db = m_db.handle();
    const auto uses = bindcheck::enabled() ? bindcheck::columnUses(m_sql) : QVector<bindcheck::ColumnUse>();
    for (int i = 1, n = sqlite3_bind_parameter_count(st); i <= n; ++i) {
        const char* raw = sqlite3_bind_parameter_name(st, i);
        // SQLite returns the name with its ':', which is skipped to match Param::name.
        const QString name = raw ? QString::fromUtf8(raw + 1) : QString();
        const Param* v = nullptr;
        for (const Param& k : m_params)
            if (k.name == name)
                v = &k;
        if (!v)
            throw DbError(QStringLiteral("参数“%1”没有赋值：\n%2").arg(name, m_sql));
        int rc = SQLITE_OK;
        switch (v->kind) {
        case Param::Null:
            rc = sqlite3_bind_null(st, i);
            break;
        case Param::Int:
            rc = sqlite3_bind_int64(st, i, v->i);
            break;
        case Param::Float:
            rc = sqlite3_bind_double(st, i, v->f);
            break;
        case Param::Blob:
            rc = sqlite3_bind_blob64(st, i, v->blob.constData(), sqlite3_uint64(v->blob.size()), SQLITE_TRANSIENT);
            break;
        case Param::Text: {
            bindcheck::verify(uses, m_sql, v->name, v->stored);
            // Cleaned here as well, since values bound this way do not pass through run().
            const QByteArray b = fieldtext::cleaned(v->text, v->stored).toUtf8();
            rc = sqlite3_bind_text64(st, i, b.isNull() ? "" : b.constData(), sqlite3_uint64(b.size()),
                                     SQLITE_TRANSIENT, SQLITE_UTF8);
            break;
        }
        }
        if (rc != SQLITE_OK)
            throwDbError(db, m_sql);
    }
}

void Query::run(bool keepRows)
{
    sqlite3* db = m_db.handle();
    // The old rows go first and the new ones are stored at the very end, so a run that throws
    // leaves the query without rows.
    close();
    // A write first finishes the reads left open. Finishing one tells its
    // grid, whose handlers may prepare statements (the connection drops its
    // kept ones at its limit) or change the tables: the statement is taken
    // after that, never held across it.
    if (!m_db.m_openReads.empty() && !sqlite3_stmt_readonly(m_db.prepared(m_sql).st))
        m_db.finishOpenReads();
    Tdbhouse::Prepared& p = m_db.prepared(m_sql);
    // Runs on every way out, a throw included. The kept statement will be used again, and it must
    // not go on holding pointers into this query's blobs.
    struct Reset {
        sqlite3_stmt* s;
        ~Reset()
        {
            sqlite3_reset(s);
            sqlite3_clear_bindings(s);
        }
    } reset{p.st};

    // Each parameter's value; all texts in one buffer, sized before the first
    // is written so that none moves.
    const int n = int(p.params.size());
    const bool checkBinds = bindcheck::enabled();
    QVarLengthArray<const Param*, 16> values(n);
    qsizetype textRoom = 0;
    for (int i = 0; i < n; ++i) {
        const QString& name = p.params[i];
        // The slot remembers where in m_params the name was found last time, and the name is
        // compared because another query of the same text may bind in another order. After kbb,
        // pxbb the slots are 0 and 1; with pxbb bound first, slot 0 fails the comparison and the
        // loop finds kbb at 1.
        const int guess = p.slot[size_t(i)];
        int at = guess >= 0 && guess < m_params.size() && m_params[guess].name == name ? guess : -1;
        for (int k = 0; at < 0 && k < m_params.size(); ++k)
            if (m_params[k].name == name)
                at = k;
        if (at < 0)
            throw DbError(QStringLiteral("参数“%1”没有赋值：\n%2").arg(name, m_sql));
        p.slot[size_t(i)] = at;
        Param& v = m_params[at];
        if (v.kind == Param::Text && checkBinds) {
            // Worked out once for each kept statement and reused by later runs.
            if (!p.columnUses)
                p.columnUses = bindcheck::columnUses(m_sql);
            bindcheck::verify(*p.columnUses, m_sql, v.name, v.stored);
        }
        // the last net: the text as its column stores it
        if (v.kind == Param::Text && fieldtext::needsCleaning(v.text, v.stored))
            v.text = fieldtext::cleaned(v.text, v.stored);
        // Points into m_params, so nothing may be added there until the statement has run. The
        // room below is counted after the cleaning, from the text that will be written.
        values[i] = &v;
        if (values[i]->kind == Param::Text)
            textRoom += values[i]->text.size() * 3;
    }
    // Every value was found under a name of the statement: one left over is not in it.
    if (m_params.size() != p.distinctParams)
        for (const Param& v : m_params)
            if (!p.params.contains(v.name))
                throw DbError(QStringLiteral("参数“%1”不在SQL语句里：\n%2").arg(v.name, m_sql));

    // The only resize: SQLite is given pointers into this buffer (SQLITE_STATIC), so it has to
    // stay where it is until the bindings are cleared.
    p.texts.resize(textRoom);
    char* out = textRoom > 0 ? p.texts.data() : nullptr;
    for (int i = 1; i <= n; ++i) {
        const Param& v = *values[i - 1];
        int rc = SQLITE_OK;
        switch (v.kind) {
        case Param::Null:
            rc = sqlite3_bind_null(p.st, i);
            break;
        case Param::Int:
            rc = sqlite3_bind_int64(p.st, i, v.i);
            break;
        case Param::Float:
            rc = sqlite3_bind_double(p.st, i, v.f);
            break;
        case Param::Blob:
            rc = sqlite3_bind_blob64(p.st, i, v.blob.constData(), sqlite3_uint64(v.blob.size()), SQLITE_STATIC);
            break;
        case Param::Text: {
            if (v.text.isEmpty()) {  // never a null pointer: an empty text is not null
                rc = sqlite3_bind_text64(p.st, i, "", 0, SQLITE_STATIC, SQLITE_UTF8);
                break;
            }
            // Texts lie end to end without terminators, each bound by its length. "ab" and "中"
            // reserve 9 bytes; the first takes bytes 0 to 1, the second 2 to 4.
            const char* from = out;
            out = appendUtf8(out, v.text);
            rc = sqlite3_bind_text64(p.st, i, from, sqlite3_uint64(out - from), SQLITE_STATIC, SQLITE_UTF8);
            break;
        }
        }
        if (rc != SQLITE_OK)
            throwDbError(db, m_sql);
    }

    auto rs = std::make_shared<ResultSet>();
    int cols = 0;
    // A write outside any transaction stands once its step is done.
    const bool alone = sqlite3_get_autocommit(db) != 0;
    // Compared after the run to tell whether this statement changed any row.
    const int changesBefore = alone ? sqlite3_total_changes(db) : 0;
    for (bool first = true;; first = false) {
        const int rc = sqlite3_step(p.st);
        if (first) {
            // SQLite prepares again, in the step, a statement whose tables
            // changed: "select *" may have gained columns.
            cols = sqlite3_column_count(p.st);
            if (cols != p.columns.size())
                p.readColumns();
            rs->columns = p.columns;
            rs->index = p.index;
            rs->rows.setWidth(cols);
            if (keepRows) {
                // Room as large as the last run of this statement needed; a wrong guess costs only
                // memory or another allocation.
                rs->rows.reserveCells(p.lastCells);
                rs->rows.reserveBytes(p.lastBytes);
            }
        }
        if (rc == SQLITE_DONE)
            break;
        if (rc != SQLITE_ROW)
            throwDbError(db, m_sql);
        // Rows that come up under exec() are stepped over, not kept; the loop still goes on to
        // SQLITE_DONE so that the statement finishes.
        if (!keepRows)
            continue;
        // Taken before the next step, which makes SQLite's column values invalid.
        rs->rows.appendStepped(p.st, cols);
    }
    if (keepRows) {
        p.lastCells = rs->rows.cellCount();
        p.lastBytes = rs->rows.byteCount();
        rs->rows.squeeze();
    }
    // A "begin" leaves autocommit off, and an update that matches no row leaves the count as it
    // was; neither is noted as saved.
    if (alone && sqlite3_get_autocommit(db) != 0 && sqlite3_total_changes(db) != changesBefore)
        noteSaved();
    // This belongs to the connection: after a statement that inserts nothing it is still the id of
    // an earlier insert.
    m_lastInsertId = sqlite3_last_insert_rowid(db);
    m_rs = std::move(rs);
    m_pos = 0;
}

// Needs at least one pair, as the "where" would otherwise be empty.
bool addIfNew(Tdbhouse& db, const char* table, std::initializer_list<std::pair<const char*, QString>> texts)
{
    QStringList where, columns, params;
    // Columns a and b give "a = :a and b = :b" for the look-up, and "a, b" with ":a, :b" for the
    // insert.
    for (const auto& [column, text] : texts) {
        const QString c = QString::fromLatin1(column);
        where << c + QStringLiteral(" = :") + c;
        columns << c;
        params << QStringLiteral(":") + c;
    }
    const QString t = QString::fromLatin1(table);
    // Opened before the look-up, so that the count and the insert that relies on it belong to one
    // transaction.
    Transaction guard(db);
    Query found(db, QStringLiteral("select count(*) as n from %1 where %2").arg(t, where.join(QStringLiteral(" and "))));
    Query add(db, QStringLiteral("insert into %1 (%2) values (%3)")
                      .arg(t, columns.join(QStringLiteral(", ")), params.join(QStringLiteral(", "))));
    for (const auto& [column, text] : texts) {
        // A null text is bound as an empty one, so "=" can find its twin; with a null it would
        // match no row.
        found.bind(QString::fromLatin1(column), text);
        add.bind(QString::fromLatin1(column), text);
    }
    // Leaves without a commit, as nothing has been written.
    if (found.open().asInt(QStringLiteral("n")) > 0)
        return false;
    add.exec();
    guard.commit();
    return true;
}

}  // namespace lk
