#include "admin/backup.h"
#include "db/busytick.h"
#include "db/dbfile.h"
#include "db/pinyinorder.h"
#include "db/tdbhouse.h"
#include "db/query.h"
#include "db/values.h"
#include "base/errors.h"
#include "base/paths.h"
#include "base/services.h"
#include "base/text.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

namespace lk::backup {

QString defaultBackupFolder()
{
    return programPath(QStringLiteral("backup"));
}

QString message(BackupOutcome o)
{
    switch (o) {
    case BackupOutcome::Done:
        return QStringLiteral("数据备份完毕");
    case BackupOutcome::FolderMissing:
        return QStringLiteral("路径不存在，不能备份！");
    case BackupOutcome::WrongFolder:
        return QStringLiteral("备份路径不对，不能备份！");
    case BackupOutcome::CopyFailed:
        return QStringLiteral("数据备份出错，请确定退出了所有应用程序！");
    }
    return {};
}

QString message(RestoreOutcome o)
{
    switch (o) {
    case RestoreOutcome::Done:
        return QStringLiteral("数据已经恢复!");
    case RestoreOutcome::NotAllowed:
        return QStringLiteral("只有超级用户才能恢复数据！");
    case RestoreOutcome::Missing:
        return QStringLiteral("以前备份的路径或文件找不到,不能恢复！");
    case RestoreOutcome::LiveFile:
        return QStringLiteral("以前备份的路径或文件不对，不能备份！");
    case RestoreOutcome::NotABackup:
        return QStringLiteral("所选文件不是本系统的备份数据，不能恢复！");
    case RestoreOutcome::Failed:
        return QStringLiteral("出错!系统恢复数据时,应关闭所有数据表,建议您先退出本系统,再登录进行恢复!");
    }
    return {};
}

namespace {

QString canonicalDir(const QString& path)
{
    return QFileInfo(path).canonicalFilePath();
}

bool sameFile(const QString& a, const QString& b)
{
    const QString ca = QFileInfo(a).canonicalFilePath(), cb = QFileInfo(b).canonicalFilePath();
    return !ca.isEmpty() && ca == cb;
}

// A path typed without its folder means one in the program folder, not in
// whatever folder the program happened to be started from.
QString inProgramFolder(const QString& path)
{
    return QDir(programFolder()).absoluteFilePath(path);
}

// Opens the connection again; the caller's data stays reachable.
void reopenQuietly(Tdbhouse& db)
{
    try {
        db.reopen();
    } catch (const std::exception&) {
    }
}

QSet<QString> tablesOf(Tdbhouse& db, const QString& schemaName)
{
    Query q(db, "select name from " + schemaName + ".sqlite_master where type='table'");
    q.open();
    QSet<QString> out;
    for (q.first(); !q.eof(); q.next())
        out.insert(q.asString("name").toLower());
    return out;
}

// Opens the candidate with the live database's key and checks it through.
// Its indexes in the pinyin order are built in this program's order first
// (it is a copy aside): one built in the order of an older program or ICU
// would fail the check, and would have to be built again at the open.
bool isSoundBackup(Tdbhouse& db, const QString& candidate, ProgressTask* progress)
{
    bool ok = false;
    try {
        db.attach(candidate, QStringLiteral("lkcand"));
    } catch (const std::exception&) {
        return false;
    }
    try {
        pinyinorder::rebuildAttached(db, QStringLiteral("lkcand"), progress);
        if (progress)
            progress->setLabel(QStringLiteral("正在检查备份数据…"));
        Query check(db, "pragma lkcand.integrity_check");
        check.open();
        ok = check.recordCount() == 1 && valueToString(check.result()->rows[0][0]) == QLatin1String("ok");
        if (ok) {
            const QSet<QString> have = tablesOf(db, "lkcand");
            for (const QString& t : tablesOf(db, "main"))
                if (!t.startsWith(QLatin1String("sqlite_")) && !have.contains(t))
                    ok = false;
        }
    } catch (const pinyinorder::Missing&) {
        try {
            Query(db, "detach database lkcand").exec();
        } catch (const std::exception&) {
        }
        throw;
    } catch (const std::exception&) {
        ok = false;
    }
    try {
        Query(db, "detach database lkcand").exec();
    } catch (const std::exception&) {
    }
    return ok;
}

}  // namespace

BackupResult backupDatabase(Tdbhouse& db, const QString& folder)
{
    const QString live = db.path();
    QString f = folder.trimmed();
    while (f.size() > 1 && (f.endsWith(QLatin1Char('/')) || f.endsWith(QLatin1Char('\\'))))
        f.chop(1);
    if (f.isEmpty())
        return {BackupOutcome::FolderMissing, {}};
    f = inProgramFolder(f);
    const QFileInfo fi(f);
    if (!fi.exists())
        QDir().mkdir(f);
    if (!QFileInfo(f).isDir())
        return {BackupOutcome::FolderMissing, {}};
    const QString dir = canonicalDir(f);
    const QString liveDir = canonicalDir(QFileInfo(live).absolutePath());
    if (dir == canonicalDir(programFolder()) || dir == liveDir)
        return {BackupOutcome::WrongFolder, {}};
    const QString target = QDir(f).filePath(QFileInfo(live).fileName());
    if (sameFile(target, live))
        return {BackupOutcome::WrongFolder, {}};

    db.close();
    const bool ok = copyFileSafely(live, target);
    try {
        db.reopen();
    } catch (const std::exception& e) {
        // The copy is made (or not) whatever the connection does now.
        throw AppError(failureText(e,
                                   ok ? QStringLiteral("数据备份完毕，但数据库没有重新打开：")
                                      : QStringLiteral("数据备份出错，数据库也没有重新打开："),
                                   QStringLiteral("请退出程序后重新启动。")));
    }
    if (!ok)
        return {BackupOutcome::CopyFailed, {}};
    return {BackupOutcome::Done, target};
}

QString safetyCopyFile(const Tdbhouse& db)
{
    return db.path() + QStringLiteral(".before-restore");
}

namespace {

// The copy a restore takes aside beside the live file.
QString restoreFile(const QString& live)
{
    return live + QStringLiteral(".restore");
}

}  // namespace

void removeLeftovers(const QString& databaseFile, const QStringList& backupFolders)
{
    // A restore cut off before its swap: the live file is the old data.
    QFile::remove(restoreFile(databaseFile));
    // A first start cut off while it made the database: the next makes it anew.
    dbfile::removeNewFile(databaseFile);
    const QString name = QFileInfo(databaseFile).fileName();
    QStringList folders{QFileInfo(databaseFile).absolutePath()};
    for (const QString& f : backupFolders)
        if (!f.trimmed().isEmpty())
            folders << inProgramFolder(f.trimmed());
    // Only copies this program was writing: "<name>.part", "yyyymmddhh<name>.part", ...
    // (matched by hand: a name filter would build a regular expression
    // before the login dialog is even up)
    const QString suffix = QStringLiteral(".part");
    for (const QString& folder : folders) {
        QDir dir(folder);
        for (const QString& file : dir.entryList(QDir::Files))
            if (file.endsWith(suffix, Qt::CaseInsensitive)
                && file.left(file.size() - suffix.size()).contains(name, Qt::CaseInsensitive))
                dir.remove(file);
    }
}

namespace {

// Steps of the restore on the progress bar: the copy aside, its check, the
// safety copy of the live file, the swap.
struct RestoreProgress {
    ProgressTask* task;
    void label(const QString& text) const
    {
        if (task)
            task->setLabel(text);
    }
    void at(qint64 step) const
    {
        if (task)
            task->advance(step);
    }
    // Bytes of a copy spread over the steps [from, to).
    std::function<void(qint64, qint64)> copy(int from, int to) const
    {
        if (!task)
            return {};
        return [this, from, to](qint64 done, qint64 size) { at(from + (size > 0 ? (to - from) * done / size : 0)); };
    }
};

}  // namespace

RestoreOutcome restoreDatabase(Tdbhouse& db, const QString& file, ProgressTask* progress)
{
    const RestoreProgress step{progress};
    if (!db.isSuperOperator())
        return RestoreOutcome::NotAllowed;
    const QString live = db.path();
    const QString source = file.trimmed().isEmpty() ? QString() : inProgramFolder(file.trimmed());
    if (source.isEmpty() || !QFileInfo(source).isFile())
        return RestoreOutcome::Missing;
    if (sameFile(source, live) || sameFile(source, safetyCopyFile(db)))
        return RestoreOutcome::LiveFile;

    // The copy aside sits beside the live file, so that the swap is a rename.
    const QString incoming = restoreFile(live);
    step.label(QStringLiteral("正在复制备份文件…"));
    if (!copyFileSafely(source, incoming, {}, step.copy(0, 400)))
        return RestoreOutcome::Failed;
    step.label(QStringLiteral("正在检查备份数据…"));
    step.at(400);
    bool sound = false;
    {
        // The check reads every page: about a second per 100 MB here.
        const BusyTick alive(db, progress, 400, 600, std::max<qint64>(500, QFileInfo(incoming).size() / 100000));
        try {
            sound = isSoundBackup(db, incoming, progress);
        } catch (const pinyinorder::Missing&) {
            QFile::remove(incoming);
            throw;
        }
    }
    if (!sound) {
        QFile::remove(incoming);
        return RestoreOutcome::NotABackup;
    }

    step.label(QStringLiteral("正在保留原有数据…"));
    step.at(600);
    db.close();
    const QString safety = safetyCopyFile(db);
    const bool kept = copyFileSafely(live, safety, {}, step.copy(600, 950));
    step.label(QStringLiteral("正在恢复数据…"));
    step.at(950);
    if (!kept || !renameSafely(incoming, live)) {
        QFile::remove(incoming);
        reopenQuietly(db);
        return RestoreOutcome::Failed;
    }
    try {
        db.reopen();
    } catch (const std::exception&) {
        // Back to the data as it was.
        copyFileSafely(safety, live);
        reopenQuietly(db);
        return RestoreOutcome::Failed;
    }
    step.at(kRestoreSteps);
    return RestoreOutcome::Done;
}

}  // namespace lk::backup
