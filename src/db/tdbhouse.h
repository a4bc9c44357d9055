#pragma once
// The data module: the one database connection of the program. It opens
// (or creates) the encrypted file, keeps the statements it has prepared,
// counts the depth of the transaction guards and knows the reads left open
// between events, which it finishes before any write or close. While it is
// closed, handle() throws.
#include "db/sessionstate.h"
#include "base/errors.h"
#include <QByteArray>
#include <QHash>
#include <QString>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

struct sqlite3;

namespace lk {

class ProgressTask;

// A failure whose one stderr line was written where it was found (the
// statement with SQLite's own message, or the file and its cause): whoever
// ends on it says it to the clerk and writes no second line.
class ReportedError : public AppError {
public:
    using AppError::AppError;
};

// The database cannot be written or read: its folder takes no files (no
// rights, a read-only file system), the file is read-only or was moved or
// deleted, the disk is full or fails, or another program holds the file.
// The message names the folder or file and the cause. That of a statement
// that failed also says that what was being done was not done (its
// transaction is rolled back); cause() leaves that out, for a step that
// failed after an earlier one was saved, or at the open.
class StorageError : public ReportedError {
public:
    using ReportedError::ReportedError;
    // `cause` names the folder or file and what is wrong; `advice` says
    // what to do (may be empty).
    static StorageError rolledBack(const QString& cause, const QString& advice);
};

// A statement SQLite refused, in words for the clerk.
class StatementError : public ReportedError {
public:
    using ReportedError::ReportedError;
};

// The file does not open with the key, or holds no database of this
// program (a zero-byte or foreign file): "data error". Nothing was written.
class NotOurDatabase : public AppError {
public:
    NotOurDatabase() : AppError(QStringLiteral("data error")) {}
};

// Throws the connection's last error in words for the clerk (StorageError
// for a full disk, a folder that cannot be written, an I/O error or a file
// another program holds, StatementError otherwise); the statement it came
// from goes to stderr only, on one line with SQLite's own message.
// `code` stands for the connection's own where that lost its kind (0: the
// connection's).
[[noreturn]] void throwDbError(sqlite3* db, const QString& sql, int code = 0);
// Throws `message` as a StatementError, with the statement on one stderr line.
[[noreturn]] void throwStatementError(const QString& message, const QString& sql);

// A read left open between events (a long list read a piece at a time).
// The connection has it finished before it writes or closes, so that no
// statement stays open across a write; finishing unregisters it.
class OpenRead {
public:
    virtual void finishRead() = 0;

protected:
    ~OpenRead() = default;
};

class Tdbhouse : public SessionState {
public:
    Tdbhouse();
    ~Tdbhouse();
    Tdbhouse(const Tdbhouse&) = delete;
    Tdbhouse& operator=(const Tdbhouse&) = delete;

    // Opens (and, when the file does not exist, creates with the whole
    // schema and its seed rows) the encrypted database. Throws NotOurDatabase
    // when the key is empty or the file exists but does not open with the
    // key or lacks the program's tables (a zero-byte or foreign file). A new
    // file is made whole under a temporary name and renamed into place, so a
    // creation cut off at any point leaves none. Throws StorageError when the
    // file's folder or the file cannot be written, or another program holds
    // the file. An open that throws leaves an existing file as it was: its
    // upgrade is one transaction (see schema::upgrade), and a file of old
    // pages is converted and upgraded in a copy that replaces it only once
    // whole. (Byte for byte, unless the upgrade's changes outgrew the page
    // cache: the pages written back then hold what they held, encrypted anew.)
    void open(const QString& path, const QByteArray& key, const QString& initialOperatorPassword = "888888");
    // True when the file opens read-only with the key, holds the program's
    // tables and passes SQLite's quick check.
    static bool isSoundFile(const QString& path, const QByteArray& key);
    void close();
    // Opens the last opened file again with the same key (after a file swap).
    void reopen();
    bool isOpen() const { return m_db != nullptr; }
    QString path() const { return m_path; }
    sqlite3* handle() const;  // throws when closed

    // Attaches another database file of the program (same key, 4 KB or old
    // 1 KB pages) under the given schema name; throws when it cannot be read.
    void attach(const QString& file, const QString& schemaName);

    // Runs one statement without parameters (DDL, pragmas).
    void execRaw(const QString& sql);

    bool isSuperOperator() const;

    // Long work of an open (the indexes in the pinyin order built again)
    // shows its steps in a task made here, on the thread that opens, with
    // its label and total; unset, nothing is shown.
    std::function<std::unique_ptr<ProgressTask>(const QString& label, qint64 total)> openProgress;

    void addOpenRead(OpenRead* read);
    void removeOpenRead(OpenRead* read);

private:
    // Opens `path` as it is, or creates it in place when missing.
    void openFile(const QString& path, const QByteArray& key, const QString& initialOperatorPassword);
    friend class Transaction;
    void finishOpenReads();
    std::vector<OpenRead*> m_openReads;
    friend class Query;
    // Statements are prepared once and kept, with their column and parameter
    // names, for the next run of the same text.
    struct Prepared;
    struct TextHash {
        size_t operator()(const QString& s) const noexcept { return size_t(qHash(s)); }
    };
    Prepared& prepared(const QString& sql);
    void dropPrepared();
    std::unordered_map<QString, std::unique_ptr<Prepared>, TextHash> m_prepared;
    // The texts of the savepoint at each depth: SAVEPOINT, ROLLBACK TO, RELEASE.
    struct SavepointTexts {
        QString begin, rollback, release;
    };
    const SavepointTexts& savepointTexts(int depth);
    std::vector<SavepointTexts> m_savepoints;
    sqlite3* m_db = nullptr;
    QString m_path;
    QByteArray m_key;
    QString m_initialPassword;
    int m_savepointDepth = 0;
    // Runs a statement without parameters or rows as a kept statement.
    void runKept(const QString& sql);
};

}  // namespace lk
