#include "db/tdbhouse.h"
#include "db/schema.h"
#include "db/sqlfunctions.h"
#include "db/storedtext.h"
#include "base/paths.h"
#include "base/text.h"
#include "base/words.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <bit>
#include <limits>
#include <numeric>
#include <unordered_map>
#include <sqlite3.h>

namespace lk {

// ---- conversions -------------------------------------------------------

int ResultSet::column(const QString& name) const
{
    // Fields are nearly always asked for as stored, in lower case: then no
    // lower-case copy is made.
    if (const auto it = index.constFind(name); it != index.constEnd())
        return it.value();
    return index.value(name.toLower(), -1);
}

QString valueToString(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::UnknownType:
        return QString();
    case QMetaType::Double:
        return fmtNum(v.toDouble());
    case QMetaType::LongLong:
    case QMetaType::Int:
        return QString::number(v.toLongLong());
    case QMetaType::QByteArray:
        return QString::fromUtf8(v.toByteArray());
    default:
        return v.isNull() ? QString() : v.toString();
    }
}

double valueToFloat(const QVariant& v)
{
    if (v.isNull())
        return 0;
    if (v.typeId() == QMetaType::QString)
        return parseNumber(v.toString()).value_or(0);
    return v.toDouble();
}

qint64 valueToInt(const QVariant& v)
{
    if (v.isNull())
        return 0;
    if (v.typeId() == QMetaType::Double)
        return qint64(std::llround(v.toDouble()));
    if (v.typeId() == QMetaType::QString) {
        if (auto i = parseInteger(v.toString()))
            return *i;
        return qint64(std::llround(parseNumber(v.toString()).value_or(0)));
    }
    return v.toLongLong();
}

QDate valueToDate(const QVariant& v)
{
    if (v.isNull())
        return {};
    return parseDateTime(v.toString()).date();
}

QDateTime valueToDateTime(const QVariant& v)
{
    if (v.isNull())
        return {};
    return parseDateTime(v.toString());
}

bool valueToBool(const QVariant& v)
{
    if (v.isNull())
        return false;
    if (v.typeId() == QMetaType::QString) {
        const QString s = v.toString().trimmed();
        return s == QLatin1String("1") || s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0
               || s == words::kYes;
    }
    return v.toLongLong() != 0;
}

// ---- stored rows -------------------------------------------------------

void ResultRows::appendBytes(Kind k, const char* data, int size)
{
    Cell c;
    c.kind = k;
    c.b.offset = quint32(m_bytes.size());
    c.b.size = quint32(std::max(size, 0));
    if (size > 0)
        m_bytes.append(data, size);
    m_cells.push_back(c);
}

QVariant ResultRows::value(int row, int c) const
{
    const Cell& v = cell(row, c);
    switch (v.kind) {
    case Kind::Int:
        return QVariant(qlonglong(v.i));
    case Kind::Float:
        return QVariant(v.f);
    case Kind::Text:
        return QVariant(QString::fromUtf8(m_bytes.constData() + v.b.offset, v.b.size));
    case Kind::Blob:
        return QVariant(QByteArray(m_bytes.constData() + v.b.offset, v.b.size));
    case Kind::Null:
        break;
    }
    return QVariant();
}

QString ResultRows::text(int row, int c) const
{
    const Cell& v = cell(row, c);
    switch (v.kind) {
    case Kind::Int:
        return QString::number(v.i);
    case Kind::Float:
        return fmtNum(v.f);
    case Kind::Text:
    case Kind::Blob:
        return QString::fromUtf8(m_bytes.constData() + v.b.offset, v.b.size);
    case Kind::Null:
        break;
    }
    return QString();
}

qint64 ResultRows::integer(int row, int c) const
{
    const Cell& v = cell(row, c);
    if (v.kind == Kind::Int)
        return v.i;
    if (v.kind == Kind::Null)
        return 0;
    return valueToInt(value(row, c));
}

double ResultRows::number(int row, int c) const
{
    const Cell& v = cell(row, c);
    if (v.kind == Kind::Float)
        return v.f;
    if (v.kind == Kind::Int)
        return double(v.i);
    if (v.kind == Kind::Null)
        return 0;
    return valueToFloat(value(row, c));
}

