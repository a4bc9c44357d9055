#pragma once
#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace lk {

// Copies the closed database into the backup folder as yyyymmddhh + file
// name, one copy per hour; a folder without its full path lies in the
// program folder. The copy goes to a temporary name first, is flushed to the
// disk and then replaces the hour's file, and only when the copy opens with
// the key and passes a quick check, so a failed or broken copy, or a power
// cut, never replaces a good one.
// Returns the file written, or "" when nothing was written.
QString exitBackup(const QString& databaseFile, const QString& backupFolder, const QDateTime& now,
                   const QByteArray& key);

}  // namespace lk
