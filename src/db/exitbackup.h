#pragma once
#include <QDateTime>
#include <QString>

namespace lk {

// Copies the closed database into the backup folder as yyyymmddhh + file
// name, one copy per hour. The copy goes to a temporary name first and then
// replaces the hour's file, so a failed copy never damages the last good one.
// Returns the file written, or "" when nothing was written.
QString exitBackup(const QString& databaseFile, const QString& backupFolder, const QDateTime& now);

} // namespace lk
