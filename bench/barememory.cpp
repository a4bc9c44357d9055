// The bare side of the memory figure: replays the read statements every
// window ran (written by lkbench) on a connection with the program's page
// cache, keeps each window's longest result in a table shown on screen,
// and prints its peak memory. Linked with Qt Widgets and SQLCipher only;
// the PINYIN collation comes from the program's SQLite extension.
#include "bench.h"
#include <QApplication>
#include <QAbstractTableModel>
#include <QDataStream>
#include <QFile>
#include <QHeaderView>
#include <QTableView>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <sqlite3.h>

namespace {

// Rows as SQLite gives them: numbers as numbers, texts as their bytes; 16
// bytes a cell, as the program keeps them.
class Rows : public QAbstractTableModel {
public:
    // type holds SQLite's own type code and tells which union member counts: i, f, or b as an
    // offset and length in bytes. For NULL none is read.
    struct Cell {
        union {
            qint64 i;
            double f;
            struct {
                quint32 offset, size;
            } b;
        };
        quint8 type;
    };
    // Eight bytes of union, one of type and seven of padding; a larger cell would change the
    // memory figure.
    static_assert(sizeof(Cell) == 16);
    int width = 0;
    std::vector<Cell> cells;
    QByteArray bytes;

    // width is 0 until run() sets it, and the test keeps the division from failing on a fresh
    // model.
    int rowCount(const QModelIndex& = {}) const override { return width ? int(cells.size() / size_t(width)) : 0; }
    int columnCount(const QModelIndex& = {}) const override { return width; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role != Qt::DisplayRole)
            return {};
        // Cells lie row by row: row 2, column 3 at a width of 10 is cells[23].
        const Cell& c = cells[size_t(index.row()) * size_t(width) + size_t(index.column())];
        switch (c.type) {
        case SQLITE_INTEGER:
            return c.i;
        case SQLITE_FLOAT:
            return c.f;
        case SQLITE_NULL:
            return {};
        default:
            return QString::fromUtf8(bytes.constData() + c.b.offset, c.b.size);
        }
    }
};

void cents(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (auto* sum = static_cast<qint64*>(sqlite3_aggregate_context(ctx, sizeof(qint64))))
        *sum += std::llround(sqlite3_value_double(argv[0]) * 100);
}

void centsDone(sqlite3_context* ctx)
{
    // Size 0 allocates nothing, so a group without rows yields null here and a total of 0.
    auto* sum = static_cast<qint64*>(sqlite3_aggregate_context(ctx, 0));
    sqlite3_result_int64(ctx, sum ? *sum : 0);
}

[[noreturn]] void fail(const char* what, const char* detail)
{
    std::fprintf(stderr, "%s: %s\n", what, detail);
    std::exit(2);
}

