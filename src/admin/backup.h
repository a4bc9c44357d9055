#pragma once
// Manual backup of the database file and restore from such a copy.
#include <QString>
#include <QStringList>

namespace lk {
class ProgressTask;
class Tdbhouse;
}

namespace lk::backup {

QString defaultBackupFolder();  // backup/ in the program folder

enum class BackupOutcome {
    Done,
    FolderMissing,  // "路径不存在，不能备份！"
    WrongFolder,    // "备份路径不对，不能备份！" (program or data folder)
    CopyFailed,     // "数据备份出错，请确定退出了所有应用程序！"
};
struct BackupResult {
    BackupOutcome outcome;
    QString file;  // the copy written
};
QString message(BackupOutcome o);

// Copies the database into `folder` under its own file name, replacing an
// older copy there. The folder is created (one level) when missing. The copy
// goes to a temporary name, is flushed to the disk and renamed when complete;
// the connection is closed meanwhile and always opened again.
BackupResult backupDatabase(Tdbhouse& db, const QString& folder);

enum class RestoreOutcome {
    Done,        // "数据已经恢复!"
    NotAllowed,  // only the super operator restores
    Missing,     // "以前备份的路径或文件找不到,不能恢复！"
    LiveFile,    // "以前备份的路径或文件不对，不能备份！"
    NotABackup,  // not a database of this program with this key
    Failed,      // "出错!系统恢复数据时,…"; the old data stays
};
QString message(RestoreOutcome o);

// The safety copy of the live file a restore leaves behind.
QString safetyCopyFile(const Tdbhouse& db);

// Removes what a copy cut off by a crash or power cut left behind: the copy
// a restore had taken aside, a new database a first start was making, and
// part files of copies of the database in its folder and in the backup
// folders. Run before the database is opened.
void removeLeftovers(const QString& databaseFile, const QStringList& backupFolders);

// Replaces the live database by the copy in `file`: the copy is taken aside,
// opened with the database key, checked (integrity and tables), the live file
// is kept as a safety copy, the files are swapped and the connection reopened.
// On any failure the old data stays and the connection is open again.
// Throws pinyinorder::Missing (nothing changed) when the copy's indexes in
// the pinyin order cannot be brought to this program's order. `progress` counts to kRestoreSteps through the copies and the check; it is
// never cancelled midway (the swap is all or nothing).
constexpr int kRestoreSteps = 1000;
RestoreOutcome restoreDatabase(Tdbhouse& db, const QString& file, ProgressTask* progress = nullptr);

}  // namespace lk::backup
