#pragma once
// Rows of one SELECT held in memory (ResultRows), with their column names
// (ResultSet) and one row read by field name (Record). A stored cell keeps
// the type SQLite gave it; it becomes a Qt value only when read, through
// the conversions of values.h. Its maker fills (and may reorder) a result;
// once handed out it is shared read-only (std::shared_ptr<const ResultSet>)
// between grids and hand-overs and no longer changes.
#include "db/values.h"
#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <initializer_list>
#include <memory>
#include <optional>
#include <vector>

struct sqlite3_stmt;

namespace lk {

// Rows of one SELECT, held in memory: grids and hand-overs keep them after
// the statement is gone and across a reconnect. Values are stored compactly
// (one typed cell per value, texts and blobs in one byte buffer) and become
// Qt values only when read.
class ResultRows {
public:
    enum class Kind : quint8 { Null, Int, Float, Text, Blob };

    // One stored row, read as QVariants.
    class Row {
    public:
        Row(const ResultRows* rows, int row) : m_rows(rows), m_row(row) {}
        QVariant operator[](int c) const { return m_rows->value(m_row, c); }
        int size() const { return m_rows->width(); }

    private:
        const ResultRows* m_rows;
        int m_row;
    };
    class const_iterator {
    public:
        const_iterator(const ResultRows* rows, int row) : m_rows(rows), m_row(row) {}
        Row operator*() const { return Row(m_rows, m_row); }
        const_iterator& operator++()
        {
            ++m_row;
            return *this;
        }
        bool operator!=(const const_iterator& o) const { return m_row != o.m_row; }
        bool operator==(const const_iterator& o) const { return m_row == o.m_row; }

    private:
        const ResultRows* m_rows;
        int m_row;
    };

    int size() const { return m_width ? int(m_cells.size() / size_t(m_width)) : m_emptyRows; }
    bool isEmpty() const { return size() == 0; }
    int width() const { return m_width; }
    Row operator[](int row) const { return Row(this, row); }
    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, size()); }

    Kind kind(int row, int c) const { return cell(row, c).kind; }
    bool isNull(int row, int c) const { return cell(row, c).kind == Kind::Null; }
    QVariant value(int row, int c) const;
    QString text(int row, int c) const;  // as valueToString(value(row, c))
    // The stored UTF-8 of a text or blob, without a copy; empty for others.
    QByteArrayView bytes(int row, int c) const
    {
        const Cell& v = cell(row, c);
        if (v.kind != Kind::Text && v.kind != Kind::Blob)
            return {};
        return QByteArrayView(m_bytes.constData() + v.b.offset, qsizetype(v.b.size));
    }
    qint64 integer(int row, int c) const;  // as valueToInt
    double number(int row, int c) const;   // as valueToFloat

    // Building: a whole row of Qt values (tests, copies), or cell by cell.
    void push_back(const QVector<QVariant>& row);
    ResultRows& operator=(std::initializer_list<QVector<QVariant>> rows);
    void clear();
    void reserveBytes(qsizetype n) { m_bytes.reserve(n); }
    void reserveCells(size_t n) { m_cells.reserve(n); }
    size_t cellCount() const { return m_cells.size(); }
    qsizetype byteCount() const { return m_bytes.size(); }
    void squeeze();  // gives back capacity far beyond what is used
    void setWidth(int columns) { m_width = columns; }
    void appendNull() { m_cells.push_back(Cell{}); }
    void appendInt(qint64 v)
    {
        Cell c;
        c.kind = Kind::Int;
        c.i = v;
        m_cells.push_back(c);
    }
    void appendFloat(double v)
    {
        Cell c;
        c.kind = Kind::Float;
        c.f = v;
        m_cells.push_back(c);
    }
    void appendText(const char* utf8, int size) { appendBytes(Kind::Text, utf8, size); }
    void appendBlob(const void* data, int size) { appendBytes(Kind::Blob, static_cast<const char*>(data), size); }
    // The columns of the row a statement has just stepped to.
    void appendStepped(sqlite3_stmt* st, int cols);
    // The same rows in the given order (a permutation of 0..size()-1).
    ResultRows reordered(const QVector<int>& order) const;

private:
    struct Cell {
        union {
            qint64 i;
            double f;
            struct {
                quint32 offset;
                quint32 size;
            } b;
        };
        Kind kind = Kind::Null;
        Cell() : i(0) {}
    };
    const Cell& cell(int row, int c) const { return m_cells[size_t(row) * size_t(m_width) + size_t(c)]; }
    void appendBytes(Kind k, const char* data, int size);

    std::vector<Cell> m_cells;  // row after row
    QByteArray m_bytes;
    int m_width = 0;
    int m_emptyRows = 0;  // rows of a result without columns
};

struct ResultSet {
    QStringList columns;
    QHash<QString, int> index;  // lower-case column name -> position
    ResultRows rows;

    int column(const QString& name) const;  // -1 when absent
    int size() const { return rows.size(); }
};

// The column of a field in a row that exists; throws DbError without a
// result, without that field or without that row.
int checkedColumn(const ResultSet* rs, int row, const QString& field);

// One row of a result, read by field name without regard to case.
class Record {
public:
    Record() = default;
    Record(std::shared_ptr<const ResultSet> rs, int row) : m_rs(std::move(rs)), m_row(row) {}
    bool isValid() const { return m_rs && m_row >= 0 && m_row < m_rs->size(); }
    bool has(const QString& field) const { return m_rs && m_rs->column(field) >= 0; }
    // The text a row holds, or nothing when there is no row (a new one): what
    // a field rule compares a typed value with before it refuses it.
    std::optional<QString> storedText(const QString& field) const
    {
        if (!isValid())
            return std::nullopt;
        return asString(field);
    }
    QVariant value(const QString& field) const;  // throws when the field does not exist
    bool isNull(const QString& field) const;
    QString asString(const QString& field) const;
    double asFloat(const QString& field) const;
    qint64 asInt(const QString& field) const;
    QDate asDate(const QString& field) const { return valueToDate(value(field)); }
    bool asBool(const QString& field) const { return valueToBool(value(field)); }
    QByteArray asBlob(const QString& field) const { return value(field).toByteArray(); }
    int row() const { return m_row; }
    const ResultSet* resultSet() const { return m_rs.get(); }

private:
    int checked(const QString& field) const;  // column of the field; throws without one or without a row
    std::shared_ptr<const ResultSet> m_rs;
    int m_row = -1;
};

}  // namespace lk