void ResultRows::push_back(const QVector<QVariant>& row)
{
    if (m_cells.empty() && m_emptyRows == 0)
        m_width = int(row.size());
    if (m_width == 0) {
        ++m_emptyRows;
        return;
    }
    for (int c = 0; c < m_width; ++c) {
        const QVariant v = c < row.size() ? row[c] : QVariant();
        switch (v.typeId()) {
        case QMetaType::UnknownType:
        case QMetaType::Nullptr:
            appendNull();
            break;
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
            appendInt(v.toLongLong());
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            appendFloat(v.toDouble());
            break;
        case QMetaType::QByteArray: {
            const QByteArray b = v.toByteArray();
            appendBlob(b.constData(), int(b.size()));
            break;
        }
        default: {
            const QByteArray b = v.toString().toUtf8();
            appendText(b.constData(), int(b.size()));
        }
        }
    }
}

ResultRows& ResultRows::operator=(std::initializer_list<QVector<QVariant>> rows)
{
    clear();
    for (const auto& r : rows)
        push_back(r);
    return *this;
}

void ResultRows::squeeze()
{
    if (m_cells.capacity() > 2 * m_cells.size() + 64)
        m_cells.shrink_to_fit();
    if (m_bytes.capacity() > 2 * m_bytes.size() + 1024)
        m_bytes.squeeze();
}

void ResultRows::clear()
{
    m_cells.clear();
    m_bytes.clear();
    m_width = 0;
    m_emptyRows = 0;
}

ResultRows ResultRows::reordered(const QVector<int>& order) const
{
    ResultRows out;
    out.m_width = m_width;
    out.m_emptyRows = m_emptyRows;
    out.m_bytes = m_bytes;  // offsets stay valid
    out.m_cells.reserve(m_cells.size());
    for (int r : order)
        for (int c = 0; c < m_width; ++c)
            out.m_cells.push_back(cell(r, c));
    return out;
}

// ---- records -----------------------------------------------------------

namespace {

// The column of a field in a row that exists; throws otherwise.
int checkedColumn(const ResultSet* rs, int row, const QString& field)
{
    if (!rs)
        throw DbError(QStringLiteral("数据集没有打开，无法读取字段“%1”").arg(field));
    const int c = rs->column(field);
    if (c < 0)
        throw DbError(QStringLiteral("字段“%1”不存在").arg(field));
    if (row < 0 || row >= rs->size())
        throw DbError(QStringLiteral("没有当前记录，无法读取字段“%1”").arg(field));
    return c;
}

}  // namespace

int Record::checked(const QString& field) const
{
    return checkedColumn(m_rs.get(), m_row, field);
}

QVariant Record::value(const QString& field) const
{
    const int c = checked(field);
    return m_rs->rows.value(m_row, c);
}

bool Record::isNull(const QString& field) const
{
    const int c = checked(field);
    return m_rs->rows.isNull(m_row, c);
}

QString Record::asString(const QString& field) const
{
    const int c = checked(field);
    return m_rs->rows.text(m_row, c);
}

double Record::asFloat(const QString& field) const
{
    const int c = checked(field);
    return m_rs->rows.number(m_row, c);
}

