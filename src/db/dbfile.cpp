#include "db/dbfile.h"
#include "db/tdbhouse.h"
#include "db/pinyinorder.h"
#include "db/sqlfunctions.h"
#include "base/errors.h"
#include "base/paths.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

namespace lk::dbfile {

namespace {

void runOn(sqlite3* db, const QByteArray& sql, const QByteArray& key = {}, const QByteArray& file = {})
{
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &st, nullptr);
    if (rc == SQLITE_OK && !file.isNull())
        sqlite3_bind_text(st, 1, file.constData(), int(file.size()), SQLITE_TRANSIENT);
    if (rc == SQLITE_OK && !key.isNull())
        sqlite3_bind_blob(st, 2, key.constData(), int(key.size()), SQLITE_TRANSIENT);
    while (rc == SQLITE_OK || rc == SQLITE_ROW)
        rc = sqlite3_step(st);
    // The connection keeps the failed step's error past the finalize.
    sqlite3_finalize(st);
    if (rc == SQLITE_DONE)
        return;
    // The copy's cause (a full disk, a file-size limit) in the clerk's words,
    // the statement on stderr; without the collator, the copy would hold
    // indexes in another order. sqlcipher_export() passes a failed write of
    // the copy on in words alone.
    int code = sqlite3_extended_errcode(db);
    if (code == SQLITE_ERROR) {
        const QByteArray said = sqlite3_errmsg(db);
        for (const int kind : {SQLITE_FULL, SQLITE_IOERR})
            if (said == sqlite3_errstr(kind))
                code = kind;
    }
    throwDbError(db, QString::fromUtf8(sql), code);
}

bool quickCheckOk(sqlite3* db)
{
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &st, nullptr) != SQLITE_OK)
        return false;
    const bool ok = sqlite3_step(st) == SQLITE_ROW
                    && QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))) == "ok";
    sqlite3_finalize(st);
    return ok;
}

}  // namespace

QString newFileName(const QString& path)
{
    return path + QStringLiteral(".new");
}

void removeNewFile(const QString& path)
{
    removeCopy(newFileName(path));
}

bool putInPlace(const QString& newFile, const QString& path)
{
    const int fd = ::open(QFile::encodeName(newFile).constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    if (!synced || !renameSafely(newFile, path))
        return false;
    // The data folder may be as new as the file; once renamed, the file is
    // in place whatever these say.
    const QString folder = QFileInfo(path).absolutePath();
    syncFolder(QFileInfo(folder).absolutePath());
    return true;
}

void requireWritableFolder(const QString& folder)
{
    // A folder that could not be made is told by the nearest one that exists.
    QString at = folder;
    while (!QFileInfo(at).isDir() && QFileInfo(at).absolutePath() != at)
        at = QFileInfo(at).absolutePath();
    const int err = folderWriteError(at);
    if (err == 0 && at == folder)
        return;
    const int cause = err ? err : QFileInfo::exists(folder) ? ENOTDIR : ENOENT;
    std::fprintf(stderr, "lodgekeel: the data folder %s cannot be written: %s\n", QFile::encodeName(folder).constData(),
                 std::strerror(cause));
    throw StorageError(QStringLiteral("数据文件夹“%1”不能写入：%2。数据无法保存，请检查这个文件夹的权限和所在的磁盘。")
                           .arg(QDir::toNativeSeparators(folder), systemCause(cause)));
}

void throwNotReadable(const QString& path)
{
    const QByteArray file = QFile::encodeName(path);
    const int err = QFileInfo(path).isDir()                  ? EISDIR
                    : ::access(file.constData(), R_OK) != 0 ? errno
                                                            : EACCES;
    std::fprintf(stderr, "lodgekeel: the database %s cannot be read: %s\n", file.constData(), std::strerror(err));
    throw StorageError(QStringLiteral("数据文件“%1”不能打开：%2。请检查这个文件和它的权限。")
                           .arg(QDir::toNativeSeparators(path), systemCause(err)));
}

void throwNotWritable(const QString& path)
{
    const int err = ::access(QFile::encodeName(path).constData(), W_OK) == 0 ? EACCES : errno;
    std::fprintf(stderr, "lodgekeel: the database %s cannot be written: %s\n", QFile::encodeName(path).constData(),
                 std::strerror(err));
    throw StorageError(QStringLiteral("数据文件“%1”不能写入：%2。数据无法保存，请检查这个文件的权限。")
                           .arg(QDir::toNativeSeparators(path), systemCause(err)));
}

bool hasProgramTables(sqlite3* db)
{
    sqlite3_stmt* st = nullptr;
    const char* sql = "select count(*) from sqlite_master where type='table'"
                      " and name in ('userk', 'zf_fjb', 'zf_fkxxb', 'zf_sfxmb', 'zf_fjsfmxlsb')";
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK)
        return false;
    const bool ok = sqlite3_step(st) == SQLITE_ROW && sqlite3_column_int(st, 0) == 5;
    sqlite3_finalize(st);
    return ok;
}

