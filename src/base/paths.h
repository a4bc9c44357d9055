#pragma once
#include <QFileDevice>
#include <QString>
#include <functional>

namespace lk {

// The program folder: the executable's folder, or the one given with --home.
// Everything the program keeps lives under it.
void setProgramFolder(const QString& dir);
QString programFolder();                  // absolute, no trailing slash
QString programPath(const QString& rel);  // programFolder() + "/" + rel

QString databaseFile();     // dat/qmtdemo.db
QString databaseKeyFile();  // lodgekeel.key
QString settingsFile();     // lodgekeel.ini

// Reduces a stored or typed name to a plain file name (no folders, no "..").
// Returns "" when nothing usable is left.
QString plainFileName(const QString& name);

// The database, its copies and the key file are readable by their owner only.
constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// errno of making a file in `folder` (ENOTDIR when it is no folder), 0 when
// it takes one. Leaves nothing behind: an unnamed file, or on a file system
// without them a hidden one of a unique name, removed at once.
int folderWriteError(const QString& folder);

// Writes all `size` bytes to `fd`, again after an interrupt or a short
// write; 0, or errno of the write that failed (ENOSPC when one wrote nothing).
int writeFully(int fd, const char* data, qsizetype size);

// Flush a folder's entries to the disk.
bool syncFolder(const QString& folder);

// Copies `from` over `to` so that a crash or power cut leaves either the old
// `to` or the whole copy: the copy is written to "<to>.part" (owner-only),
// flushed to the disk with its folder, checked by `accept` when given, and
// only then renamed over `to`; the folder is flushed again. On failure the
// part file is removed and `to` is untouched. `copied` hears the bytes copied
// so far after each chunk.
bool copyFileSafely(const QString& from, const QString& to,
                    const std::function<bool(const QString& part)>& accept = {},
                    const std::function<void(qint64 done, qint64 size)>& copied = {});
// Renames `from` over `to` and flushes the folder, so the rename holds;
// false when the rename failed.
bool renameSafely(const QString& from, const QString& to);

}  // namespace lk