qint64 Record::asInt(const QString& field) const
{
    const int c = checked(field);
    return m_rs->rows.integer(m_row, c);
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
QDateTime Query::asDateTime(const QString& f) const
{
    return valueToDateTime(m_rs->rows.value(m_pos, checkedColumn(m_rs.get(), m_pos, f)));
}
bool Query::asBool(const QString& f) const
{
    return valueToBool(m_rs->rows.value(m_pos, checkedColumn(m_rs.get(), m_pos, f)));
}
QByteArray Query::asBlob(const QString& f) const
{
    return m_rs->rows.value(m_pos, checkedColumn(m_rs.get(), m_pos, f)).toByteArray();
}

void throwDbError(sqlite3* db, const QString& sql)
{
    throw DbError(QStringLiteral("数据库错误：%1\n%2").arg(QString::fromUtf8(sqlite3_errmsg(db)), sql));
}

void ResultRows::appendStepped(sqlite3_stmt* st, int cols)
{
    for (int c = 0; c < cols; ++c) {
        switch (sqlite3_column_type(st, c)) {
        case SQLITE_INTEGER:
            appendInt(sqlite3_column_int64(st, c));
            break;
        case SQLITE_FLOAT:
            appendFloat(sqlite3_column_double(st, c));
            break;
        case SQLITE_TEXT: {
            const char* t = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
            appendText(t, sqlite3_column_bytes(st, c));
            break;
        }
        case SQLITE_BLOB: {
            const void* b = sqlite3_column_blob(st, c);
            appendBlob(b, sqlite3_column_bytes(st, c));
            break;
        }
        default:
            appendNull();
        }
    }
}

// ---- statements --------------------------------------------------------

namespace {

// Writes the text as QString::toUtf8() gives it (at most 3 bytes a
// character) and returns the end.
char* appendUtf8(char* out, const QString& text)
{
    const char16_t* u = reinterpret_cast<const char16_t*>(text.constData());
    const qsizetype n = text.size();
    char* const start = out;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = u[i];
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

Query::Param& Query::param(const QString& name)
{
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

Query& Query::bind(const QString& name, const QString& text)
{
    Param& p = param(name);
    p.kind = Param::Text;
    p.text = text;  // a null text is bound as an empty one
    return *this;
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
    return bind(name, fmtDate(d));
}
Query& Query::bindDateTime(const QString& name, const QDateTime& dt)
{
    if (!dt.isValid())
        return bindNull(name);
    return bind(name, fmtDateTime(dt));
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

namespace {

int sortRank(ResultRows::Kind k)
{
    switch (k) {
    case ResultRows::Kind::Null:
        return 0;
    case ResultRows::Kind::Int:
    case ResultRows::Kind::Float:
        return 1;
    case ResultRows::Kind::Text:
        return 2;
    case ResultRows::Kind::Blob:
        break;
    }
    return 3;
}

int compareBytes(QByteArrayView a, QByteArrayView b, bool nocase)
{
    const qsizetype n = std::min(a.size(), b.size());
    if (nocase) {
        for (qsizetype i = 0; i < n; ++i) {
            uchar x = uchar(a[i]), y = uchar(b[i]);
            x = x >= 'A' && x <= 'Z' ? uchar(x + 32) : x;
            y = y >= 'A' && y <= 'Z' ? uchar(y + 32) : y;
            if (x != y)
                return x < y ? -1 : 1;
        }
    } else if (n > 0) {
        if (const int c = memcmp(a.data(), b.data(), size_t(n)))
            return c;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

int compareCells(const ResultRows& rows, int a, int b, int c, bool nocase)
{
    const ResultRows::Kind ka = rows.kind(a, c), kb = rows.kind(b, c);
    const int ra = sortRank(ka), rb = sortRank(kb);
    if (ra != rb)
        return ra < rb ? -1 : 1;
    if (ra == 0)
        return 0;
    if (ra == 1) {
        if (ka == ResultRows::Kind::Int && kb == ResultRows::Kind::Int) {
            const qint64 x = rows.integer(a, c), y = rows.integer(b, c);
            return x == y ? 0 : (x < y ? -1 : 1);
        }
        const double x = rows.number(a, c), y = rows.number(b, c);
        return x == y ? 0 : (x < y ? -1 : 1);
    }
    return compareBytes(rows.bytes(a, c), rows.bytes(b, c), nocase && ra == 2);
}

// Each cell of a column as a number from 0 in the column's order: equal
// values (as compareCells() sees them) share one. Returns the largest. A
// column of whole numbers and nulls is numbered by its values; any other
// has its distinct values sorted once.
quint64 columnRanks(const ResultRows& rows, int c, bool nocase, std::vector<quint64>& out)
{
    const int n = rows.size();
    out.assign(size_t(n), 0);
    bool whole = true;
    qint64 low = std::numeric_limits<qint64>::max(), high = std::numeric_limits<qint64>::min();
    for (int r = 0; r < n && whole; ++r) {
        const ResultRows::Kind k = rows.kind(r, c);
        whole = k == ResultRows::Kind::Int || k == ResultRows::Kind::Null;
        if (k == ResultRows::Kind::Int) {
            low = std::min(low, rows.integer(r, c));
            high = std::max(high, rows.integer(r, c));
        }
    }
    if (whole && (low > high || (high / 2 - low / 2) < (qint64(1) << 61))) {
        for (int r = 0; r < n; ++r)
            if (rows.kind(r, c) == ResultRows::Kind::Int)
                out[size_t(r)] = quint64(rows.integer(r, c) - low) + 1;  // nulls first, as 0
        return low > high ? 0 : quint64(high - low) + 1;
    }
    const auto hash = [&](int r) -> size_t {
        switch (rows.kind(r, c)) {
        case ResultRows::Kind::Int:
            return std::hash<qint64>()(rows.integer(r, c));
        case ResultRows::Kind::Float:
            return std::hash<double>()(rows.number(r, c));
        case ResultRows::Kind::Text:
        case ResultRows::Kind::Blob:
            return qHash(rows.bytes(r, c));
        case ResultRows::Kind::Null:
            break;
        }
        return 0;
    };
    // The same stored value; values that merely compare equal meet below.
    const auto same = [&](int a, int b) {
        return rows.kind(a, c) == rows.kind(b, c) && compareCells(rows, a, b, c, false) == 0;
    };
    std::unordered_map<int, int, decltype(hash), decltype(same)> seen(64, hash, same);
    std::vector<int> distinct;
    std::vector<int> slotOf(static_cast<size_t>(n));
    for (int r = 0; r < n; ++r) {
        // a list read by an index holds runs of one value
        if (r > 0 && same(r - 1, r)) {
            slotOf[size_t(r)] = slotOf[size_t(r - 1)];
            continue;
        }
        const int next = static_cast<int>(distinct.size());
        const auto [it, added] = seen.try_emplace(r, next);
        if (added)
            distinct.push_back(r);
        slotOf[size_t(r)] = it->second;
    }
    std::vector<int> sorted(distinct.size());
    std::iota(sorted.begin(), sorted.end(), 0);
    std::sort(sorted.begin(), sorted.end(), [&](int a, int b) {
        return compareCells(rows, distinct[size_t(a)], distinct[size_t(b)], c, nocase) < 0;
    });
    std::vector<quint64> rankOf(distinct.size());
    quint64 rank = 0;
    for (size_t i = 0; i < sorted.size(); ++i) {
        if (i > 0
            && compareCells(rows, distinct[size_t(sorted[i - 1])], distinct[size_t(sorted[i])], c, nocase) != 0)
            ++rank;
        rankOf[size_t(sorted[i])] = rank;
    }
    for (int r = 0; r < n; ++r)
        out[size_t(r)] = rankOf[size_t(slotOf[size_t(r)])];
    return rank;
}

}  // namespace

void sortResult(ResultSet& rs, const QVector<SortKey>& keys)
{
    QVector<QPair<int, bool>> cols;
    for (const SortKey& k : keys) {
        const int c = rs.column(k.field);
        if (c < 0)
            throw DbError(QStringLiteral("字段“%1”不存在").arg(k.field));
        cols.push_back({c, k.nocase});
    }
    const ResultRows& rows = rs.rows;
    const int n = rows.size();
    if (n < 2 || cols.isEmpty())
        return;
    // Comparing the cells of a long list row by row, key by key, took far
    // longer than reading it: each key's cells become ranks first, and
    // where they fit, one number per row.
    std::vector<std::vector<quint64>> ranks(size_t(cols.size()));
    std::vector<int> widths;
    int bits = 0;
    for (qsizetype k = 0; k < cols.size(); ++k) {
        widths.push_back(int(std::bit_width(columnRanks(rows, cols[k].first, cols[k].second, ranks[size_t(k)]))));
        bits += widths.back();
    }
    QVector<int> order(n);
    if (bits <= 64) {
        std::vector<std::pair<quint64, int>> packed(static_cast<size_t>(n));
        for (int r = 0; r < n; ++r) {
            quint64 key = 0;
            for (size_t k = 0; k < ranks.size(); ++k)
                key = (widths[k] == 64 ? 0 : key << widths[k]) | ranks[k][size_t(r)];
            packed[size_t(r)] = {key, r};
        }
        std::sort(packed.begin(), packed.end());  // equal keys keep their order by the row number
        for (int r = 0; r < n; ++r)
            order[r] = packed[size_t(r)].second;
    } else {
        std::iota(order.begin(), order.end(), 0);
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            for (const auto& column : ranks)
                if (column[size_t(a)] != column[size_t(b)])
                    return column[size_t(a)] < column[size_t(b)];
            return false;
        });
    }
    rs.rows = rows.reordered(order);
}

Query& Query::sortRows(const QVector<SortKey>& keys)
{
    if (!m_rs)
        return *this;
    sortResult(*m_rs, keys);
    m_pos = 0;
    return *this;
}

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
    // The field rules' last net over every text the statement stores.
    for (Param& p : m_params)
        if (p.kind == Param::Text)
            p.text = storedText(m_sql, p.name, p.text);
    run(false);
    return sqlite3_changes(m_db.handle());
}

struct Tdbhouse::Prepared {
    sqlite3_stmt* st = nullptr;
    QStringList columns;
    QHash<QString, int> index;  // lower-case name -> first column of that name
    QStringList params;         // name without ':' of each parameter, by position
    int distinctParams = 0;     // a name used twice in the text is one parameter
    // The query's value of each parameter in the last run: the next run of
    // the same code binds in the same order and finds its values at once.
    std::vector<int> slot;
    // The UTF-8 of the bound texts of the running statement; they stay in
    // place until the statement is reset, so SQLite need not copy them.
    QByteArray texts;
    // Size of the last result: the next run stores its rows without regrowing.
    size_t lastCells = 0;
    qsizetype lastBytes = 0;
    ~Prepared() { sqlite3_finalize(st); }

    void readColumns()
    {
        columns.clear();
        index.clear();
        const int cols = sqlite3_column_count(st);
        for (int c = 0; c < cols; ++c) {
            const QString name = QString::fromUtf8(sqlite3_column_name(st, c));
            columns << name;
            const QString key = name.toLower();
            if (!index.contains(key))
                index.insert(key, c);
        }
    }
};

Tdbhouse::Prepared& Tdbhouse::prepared(const QString& sql)
{
    sqlite3* db = handle();
    if (auto it = m_prepared.find(sql); it != m_prepared.end())
        return *it->second;

    const QByteArray text = sql.toUtf8();
    auto p = std::make_unique<Prepared>();
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(db, text.constData(), int(text.size()), &p->st, &tail) != SQLITE_OK)
        throwDbError(db, sql);
    if (!p->st)
        throw DbError(QStringLiteral("空的SQL语句"));
    if (tail && QByteArray(tail).trimmed().size() > 0 && QByteArray(tail).trimmed() != ";")
        throw DbError(QStringLiteral("一次只能执行一条SQL语句：\n%1").arg(sql));
    const int n = sqlite3_bind_parameter_count(p->st);
    for (int i = 1; i <= n; ++i) {
        const char* raw = sqlite3_bind_parameter_name(p->st, i);
        if (!raw)
            throw DbError(QStringLiteral("SQL里不能有无名参数：\n%1").arg(sql));
        const QString name = QString::fromUtf8(raw + 1);
        if (!p->params.contains(name))
            ++p->distinctParams;
        p->params << name;
    }
    p->slot.assign(size_t(n), -1);
    p->readColumns();
    // Texts built from values would pile up; a program has a few hundred statements.
    if (m_prepared.size() >= 400)
        dropPrepared();
    return *m_prepared.emplace(sql, std::move(p)).first->second;
}

void Tdbhouse::dropPrepared()
{
    m_prepared.clear();
}

void Query::bindCopies(sqlite3_stmt* st) const
{
    sqlite3* db = m_db.handle();
    for (int i = 1, n = sqlite3_bind_parameter_count(st); i <= n; ++i) {
        const char* raw = sqlite3_bind_parameter_name(st, i);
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
            const QByteArray b = v->text.toUtf8();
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
    close();
    Tdbhouse::Prepared& p = m_db.prepared(m_sql);
    if (!m_db.m_openReads.empty() && !sqlite3_stmt_readonly(p.st))
        m_db.finishOpenReads();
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
    QVarLengthArray<const Param*, 16> values(n);
    qsizetype textRoom = 0;
    for (int i = 0; i < n; ++i) {
        const QString& name = p.params[i];
        const int guess = p.slot[size_t(i)];
        int at = guess >= 0 && guess < m_params.size() && m_params[guess].name == name ? guess : -1;
        for (int k = 0; at < 0 && k < m_params.size(); ++k)
            if (m_params[k].name == name)
                at = k;
        if (at < 0)
            throw DbError(QStringLiteral("参数“%1”没有赋值：\n%2").arg(name, m_sql));
        p.slot[size_t(i)] = at;
        values[i] = &m_params[at];
        if (values[i]->kind == Param::Text)
            textRoom += values[i]->text.size() * 3;
    }
    // Every value was found under a name of the statement: one left over is not in it.
    if (m_params.size() != p.distinctParams)
        for (const Param& v : m_params)
            if (!p.params.contains(v.name))
                throw DbError(QStringLiteral("参数“%1”不在SQL语句里：\n%2").arg(v.name, m_sql));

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
                rs->rows.reserveCells(p.lastCells);
                rs->rows.reserveBytes(p.lastBytes);
            }
        }
        if (rc == SQLITE_DONE)
            break;
        if (rc != SQLITE_ROW)
            throwDbError(db, m_sql);
        if (!keepRows)
            continue;
        rs->rows.appendStepped(p.st, cols);
    }
    if (keepRows) {
        p.lastCells = rs->rows.cellCount();
        p.lastBytes = rs->rows.byteCount();
        rs->rows.squeeze();
    }
    m_lastInsertId = sqlite3_last_insert_rowid(db);
    m_rs = std::move(rs);
    m_pos = 0;
}

// ---- transactions ------------------------------------------------------

// Savepoints are named by their depth (guards nest strictly), so the same
// few texts recur and run as kept statements.
const Tdbhouse::SavepointTexts& Tdbhouse::savepointTexts(int depth)
{
    while (int(m_savepoints.size()) < depth) {
        const QString name = QStringLiteral("lk_sp") + QString::number(m_savepoints.size() + 1);
        m_savepoints.push_back({QStringLiteral("SAVEPOINT ") + name, QStringLiteral("ROLLBACK TO ") + name,
                                QStringLiteral("RELEASE ") + name});
    }
    return m_savepoints[size_t(depth - 1)];
}

Transaction::Transaction(Tdbhouse& db) : m_db(db), m_depth(db.m_savepointDepth + 1)
{
    m_db.finishOpenReads();
    m_db.runKept(m_db.savepointTexts(m_depth).begin);
    ++m_db.m_savepointDepth;
}

Transaction::~Transaction()
{
    if (m_done)
        return;
    m_db.m_savepointDepth = std::max(0, m_db.m_savepointDepth - 1);
    if (!m_db.isOpen())
        return;
    try {
        m_db.runKept(m_db.savepointTexts(m_depth).rollback);
        m_db.runKept(m_db.savepointTexts(m_depth).release);
    } catch (...) {
    }
}

void Transaction::commit()
{
    m_db.runKept(m_db.savepointTexts(m_depth).release);
    m_done = true;
    m_db.m_savepointDepth = std::max(0, m_db.m_savepointDepth - 1);
}

// ---- connection --------------------------------------------------------

Tdbhouse::Tdbhouse() = default;

Tdbhouse::~Tdbhouse()
{
    close();
}

sqlite3* Tdbhouse::handle() const
{
    if (!m_db)
        throw DbError(QStringLiteral("数据库没有连接"));
    return m_db;
}

void Tdbhouse::runKept(const QString& sql)
{
    Prepared& p = prepared(sql);
    const int rc = sqlite3_step(p.st);
    sqlite3_reset(p.st);
    if (rc != SQLITE_DONE && rc != SQLITE_ROW)
        throwDbError(m_db, sql);
}

void Tdbhouse::addOpenRead(OpenRead* read)
{
    if (std::find(m_openReads.begin(), m_openReads.end(), read) == m_openReads.end())
        m_openReads.push_back(read);
}

void Tdbhouse::removeOpenRead(OpenRead* read)
{
    m_openReads.erase(std::remove(m_openReads.begin(), m_openReads.end(), read), m_openReads.end());
}

void Tdbhouse::finishOpenReads()
{
    // Each one unregisters itself, also when its read fails.
    while (!m_openReads.empty())
        m_openReads.back()->finishRead();
}

void Tdbhouse::execRaw(const QString& sql)
{
    finishOpenReads();
    // Kept statements survive transactions, not changes of the tables.
    static const QStringList keep{QStringLiteral("SAVEPOINT"), QStringLiteral("RELEASE"), QStringLiteral("ROLLBACK"),
                                  QStringLiteral("PRAGMA")};
    if (std::none_of(keep.begin(), keep.end(),
                     [&](const QString& k) { return sql.startsWith(k, Qt::CaseInsensitive); }))
        dropPrepared();
    char* err = nullptr;
    if (sqlite3_exec(handle(), sql.toUtf8().constData(), nullptr, nullptr, &err) != SQLITE_OK) {
        const QString msg = QString::fromUtf8(err ? err : "");
        sqlite3_free(err);
        throw DbError(QStringLiteral("数据库错误：%1\n%2").arg(msg, sql));
    }
}

namespace {

// Tables every database of the program has since its first version.
bool hasProgramTables(sqlite3* db)
{
    sqlite3_stmt* st = nullptr;
    const char* sql = "select count(*) from sqlite_master where type='table'"
                      " and name in ('userk', 'zf_fjb', 'zf_fkxxb', 'zf_sfxmb', 'zf_fjsfmxlsb')";
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK)
        return false;
    const bool ok = sqlite3_step(st) == SQLITE_ROW && sqlite3_column_int(st, 0) == 5;
    sqlite3_finalize(st);
    return ok;
}

bool quickCheckOk(sqlite3* db)
{
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &st, nullptr) != SQLITE_OK)
        return false;
    const bool ok = sqlite3_step(st) == SQLITE_ROW
                    && QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))) == "ok";
    sqlite3_finalize(st);
    return ok;
}

