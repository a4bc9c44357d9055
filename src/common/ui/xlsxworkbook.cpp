#include "common/ui/xlsxworkbook.h"
#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstdio>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <utility>

namespace lk::detail {

qint64 freeBytes(const QString& folder)
{
    struct statvfs fs {};
    if (::statvfs(QFile::encodeName(folder).constData(), &fs) != 0)
        return -1;
    return qint64(quint64(fs.f_bavail) * fs.f_frsize);
}

int writeCause(const QString& folder)
{
    const qint64 left = freeBytes(folder);
    return left >= 0 && left < kPackingRoom ? ENOSPC : EIO;
}

QString xlsxError(lxw_error e, const QString& folder)
{
    switch (e) {
    case LXW_ERROR_MEMORY_MALLOC_FAILED:
        return systemCause(ENOMEM);
    case LXW_ERROR_CREATING_XLSX_FILE:
    case LXW_ERROR_CREATING_TMPFILE:
    case LXW_ERROR_READING_TMPFILE:
    case LXW_ERROR_ZIP_FILE_OPERATION:
    case LXW_ERROR_ZIP_PARAMETER_ERROR:
    case LXW_ERROR_ZIP_BAD_ZIP_FILE:
    case LXW_ERROR_ZIP_INTERNAL_ERROR:
    case LXW_ERROR_ZIP_FILE_ADD:
    case LXW_ERROR_ZIP_CLOSE:
        return QStringLiteral("写入“%1”时出错：%2").arg(folder, systemCause(writeCause(folder)));
    default:
        return QStringLiteral("Excel文件库出错（%1）").arg(int(e));
    }
}

Workbook::Workbook(const QString& path, qint64 cells) : m_tmpDir(QDir::tempPath())
{
    const QByteArray tmpDir = QFile::encodeName(m_tmpDir);
    lxw_workbook_options opt{};
    opt.constant_memory = LXW_TRUE;  // rows go to disk as they are written
    opt.tmpdir = const_cast<char*>(tmpDir.constData());
    opt.use_zip64 = cells > 4000000 ? LXW_TRUE : LXW_FALSE;
    errno = 0;
    m_wb = workbook_new_opt(QFile::encodeName(path).constData(), &opt);
    if (m_wb) {
        sheet = workbook_add_worksheet(m_wb, nullptr);
        text = workbook_add_format(m_wb);
    }
    if (!m_wb || !sheet || !text || !sheet->optimize_tmpfile) {
        const int cause = errno != 0 ? errno : writeCause(m_tmpDir);
        drop();
        throw AppError(QStringLiteral("无法在临时文件夹“%1”中创建文件：%2").arg(m_tmpDir, systemCause(cause)));
    }
    format_set_num_format_index(text, 49);  // built-in "@" (text)
}

Workbook::~Workbook()
{
    drop();
}

void Workbook::setColumns(const QVector<double>& widths)
{
    for (int i = 0; i < widths.size(); ++i)
        worksheet_set_column(sheet, lxw_col_t(i), lxw_col_t(i), widths[i], text);
}

void Workbook::put(int r, int c, const char* utf8)
{
    check(worksheet_write_string(sheet, lxw_row_t(r), lxw_col_t(c), utf8, text));
}

void Workbook::blank(int r, int c)
{
    check(worksheet_write_blank(sheet, lxw_row_t(r), lxw_col_t(c), text));
}

void Workbook::checkRowFile() const
{
    if (std::ferror(sheet->optimize_tmpfile))
        throw rowFileFailed(writeCause(m_tmpDir));
}

qint64 Workbook::rowsDone(int lastRow)
{
    lxw_worksheet_write_single_row(sheet);
    FILE* rows = sheet->optimize_tmpfile;
    errno = 0;
    if (std::fflush(rows) != 0)
        throw rowFileFailed(errno != 0 ? errno : writeCause(m_tmpDir));
    checkRowFile();
    struct stat st {};
    const long written = std::ftell(rows);
    if (written < 0 || ::fstat(::fileno(rows), &st) != 0)
        throw rowFileFailed(errno);
    if (qint64(st.st_size) != qint64(written))
        throw rowFileFailed(writeCause(m_tmpDir));
    if (sheet->dim_rowmin != 0 || sheet->dim_rowmax != lxw_row_t(lastRow))
        throw AppError(QStringLiteral("Excel工作表只写入了%1行，应有%2行。")
                           .arg(sheet->dim_rowmin == LXW_ROW_MAX ? 0 : qint64(sheet->dim_rowmax) + 1)
                           .arg(qint64(lastRow) + 1));
    return qint64(written);
}

lxw_error Workbook::close()
{
    lxw_workbook* wb = std::exchange(m_wb, nullptr);
    return workbook_close(wb);
}

void Workbook::drop()
{
    if (!m_wb)
        return;
    if (sheet && sheet->optimize_tmpfile) {
        std::fclose(sheet->optimize_tmpfile);
        sheet->optimize_tmpfile = nullptr;
    }
    lxw_workbook_free(std::exchange(m_wb, nullptr));
}

AppError Workbook::rowFileFailed(int cause) const
{
    return AppError(QStringLiteral("无法写入临时文件夹“%1”：%2").arg(m_tmpDir, systemCause(cause)));
}

void Workbook::check(lxw_error e)
{
    if (e != LXW_NO_ERROR)
        throw AppError(QStringLiteral("写入Excel单元格失败（%1）").arg(int(e)));
}

}  // namespace lk::detail
