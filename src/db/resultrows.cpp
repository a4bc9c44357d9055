/*
 * Stores query rows as a flat run of typed cells, with texts and blobs packed into one byte buffer
 * that the cells point into by offset and size. Rows come in from Qt values or from a stepped
 * SQLite statement, and the width turns a row and column into a cell position. Reading by field
 * name goes through checkedColumn(), which throws unless result, field and row all exist; the cell
 * access beneath it has no bounds test.
 */
#include "db/resultrows.h"
#include "base/errors.h"
#include "base/text.h"
#include <algorithm>
#include <sqlite3.h>

namespace lk {

int ResultSet::column(const QString& name) const
{
    // Fields are nearly always asked for as stored, in lower case: then no
    // lower-case copy is made.
    if (const auto it = index.constFind(name); it != index.constEnd())
        return it.value();
    return index.value(name.toLower(), -1);
}

// The offset is the buffer's length before the append: with 10 bytes held, "abc" gets offset 10
// and size 3. A size of 0 or less stores an empty value and leaves data unread, so it may then be
// null.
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
    // Only texts, blobs and floats take the way through a QVariant; whole numbers and nulls are
    // answered from the cell.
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
    // The first row fixes the width. With width 3, a later row of two values gets a null as its
    // third cell, and one of four loses its last.
    if (m_cells.empty() && m_emptyRows == 0)
        m_width = int(row.size());
    // Without columns there are no cells to derive a row count from, so size() uses this counter
    // instead.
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

// Reallocating copies everything, so it happens only for a large surplus: 1000 used cells may keep
// room for up to 2064, and 1000 used bytes up to 3024.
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

// Only the cells move; the byte buffer is taken over whole. The order {2, 0, 1} puts old row 2
// first. For a result without columns the inner loop adds nothing and the copied counter keeps the
// row count.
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

// Adds exactly cols cells and leaves the width alone, so setWidth() must have been given the same
// number for rows to line up. The bytes are copied at once, as SQLite's pointers last only until
// the statement moves on.
void ResultRows::appendStepped(sqlite3_stmt* st, int cols)
{
    for (int c = 0; c < cols; ++c) {
        // The type is asked before any value is read, because a converting read can leave it
        // undefined.
        switch (sqlite3_column_type(st, c)) {
        case SQLITE_INTEGER:
            appendInt(sqlite3_column_int64(st, c));
            break;
        case SQLITE_FLOAT:
            appendFloat(sqlite3_column_double(st, c));
            break;
        case SQLITE_TEXT: {
            const char* t = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
            // The length is asked after the text, since it then counts the bytes of the UTF-8 form
            // just fetched.
            appendText(t, sqlite3_column_bytes(st, c));
            break;
        }
        case SQLITE_BLOB: {
            // SQLite gives a null pointer for a blob of zero length; the cell still becomes an
            // empty Blob, distinct from Null.
            const void* b = sqlite3_column_blob(st, c);
            appendBlob(b, sqlite3_column_bytes(st, c));
            break;
        }
        default:
            appendNull();
        }
    }
}

int checkedColumn(const ResultSet* rs, int row, const QString& field)
{
    if (!rs)
        throw DbError(QStringLiteral("数据集没有打开，无法读取字段“%1”").arg(field));
    const int c = rs->column(field);
    if (c < 0)
        throw DbError(QStringLiteral("字段“%1”不存在").arg(field));
    // The field is looked up before the row, so an unknown field is reported as such even in an
    // empty result. A default Record fails earlier, having no result.
    if (row < 0 || row >= rs->size())
        throw DbError(QStringLiteral("没有当前记录，无法读取字段“%1”").arg(field));
    return c;
}

int Record::checked(const QString& field) const
{
    return checkedColumn(m_rs.get(), m_row, field);
}

QVariant Record::value(const QString& field) const
{
    // The check comes first in each of these getters because it also proves m_rs is set before it
    // is dereferenced.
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

// A null cell gives 0 here and in asFloat(), and an empty string in asString(); isNull() tells it
// from a stored 0 or empty text.
qint64 Record::asInt(const QString& field) const
{
    const int c = checked(field);
    return m_rs->rows.integer(m_row, c);
}

}  // namespace lk
