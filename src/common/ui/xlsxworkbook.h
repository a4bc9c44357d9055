#pragma once
// A workbook written through libxlsxwriter in its constant-memory mode, with
// every write into its temporary row file looked at.
#include "base/errors.h"
#include <QString>
#include <QStringList>
#include <QVector>
#include <xlsxwriter.h>

namespace lk::detail {

// Room left for this program in `folder`; -1 when unknown.
qint64 freeBytes(const QString& folder);

// What the packing needs in the temporary folder beside a copy of the rows:
// the workbook's other parts and the sheet's own lines.
constexpr qint64 kPackingRoom = 256 * 1024;

// What a write into `folder` that failed without its errno most likely met:
// a file at the process's file-size limit met that limit, else a folder
// with no room left is full.
int writeCause(const QString& folder, qint64 fileBytes = -1);

// The process's file-size limit (ulimit -f) in bytes; -1 when there is none.
qint64 fileSizeLimit();

// The folder a workbook's rows and the packing's copies wait in, chosen once
// for an export: $TMPDIR when it takes files, else the first of `fallbacks`
// that does (the library itself would fall back to /tmp, then to the
// working folder, and say nothing). Throws AppError naming every folder
// tried and why it takes no file.
QString workbookTempFolder(const QStringList& fallbacks = {QStringLiteral("/tmp")});

// The library's own words are English; the clerk gets what it means.
// `folder` is the workbook's, holding `fileBytes` of it when it failed.
QString xlsxError(lxw_error e, const QString& folder, const QString& tmpDir, qint64 fileBytes);

// A workbook being written; one never closed is freed without writing
// anything. Its rows go to a file in the temporary folder `tmpDir` as they
// are written (the library's constant-memory mode), and the library looks at
// none of its writes there: rowsDone() and the check after packing do.
class Workbook {
public:
    Workbook(const QString& path, qint64 cells, const QString& tmpDir);
    ~Workbook();
    Workbook(const Workbook&) = delete;
    Workbook& operator=(const Workbook&) = delete;

    QString tmpDir() const { return m_tmpDir; }

    void setColumns(const QVector<double>& widths);
    void put(int r, int c, const char* utf8);
    void blank(int r, int c);

    // Throws when a write into the row file has failed so far.
    void checkRowFile() const;

    // Once every row is written: the last one goes into the row file too,
    // and the file must hold every byte written into it and the sheet every
    // row asked for. Returns the bytes the file holds.
    qint64 rowsDone(int lastRow);

    // Packs and writes the file: the library alone, so that it may run on a
    // thread of its own. The workbook is gone after it.
    lxw_error close();

    lxw_worksheet* sheet = nullptr;
    lxw_format* text = nullptr;

private:
    // A workbook never written is freed without writing it. The library
    // leaves open the file its constant-memory sheet keeps the rows in.
    void drop();
    AppError rowFileFailed(int cause) const;
    bool inTmpDir(FILE* file) const;
    qint64 rowFileBytes() const;
    static void check(lxw_error e);

    QString m_tmpDir;
    lxw_workbook* m_wb = nullptr;
};

// What a sheet is made of apart from its rows' cells.
struct SheetShape {
    QVector<double> widths;  // one per column
    int lastRow = 0;         // from 0: the header row
};

}  // namespace lk::detail
