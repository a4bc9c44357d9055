#pragma once
// The data module: the one database connection, statements with named
// parameters, materialised results, transactions and the shared run-time
// state of the program.
#include "base/errors.h"
#include <QAbstractTableModel>
#include <QByteArray>
#include <QByteArrayView>
#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVarLengthArray>
#include <QVariant>
#include <QVector>
#include <initializer_list>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

struct sqlite3;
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

// Field conversions of the program: null -> "" / 0, numbers with up to 15
// significant digits, dates as stored ("yyyy-MM-dd").
QString valueToString(const QVariant& v);
double valueToFloat(const QVariant& v);
qint64 valueToInt(const QVariant& v);
QDate valueToDate(const QVariant& v);
QDateTime valueToDateTime(const QVariant& v);
bool valueToBool(const QVariant& v);

// One row of a result, read by field name without regard to case.
class Record {
public:
    Record() = default;
    Record(std::shared_ptr<const ResultSet> rs, int row) : m_rs(std::move(rs)), m_row(row) {}
    bool isValid() const { return m_rs && m_row >= 0 && m_row < m_rs->size(); }
    bool has(const QString& field) const { return m_rs && m_rs->column(field) >= 0; }
    QVariant value(const QString& field) const;  // throws when the field does not exist
    bool isNull(const QString& field) const;
    QString asString(const QString& field) const;
    double asFloat(const QString& field) const;
    qint64 asInt(const QString& field) const;
    QDate asDate(const QString& field) const { return valueToDate(value(field)); }
    QDateTime asDateTime(const QString& field) const { return valueToDateTime(value(field)); }
    bool asBool(const QString& field) const { return valueToBool(value(field)); }
    QByteArray asBlob(const QString& field) const { return value(field).toByteArray(); }
    int row() const { return m_row; }
    const ResultSet* resultSet() const { return m_rs.get(); }

private:
    int checked(const QString& field) const;  // column of the field; throws without one or without a row
    std::shared_ptr<const ResultSet> m_rs;
    int m_row = -1;
};

class Tdbhouse;

// One key of an order the program sorts itself, the way SQLite's "order by"
// sorts: nulls first, then numbers by value, then texts byte by byte (with
// ASCII letters folded for a NOCASE column), a shorter text first on a tie,
// or in the collation PINYIN ("collate PINYIN").
struct SortKey {
    QString field;
    bool nocase = false;
    bool pinyin = false;
};
// Puts the rows in the order of the keys (rows equal in every key keep
// their order); throws DbError for a field the rows do not have.
void sortResult(ResultSet& rs, const QVector<SortKey>& keys);

// Throws the connection's last error, with the statement it came from.
[[noreturn]] void throwDbError(sqlite3* db, const QString& sql);

// A read left open between events (a long list read a piece at a time).
// The connection has it finished before it writes or closes, so that no
// statement stays open across a write; finishing unregisters it.
class OpenRead {
public:
    virtual void finishRead() = 0;

protected:
    ~OpenRead() = default;
};

// A statement: SQL added line by line, parameters bound by name with typed
// values, then open() (SELECT, rows kept in memory) or exec().
class Query {
public:
    explicit Query(Tdbhouse& db);
    Query(Tdbhouse& db, const QString& sql);

    Query& clear();  // SQL, parameters and rows
    Query& add(const QString& line);
    QString sql() const { return m_sql; }

    Query& bind(const QString& name, const QString& text);
    Query& bind(const QString& name, const char* text) { return bind(name, QString::fromUtf8(text)); }
    Query& bindInt(const QString& name, qint64 v);
    Query& bindFloat(const QString& name, double v);
    Query& bindDate(const QString& name, const QDate& d);  // invalid date -> null
    Query& bindDateTime(const QString& name, const QDateTime& dt);
    Query& bindBool(const QString& name, bool v);
    Query& bindBlob(const QString& name, const QByteArray& data);
    Query& bindNull(const QString& name);

    Query& open();  // runs a SELECT and keeps its rows
    // Puts the kept rows in the order of the keys (rows equal in every key
    // keep their order). A large result sorts faster here than in SQLite's
    // sorter, which copies every whole row.
    Query& sortRows(const QVector<SortKey>& keys);
    int exec();     // runs INSERT/UPDATE/DELETE; returns the rows changed
    void close();
    qint64 lastInsertId() const { return m_lastInsertId; }

    // Navigation over the kept rows.
    int recordCount() const { return m_rs ? m_rs->size() : 0; }
    bool isEmpty() const { return recordCount() == 0; }
    bool eof() const { return m_pos >= recordCount(); }
    void first() { m_pos = 0; }
    void next() { ++m_pos; }
    int recNo() const { return m_pos; }
    void setRecNo(int pos) { m_pos = pos; }

    Record current() const { return Record(m_rs, m_pos); }
    Record at(int row) const { return Record(m_rs, row); }
    // The current row's fields, as Record reads them.
    QString asString(const QString& f) const;
    double asFloat(const QString& f) const;
    qint64 asInt(const QString& f) const;
    QDate asDate(const QString& f) const;
    QDateTime asDateTime(const QString& f) const;
    bool asBool(const QString& f) const;
    QByteArray asBlob(const QString& f) const;
    bool isNull(const QString& f) const;

    std::shared_ptr<const ResultSet> result() const { return m_rs; }
    // Binds the values, as copies, into a statement of the same text that
    // the caller prepared and owns (a read left open between events).
    // Throws DbError for a name without a value.
    void bindCopies(sqlite3_stmt* st) const;

private:
    // A bound value, kept as given until the statement runs.
    struct Param {
        enum Kind : quint8 { Null, Int, Float, Text, Blob };
        QString name;  // without ':'
        Kind kind = Null;
        qint64 i = 0;
        double f = 0;
        QString text;
        QByteArray blob;
    };
    void run(bool keepRows);
    Param& param(const QString& name);  // the slot of that name, added when new

