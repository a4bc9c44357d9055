/*
 * Writes a one-sheet workbook through libxlsxwriter and turns the library's silent or vague write
 * failures into messages that name the folder and the cause. The constructor opens the row file,
 * setColumns(), put() and blank() fill the sheet, rowsDone() checks that the row file is complete,
 * and close() packs it. That order matters, since close() gives up the workbook and the sheet must
 * not be used afterwards. Where no errno is to be had, writeCause() infers one from the file-size
 * limit and the free space.
 */
#include "common/ui/xlsxworkbook.h"
#include "base/paths.h"
#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <QFileInfo>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <sys/statvfs.h>
#include <utility>

namespace lk::detail {

qint64 freeBytes(const QString& folder)
{
    struct statvfs fs {};
    if (::statvfs(QFile::encodeName(folder).constData(), &fs) != 0)
        return -1;
    // f_bavail counts what an unprivileged process may still use, in units of f_frsize: 1000 units
    // of 4096 bytes give 4096000. Widening first avoids a 32-bit product.
    return qint64(quint64(fs.f_bavail) * fs.f_frsize);
}

qint64 fileSizeLimit()
{
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return -1;
    return qint64(limit.rlim_cur);
}

int writeCause(const QString& folder, qint64 fileBytes)
{
    const qint64 limit = fileSizeLimit();
    // An unknown size stays at -1 and so never matches a limit, which is 0 or more here.
    if (limit >= 0 && fileBytes >= limit)
        return EFBIG;
    const qint64 left = freeBytes(folder);
    // With kPackingRoom at 262144 bytes, 200000 bytes free reads as ENOSPC and 300000 as EIO; an
    // unknown amount of space, -1, is EIO too.
    return left >= 0 && left < kPackingRoom ? ENOSPC : EIO;
}

QString workbookTempFolder(const QStringList& fallbacks)
{
    QStringList tried;
    QStringList candidates;
    const QString env = qEnvironmentVariable("TMPDIR");
    if (!env.isEmpty())
        candidates << env;
    candidates << fallbacks;
    for (const QString& folder : candidates) {
        // The folder as the clerk would find it; a missing one as it was named.
        const QString canonical = QFileInfo(folder).canonicalFilePath();
        const QString shown = canonical.isEmpty() ? QDir::cleanPath(QFileInfo(folder).absoluteFilePath()) : canonical;
        const int err = folderWriteError(shown);
        if (err == 0)
            return shown;
        tried << QStringLiteral("“%1”：%2").arg(shown, systemCause(err));
    }
    throw AppError(QStringLiteral("没有可以写入文件的临时文件夹（%1）").arg(tried.join(QStringLiteral("；"))));
}

QString xlsxError(lxw_error e, const QString& folder, const QString& tmpDir, qint64 fileBytes)
{
    switch (e) {
    case LXW_ERROR_MEMORY_MALLOC_FAILED:
        return systemCause(ENOMEM);
    case LXW_ERROR_CREATING_TMPFILE:
    case LXW_ERROR_READING_TMPFILE:
        return QStringLiteral("写入临时文件夹“%1”时出错：%2").arg(tmpDir, systemCause(writeCause(tmpDir)));
    case LXW_ERROR_CREATING_XLSX_FILE:
    case LXW_ERROR_ZIP_FILE_OPERATION:
    case LXW_ERROR_ZIP_PARAMETER_ERROR:
    case LXW_ERROR_ZIP_BAD_ZIP_FILE:
    case LXW_ERROR_ZIP_INTERNAL_ERROR:
    case LXW_ERROR_ZIP_FILE_ADD:
    case LXW_ERROR_ZIP_CLOSE:
        return QStringLiteral("写入“%1”时出错：%2").arg(folder, systemCause(writeCause(folder, fileBytes)));
    default:
        return QStringLiteral("Excel文件库出错（%1）").arg(int(e));
    }
}

Workbook::Workbook(const QString& path, qint64 cells, const QString& tmpDir) : m_tmpDir(tmpDir)
{
    const QByteArray folder = QFile::encodeName(m_tmpDir);
    lxw_workbook_options opt{};
    opt.constant_memory = LXW_TRUE;  // rows go to disk as they are written
    // The options only borrow this pointer, so folder has to live until workbook_new_opt() has
    // returned.
    opt.tmpdir = const_cast<char*>(folder.constData());
    opt.use_zip64 = cells > 4000000 ? LXW_TRUE : LXW_FALSE;
    errno = 0;
    m_wb = workbook_new_opt(QFile::encodeName(path).constData(), &opt);
    if (m_wb) {
        sheet = workbook_add_worksheet(m_wb, nullptr);
        text = workbook_add_format(m_wb);
    }
    // The library makes its row file in another folder when it cannot in
    // this one, unsaid: rows found elsewhere are as good as none.
    const bool elsewhere = sheet && sheet->optimize_tmpfile && !inTmpDir(sheet->optimize_tmpfile);
    if (!m_wb || !sheet || !text || !sheet->optimize_tmpfile || elsewhere) {
        // The library's own errno may be that of a folder it tried later.
        const int probed = elsewhere ? folderWriteError(m_tmpDir) : 0;
        // Worked out before drop(), whose fclose() may overwrite errno.
        const int cause = probed != 0 ? probed : errno != 0 ? errno : writeCause(m_tmpDir);
        // A throwing constructor runs no destructor, so the half-made workbook is freed here.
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
    // The column format covers cells that are never written, so they are text as well.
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

bool Workbook::inTmpDir(FILE* file) const
{
    char link[4096];
    const QByteArray fd = "/proc/self/fd/" + QByteArray::number(::fileno(file));
    const ssize_t n = ::readlink(fd.constData(), link, sizeof link - 1);
    if (n <= 0)
        return true;  // no /proc: the folder was seen to take files just before
    const QString path = QFile::decodeName(QByteArray(link, n));
    // The link shows the resolved path, so m_tmpDir is resolved as well before comparing. A
    // deleted file's link ends in " (deleted)", which touches its name and not its folder.
    return QFileInfo(path).absolutePath() == QFileInfo(m_tmpDir).canonicalFilePath();
}

qint64 Workbook::rowFileBytes() const
{
    struct stat st {};
    return ::fstat(::fileno(sheet->optimize_tmpfile), &st) == 0 ? qint64(st.st_size) : -1;
}

void Workbook::checkRowFile() const
{
    if (std::ferror(sheet->optimize_tmpfile))
        throw rowFileFailed(writeCause(m_tmpDir, rowFileBytes()));
}

qint64 Workbook::rowsDone(int lastRow)
{
    // In constant-memory mode a row is written out only when a later one begins; nothing follows
    // the last row, so it is pushed out by hand.
    lxw_worksheet_write_single_row(sheet);
    FILE* rows = sheet->optimize_tmpfile;
    errno = 0;
    if (std::fflush(rows) != 0)
        throw rowFileFailed(errno != 0 ? errno : writeCause(m_tmpDir, rowFileBytes()));
    checkRowFile();
    struct stat st {};
    const long written = std::ftell(rows);
    if (written < 0 || ::fstat(::fileno(rows), &st) != 0)
        throw rowFileFailed(errno);
    // ftell() tells how far the program has written, fstat() what the file really holds; a shorter
    // file lost bytes.
    if (qint64(st.st_size) != qint64(written))
        throw rowFileFailed(writeCause(m_tmpDir, qint64(st.st_size)));
    // Rows count from 0, so lastRow 9 means 10 rows. dim_rowmin still at LXW_ROW_MAX means that no
    // cell was written, reported as 0 rows.
    if (sheet->dim_rowmin != 0 || sheet->dim_rowmax != lxw_row_t(lastRow))
        throw AppError(QStringLiteral("Excel工作表只写入了%1行，应有%2行。")
                           .arg(sheet->dim_rowmin == LXW_ROW_MAX ? 0 : qint64(sheet->dim_rowmax) + 1)
                           .arg(qint64(lastRow) + 1));
    return qint64(written);
}

lxw_error Workbook::close()
{
    // Cleared first, because workbook_close() frees the workbook even when it fails; the
    // destructor then finds nothing to free again.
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