// Pages of 4 KB. The cache holds what the query windows of a large office
// read (a month of paid lines alone is some 25,000 pages spread over the
// table), so a second look does not decrypt them again; its pages are taken
// only as they are read, so a small office or the login uses little of it.
// Files made by earlier versions have the encryption library's old 1 KB pages.
constexpr int kPageSize = 4096;
constexpr int kLegacyPageSize = 1024;
constexpr int kCacheKiB = 256 * 1024;

bool readable(sqlite3* db, int pageSize)
{
    const QByteArray pragma = "PRAGMA cipher_page_size=" + QByteArray::number(pageSize);
    // Changing the page size keeps the derived key: the second try is cheap.
    return sqlite3_exec(db, pragma.constData(), nullptr, nullptr, nullptr) == SQLITE_OK
           && sqlite3_exec(db, "select count(*) from sqlite_master", nullptr, nullptr, nullptr) == SQLITE_OK;
}

void runOn(sqlite3* db, const QByteArray& sql, const QByteArray& key = {}, const QByteArray& file = {})
{
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &st, nullptr);
    if (rc == SQLITE_OK && !file.isNull())
        sqlite3_bind_text(st, 1, file.constData(), int(file.size()), SQLITE_TRANSIENT);
    if (rc == SQLITE_OK && !key.isNull())
        sqlite3_bind_blob(st, 2, key.constData(), int(key.size()), SQLITE_TRANSIENT);
    while (rc == SQLITE_OK || rc == SQLITE_ROW)
        rc = sqlite3_step(st);
    const QString err = QString::fromUtf8(sqlite3_errmsg(db));
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE)
        throw DbError(QStringLiteral("数据库错误：%1").arg(err));
}

