#include "common/ui/gridexport.h"
#include "common/ui/gridview.h"
#include "common/ui/xlsxtwincheck.h"
#include "common/ui/xlsxworkbook.h"
#include <algorithm>
#include "db/resultmodel.h"
#include "db/values.h"
#include "base/errors.h"
#include "base/services.h"
#include "base/stagedfile.h"
#include "base/text.h"
#include <QAbstractProxyModel>
#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QPromise>
#include <QTemporaryFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QPointer>
#include <QTableView>
#include <QTimer>
#include <cerrno>
#include <map>
#include <cstdio>
#include <cstring>
#include <functional>
#include <thread>
#include <utility>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <xlsxwriter.h>

namespace lk {

bool ExportGridToExcel(AppContext& ctx, QWidget* parent, QTableView* grid, const QString& defaultName)
{
    return detail::exportGrid(ctx, parent, grid, false, defaultName, detail::kXlsxMaxDataRows);
}

bool ExportAllGridColumnsToExcel(AppContext& ctx, QWidget* parent, QTableView* grid, const QString& defaultName)
{
    return detail::exportGrid(ctx, parent, grid, true, defaultName, detail::kXlsxMaxDataRows);
}

namespace detail {

std::function<void()>& packingHook()
{
    static std::function<void()> hook;
    return hook;
}

namespace {

constexpr int kMaxCellChars = 32767;  // what one spreadsheet cell holds
// An export of more cells than this takes longer than a frame: its progress
// shows at once, so that the clerk's window keeps painting behind it.
constexpr qint64 kShowAtOnceCells = 20000;
// How often a wait looks at the progress ("取消") and at what it waits for.
constexpr int kWaitTickMs = 15;

struct WaitCursor {
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

// Reads a cell as the grid's data set holds it, as UTF-8 for the workbook:
// the raw field of a ResultModel (so a null stays null), else what the model
// shows. The rows of a paged list not read yet are not there: ready() says
// which are.
class CellReader {
public:
    explicit CellReader(QAbstractItemModel* model) : m_model(model), m_grid(qobject_cast<GridModel*>(model))
    {
        QAbstractItemModel* m = model;
        while (auto* proxy = qobject_cast<QAbstractProxyModel*>(m)) {
            m_proxies.push_back(proxy);
            m = proxy->sourceModel();
        }
        m_source = qobject_cast<ResultModel*>(m);
        if (m_source)
            setRows(m_source->result());
    }

    // Whether shown row `row` has been read.
    bool ready(int row)
    {
        if (!m_source)
            return true;
        const int s = sourceRow(row);
        if (s < 0)
            return true;  // no row: an empty cell
        if (m_rows && s < m_rows->size())
            return true;
        // The rest may have come: the same rows first, then the others.
        setRows(m_source->result());
        return m_rows && s < m_rows->size();
    }

    // Starts reading shown row `row`.
    void seek(int row)
    {
        m_row = row;
        m_sourceRow = m_source ? sourceRow(row) : -1;
    }

    // The UTF-8 of column `column` of the row sought into out; false for a
    // null or empty cell. `cut` counts cells cut at the cell limit.
    bool text(int column, QByteArray& out, int& cut) const
    {
        if (m_source && m_rows) {
            if (column == 0) {
                out.setNum(m_row + 1);  // numbered as shown
                return true;
            }
            const int f = m_fieldIndex.value(column, -1);
            if (f < 0 || m_sourceRow < 0 || m_sourceRow >= m_rows->size())
                return false;
            const ResultRows& rows = m_rows->rows;
            switch (rows.kind(m_sourceRow, f)) {
            case ResultRows::Kind::Null:
                return false;
            case ResultRows::Kind::Int:
                out.setNum(rows.integer(m_sourceRow, f));
                return true;
            case ResultRows::Kind::Float:
                break;
            case ResultRows::Kind::Text:
            case ResultRows::Kind::Blob: {
                // Stored UTF-8 goes as it is; anything else as the grid decodes it.
                const QByteArrayView b = rows.bytes(m_sourceRow, f);
                if (b.size() <= kMaxCellChars && b.isValidUtf8()) {
                    out.resize(b.size());
                    std::memcpy(out.data(), b.data(), size_t(b.size()));
                    return !out.isEmpty();
                }
                break;
            }
            }
            return utf8(rows.text(m_sourceRow, f), out, cut);
        }
        QModelIndex idx = m_model->index(m_row, column);
        for (QAbstractProxyModel* p : m_proxies)
            idx = p->mapToSource(idx);
        const QVariant v = idx.isValid() ? idx.data(Qt::DisplayRole) : QVariant();
        if (!v.isValid() || v.isNull())
            return false;
        switch (v.typeId()) {
        case QMetaType::Double:
        case QMetaType::Float:
            return utf8(fmtNum(v.toDouble()), out, cut);
        case QMetaType::QDate:
            return utf8(fmtDate(v.toDate()), out, cut);
        case QMetaType::QDateTime:
            return utf8(fmtDateTime(v.toDateTime()), out, cut);
        default:
            return utf8(v.toString(), out, cut);
        }
    }

private:
    void setRows(std::shared_ptr<const ResultSet> rows)
    {
        if (rows == m_rows)
            return;
        m_rows = std::move(rows);
        m_fieldIndex.clear();
        if (m_rows)
            for (int c = 0; c < m_source->columnCount(); ++c)
                m_fieldIndex.push_back(m_rows->column(m_source->fieldAt(c)));
    }