// Reads one statement from the stream and runs it to its end. The order and width of the fields
// are a contract with the writer: SQL, row count, parameter count, then kind, integer, float and
// bytes for each parameter, whatever its kind. One field more or less shifts all that follows.
std::unique_ptr<Rows> run(sqlite3* h, QDataStream& in)
{
    QByteArray sql;
    qint64 stepped = 0;
    qint32 n = 0;
    in >> sql >> stepped >> n;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(h, sql.constData(), int(sql.size()), &st, nullptr) != SQLITE_OK)
        fail(sqlite3_errmsg(h), sql.constData());
    for (int i = 1; i <= n; ++i) {
        qint32 kind = 0;
        qint64 v = 0;
        double f = 0;
        QByteArray bytes;
        in >> kind >> v >> f >> bytes;
        switch (kind) {  // as lkbench's Value::Kind
        case 1:
            sqlite3_bind_int64(st, i, v);
            break;
        case 2:
            sqlite3_bind_double(st, i, f);
            break;
        case 3:
            // SQLITE_TRANSIENT makes SQLite take a copy, as bytes is gone at the end of this pass.
            sqlite3_bind_text(st, i, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
            break;
        case 4:
            sqlite3_bind_blob(st, i, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
            break;
        default:
            sqlite3_bind_null(st, i);
        }
    }
    auto rows = std::make_unique<Rows>();
    rows->width = sqlite3_column_count(st);
    // Room for every cell, as the program makes for a long list whose count
    // it has read first (the texts grow as they come).
    rows->cells.reserve(size_t(stepped) * size_t(rows->width));
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW)
        for (int c = 0; c < rows->width; ++c) {
            const int type = sqlite3_column_type(st, c);
            Rows::Cell cell{};
            cell.type = quint8(type);
            if (type == SQLITE_INTEGER) {
                cell.i = sqlite3_column_int64(st, c);
            } else if (type == SQLITE_FLOAT) {
                cell.f = sqlite3_column_double(st, c);
            } else if (type != SQLITE_NULL) {
                // The text is fetched before its length, because the call may convert the value,
                // as for a blob, and the length must be that of the converted bytes.
                const char* p = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
                // The offset is the buffer's size before the append, hence this order.
                cell.b.offset = quint32(rows->bytes.size());
                cell.b.size = quint32(sqlite3_column_bytes(st, c));
                rows->bytes.append(p, cell.b.size);
            }
            rows->cells.push_back(cell);
        }
    if (rc != SQLITE_DONE)
        fail(sqlite3_errmsg(h), sql.constData());
    sqlite3_finalize(st);
    return rows;
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc != 2)
        fail("usage", "lkbench_barememory STATEMENTS");
    QFile file(QFile::decodeName(argv[1]));
    if (!file.open(QIODevice::ReadOnly))
        fail("cannot read", argv[1]);
    // The default stream version applies, so the writer has to use the same one.
    QDataStream in(&file);
    QString path, extension;
    QByteArray key;
    qint32 cache = 0, windows = 0;
    in >> path >> key >> cache >> extension >> windows;

    sqlite3* h = nullptr;
    // Read only: a statement that writes would fail here instead of changing the program's file.
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &h, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr)
        != SQLITE_OK)
        fail("cannot open", qPrintable(path));
    sqlite3_key(h, key.constData(), int(key.size()));
    const QByteArray pragmas = "PRAGMA cipher_page_size=4096; PRAGMA cache_size=" + QByteArray::number(cache) + ";";
    char* error = nullptr;
    sqlite3_exec(h, pragmas.constData(), nullptr, nullptr, nullptr);
    // SQLite keeps extension loading off until it is asked for. The extension must be in before
    // the replay, as a statement that uses an unknown collation cannot be prepared.
    sqlite3_enable_load_extension(h, 1);
    if (sqlite3_load_extension(h, QFile::encodeName(extension).constData(), "sqlite3_lkpinyin_init", &error)
        != SQLITE_OK)
        fail("cannot load", error ? error : qPrintable(extension));
    // The scalar slot is null and the step and final slots are filled, which makes it an
    // aggregate.
    sqlite3_create_function_v2(h, "lk_cents", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, nullptr, cents,
                               centsDone, nullptr);

    QWidget host;
    host.resize(1280, 900);
    host.show();
    // One table per window, as the program keeps one window per class.
    std::map<QString, std::unique_ptr<QTableView>> views;
    for (int w = 0; w < windows; ++w) {
        QString form;
        qint32 statements = 0;
        in >> form >> statements;
        std::unique_ptr<Rows> longest;
        for (int s = 0; s < statements; ++s) {
            // The longest result so far stays alive while the next is read, so the peak can hold
            // both. On equal length the earlier one is kept.
            std::unique_ptr<Rows> rows = run(h, in);
            if (!longest || rows->rowCount() > longest->rowCount())
                longest = std::move(rows);
        }
        auto& view = views[form];
        // A form name that comes again replaces its table; the old view goes and takes its model
        // along.
        view = std::make_unique<QTableView>(&host);
        // setModel() does not take ownership, so the view is made the model's parent before the
        // pointer is released.
        longest->setParent(view.get());
        view->setModel(longest.release());
        view->setGeometry(0, 0, 1000, 600);
        // A child added to a window already on screen stays hidden until it is shown itself.
        view->show();
        view->raise();
        // Lets the table lay out and paint, so that what this takes is part of the peak.
        QCoreApplication::processEvents();
    }
    std::printf("memory %lld %lld\n", lkbench::peakKiB(), lkbench::residentKiB());
    // _Exit() runs no destructors and flushes no streams, so the line has to be flushed by hand.
    std::fflush(stdout);
    std::_Exit(0);
}
