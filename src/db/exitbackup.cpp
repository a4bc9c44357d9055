#include "db/exitbackup.h"
#include "db/tdbhouse.h"
#include "base/paths.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>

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
    const QString temp = target + QStringLiteral(".part");
    QFile::remove(temp);
    if (!QFile::copy(databaseFile, temp)) {
        QFile::remove(temp);
        return QString();
    }
    if (QFileInfo(temp).size() != QFileInfo(databaseFile).size() || !Tdbhouse::isSoundFile(temp, key)
        || std::rename(QFile::encodeName(temp).constData(), QFile::encodeName(target).constData()) != 0) {
        QFile::remove(temp);
        return QString();
    }
    return target;
}

}  // namespace lk