// Copies a file of old 1 KB pages into one of 4 KB pages beside it and puts
// the copy in its place in one rename; the old file stays as it was until
// then. Closes db.
void convertPageSize(sqlite3* db, const QString& path, const QByteArray& key)
{
    const QString tmp = path + QStringLiteral(".pages");
    QFile::remove(tmp);
    {
        // The connection may not create files; an empty file is an empty database.
        QFile f(tmp);
        if (!f.open(QIODevice::WriteOnly)) {
            sqlite3_close(db);
            throw DbError(QStringLiteral("数据库文件无法转换：%1").arg(tmp));
        }
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    try {
        sqlite3_stmt* st = nullptr;
        int version = 0;
        if (sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &st, nullptr) == SQLITE_OK
            && sqlite3_step(st) == SQLITE_ROW)
            version = sqlite3_column_int(st, 0);
        sqlite3_finalize(st);
        runOn(db, "ATTACH DATABASE ?1 AS lk_new KEY ?2", key, QFile::encodeName(tmp));
        runOn(db, "PRAGMA lk_new.cipher_page_size=" + QByteArray::number(kPageSize));
        runOn(db, "SELECT sqlcipher_export('lk_new')");
        runOn(db, "PRAGMA lk_new.user_version=" + QByteArray::number(version));
        runOn(db, "DETACH DATABASE lk_new");
    } catch (...) {
        sqlite3_exec(db, "DETACH DATABASE lk_new", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        QFile::remove(tmp);
        throw;
    }
    sqlite3_close(db);
    if (::rename(QFile::encodeName(tmp).constData(), QFile::encodeName(path).constData()) != 0) {
        QFile::remove(tmp);
        throw DbError(QStringLiteral("数据库文件无法替换：%1").arg(path));
    }
}

}  // namespace