int readWith(sqlite3* db, int pageSize)
{
    const QByteArray pragma = "PRAGMA cipher_page_size=" + QByteArray::number(pageSize);
    // Changing the page size keeps the derived key: the second try is cheap.
    const int rc = sqlite3_exec(db, pragma.constData(), nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        return rc;
    return sqlite3_exec(db, "select count(*) from sqlite_master", nullptr, nullptr, nullptr);
}

bool readable(sqlite3* db, int pageSize)
{
    return readWith(db, pageSize) == SQLITE_OK;
}

void removeCopy(const QString& copy)
{
    QFile::remove(copy);
    QFile::remove(copy + QStringLiteral("-journal"));
}

QString convertPageSize(sqlite3* db, const QString& path, const QByteArray& key)
{
    const QString tmp = path + QStringLiteral(".pages");
    // A journal a cut-off conversion left would be played back into the new copy.
    removeCopy(tmp);
    {
        // The connection may not create files; an empty file is an empty database.
        QFile f(tmp);
        if (!f.open(QIODevice::WriteOnly)) {
            sqlite3_close(db);
            throw DbError(QStringLiteral("数据库文件无法转换：%1").arg(tmp));
        }
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    try {
        sqlite3_stmt* st = nullptr;
        int version = 0;
        if (sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &st, nullptr) == SQLITE_OK
            && sqlite3_step(st) == SQLITE_ROW)
            version = sqlite3_column_int(st, 0);
        sqlite3_finalize(st);
        // The copy rebuilds every index, those in the collation PINYIN too.
        defineSqlFunctions(db);
        runOn(db, "ATTACH DATABASE ?1 AS lk_new KEY ?2", key, QFile::encodeName(tmp));
        runOn(db, "PRAGMA lk_new.cipher_page_size=" + QByteArray::number(kPageSize));
        runOn(db, "SELECT sqlcipher_export('lk_new')");
        runOn(db, "PRAGMA lk_new.user_version=" + QByteArray::number(version));
        runOn(db, "DETACH DATABASE lk_new");
    } catch (...) {
        sqlite3_exec(db, "DETACH DATABASE lk_new", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        removeCopy(tmp);
        throw;
    }
    sqlite3_close(db);
    return tmp;
}

}  // namespace lk::dbfile

namespace lk {

bool Tdbhouse::isSoundFile(const QString& path, const QByteArray& key)
{
    if (key.isEmpty() || !QFileInfo(path).isFile() || QFileInfo(path).size() == 0)
        return false;
    sqlite3* db = nullptr;
    // An index in the program's collation is checked with it.
    bool ok = sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK
              && sqlite3_key(db, key.constData(), int(key.size())) == SQLITE_OK && defineSqlFunctions(db)
              && (dbfile::readable(db, dbfile::kPageSize) || dbfile::readable(db, dbfile::kLegacyPageSize))
              && dbfile::hasProgramTables(db) && dbfile::quickCheckOk(db);
    sqlite3_close(db);
    return ok;
}

}  // namespace lk