    int sourceRow(int row) const
    {
        if (m_grid)
            return m_grid->sourceRow(row);
        QModelIndex idx = m_model->index(row, 0);
        for (QAbstractProxyModel* p : m_proxies)
            idx = p->mapToSource(idx);
        return idx.isValid() ? idx.row() : -1;
    }

    static bool utf8(QString s, QByteArray& out, int& cut)
    {
        if (s.isEmpty())
            return false;
        if (s.size() > kMaxCellChars) {
            s.truncate(kMaxCellChars);
            ++cut;
        }
        out = s.toUtf8();
        return true;
    }

    QAbstractItemModel* m_model;
    GridModel* m_grid;
    QVector<QAbstractProxyModel*> m_proxies;
    ResultModel* m_source = nullptr;
    std::shared_ptr<const ResultSet> m_rows;
    QVector<int> m_fieldIndex;
    int m_row = -1;
    int m_sourceRow = -1;
};

QString withXlsxSuffix(QString name)
{
    if (name.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive))
        return name;
    if (name.endsWith(QStringLiteral(".xls"), Qt::CaseInsensitive))
        return name + QLatin1Char('x');
    return name + QStringLiteral(".xlsx");
}

// The clerk's "取消" (or the grid gone): the file under its temporary name
// is removed.
struct ExportCancelled {};

// Share of the progress bar that closing the workbook (packing the sheet)
// takes, after the rows.
qint64 closingShare(int rows)
{
    return rows / 10 + 1;
}

// Runs the event loop, looking every tick at `settled` and at the progress,
// until settled() says so or, unless `throughCancel`, the clerk cancels
// (false then). The clerk's input goes to the progress dialog when it shows;
// before it does the input waits.
bool waitUntil(ProgressTask& progress, qint64 done, bool withInput, const std::function<bool()>& settled,
               bool throughCancel = false)
{
    if (settled())
        return !progress.cancelled();
    QEventLoop loop;
    bool cancelled = false;
    QTimer tick;
    tick.setInterval(kWaitTickMs);
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        if (!progress.advance(done))
            cancelled = true;
        if ((cancelled && !throughCancel) || settled())
            loop.quit();
    });
    tick.start();
    loop.exec(withInput ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
    return !cancelled;
}

// The sheet's columns: as wide as the grid shows them, and at least as its
// header.
QVector<double> columnWidths(QTableView* grid, const QVector<int>& columns)
{
    const int charPx = qMax(1, grid->fontMetrics().averageCharWidth());
    // Excel counts a Chinese character as two narrow ones.
    const auto units = [](const QString& text) {
        double n = 0;
        for (const QChar c : text)
            n += c.unicode() >= 0x2E80 ? 2.2 : 1.1;
        return n;
    };
    QVector<double> widths;
    for (const int column : columns) {
        const QString head = grid->model()->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
        widths << qBound(4.0, std::max(double(grid->columnWidth(column)) / charPx + 1, units(head) + 2), 100.0);
    }
    return widths;
}

// Writes the grid's rows into the workbook, reading those not read yet as
// the export reaches them, and checks that the rows are all in the row file.
// Returns the number of cells cut at the cell limit and the bytes of the
// row file. Throws ExportCancelled when the clerk cancels or the grid goes.
std::pair<int, qint64> writeRows(Workbook& book, QPointer<QTableView> grid, const QVector<int>& columns,
                                 const SheetShape& shape, ProgressTask& progress, StagedFile& staged, bool withInput)
{
    QAbstractItemModel* model = grid->model();
    const int rows = shape.lastRow;
    book.setColumns(shape.widths);
    for (int i = 0; i < columns.size(); ++i) {
        const QByteArray h = model->headerData(columns[i], Qt::Horizontal, Qt::DisplayRole).toString().toUtf8();
        if (h.isEmpty())
            book.blank(0, i);
        else
            book.put(0, i, h.constData());
    }

    // A paged list whose rest is still being read: the reading goes on from
    // the event loop while the export waits for the row it has reached.
    auto* source = qobject_cast<DataGrid*>(grid.data());
    auto* pagedModel = source ? qobject_cast<PagedResultModel*>(source->resultModel()) : nullptr;
    QPointer<PagedQuery> paged = pagedModel ? pagedModel->paged() : nullptr;
    bool readFailed = false;
    QMetaObject::Connection failure;
    if (paged)
        failure = QObject::connect(paged, &PagedQuery::failed, [&readFailed] { readFailed = true; });
    struct Disconnect {
        QMetaObject::Connection& c;
        ~Disconnect() { QObject::disconnect(c); }
    } disconnect{failure};

    CellReader reader(model);
    QByteArray cell;
    int cut = 0;
    for (int r = 0; r < rows; ++r) {
        if (!reader.ready(r)) {
            progress.setLabel(QStringLiteral("正在读取数据…"));
            const bool waited = waitUntil(progress, r, withInput, [&] {
                // A failed read has been told by the list's window.
                return !grid || readFailed || !paged || paged->complete() || reader.ready(r);
            });
            if (!waited || !grid || readFailed)
                throw ExportCancelled{};
            if (!reader.ready(r))  // read again meanwhile, with other rows
                throw AppError(QStringLiteral("列表在导出时改变了，请重新查询后再导出。"));
            progress.setLabel(QStringLiteral("正在导出%1行数据…").arg(rows));
        }
        reader.seek(r);
        for (int i = 0; i < columns.size(); ++i) {
            if (reader.text(columns[i], cell, cut))
                book.put(r + 1, i, cell.constData());
            else
                book.blank(r + 1, i);
        }
        staged.keepAlive();
        // A full temporary folder is told now, not after every row.
        if ((r & 1023) == 1023)
            book.checkRowFile();
        if (!progress.advance(r + 1) || !grid)
            throw ExportCancelled{};
    }
    return {cut, book.rowsDone(rows)};
}

// Closes the workbook on a thread of its own (packing a long sheet takes
// seconds) while the event loop turns: the progress keeps painting and its
// "取消" is heard. A cancel cannot stop the library; the file is dropped
// once it is done. Throws AppError when the workbook is not whole.
void closeWorkbook(Workbook& book, const SheetShape& shape, qint64 rowBytes, const QString& path,
                   ProgressTask& progress, StagedFile& staged, bool withInput)
{
    progress.setLabel(QStringLiteral("正在保存Excel文件…"));
    progress.onCancel([&progress] { progress.setLabel(QStringLiteral("正在取消…")); });
    if (progress.cancelled())
        throw ExportCancelled{};
    const QString tmpDir = book.tmpDir();
    // The packing copies the rows there once more: a folder without the room
    // is said now, with its cause, rather than found cut afterwards.
    const qint64 left = freeBytes(tmpDir);
    if (left >= 0 && left < rowBytes + kPackingRoom)
        throw AppError(QStringLiteral("临时文件夹“%1”没有保存Excel文件所需的空间：%2").arg(tmpDir, systemCause(ENOSPC)));
    QPromise<QString> packing;  // what went wrong; empty when nothing did
    QFutureWatcher<QString> watcher;
    QEventLoop loop;
    QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
    watcher.setFuture(packing.future());
    struct Joined {
        std::thread t;
        ~Joined()
        {
            if (t.joinable())
                t.join();
        }
    } worker{std::thread([&, packing = std::move(packing)]() mutable {
        packing.start();
        QString failure;
        try {
            if (const auto& hook = packingHook())
                hook();
            const lxw_error e = book.close();
            failure = e != LXW_NO_ERROR ? QStringLiteral("保存Excel文件失败：")
                                              + xlsxError(e, QFileInfo(path).absolutePath(), tmpDir, QFileInfo(path).size())
                                        : packedWhole(path, shape, rowBytes, tmpDir);
        } catch (const std::exception& e) {
            failure = QString::fromLocal8Bit(e.what());
        }
        packing.addResult(failure);
        packing.finish();
    })};
    // The rows are on the disk: the lock, and the touches for a sweep that
    // cannot see it, keep the file while the library packs it.
    QTimer touch;
    QObject::connect(&touch, &QTimer::timeout, [&staged] { staged.keepAlive(); });
    touch.start(1000);
    if (!watcher.isFinished())
        loop.exec(withInput ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
    worker.t.join();
    if (progress.cancelled())
        throw ExportCancelled{};
    const QString failure = watcher.future().result();
    if (!failure.isEmpty())
        throw AppError(failure);
}

}  // namespace

bool exportGrid(AppContext& ctx, QWidget* parent, QTableView* grid, bool fromFirstColumn, const QString& defaultName,
                int maxDataRows)
{
    if (!grid || !grid->model())
        return false;
    // Every row of a paged list counts, also those not read yet: they are
    // read as the export reaches them.
    QAbstractItemModel* model = grid->model();
    const int total = model->rowCount();
    if (total <= 0)
        return false;  // nothing to hand over

    int rows = total;
    if (total > maxDataRows) {
        if (!ctx.prompter->ask(
                QStringLiteral("需要导出的数据过大，Excel最大只能容纳%1行，只能导出前%2行数据，是否还要继续？")
                    .arg(qint64(maxDataRows) + 1)
                    .arg(maxDataRows)))
            return false;
        rows = maxDataRows;
    }

    // Visible columns in the order the grid shows them; hidden ones close up.
    QVector<int> columns;
    const QHeaderView* header = grid->horizontalHeader();
    for (int v = 0; v < model->columnCount(); ++v) {
        const int logical = header->logicalIndex(v);
        if (logical < 0 || grid->isColumnHidden(logical))
            continue;
        if (logical == 0 && !fromFirstColumn)
            continue;
        columns.push_back(logical);
    }
    if (columns.isEmpty())
        return false;

    const auto chosen = ctx.files->saveFile(parent, QStringLiteral("导出Excel"), defaultName,
                                            QStringLiteral("Excel文件 (*.xlsx)"));
    if (!chosen || chosen->trimmed().isEmpty())
        return true;
    const QString target = QFileInfo(withXlsxSuffix(chosen->trimmed())).absoluteFilePath();
    const QFileInfo ti(target);
    if (ti.exists()) {
        if (ti.isDir()) {
            ctx.prompter->error(QStringLiteral("“%1”是一个文件夹，不能保存为Excel文件。").arg(target));
            return false;
        }
        if (!ctx.prompter->ask(QStringLiteral("该文件已经存在，要覆盖吗？")))
            return false;
    }

    // Written beside the target under a temporary name, then renamed, so a
    // failed export leaves any existing file as it was.
    int cut = 0;
    try {
        WaitCursor wait;
        const qint64 steps = qint64(rows) + closingShare(rows);
        const auto progress = startProgress(ctx, parent, QStringLiteral("导出Excel"),
                                            QStringLiteral("正在导出%1行数据…").arg(rows), steps, true);
        // A long export turns the event loop as it goes, behind its modal
        // progress shown before the first row is read; a short one is over
        // within a frame and takes no input.
        auto* paged = qobject_cast<DataGrid*>(grid);
        const bool turnsLoop = (paged && !paged->hasAllRows()) || qint64(rows) * columns.size() > kShowAtOnceCells;
        if (turnsLoop)
            progress->showNow();
        // One folder for the rows, the packing's copies, the room they need
        // and the twin, named in whatever goes wrong there.
        const QString tmpDir = workbookTempFolder();
        StagedFile staged(target);
        {
            Workbook book(staged.path(), qint64(rows) * columns.size(), tmpDir);
            const SheetShape shape{columnWidths(grid, columns), rows};
            const auto [cutCells, rowBytes] = writeRows(book, grid, columns, shape, *progress, staged, turnsLoop);
            cut = cutCells;
            closeWorkbook(book, shape, rowBytes, staged.path(), *progress, staged, turnsLoop);
        }
        if (!progress->advance(steps) || progress->cancelled())
            throw ExportCancelled{};
        staged.commit();
    } catch (const ExportCancelled&) {
        return false;
    } catch (const std::exception& e) {
        const auto* app = dynamic_cast<const AppError*>(&e);
        ctx.prompter->error(QStringLiteral("导出Excel失败：")
                            + (app ? app->message() : QString::fromLocal8Bit(e.what())));
        return false;
    }

    if (cut > 0)
        ctx.prompter->message(
            QStringLiteral("有%1个单元格的内容超过Excel单元格的上限%2个字符，已截断。").arg(cut).arg(kMaxCellChars));
    // Where the file went is always said; the spreadsheet program opens it when there is one.
    if (ctx.desktop->open(target))
        ctx.prompter->information(QStringLiteral("文件已保存到“%1”。").arg(target), QStringLiteral("提示"));
    else
        ctx.prompter->message(QStringLiteral("文件已保存到“%1”，但无法用默认程序打开。").arg(target));
    return true;
}

}  // namespace detail

}  // namespace lk