bool Tdbhouse::isSoundFile(const QString& path, const QByteArray& key)
{
    if (key.isEmpty() || !QFileInfo(path).isFile() || QFileInfo(path).size() == 0)
        return false;
    sqlite3* db = nullptr;
    bool ok = sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK
              && sqlite3_key(db, key.constData(), int(key.size())) == SQLITE_OK
              && (readable(db, kPageSize) || readable(db, kLegacyPageSize)) && hasProgramTables(db) && quickCheckOk(db);
    sqlite3_close(db);
    return ok;
}

void Tdbhouse::open(const QString& path, const QByteArray& key, const QString& initialOperatorPassword)
{
    close();
    // An empty key would create or read a database in clear.
    if (key.isEmpty())
        throw DbError(QStringLiteral("data error"));
    const bool existed = QFileInfo::exists(path);
    if (!existed) {
        // Made owner-only before SQLite writes to it (its journal takes the
        // same mode); an empty file opens as an empty database.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile(path).open(QIODevice::WriteOnly | QIODevice::NewOnly, kOwnerOnly);
    }
    sqlite3* db = nullptr;
    const auto fail = [&] {
        sqlite3_close(db);
        if (!existed)
            QFile::remove(path);
        throw DbError(QStringLiteral("data error"));
    };
    // One thread uses the connection: no lock around every call.
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (existed ? 0 : SQLITE_OPEN_CREATE);
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, flags, nullptr) != SQLITE_OK)
        fail();
    // The page size must be set before the first read (a new file gets it).
    if (sqlite3_key(db, key.constData(), int(key.size())) != SQLITE_OK)
        fail();
    bool legacy = false;
    if (!readable(db, kPageSize)) {
        if (!existed || !readable(db, kLegacyPageSize))
            fail();
        legacy = true;
    }
    // A zero-byte or foreign file reads as an empty database: it is not ours,
    // and nothing may be written into it.
    if (existed && !hasProgramTables(db))
        fail();
    if (legacy) {
        convertPageSize(db, path, key);  // closes db in any case
        open(path, key, initialOperatorPassword);
        return;
    }
    m_db = db;
    m_path = path;
    m_key = key;
    m_initialPassword = initialOperatorPassword;
    try {
        if (!defineSqlFunctions(m_db))
            throw DbError(QStringLiteral("数据库错误：%1").arg(QString::fromUtf8(sqlite3_errmsg(m_db))));
        // Files attached later (backup checks) have this program's pages too.
        execRaw(QStringLiteral("PRAGMA cipher_default_page_size=%1").arg(kPageSize));
        execRaw(QStringLiteral("PRAGMA cache_size=-%1").arg(kCacheKiB));
        execRaw(QStringLiteral("PRAGMA journal_mode=DELETE"));
        execRaw(QStringLiteral("PRAGMA busy_timeout=5000"));
        if (!existed)
            schema::create(*this, initialOperatorPassword);
        else
            schema::upgrade(*this, initialOperatorPassword);
    } catch (...) {
        close();
        if (!existed)
            QFile::remove(path);
        throw;
    }
}

