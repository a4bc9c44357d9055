#pragma once
// The database file as the encryption library sees it, on a bare handle
// before the connection has it: which page size reads it, whether it holds
// the program's tables, and the one-time copy of a file of old 1 KB pages
// into one of 4 KB pages. The program writes 4 KB pages only; a file of old
// pages is replaced whole, never changed in place.
#include <QByteArray>
#include <QString>

struct sqlite3;

namespace lk::dbfile {

// Pages of 4 KB. Files made by earlier versions have the encryption
// library's old 1 KB pages.
constexpr int kPageSize = 4096;
constexpr int kLegacyPageSize = 1024;

// How long a statement waits for a file another program holds.
constexpr int kBusyMs = 5000;

// SQLITE_OK when the handle's key reads the file with pages of that size;
// SQLITE_NOTADB when it does not (another key, not a database), another
// code when the file could not be read (SQLITE_BUSY, SQLITE_IOERR_...).
int readWith(sqlite3* db, int pageSize);
bool readable(sqlite3* db, int pageSize);
// True when the file has the tables every database of the program has had
// since its first version.
bool hasProgramTables(sqlite3* db);
// The name a new database is made under beside `path` until it is whole.
QString newFileName(const QString& path);
// Removes a new database (and its journal) that was cut off before it was
// put in place.
void removeNewFile(const QString& path);
// Flushes the finished new file to the disk and renames it to `path`; the
// folder (and its parent, which may have just gained it) is flushed too.
// False when the file is not in place.
bool putInPlace(const QString& newFile, const QString& path);
// Throws StorageError, with one line on stderr, when no file can be made in
// `folder` (the journal of every save is one).
void requireWritableFolder(const QString& folder);
// Throws StorageError naming the database file that may not be written, or
// not even read; one line on stderr.
[[noreturn]] void throwNotWritable(const QString& path);
[[noreturn]] void throwNotReadable(const QString& path);

// Copies a file of old 1 KB pages into one of 4 KB pages beside it and
// returns the copy's name; the old file stays as it was (the caller puts the
// copy in its place once it is what it should be, or removes it with
// removeCopy()). Closes db.
QString convertPageSize(sqlite3* db, const QString& path, const QByteArray& key);
void removeCopy(const QString& copy);

}  // namespace lk::dbfile
