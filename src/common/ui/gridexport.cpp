#include "common/ui/gridexport.h"
#include "common/ui/gridview.h"
#include <algorithm>
#include "db/tdbhouse.h"
#include "base/errors.h"
#include "base/services.h"
#include "base/text.h"
#include <QAbstractProxyModel>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QTableView>
#include <QTemporaryFile>
#include <filesystem>
#include <system_error>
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

namespace {

constexpr int kMaxCellChars = 32767;  // what one spreadsheet cell holds

struct WaitCursor {
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

// Reads a cell as the grid's data set holds it: the raw field of a
// ResultModel (so a null stays null), else what the model shows.
class CellReader {
public:
    explicit CellReader(QAbstractItemModel* model) : m_model(model)
    {
        QAbstractItemModel* m = model;
        while (auto* proxy = qobject_cast<QAbstractProxyModel*>(m)) {
            m_proxies.push_back(proxy);
            m = proxy->sourceModel();
        }
        m_source = qobject_cast<ResultModel*>(m);
        if (m_source && m_source->result()) {
            for (int c = 0; c < m_source->columnCount(); ++c)
                m_fieldIndex.push_back(m_source->result()->column(m_source->fieldAt(c)));
        }
    }

    // nullopt for a null field.
    std::optional<QString> text(int row, int column) const
    {
        QModelIndex idx = m_model->index(row, column);
        for (QAbstractProxyModel* p : m_proxies)
            idx = p->mapToSource(idx);
        if (m_source && idx.isValid() && m_source->result()) {
            if (idx.column() == 0)
                return QString::number(row + 1);  // numbered as shown
            const int f = m_fieldIndex.value(idx.column(), -1);
            if (f < 0)
                return std::nullopt;
            const QVariant& v = m_source->result()->rows[idx.row()][f];
            if (v.isNull())
                return std::nullopt;
            return valueToString(v);
        }
        const QVariant v = idx.isValid() ? idx.data(Qt::DisplayRole) : QVariant();
        if (!v.isValid() || v.isNull())
            return std::nullopt;
        switch (v.typeId()) {
        case QMetaType::Double:
        case QMetaType::Float:
            return fmtNum(v.toDouble());
        case QMetaType::QDate:
            return fmtDate(v.toDate());
        case QMetaType::QDateTime:
            return fmtDateTime(v.toDateTime());
        default:
            return v.toString();
        }
    }

private:
    QAbstractItemModel* m_model;
    QVector<QAbstractProxyModel*> m_proxies;
    ResultModel* m_source = nullptr;
    QVector<int> m_fieldIndex;
};

QString withXlsxSuffix(QString name)
{
    if (name.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive))
        return name;
    if (name.endsWith(QStringLiteral(".xls"), Qt::CaseInsensitive))
        return name + QLatin1Char('x');
    return name + QStringLiteral(".xlsx");
}

// The clerk's "取消": the file under its temporary name is removed.
struct ExportCancelled {};

// Share of the progress bar that closing the workbook (packing the sheet)
// takes, after the rows.
qint64 closingShare(int rows)
{
    return rows / 10 + 1;
}

QString xlsxError(lxw_error e)
{
    return QString::fromUtf8(lxw_strerror(e));
}

// Writes the workbook to path. Throws AppError when the library refuses.
// Returns the number of cells cut at the cell limit.
// Throws ExportCancelled when the clerk cancels.
int writeWorkbook(const QString& path, QTableView* grid, const QVector<int>& columns, int rows, ProgressTask& progress)
{
    QAbstractItemModel* model = grid->model();
    const QByteArray tmpDir = QFile::encodeName(QDir::tempPath());
    lxw_workbook_options opt{};
    opt.constant_memory = LXW_TRUE;  // rows go to disk as they are written
    opt.tmpdir = const_cast<char*>(tmpDir.constData());
    opt.use_zip64 = qint64(rows) * columns.size() > 4000000 ? LXW_TRUE : LXW_FALSE;
    lxw_workbook* wb = workbook_new_opt(QFile::encodeName(path).constData(), &opt);
    if (!wb)
        throw AppError(QStringLiteral("无法创建Excel文件。"));
    struct Closer {
        lxw_workbook* wb;
        bool closed = false;
        ~Closer()
        {
            if (!closed)
                workbook_close(wb);
        }
    } closer{wb};

    lxw_worksheet* ws = workbook_add_worksheet(wb, nullptr);
    lxw_format* textFmt = workbook_add_format(wb);
    if (!ws || !textFmt)
        throw AppError(QStringLiteral("无法创建Excel工作表。"));
    format_set_num_format_index(textFmt, 49);  // built-in "@" (text)

    const int charPx = qMax(1, grid->fontMetrics().averageCharWidth());
    // Excel counts a Chinese character as two narrow ones.
    const auto units = [](const QString& text) {
        double n = 0;
        for (const QChar c : text)
            n += c.unicode() >= 0x2E80 ? 2.2 : 1.1;
        return n;
    };
    for (int i = 0; i < columns.size(); ++i) {
        const QString head = model->headerData(columns[i], Qt::Horizontal, Qt::DisplayRole).toString();
        const double width = qBound(4.0, std::max(double(grid->columnWidth(columns[i])) / charPx + 1, units(head) + 2),
                                    100.0);
        worksheet_set_column(ws, lxw_col_t(i), lxw_col_t(i), width, textFmt);
    }

    int cut = 0;
    auto put = [&](int r, int c, const std::optional<QString>& value) {
        lxw_error e;
        if (!value || value->isEmpty()) {
            e = worksheet_write_blank(ws, lxw_row_t(r), lxw_col_t(c), textFmt);
        } else {
            QString s = *value;
            if (s.size() > kMaxCellChars) {
                s.truncate(kMaxCellChars);
                ++cut;
            }
            e = worksheet_write_string(ws, lxw_row_t(r), lxw_col_t(c), s.toUtf8().constData(), textFmt);
        }
        if (e != LXW_NO_ERROR)
            throw AppError(QStringLiteral("写入Excel单元格失败：%1").arg(xlsxError(e)));
    };

    for (int i = 0; i < columns.size(); ++i)
        put(0, i, model->headerData(columns[i], Qt::Horizontal, Qt::DisplayRole).toString());

    const CellReader reader(model);
    for (int r = 0; r < rows; ++r) {
        for (int i = 0; i < columns.size(); ++i)
            put(r + 1, i, reader.text(r, columns[i]));
        if (!progress.advance(r + 1))
            throw ExportCancelled{};
    }

    progress.setLabel(QStringLiteral("正在保存Excel文件…"));
    closer.closed = true;
    const lxw_error e = workbook_close(wb);
    if (e != LXW_NO_ERROR)
        throw AppError(QStringLiteral("保存Excel文件失败：%1").arg(xlsxError(e)));
    return cut;
}

}  // namespace

