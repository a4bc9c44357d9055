/*
 * Records the statements that run on one connection and replays them on another through the
 * sqlite3 C API. A trace callback stores each statement's text and expanded text, and bindValues()
 * recovers the bound values from the two. Kept then prepares a recording once, binds its values at
 * the start of a run and steps the rows into BareRows or into a throwaway sum; BareTableModel
 * shows such rows. The order is record, bindValues, prepare, step, and a Kept has to be finalized
 * before closeBare(). An error noticed on the way ends the process with code 2.
 */
#include "bare.h"
#include "db/sqlfunctions.h"
#include <QFile>
#include <cstdio>
#include <cstdlib>
#include <sqlite3.h>
#include <algorithm>
#include <unordered_map>

namespace lkbench {

namespace {

[[noreturn]] void die(const char* what, const QByteArray& detail)
{
    std::fprintf(stderr, "bare: %s\n%s\n", what, detail.constData());
    std::exit(2);
}

// Reads one literal of an expanded statement at pos: NULL, a number, 'text'
// or x'blob', as sqlite3_expanded_sql writes them.
Value literalAt(const QByteArray& s, qsizetype& pos)
{
    Value v;
    if (s.mid(pos, 4) == "NULL") {
        pos += 4;
        return v;
    }
    if (s.at(pos) == '\'') {
        v.kind = Value::Text;
        for (++pos; pos < s.size(); ++pos) {
            if (s.at(pos) == '\'') {
                // SQLite doubles a quote inside a text, so two in a row give one quote and the
                // scan goes on, while a single one ends the literal: 'it''s' gives it's and leaves
                // pos just after the last quote.
                if (pos + 1 < s.size() && s.at(pos + 1) == '\'') {
                    v.bytes += '\'';
                    ++pos;
                    continue;
                }
                ++pos;
                return v;
            }
            v.bytes += s.at(pos);
        }
        die("unterminated text in", s);
    }
    if ((s.at(pos) == 'x' || s.at(pos) == 'X') && pos + 1 < s.size() && s.at(pos + 1) == '\'') {
        v.kind = Value::Blob;
        // For x'0aff' at pos 0, end is 6, the four digits from 2 on give two bytes, and pos
        // becomes 7.
        const qsizetype end = s.indexOf('\'', pos + 2);
        v.bytes = QByteArray::fromHex(s.mid(pos + 2, end - pos - 2));
        pos = end + 1;
        return v;
    }
    const qsizetype start = pos;
    bool real = false;
    if (s.at(pos) == '-' || s.at(pos) == '+')
        ++pos;
    // A point or an exponent makes the number a Float: 45 is Int, 45.0 and 1.5e-7 are Float. A
    // sign counts as part of the number only at its start or right after e, so 5-3 is read as 5.
    while (pos < s.size()) {
        const char c = s.at(pos);
        if (c == '.' || c == 'e' || c == 'E') {
            real = true;
        } else if ((c == '-' || c == '+') && (s.at(pos - 1) == 'e' || s.at(pos - 1) == 'E')) {
        } else if (c < '0' || c > '9') {
            break;
        }
        ++pos;
    }
    const QByteArray number = s.mid(start, pos - start);
    if (number.isEmpty() || number == "-")
        die("no literal in", s.mid(start, 80));
    if (real) {
        v.kind = Value::Float;
        v.f = std::strtod(number.constData(), nullptr);
    } else {
        v.kind = Value::Int;
        v.i = std::strtoll(number.constData(), nullptr, 10);
    }
    return v;
}

// Binds values[i - 1] to parameter i, as SQLite counts parameters from 1. SQLITE_STATIC leaves
// SQLite with pointers into r, so r must stay alive and unchanged until the statement is bound
// anew, cleared or finalized.
void bindAll(sqlite3_stmt* st, const Recorded& r)
{
    for (int i = 1; i <= int(r.values.size()); ++i) {
        const Value& v = r.values[size_t(i - 1)];
        switch (v.kind) {
        case Value::Null:
            sqlite3_bind_null(st, i);
            break;
        case Value::Int:
            sqlite3_bind_int64(st, i, v.i);
            break;
        case Value::Float:
            sqlite3_bind_double(st, i, v.f);
            break;
        case Value::Text:
            sqlite3_bind_text(st, i, v.bytes.constData(), int(v.bytes.size()), SQLITE_STATIC);
            break;
        case Value::Blob:
            sqlite3_bind_blob(st, i, v.bytes.constData(), int(v.bytes.size()), SQLITE_STATIC);
            break;
        }
    }
}

// Volatile, so the compiler has to keep the sum that touch() makes, and with it the reads.
volatile qint64 g_touched = 0;

// Reads every column of the current row by its type, keeping nothing.
void touch(sqlite3_stmt* st, int cols)
{
    qint64 t = 0;
    for (int c = 0; c < cols; ++c) {
        switch (sqlite3_column_type(st, c)) {
        case SQLITE_INTEGER:
            t += sqlite3_column_int64(st, c);
            break;
        case SQLITE_FLOAT:
            t += qint64(sqlite3_column_double(st, c));
            break;
        case SQLITE_TEXT:
            // The first byte is read so that the text itself is reached and not only its length;
            // an empty text gives its closing zero.
            t += *sqlite3_column_text(st, c) + sqlite3_column_bytes(st, c);
            break;
        case SQLITE_BLOB:
            // Fetched but not followed: SQLite returns a null pointer for a blob of length zero.
            sqlite3_column_blob(st, c);
            t += sqlite3_column_bytes(st, c);
            break;
        default:
            break;
        }
    }
    g_touched = g_touched + t;
}

// Copies the text and returns SQLite's buffer with sqlite3_free. A null result, as when memory
// runs out, becomes an empty array.
QByteArray expandedOf(sqlite3_stmt* st)
{
    char* e = sqlite3_expanded_sql(st);
    QByteArray out(e ? e : "");
    sqlite3_free(e);
    return out;
}

}  // namespace

// ---- recording --------------------------------------------------------------

Recorder::Recorder(sqlite3* h, bool countRows) : m_h(h)
{
    // The callback gets this as its context, so the Recorder must stay at its address while it
    // records. A connection has one trace callback, and this one replaces any set before.
    sqlite3_trace_v2(h, SQLITE_TRACE_STMT | (countRows ? SQLITE_TRACE_ROW : 0), &Recorder::trace, this);
}

Recorder::~Recorder()
{
    sqlite3_trace_v2(m_h, 0, nullptr, nullptr);
}

// A STMT event appends to m_script and m_stmts together, which keeps the two aligned by index; a
// ROW event carries only the statement pointer and finds its entry through m_stmts.
int Recorder::trace(unsigned type, void* ctx, void* stmt, void* x)
{
    auto* self = static_cast<Recorder*>(ctx);
    auto* st = static_cast<sqlite3_stmt*>(stmt);
    if (type == SQLITE_TRACE_STMT) {
        const char* t = static_cast<const char*>(x);
        if (t && t[0] == '-' && t[1] == '-')  // a trigger's body, part of its statement
            return 0;
        Recorded r;
        r.sql = QByteArray(sqlite3_sql(st));
        r.expanded = expandedOf(st);
        r.readOnly = sqlite3_stmt_readonly(st) != 0;
        // Starts at 0 until the paint, when markPaint() writes the real count; a statement started
        // later keeps -1.
        r.rowsBeforePaint = self->m_painted ? -1 : 0;
        self->m_script.push_back(std::move(r));
        self->m_stmts.push_back(st);
    } else if (type == SQLITE_TRACE_ROW) {
        // Searched from the end, because a statement run again has one pointer in several entries
        // and its rows belong to the latest. If it ran as entries 0 and 2, the row counts on entry
        // 2.
        for (size_t i = self->m_stmts.size(); i-- > 0;)
            if (self->m_stmts[i] == st) {
                ++self->m_script[i].rows;
                break;
            }
    }
    return 0;
}

void Recorder::markPaint()
{
    // Only the first call counts; a second would overwrite the counts with rows read after the
    // paint.
    if (m_painted)
        return;
    m_painted = true;
    for (Recorded& r : m_script)
        r.rowsBeforePaint = r.rows;
}

// Stops the trace before moving the script out, so no event can reach the emptied vectors.
Script Recorder::take()
{
    sqlite3_trace_v2(m_h, 0, nullptr, nullptr);
    m_stmts.clear();
    return std::move(m_script);
}

Script record(sqlite3* h, const std::function<void()>& f)
{
    Recorder r(h, false);
    f();
    return r.take();
}

// ---- connection ---------------------------------------------------------------

sqlite3* openBare(const QString& file, const QByteArray& key, int cacheSizePragma)
{
    sqlite3* h = nullptr;
    // Without SQLITE_OPEN_CREATE a missing file is an error, not a new empty database. NOMUTEX
    // means one thread at a time may use the connection.
    if (sqlite3_open_v2(QFile::encodeName(file).constData(), &h, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                        nullptr)
        != SQLITE_OK)
        die("cannot open", QFile::encodeName(file));
    sqlite3_key(h, key.constData(), int(key.size()));
    sqlite3_busy_timeout(h, 5000);  // as the program's connection waits
    // SQLCipher needs the key and the page size before it first reads the file, and a wrong key
    // shows only at that read. The select forces the read here, so the failure is reported at
    // once.
    const QByteArray pragmas = "PRAGMA cipher_page_size=4096; PRAGMA cache_size=" + QByteArray::number(cacheSizePragma)
                               + "; select count(*) from sqlite_master;";
    if (sqlite3_exec(h, pragmas.constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
        die("cannot read", QFile::encodeName(file));
    // The program's statements call its functions (lk_cents of the totals)
    // and order names by its collation PINYIN, which come with them.
    if (!lk::defineSqlFunctions(h))
        die("cannot define the program's functions on", QFile::encodeName(file));
    return h;
}

// sqlite3_close refuses while a prepared statement is left, which is how a Kept not yet finalized
// shows up. A null h is accepted, and h is null afterwards.
void closeBare(sqlite3*& h)
{
    if (h && sqlite3_close(h) != SQLITE_OK)
        die("statements left open on", QByteArray());
    h = nullptr;
}

void bindValues(sqlite3* h, Recorded& r)
{
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(h, r.sql.constData(), int(r.sql.size()), &st, nullptr) != SQLITE_OK)
        die(sqlite3_errmsg(h), r.sql);
    const int n = sqlite3_bind_parameter_count(st);
    std::vector<QByteArray> markers;
    for (int i = 1; i <= n; ++i) {
        // Byte 1, the index in decimal, byte 2; bound as text, the marker appears in quotes in the
        // expansion.
        markers.push_back("\x01" + QByteArray::number(i) + "\x02");
        sqlite3_bind_text(st, i, markers.back().constData(), int(markers.back().size()), SQLITE_TRANSIENT);
    }
    const QByteArray marked = expandedOf(st);
    r.values.assign(size_t(n), Value{});
    // Outside the markers both expansions are the same text.
    qsizetype m = 0, e = 0;
    // m walks the marked text and e the recorded one. With a= and a marker against a=45, same is
    // 2, m jumps behind the marker, literalAt() moves e from 2 to 4, and values[0] becomes Int 45.
    for (;;) {
        const qsizetype at = marked.indexOf("'\x01", m);
        const qsizetype same = (at < 0 ? marked.size() : at) - m;
        if (marked.mid(m, same) != r.expanded.mid(e, same))
            die("the recorded statement does not match its text", r.expanded);
        if (at < 0)
            break;
        e += same;
        const qsizetype close = marked.indexOf('\x02', at);
        const int index = marked.mid(at + 2, close - at - 2).toInt();
        // Skips byte 2 and the closing quote of the marker.
        m = close + 2;
        // A named parameter used twice has one index and two markers, so its value is simply read
        // twice.
        r.values[size_t(index - 1)] = literalAt(r.expanded, e);
    }
    sqlite3_clear_bindings(st);
    bindAll(st, r);
    // A second expansion checks the whole parse: a value read wrongly, or text left over at the
    // end of r.expanded, gives a different statement.
    if (expandedOf(st) != r.expanded)
        die("the values read back do not give the recorded statement", r.expanded);
    sqlite3_finalize(st);
}

// ---- kept statements --------------------------------------------------------

Kept::~Kept()
{
    finalize();
}

void Kept::prepare(sqlite3* h)
{
    // A statement already prepared stays even if h is another connection; finalize() has to come
    // first.
    if (m_st)
        return;
    if (sqlite3_prepare_v2(h, m_rec->sql.constData(), int(m_rec->sql.size()), &m_st, nullptr) != SQLITE_OK)
        die(sqlite3_errmsg(h), m_rec->sql);
}

void Kept::finalize()
{
    sqlite3_finalize(m_st);
    m_st = nullptr;
    m_running = false;
}

// A run can be read in pages: when limit stops it, m_running stays true and the next call goes on
// without binding again. 250 rows at a limit of 100 come as 100, 100 and 50. With exactly 100 rows
// the first call returns 100, and only the second, returning 0, meets the end and resets. Needs
// prepare() first.
qint64 Kept::step(qint64 limit, BareRows* rows)
{
    const int cols = sqlite3_column_count(m_st);
    if (!m_running) {
        bindAll(m_st, *m_rec);
        m_running = true;
        if (rows && rows->cellCount() == 0) {
            // The cells as many as last time, or as the program stepped
            // (whose count it knows before it reads a long list).
            size_t cells = m_lastCells ? m_lastCells : size_t(std::max<qint64>(m_rec->rows, 0)) * size_t(cols);
            // With 1000 rows expected, 12 columns and a limit of 50, room is made for 600 cells
            // instead of 12000.
            if (limit >= 0)
                cells = std::min(cells, size_t(limit) * size_t(cols));
            rows->reserve(cells, limit < 0 ? m_lastBytes : 0);
        }
    }
    qint64 n = 0;
    while (limit < 0 || n < limit) {
        const int rc = sqlite3_step(m_st);
        if (rc == SQLITE_DONE) {
            // Resetting at once ends the statement's read of the database; its bindings stay.
            sqlite3_reset(m_st);
            m_running = false;
            if (rows) {
                m_lastCells = rows->cellCount();
                m_lastBytes = rows->byteCount();
            }
            break;
        }
        if (rc != SQLITE_ROW)
            die(sqlite3_errmsg(sqlite3_db_handle(m_st)), m_rec->expanded);
        ++n;
        if (!rows) {
            touch(m_st, cols);
            continue;
        }
        rows->setWidth(cols);
        for (int c = 0; c < cols; ++c) {
            switch (sqlite3_column_type(m_st, c)) {
            case SQLITE_INTEGER:
                rows->appendInt(sqlite3_column_int64(m_st, c));
                break;
            case SQLITE_FLOAT:
                rows->appendFloat(sqlite3_column_double(m_st, c));
                break;
            case SQLITE_TEXT:
                // SQLite's pointer is good only until the next step, so the bytes are copied into
                // rows now.
                rows->appendBytes(Value::Text, reinterpret_cast<const char*>(sqlite3_column_text(m_st, c)),
                                  sqlite3_column_bytes(m_st, c));
                break;
            case SQLITE_BLOB:
                rows->appendBytes(Value::Blob, static_cast<const char*>(sqlite3_column_blob(m_st, c)),
                                  sqlite3_column_bytes(m_st, c));
                break;
            default:
                rows->appendNull();
            }
        }
    }
    return n;
}

// Needed after a run stopped by its limit: otherwise the read stays open, and the next step()
// continues the old run instead of binding what use() has set.
void Kept::reset()
{
    if (m_st)
        sqlite3_reset(m_st);
    m_running = false;
}

int Kept::width() const
{
    return m_st ? sqlite3_column_count(m_st) : 0;
}

QStringList Kept::columnNames() const
{
    QStringList out;
    for (int c = 0; c < width(); ++c)
        out << QString::fromUtf8(sqlite3_column_name(m_st, c));
    return out;
}

// ---- rows and model ----------------------------------------------------------

QVariant BareRows::value(int row, int c) const
{
    // kind tells which union member holds the value: i, f, or b with the offset and length in
    // m_bytes. Row and column are not checked against the size.
    const Cell& v = cell(row, c);
    switch (v.kind) {
    case Value::Int:
        return qlonglong(v.i);
    case Value::Float:
        return v.f;
    case Value::Text:
        return QString::fromUtf8(m_bytes.constData() + v.b.offset, qsizetype(v.b.size));
    case Value::Blob:
        return m_bytes.mid(qsizetype(v.b.offset), qsizetype(v.b.size));
    default:
        return {};
    }
}

// columnOf needs an entry for each title, since columnCount() is the number of titles and data()
// looks up columnOf by the shown column.
BareTableModel::BareTableModel(QStringList titles, std::vector<int> columnOf, QObject* parent)
    : QAbstractTableModel(parent), m_titles(std::move(titles)), m_columnOf(std::move(columnOf))
{
}

void BareTableModel::setRows(BareRows rows)
{
    // The rows are swapped inside a model reset, so attached views drop their indexes into the old
    // ones.
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

QVariant BareTableModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    // With columnOf {-1, 4, 0} the first column shows the row number, counted from 1, the second
    // shows column 4 of the result and the third column 0.
    const int c = m_columnOf[size_t(index.column())];
    if (c == kRowNumber)
        return index.row() + 1;
    if (c < 0)
        return {};
    return m_rows.value(index.row(), c);
}

QVariant BareTableModel::headerData(int section, Qt::Orientation o, int role) const
{
    if (role != Qt::DisplayRole || o != Qt::Horizontal)
        return {};
    return m_titles.value(section);
}

}  // namespace lkbench
