#pragma once
// A file written under a hidden temporary name beside its target and moved
// onto it only once whole, so that a failed or cancelled write leaves an
// earlier file of that name as it was. While it is written the temporary
// file is locked and touched now and then: a sweep by this or another copy of
// the program never takes a file that is still being written.
#include <QFileDevice>
#include <QString>
#include <functional>

namespace lk {

class StagedFile {
public:
    // A temporary file not touched for this long belongs to no running write
    // (a running one is touched every kKeepAliveMs).
    static constexpr qint64 kStaleAfterSecs = 10 * 60;
    static constexpr qint64 kKeepAliveMs = 10 * 1000;
    // Milliseconds from any start that only goes forward; tests pass their own.
    using Clock = std::function<qint64()>;

    // Creates ".<name>.XXXXXX.tmp" beside target (name: the target's name
    // without its last suffix, shortened when the whole would pass the
    // folder's longest name), after sweeping that folder. Throws AppError
    // when the folder takes no file or the target cannot be one (a folder,
    // a name too long).
    explicit StagedFile(const QString& target, Clock clock = {});
    ~StagedFile();  // a file never committed is removed
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;

    QString path() const { return m_path; }
    QString target() const { return m_target; }
    // The open temporary file (read and write), until commit().
    int handle() const { return m_fd; }
    // Marks the file as being written for a sweep that cannot see the lock
    // (a share); cheap enough to call at every row.
    void keepAlive();
    // Syncs the written file, moves it onto the target (which keeps its
    // permissions when it existed) and syncs the folder. Throws AppError.
    void commit();
    // What a target made by commit() gets (rw-r--r-- unless set).
    void setNewTargetPermissions(QFileDevice::Permissions permissions) { m_newTargetPermissions = permissions; }
    // True when `fileName` has the form of target's temporary files, as
    // made beside it: a name no copy the user keeps has.
    static bool isTemporaryNameOf(const QString& target, const QString& fileName);

    // Removes from folder the temporary files of writes cut short (a killed
    // program): only names of this pattern that removeLeftover() takes.
    // Returns how many went.
    static int sweep(const QString& folder);
    // Removes the file at `path` when it can only be a temporary file of a
    // write cut short: a plain file of this user's, holding nothing or what
    // these writes hold (a workbook, a PDF, the settings), not locked, and
    // not touched for kStaleAfterSecs unless `anyAge` (no other copy of the
    // program can be writing). The caller checks the name.
    static bool removeLeftover(const QString& path, bool anyAge);

private:
    QString m_target;
    QString m_path;
    int m_fd = -1;  // holds the lock
    bool m_committed = false;
    Clock m_clock;
    qint64 m_touchedAt = 0;
    QFileDevice::Permissions m_newTargetPermissions =
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
};

}  // namespace lk