bool exportGrid(AppContext& ctx, QWidget* parent, QTableView* grid, bool fromFirstColumn, const QString& defaultName,
                int maxDataRows)
{
    if (!grid || !grid->model())
        return false;
    if (auto* paged = qobject_cast<DataGrid*>(grid))
        paged->readAllRows();  // every row, not the first page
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
    QString tmpName;
    int cut = 0;
    try {
        WaitCursor wait;
        const qint64 steps = qint64(rows) + closingShare(rows);
        const auto progress = startProgress(ctx, parent, QStringLiteral("导出Excel"),
                                            QStringLiteral("正在导出%1行数据…").arg(rows), steps, true);
        {
            QTemporaryFile tmp(ti.absolutePath() + QStringLiteral("/.") + ti.completeBaseName()
                               + QStringLiteral(".XXXXXX.tmp"));
            tmp.setAutoRemove(false);
            if (!tmp.open())
                throw AppError(QStringLiteral("无法在“%1”中创建文件：%2").arg(ti.absolutePath(), tmp.errorString()));
            tmpName = tmp.fileName();
            tmp.close();
        }
        cut = writeWorkbook(tmpName, grid, columns, rows, *progress);
        if (!progress->advance(steps) || progress->cancelled())
            throw ExportCancelled{};
        // The temporary file is private; the export gets the usual rights.
        QFile::setPermissions(tmpName, ti.exists() ? ti.permissions()
                                                   : QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                         | QFileDevice::ReadGroup | QFileDevice::ReadOther);
        std::error_code ec;
        std::filesystem::rename(std::filesystem::path(QFile::encodeName(tmpName).toStdString()),
                                std::filesystem::path(QFile::encodeName(target).toStdString()), ec);
        if (ec)
            throw AppError(QStringLiteral("无法保存文件“%1”：%2").arg(target, QString::fromLocal8Bit(ec.message())));
        tmpName.clear();
    } catch (const ExportCancelled&) {
        if (!tmpName.isEmpty())
            QFile::remove(tmpName);
        return false;
    } catch (const std::exception& e) {
        if (!tmpName.isEmpty())
            QFile::remove(tmpName);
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
