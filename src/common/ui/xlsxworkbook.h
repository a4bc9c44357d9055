#pragma once
// A workbook written through libxlsxwriter in its constant-memory mode, with
// every write into its temporary row file looked at.
#include "base/errors.h"
#include <QString>
#include <QVector>
#include <xlsxwriter.h>

namespace lk::detail {

// Room left for this program in `folder`; -1 when unknown.
qint64 freeBytes(const QString& folder);

// What the packing needs in the temporary folder beside a copy of the rows:
// the workbook's other parts and the sheet's own lines.
constexpr qint64 kPackingRoom = 256 * 1024;

// What a write into `folder` that failed without its errno most likely met.
int writeCause(const QString& folder);

// The library's own words are English; the clerk gets what it means.
QString xlsxError(lxw_error e, const QString& folder);

// A workbook being written; one never closed is freed without writing
// anything. Its rows go to a file in the temporary folder as they are
// written (the library's constant-memory mode), and the library looks at
// none of its writes there: rowsDone() and the check after packing do.
class Workbook {
public:
    Workbook(const QString& path, qint64 cells);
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
