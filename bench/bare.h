#pragma once
// The bare side: the statements the program ran, recorded with their bound
// values, prepared once on a connection of their own and kept, stepped by the
// sqlite3 C API into a vector of rows; a minimal table model over those rows.
#include <QAbstractTableModel>
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace lkbench {

// One bound value as the program bound it.
struct Value {
    enum Kind { Null, Int, Float, Text, Blob } kind = Null;
    qint64 i = 0;
    double f = 0;
    QByteArray bytes;  // text (UTF-8) or blob
};

// One run of one statement by the program.
struct Recorded {
    QByteArray sql;       // the text as prepared, parameters by name
    QByteArray expanded;  // the text with the values written in
    std::vector<Value> values;  // by parameter index (1..n), filled by bindValues()
    bool readOnly = true;
    qint64 rows = 0;            // rows stepped in all
    qint64 rowsBeforePaint = -1;  // rows stepped when the grid first showed rows; -1: started after
};
using Script = std::vector<Recorded>;

// Records the statements run on h while f runs (SQLITE_TRACE_STMT), with
// the rows each stepped when countRows (SQLITE_TRACE_ROW: slows the run).
class Recorder {
public:
    Recorder(sqlite3* h, bool countRows);
    ~Recorder();
    // Marks the moment the grid first showed rows: statements started until
    // now ran before the paint, with the rows stepped so far.
    void markPaint();
    Script take();

private:
    static int trace(unsigned type, void* ctx, void* stmt, void* x);
    sqlite3* m_h;
    Script m_script;
    std::vector<sqlite3_stmt*> m_stmts;  // m_script[i] last ran on m_stmts[i]
    bool m_painted = false;
};

// Records what f runs on h, without counting rows.
Script record(sqlite3* h, const std::function<void()>& f);

// Opens the bench's own connection to the program's file: its key and page
// size, the page cache the program's connection has.
sqlite3* openBare(const QString& file, const QByteArray& key, int cacheSizePragma);
void closeBare(sqlite3*& h);

// The values of a recorded statement, read back from its expanded text (a
// real number as SQLite writes it, to 15 significant digits):
// the statement is prepared on h, each parameter bound with a marker, and
// the two expansions compared; exits with a message when they do not match.
void bindValues(sqlite3* h, Recorded& r);

// Rows as SQLite gives them: numbers as numbers, texts and blobs as their
// bytes in one buffer; 16 bytes a cell, as the program keeps them.
class BareRows {
public:
    void clear()
    {
        m_cells.clear();
        m_bytes.clear();
    }
    void setWidth(int w) { m_width = w; }
    void reserve(size_t cells, qsizetype bytes)
    {
        m_cells.reserve(cells);
        m_bytes.reserve(bytes);
    }
    size_t cellCount() const { return m_cells.size(); }
    qsizetype byteCount() const { return m_bytes.size(); }
    int width() const { return m_width; }
    int size() const { return m_width ? int(m_cells.size() / size_t(m_width)) : 0; }
    void appendInt(qint64 v)
    {
        Cell c;
        c.kind = Value::Int;
        c.i = v;
        m_cells.push_back(c);
    }
    void appendFloat(double v)
    {
        Cell c;
        c.kind = Value::Float;
        c.f = v;
        m_cells.push_back(c);
    }
    void appendNull() { m_cells.push_back(Cell{}); }
    void appendBytes(Value::Kind k, const char* data, int size)
    {
        Cell c;
        c.kind = k;
        c.b = {quint32(m_bytes.size()), quint32(size)};
        m_cells.push_back(c);
        m_bytes.append(data, size);
    }
    // The stored value; a text is decoded for the cell that asks.
    QVariant value(int row, int c) const;
    Value::Kind kind(int row, int c) const { return cell(row, c).kind; }
    qint64 integer(int row, int c) const { return cell(row, c).i; }
    double real(int row, int c) const { return cell(row, c).f; }
    // The stored bytes of a text or blob, without a copy.
    QByteArrayView bytes(int row, int c) const
    {
        const Cell& v = cell(row, c);
        return QByteArrayView(m_bytes.constData() + v.b.offset, qsizetype(v.b.size));
    }

private:
    struct Cell {
        union {
            qint64 i;
            double f;
            struct {
                quint32 offset, size;
            } b;
        };
        Value::Kind kind = Value::Null;
        Cell() : i(0) {}
    };
    static_assert(sizeof(Cell) == 16);
    const Cell& cell(int row, int c) const { return m_cells[size_t(row) * size_t(m_width) + size_t(c)]; }
    std::vector<Cell> m_cells;
    QByteArray m_bytes;
    int m_width = 0;
};

// A recorded statement prepared once and kept; each run binds the recorded
// values, steps and resets.
class Kept {
public:
    explicit Kept(const Recorded* r) : m_rec(r) {}
    ~Kept();
    Kept(Kept&& o) noexcept
        : m_rec(o.m_rec), m_st(o.m_st), m_lastCells(o.m_lastCells), m_lastBytes(o.m_lastBytes)
    {
        o.m_st = nullptr;
    }
    Kept(const Kept&) = delete;
    Kept& operator=(const Kept&) = delete;

    void prepare(sqlite3* h);  // no-op when prepared
    void finalize();
    // The next run binds the values of another run of the same statement.
    void use(const Recorded* r) { m_rec = r; }
    // Binds (on the first step of a run) and steps up to `limit` rows (< 0:
    // to the end), reading every column of every row: into rows when given,
    // or by the C API alone. Returns the rows stepped; resets the statement
    // when it is done. Rows kept start in room for what the run before kept
    // (on the first run: the rows the program stepped), as the program's
    // statements reserve theirs.
    qint64 step(qint64 limit, BareRows* rows);
    void reset();  // a run stopped before its end
    int width() const;
    QStringList columnNames() const;
    const Recorded& recorded() const { return *m_rec; }

private:
    const Recorded* m_rec;
    sqlite3_stmt* m_st = nullptr;
    bool m_running = false;
    size_t m_lastCells = 0;  // kept by the last whole run
    qsizetype m_lastBytes = 0;
};

// A bare table: the stored values of the rows, columns picked by index
// (kRowNumber: the row number; another negative: nothing), and the grid's
// titles.
class BareTableModel : public QAbstractTableModel {
public:
    static constexpr int kRowNumber = -1;
    BareTableModel(QStringList titles, std::vector<int> columnOf, QObject* parent = nullptr);
    void setRows(BareRows rows);
    int rowCount(const QModelIndex& = {}) const override { return m_rows.size(); }
    int columnCount(const QModelIndex& = {}) const override { return int(m_titles.size()); }
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;

private:
    QStringList m_titles;
    std::vector<int> m_columnOf;
    BareRows m_rows;
};

}  // namespace lkbench