void Tdbhouse::attach(const QString& file, const QString& schemaName)
{
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    if (!identifier.match(schemaName).hasMatch())
        throw DbError(QStringLiteral("无效的数据库别名：%1").arg(schemaName));
    // Without its own key an attached file would share the derived key of
    // this one, which only fits a byte copy of it (same salt).
    for (int pageSize : {kPageSize, kLegacyPageSize}) {
        execRaw(QStringLiteral("PRAGMA cipher_default_page_size=%1").arg(pageSize));
        bool ok = false;
        try {
            Query(*this, QStringLiteral("attach database :file as %1 key :key").arg(schemaName))
                .bind(QStringLiteral("file"), file)
                .bindBlob(QStringLiteral("key"), m_key)
                .exec();
            ok = true;
            Query(*this, QStringLiteral("select count(*) as n from %1.sqlite_master").arg(schemaName)).open();
        } catch (const AppError&) {
            if (ok)
                sqlite3_exec(m_db, ("DETACH DATABASE " + schemaName.toUtf8()).constData(), nullptr, nullptr, nullptr);
            ok = false;
        }
        execRaw(QStringLiteral("PRAGMA cipher_default_page_size=%1").arg(kPageSize));
        if (ok)
            return;
    }
    throw DbError(QStringLiteral("data error"));
}

