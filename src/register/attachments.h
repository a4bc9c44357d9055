#pragma once
// Contract attachments (dd_ckwjb): files kept as blobs under a contract
// number. Names read from the database never make a path of their own: an
// extracted file is a plain name inside filepath/, and nothing on disk is
// deleted by a stored path.
#include "db/tdbhouse.h"
#include "db/resultrows.h"
#include <QByteArray>
#include <QDate>
#include <optional>

namespace lk::attachments {

// The contract's attachments in entry order, without their contents.
std::shared_ptr<const ResultSet> list(Tdbhouse& db, const QString& htbhz);

// The extension of a chosen file including its dot (".pdf"), "" without one.
QString extensionOf(const QString& path);
// The name the chooser proposes: the file name without its extension.
QString proposedName(const QString& path);

struct NewAttachment {
    QString htbhz, fjbh, fjmc;
    QString wjmc;        // name to store, without extension
    QString bzsm;        // description
    QString sourcePath;  // the chosen file
};
// "文件名": one line, at most this many characters.
inline constexpr int kMaxNameChars = 100;
// "文件说明": several lines, at most this many characters, line breaks
// included; longer text is cut.
inline constexpr int kMaxDescription = 250;
// "文件名不能超过100个字符！" or "文件名不能含有换行或控制字符！"; nothing
// when the name may be stored.
std::optional<QString> nameRefusal(const QString& wjmc);
// Reads the whole file; throws AppError when it cannot be read.
QByteArray readSource(const QString& path);
// Stores the file's bytes with the row of the data model; returns its iid.
// The description keeps its line breaks. Throws AppError with the refusal of
// the name.
qint64 add(Tdbhouse& db, const NewAttachment& a, const QByteArray& content, const QDate& today);

// Deletes the row (and only the row).
void remove(Tdbhouse& db, qint64 iid);

// The plain file name an attachment is written under: its trimmed name and
// extension with every folder part, control character and bidi mark removed
// ("附件" + iid when nothing is left), the name shortened (whole characters,
// "~" + iid appended, the extension kept) so that the file system takes it.
QString plainName(const Record& row);
// The same without the extension: what a download proposes.
QString plainBaseName(const Record& row);

// Writes the attachment into folder (created when missing) under its plain
// name, replacing a file of that name; returns the file. Throws AppError.
QString extractTo(Tdbhouse& db, qint64 iid, const QString& folder);

// Writes the attachment to the chosen name followed by its extension (unless
// the name already ends with it); returns the file. Throws AppError.
QString saveAs(Tdbhouse& db, qint64 iid, const QString& chosenPath);

}  // namespace lk::attachments
