#pragma once
// File-system faults for tests that run as root as well as not: root writes
// through permission bits, so a read-only place is a read-only bind mount
// there, and a full disk is a small tmpfs. What cannot be made is said by
// ok() and the test skips.
#include <QByteArray>
#include <QList>
#include <QString>
#include <memory>

namespace lk {
class Tdbhouse;
}

namespace lk::test {

// A file's bytes; a null array when it cannot be read.
QByteArray fileBytes(const QString& path);

// Makes a folder or file read-only in place until destroyed: a read-only
// bind mount for root, the write bits cleared for anyone else.
class ReadOnlyPath {
public:
    explicit ReadOnlyPath(const QString& path);
    ~ReadOnlyPath();
    ReadOnlyPath(const ReadOnlyPath&) = delete;
    ReadOnlyPath& operator=(const ReadOnlyPath&) = delete;
    bool ok() const { return m_ok; }

private:
    QString m_path;
    bool m_mounted = false;
    bool m_ok = false;
    unsigned m_mode = 0;
};

// Keeps a file writable inside a folder made read-only (a bind mount of its
// own for root; the folder's bits leave it so for anyone else) until
// destroyed. Made after the ReadOnlyPath of its folder.
class WritableFile {
public:
    explicit WritableFile(const QString& path);
    ~WritableFile();
    WritableFile(const WritableFile&) = delete;
    WritableFile& operator=(const WritableFile&) = delete;
    bool ok() const { return m_ok; }

private:
    QString m_path;
    bool m_mounted = false;
    bool m_ok = false;
};

// A tmpfs of `bytes` mounted over a folder (its files hidden meanwhile)
// until destroyed; root only.
class SmallDisk {
public:
    SmallDisk(const QString& folder, qint64 bytes);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    bool ok() const { return m_ok; }
    // Fills what is left but `leave` bytes with a file of that name;
    // removing it frees the room.
    void fill(const QString& fileName, qint64 leave = 0) const;
    // One over the folder of `file` (closed meanwhile), holding the file as
    // it was and `room` bytes more.
    static std::unique_ptr<SmallDisk> holding(const QString& file, qint64 room);

private:
    QString m_folder;
    bool m_ok = false;
};

// The open database moved onto a SmallDisk laid over its folder, with
// `spare` bytes free beside it, and opened again there with `key`; fill()
// the disk to make its next write fail. Null where no tmpfs can be mounted
// (the database then opened again where it was). Close the database before
// the disk goes.
std::unique_ptr<SmallDisk> databaseOnSmallDisk(Tdbhouse& db, const QByteArray& key, qint64 spare = 256 * 1024);

// Writes go no further than `bytes` into any file of this process while this
// lives (ulimit -f); a write past it fails with EFBIG rather than ending the
// process, as in the program.
class FileSizeLimit {
public:
    explicit FileSizeLimit(qint64 bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    unsigned long long m_saved = 0;
    void (*m_handler)(int) = nullptr;
};

// Everything written to stderr (fd 2) while it lives, in lines.
class StderrCapture {
public:
    StderrCapture();
    ~StderrCapture();
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;
    // Stops the capture (once) and returns the lines written.
    QList<QByteArray> lines();

private:
    void stop();
    int m_saved = -1;
    int m_file = -1;
    QByteArray m_text;
};

}  // namespace lk::test
