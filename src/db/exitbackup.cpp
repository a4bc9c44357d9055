#include "db/exitbackup.h"
#include "db/tdbhouse.h"
#include "base/paths.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace lk {

QString exitBackup(const QString& databaseFile, const QString& backupFolder, const QDateTime& now,
                   const QByteArray& key)
{
    if (backupFolder.trimmed().isEmpty() || !QFileInfo::exists(databaseFile))
        return QString();
    // A folder set without its full path lies in the program folder, not in
    // whatever folder the program happened to be started from.
    const QString folder = QDir(programFolder()).absoluteFilePath(backupFolder);
    QDir dir(folder);
    if (!dir.exists() && !QDir().mkdir(folder))  // one level, as the folder setting names it
        return QString();
    const QString target = dir.filePath(now.toString(QStringLiteral("yyyyMMddHH"))
                                        + QFileInfo(databaseFile).fileName());
    // The hour's copy is replaced only by one that opens and passes a check.
    const auto sound = [&](const QString& part) {
        return QFileInfo(part).size() == QFileInfo(databaseFile).size() && Tdbhouse::isSoundFile(part, key);
    };
    if (!copyFileSafely(databaseFile, target, sound))
        return QString();
    return target;
}

}  // namespace lk
