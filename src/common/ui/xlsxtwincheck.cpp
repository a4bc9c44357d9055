#include "common/ui/xlsxtwincheck.h"
#include "common/ui/zipparts.h"
#include <QTemporaryFile>
#include <cerrno>

namespace lk::detail {

QString packedWhole(const QString& path, const SheetShape& shape, qint64 rowBytes, const QString& tmpDir)
{
    // The library has dropped its files by now, and with them the room they
    // took: a copy of the sheet as long as the file-size limit met it, a
    // folder still full says so, any other is most likely full too.
    quint64 sheetBytes = 0;  // the copy the packing made, once the twin tells
    const auto cut = [&tmpDir, &sheetBytes] {
        const int cause = writeCause(tmpDir, qint64(sheetBytes));
        return QStringLiteral("Excel文件没有写完整，临时文件夹“%1”中的文件写入失败：%2")
            .arg(tmpDir, cause == ENOSPC || cause == EFBIG ? systemCause(cause) : QStringLiteral("磁盘可能已满"));
    };
    QTemporaryFile twinFile(tmpDir + QStringLiteral("/lkcheck-XXXXXX.xlsx"));
    if (!twinFile.open())
        return cut();
    twinFile.close();
    qint64 twinRowBytes = 0;
    try {
        Workbook twin(twinFile.fileName(), 0, tmpDir);
        twin.setColumns(shape.widths);
        for (const int r : {0, shape.lastRow})
            for (int c = 0; c < shape.widths.size(); ++c)
                twin.blank(r, c);
        twinRowBytes = twin.rowsDone(shape.lastRow);
        if (twin.close() != LXW_NO_ERROR)
            return cut();
    } catch (const AppError&) {
        return cut();
    }
    const auto packed = zipPartSizes(path);
    const auto expected = zipPartSizes(twinFile.fileName());
    static const QByteArray kSheet = QByteArrayLiteral("xl/worksheets/sheet1.xml");
    if (!expected.count(kSheet))
        return cut();
    sheetBytes = expected.at(kSheet) - quint64(twinRowBytes) + quint64(rowBytes);
    if (packed.empty() || expected.size() != packed.size())
        return cut();
    for (const auto& [part, size] : expected) {
        const auto it = packed.find(part);
        const quint64 want = part == kSheet ? sheetBytes : size;
        if (it == packed.end() || it->second != want)
            return cut();
    }
    return QString();
}

}  // namespace lk::detail