    Tdbhouse& m_db;
    QString m_sql;  // the lines joined by '\n'
    int m_lineCount = 0;
    QVarLengthArray<Param, 4> m_params;  // one per name
    std::shared_ptr<ResultSet> m_rs;
    int m_pos = 0;
    qint64 m_lastInsertId = 0;
};

// All or nothing: rolls back unless commit() was called. Nests through
// savepoints, so helpers may open one inside a caller's.
class Transaction {
public:
    explicit Transaction(Tdbhouse& db);
    ~Transaction();
    void commit();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

private:
    Tdbhouse& m_db;
    int m_depth;  // of this guard's savepoint, from 1
    bool m_done = false;
};

// The data module's shared run-time state: the logged-in operator, the
// flags and the hand-over values one window leaves for another. Tdbhouse
// carries it, so windows reach it as db.currentOperatorCode and so on.
struct SessionState {
    QString currentOperatorCode = QStringLiteral("admin");
    QString currentOperatorId = QStringLiteral("001");
    bool loginOk = false;
    QString selectedUserCode;
    bool smsReady = false;
    bool roomPickConfirmed = false;
    bool tenantPickConfirmed = false;
    bool rentOutSaved = false;
    int selectedCellIndex = 0;
    int boardScrollX = 1;
    int boardScrollY = 1;
    QString currentContractNo, currentRoomNo, currentRoomName;
    QString selectedDebtNo;
    // Hand-over rows of the due-alarm commands, shown by the due-alarm list.
    std::shared_ptr<const ResultSet> qyj2, qydq;
};

class Tdbhouse : public SessionState {
public:
    Tdbhouse();
    ~Tdbhouse();
    Tdbhouse(const Tdbhouse&) = delete;
    Tdbhouse& operator=(const Tdbhouse&) = delete;

    // Opens (and, when the file does not exist, creates with the whole
    // schema and its seed rows) the encrypted database. Throws AppError
    // "data error" when the key is empty or the file exists but does not
    // open with the key or lacks the program's tables (a zero-byte or foreign
    // file): such a file is left untouched, and a failed creation leaves none.
    void open(const QString& path, const QByteArray& key, const QString& initialOperatorPassword = "888888");
    // True when the file opens read-only with the key, holds the program's
    // tables and passes SQLite's quick check.
    static bool isSoundFile(const QString& path, const QByteArray& key);
    void close();
    // Opens the last opened file again with the same key (after a file swap).
    void reopen();
    bool isOpen() const { return m_db != nullptr; }
    QString path() const { return m_path; }
    sqlite3* handle() const;  // throws when closed

    // Attaches another database file of the program (same key, 4 KB or old
    // 1 KB pages) under the given schema name; throws when it cannot be read.
    void attach(const QString& file, const QString& schemaName);

    // Runs one statement without parameters (DDL, pragmas).
    void execRaw(const QString& sql);

    bool isSuperOperator() const;

    void addOpenRead(OpenRead* read);
    void removeOpenRead(OpenRead* read);

private:
    friend class Transaction;
    void finishOpenReads();
    std::vector<OpenRead*> m_openReads;
    friend class Query;
    // Statements are prepared once and kept, with their column and parameter
    // names, for the next run of the same text.
    struct Prepared;
    struct TextHash {
        size_t operator()(const QString& s) const noexcept { return size_t(qHash(s)); }
    };
    Prepared& prepared(const QString& sql);
    void dropPrepared();
    std::unordered_map<QString, std::unique_ptr<Prepared>, TextHash> m_prepared;
    // The texts of the savepoint at each depth: SAVEPOINT, ROLLBACK TO, RELEASE.
    struct SavepointTexts {
        QString begin, rollback, release;
    };
    const SavepointTexts& savepointTexts(int depth);
    std::vector<SavepointTexts> m_savepoints;
    sqlite3* m_db = nullptr;
    QString m_path;
    QByteArray m_key;
    QString m_initialPassword;
    int m_savepointDepth = 0;
    // Runs a statement without parameters or rows as a kept statement.
    void runKept(const QString& sql);
};

// A grid column: the field shown and its title.
struct GridColumn {
    QString field;
    QString title;
    int width = 0;  // 0: the view decides
};

// Read-only table model over a result set, with the row-number column
// "序号" first. It holds the rows, not a live statement.
class ResultModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit ResultModel(QObject* parent = nullptr);
    void setColumns(const QVector<GridColumn>& columns);  // empty: every field, titled by name
    // Shows a 0/1 field as a check box the user can tick. A tick does not
    // change the rows: it asks the owner (checkRequested), who stores the
    // new value and loads the rows again.
    void setCheckField(const QString& field);
    QString checkField() const { return m_checkField; }
    int checkColumn() const;  // grid column of the check field, -1 without one
    void setResult(std::shared_ptr<const ResultSet> rs);
    // The same list with more rows after those shown, which stay where they
    // are (a list read a page at a time).
    void appendRows(std::shared_ptr<const ResultSet> whole);
    std::shared_ptr<const ResultSet> result() const { return m_rs; }
    Record record(int row) const { return Record(m_rs, row); }
    const QVector<GridColumn>& columns() const { return m_cols; }
    QString fieldAt(int column) const;  // "" for the row-number column

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

signals:
    void checkRequested(int row, bool checked);

private:
    QVector<GridColumn> effectiveColumns() const;
    std::shared_ptr<const ResultSet> m_rs;
    QVector<GridColumn> m_cols;
    QString m_checkField;
    QVector<int> m_colIndex;  // result column of each grid column
    void remap();
};

}  // namespace lk