void Tdbhouse::close()
{
    finishOpenReads();
    dropPrepared();
    m_savepointDepth = 0;  // a closed connection has no savepoints left
    if (m_db) {
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
}

void Tdbhouse::reopen()
{
    if (m_path.isEmpty())
        throw DbError(QStringLiteral("数据库没有连接"));
    const QString path = m_path;
    // Never a fresh empty database in place of a missing one.
    if (!QFileInfo(path).isFile())
        throw DbError(QStringLiteral("data error"));
    const QByteArray key = m_key;
    const QString initial = m_initialPassword;
    open(path, key, initial);
}

bool Tdbhouse::isSuperOperator() const
{
    return lk::isSuperOperator(currentOperatorCode);
}

// ---- grid model --------------------------------------------------------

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
    if (!m_rs || !whole || whole->columns != m_rs->columns || whole->size() < shown) {
        setResult(std::move(whole));
        return;
    }
    if (whole->size() == shown) {
        m_rs = std::move(whole);
        return;
    }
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
    if (role != Qt::CheckStateRole || !index.isValid() || index.column() != checkColumn() || !m_rs)
        return false;
    emit checkRequested(index.row(), value.toInt() == Qt::Checked);
    return true;
}

QVariant ResultModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || !m_rs)
        return {};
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
