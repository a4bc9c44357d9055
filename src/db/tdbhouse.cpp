#include "db/tdbhouse.h"
#include "db/dbfile.h"
#include "db/keptstatements.h"
#include "db/pinyinorder.h"
#include "db/query.h"
#include "db/schema.h"
#include "db/sqlfunctions.h"
#include "base/errors.h"
#include "base/paths.h"
#include "base/text.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sqlite3.h>

namespace lk {

namespace {

void logStatement(const QString& what, const QString& sql)
{
    std::fprintf(stderr, "lodgekeel: %s; statement: %s\n", what.toUtf8().constData(),
                 sql.simplified().toUtf8().constData());
}

}  // namespace

void throwStatementError(const QString& message, const QString& sql)
{
    logStatement(message.simplified(), sql);
    throw StatementError(message);
}

StorageError StorageError::rolledBack(const QString& cause, const QString& advice)
{
    return StorageError(cause + QStringLiteral("，刚才的操作没有完成。") + advice,
                        cause + QStringLiteral("。") + advice);
}

void throwDbError(sqlite3* db, const QString& sql, int code)
{
    if (code == 0)
        code = sqlite3_extended_errcode(db);
    // Refused because the collator of the pinyin order could not be opened.
    if (code == SQLITE_CONSTRAINT_COMMITHOOK)
        throw pinyinorder::Missing();
    const QString err = QString::fromUtf8(sqlite3_errmsg(db));
    // The system's own error of a failed read or write (EFBIG past a
    // file-size limit, EIO), where SQLite kept one.
    const int sysErr = (code & 0xff) == SQLITE_IOERR || (code & 0xff) == SQLITE_CANTOPEN ? sqlite3_system_errno(db) : 0;
    logStatement(sysErr ? QStringLiteral("database error %1: %2 (%3)")
                              .arg(code)
                              .arg(err, QString::fromLocal8Bit(std::strerror(sysErr)))
                        : QStringLiteral("database error %1: %2").arg(code).arg(err),
                 sql);
    const char* file = sqlite3_db_filename(db, "main");
    const QString path = file && *file ? QDir::toNativeSeparators(QString::fromUtf8(file)) : QString();
    const QString folder = path.isEmpty() ? QStringLiteral("dat") : QFileInfo(path).absolutePath();
    // Moved or deleted while open: SQLite refuses to write what no longer
    // has its name, and nothing written now could be found again.
    if (code == SQLITE_READONLY_DBMOVED)
        throw StorageError::rolledBack(
            QStringLiteral("数据文件“%1”在程序运行时被移走或删除了").arg(path.isEmpty() ? folder : path),
            QStringLiteral("请把它放回原处，然后重新启动程序。"));
    // Extended codes (SQLITE_IOERR_WRITE, SQLITE_READONLY_ROLLBACK, ...) by
    // their family.
    switch (code & 0xff) {
    case SQLITE_FULL:
        throw StorageError::rolledBack(
            QStringLiteral("磁盘已满"),
            QStringLiteral("请在数据文件夹“%1”所在的磁盘上腾出空间后再试。").arg(folder));
    case SQLITE_READONLY:
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
        throw StorageError::rolledBack(QStringLiteral("数据文件夹“%1”不能写入").arg(folder),
                                       QStringLiteral("请检查这个文件夹的权限和所在的磁盘。"));
    case SQLITE_IOERR:
        throw StorageError::rolledBack(QStringLiteral("读写数据文件夹“%1”里的数据文件时出错（%2）")
                                           .arg(folder, sysErr ? systemCause(sysErr) : err),
                                       QString());
    case SQLITE_BUSY:
        throw StorageError::rolledBack(
            QStringLiteral("数据文件“%1”正被另一个程序使用，现在不能读写").arg(path.isEmpty() ? folder : path),
            QStringLiteral("请关闭使用它的程序后再试。"));
    default:
        throw StatementError(QStringLiteral("数据库错误：%1").arg(err));
    }
}

Tdbhouse::Tdbhouse() = default;

Tdbhouse::~Tdbhouse()
{
    close();
}

sqlite3* Tdbhouse::handle() const
{
    if (!m_db)
        throw DbError(QStringLiteral("数据库没有连接"));
    return m_db;
}

void Tdbhouse::addOpenRead(OpenRead* read)
{
    if (std::find(m_openReads.begin(), m_openReads.end(), read) == m_openReads.end())
        m_openReads.push_back(read);
}

void Tdbhouse::removeOpenRead(OpenRead* read)
{
    m_openReads.erase(std::remove(m_openReads.begin(), m_openReads.end(), read), m_openReads.end());
}

void Tdbhouse::finishOpenReads()
{
    // Each one unregisters itself, also when its read fails.
    while (!m_openReads.empty())
        m_openReads.back()->finishRead();
}

void Tdbhouse::execRaw(const QString& sql)
{
    finishOpenReads();
    // Kept statements survive transactions, not changes of the tables.
    static const QStringList keep{QStringLiteral("SAVEPOINT"), QStringLiteral("RELEASE"), QStringLiteral("ROLLBACK"),
                                  QStringLiteral("PRAGMA")};
    if (std::none_of(keep.begin(), keep.end(),
                     [&](const QString& k) { return sql.startsWith(k, Qt::CaseInsensitive); }))
        dropPrepared();
    if (sqlite3_exec(handle(), sql.toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
        throwDbError(m_db, sql);
}

namespace {

// The cache holds what the query windows of a large office read (a month of
// paid lines alone is some 25,000 pages spread over the table), so a second
// look does not decrypt them again; its pages are taken only as they are
// read, so a small office or the login uses little of it.
constexpr int kCacheKiB = 256 * 1024;

}  // namespace

void Tdbhouse::open(const QString& path, const QByteArray& key, const QString& initialOperatorPassword)
{
    close();
    // An empty key would create or read a database in clear.
    if (key.isEmpty())
        throw NotOurDatabase();
    const QString folder = QFileInfo(path).absolutePath();
    const bool existed = QFileInfo::exists(path);
    if (!existed)
        QDir().mkpath(folder);
    // Said now, not at the first save after a login.
    dbfile::requireWritableFolder(folder);
    if (!existed) {
        // Made whole beside its place, then renamed into it: a first start
        // cut off at any moment leaves no file or a whole one, never one the
        // next start refuses.
        const QString made = dbfile::newFileName(path);
        dbfile::removeNewFile(path);
        // A journal without its file belongs to no data of ours; SQLite would
        // play it back into the new file.
        QFile::remove(path + QStringLiteral("-journal"));
        try {
            openFile(made, key, initialOperatorPassword);
            close();
            if (!dbfile::putInPlace(made, path))
                throw DbError(QStringLiteral("新的数据库文件无法放到“%1”").arg(QDir::toNativeSeparators(path)));
        } catch (...) {
            close();
            dbfile::removeNewFile(path);
            throw;
        }
    }
    openFile(path, key, initialOperatorPassword);
}

void Tdbhouse::openFile(const QString& path, const QByteArray& key, const QString& initialOperatorPassword)
{
    const bool existed = QFileInfo::exists(path);
    if (!existed) {
        // Made owner-only before SQLite writes to it (its journal takes the
        // same mode); an empty file opens as an empty database.
        QFile(path).open(QIODevice::WriteOnly | QIODevice::NewOnly, kOwnerOnly);
    }
    sqlite3* db = nullptr;
    const auto closeRaw = [&] {
        sqlite3_close(db);
        db = nullptr;
        if (!existed)
            QFile::remove(path);
    };
    const auto notOurs = [&] {
        closeRaw();
        throw NotOurDatabase();
    };
    // One thread uses the connection: no lock around every call.
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (existed ? 0 : SQLITE_OPEN_CREATE);
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, flags, nullptr) != SQLITE_OK) {
        closeRaw();
        // SQLite opens a file it may read but not write read-only: this one
        // it may not even read (a folder of that name, no rights).
        if (existed)
            dbfile::throwNotReadable(path);
        throw NotOurDatabase();
    }
    // A file another program holds for a moment is waited for, at the open
    // as at every statement after it.
    sqlite3_busy_timeout(db, dbfile::kBusyMs);
    // The page size must be set before the first read (a new file gets it).
    if (sqlite3_key(db, key.constData(), int(key.size())) != SQLITE_OK)
        notOurs();
    int rc = dbfile::readWith(db, dbfile::kPageSize);
    bool legacy = false;
    if (rc == SQLITE_NOTADB && existed) {
        rc = dbfile::readWith(db, dbfile::kLegacyPageSize);
        legacy = rc == SQLITE_OK;
    }
    if (rc == SQLITE_NOTADB || (rc != SQLITE_OK && !existed))
        notOurs();
    if (rc != SQLITE_OK) {
        // Not the key's doing: a file another program holds, a failing disk.
        try {
            throwDbError(db, QStringLiteral("select count(*) from sqlite_master"));
        } catch (...) {
            closeRaw();
            throw;
        }
    }
    // A zero-byte or foreign file reads as an empty database: it is not ours,
    // and nothing may be written into it.
    if (existed && !dbfile::hasProgramTables(db))
        notOurs();
    // SQLite opens a file it may not write read-only, without a word.
    if (sqlite3_db_readonly(db, "main") == 1) {
        closeRaw();
        dbfile::throwNotWritable(path);
    }
    if (legacy) {
        // Converted and brought up to date in a copy beside it, which takes
        // its place only once whole: an open refused on the way leaves the
        // file as the program of old pages left it.
        const QString copy = dbfile::convertPageSize(db, path, key);  // closes db in any case
        try {
            openFile(copy, key, initialOperatorPassword);
            close();
            if (!dbfile::putInPlace(copy, path))
                throw DbError(QStringLiteral("数据库文件无法替换：%1").arg(path));
        } catch (...) {
            close();
            dbfile::removeCopy(copy);
            throw;
        }
        openFile(path, key, initialOperatorPassword);
        return;
    }
    m_db = db;
    m_path = path;
    m_key = key;
    m_initialPassword = initialOperatorPassword;
    try {
        if (!defineSqlFunctions(m_db))
            throw DbError(QStringLiteral("数据库错误：%1").arg(QString::fromUtf8(sqlite3_errmsg(m_db))));
        // Files attached later (backup checks) have this program's pages too.
        execRaw(QStringLiteral("PRAGMA cipher_default_page_size=%1").arg(dbfile::kPageSize));
        execRaw(QStringLiteral("PRAGMA cache_size=-%1").arg(kCacheKiB));
        execRaw(QStringLiteral("PRAGMA journal_mode=DELETE"));
        if (!existed)
            schema::create(*this, initialOperatorPassword);
        else
            schema::upgrade(*this, initialOperatorPassword);
    } catch (...) {
        close();
        if (!existed)
            QFile::remove(path);
        throw;
    }
}

void Tdbhouse::attach(const QString& file, const QString& schemaName)
{
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    if (!identifier.match(schemaName).hasMatch())
        throw DbError(QStringLiteral("无效的数据库别名：%1").arg(schemaName));
    // Without its own key an attached file would share the derived key of
    // this one, which only fits a byte copy of it (same salt).
    for (int pageSize : {dbfile::kPageSize, dbfile::kLegacyPageSize}) {
        execRaw(QStringLiteral("PRAGMA cipher_default_page_size=%1").arg(pageSize));
        bool ok = false;
        try {
            Query(*this, QStringLiteral("attach database :file as %1 key :key").arg(schemaName))
                .bind(QStringLiteral("file"), file, fieldtext::Stored::Exact)
                .bindBlob(QStringLiteral("key"), m_key)
                .exec();
            ok = true;
            Query(*this, QStringLiteral("select count(*) as n from %1.sqlite_master").arg(schemaName)).open();
        } catch (const AppError&) {
            if (ok)
                sqlite3_exec(m_db, ("DETACH DATABASE " + schemaName.toUtf8()).constData(), nullptr, nullptr, nullptr);
            ok = false;
        }
        execRaw(QStringLiteral("PRAGMA cipher_default_page_size=%1").arg(dbfile::kPageSize));
        if (ok)
            return;
    }
    throw DbError(QStringLiteral("data error"));
}

void Tdbhouse::close()
{
    finishOpenReads();
    dropPrepared();
    m_savepointDepth = 0;  // a closed connection has no savepoints left
    if (m_db) {
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
}

void Tdbhouse::reopen()
{
    if (m_path.isEmpty())
        throw DbError(QStringLiteral("数据库没有连接"));
    const QString path = m_path;
    // Never a fresh empty database in place of a missing one.
    if (!QFileInfo(path).isFile())
        throw DbError(QStringLiteral("data error"));
    const QByteArray key = m_key;
    const QString initial = m_initialPassword;
    open(path, key, initial);
}

bool Tdbhouse::isSuperOperator() const
{
    return lk::isSuperOperator(currentOperatorCode);
}

}  // namespace lk
