/*
 * Keeps the files attached to contracts as blobs in dd_ckwjb and writes them back to disk on
 * request. add stores the bytes under the given name, with the extension taken from the source
 * file. On the way out extractTo builds its file name from the stored row through cleanName and
 * nameParts, while saveAs follows the path it is given and takes only the extension from the row.
 * Both fetch the bytes with contentOf and write them with writeFile.
 */
#include "register/attachments.h"
#include "base/errors.h"
#include "base/fieldtext.h"
#include "base/paths.h"
#include "base/text.h"
#include "db/query.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace lk::attachments {

namespace {

// File systems take names of 255 bytes; a save first writes a temporary
// name some characters longer. An extension longer than this is no real one
// and is shortened too.
constexpr qsizetype kMaxNameBytes = 200;
constexpr qsizetype kMaxExtensionBytes = 40;

// The longest start of text whose UTF-8 form fits maxBytes, never cutting a
// surrogate pair.
QString fitBytes(const QString& text, qsizetype maxBytes)
{
    qsizetype bytes = 0, i = 0;
    while (i < text.size()) {
        // A surrogate pair is measured as one character of four bytes, so it is kept or dropped
        // whole. For plain Chinese text of three bytes a character, a limit of 4 leaves one
        // character.
        const qsizetype units = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const qsizetype size = text.mid(i, units).toUtf8().size();
        if (bytes + size > maxBytes)
            break;
        bytes += size;
        i += units;
    }
    return text.left(i);
}

// Marks that turn the order of the text around: in a file name they make it
// read other than it is ("txt.exe" shown as "exe.txt").
bool isBidiControl(QChar c)
{
    const char16_t u = c.unicode();
    return u == 0x061C || u == 0x200E || u == 0x200F || (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069);
}

QString cleanName(const QString& stored)
{
    // Trimming follows the two removals, so that blanks they uncover at the ends go as well.
    QString n = withoutControlChars(stored);
    n.removeIf(isBidiControl);
    return plainFileName(n.trimmed());
}

struct NameParts {
    QString base, ext;
};

// Needs iid, wjmc and kzm in the row. The extension is fitted first and the base gets what is left
// of the 200 bytes: with ".pdf" that is 196, so 65 Chinese characters (195 bytes) stay whole. With
// 66 and iid 12, "~12" is set aside, 193 bytes remain, and 64 characters plus the mark are kept.
NameParts nameParts(const Record& row)
{
    const QString ext = fitBytes(cleanName(row.asString("kzm")), kMaxExtensionBytes);
    QString base = cleanName(row.asString("wjmc"));
    if (base.isEmpty())
        base = QStringLiteral("附件") + QString::number(row.asInt("iid"));
    // Measured in UTF-8 bytes, not characters, because the limit of the file system is in bytes.
    const qsizetype room = kMaxNameBytes - ext.toUtf8().size();
    if (base.toUtf8().size() <= room)
        return {base, ext};
    // Long names that begin alike must not shorten to one file: a shortened
    // name ends with its attachment's number.
    const QString mark = QStringLiteral("~") + QString::number(row.asInt("iid"));
    return {fitBytes(base, room - mark.toUtf8().size()) + mark, ext};
}

struct Content {
    QString wjmc, kzm;
    QByteArray wj;
};

Content contentOf(Tdbhouse& db, qint64 iid)
{
    Query q(db);
    q.add("select iid, wjmc, kzm, wj from dd_ckwjb where iid= :iid ").bindInt("iid", iid).open();
    // The row can have been deleted since the caller's list was read.
    if (q.isEmpty())
        throw AppError(QStringLiteral("这个附件已经不存在了！"));
    return {q.asString("wjmc").trimmed(), q.asString("kzm").trimmed(), q.asBlob("wj")};
}

void writeFile(const QString& file, const QByteArray& bytes, bool ownerOnly = false)
{
    // QSaveFile writes to a temporary file and commit puts it in place of the target, so a failed
    // write leaves an existing file as it was. The permissions are set before commit, while the
    // file does not yet have its final name.
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size()
        || (ownerOnly && !out.setPermissions(kOwnerOnly)) || !out.commit())
        throw AppError(QStringLiteral("无法写入文件：") + file);
}

}  // namespace

std::shared_ptr<const ResultSet> list(Tdbhouse& db, const QString& htbhz)
{
    Query q(db);
    q.add("select iid, htbhz, wjmc, wjpath, bzsm, czy, drq, kzm, fjbh, fjmc from dd_ckwjb");
    q.add("where htbhz= :htbhz order by iid ").bind("htbhz", htbhz).open();
    return q.result();
}

QString extensionOf(const QString& path)
{
    // Only the last suffix counts: "a.tar.gz" gives ".gz", and proposedName leaves "a.tar".
    const QString suffix = QFileInfo(path).suffix();
    return suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix;
}

QString proposedName(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    return name.left(name.size() - extensionOf(path).size());
}

QByteArray readSource(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("无法读取文件：") + path);
    QByteArray bytes = f.readAll();
    // readAll returns what it got even when reading breaks off; without this test a truncated file
    // would be stored as if complete.
    if (f.error() != QFileDevice::NoError)
        throw AppError(QStringLiteral("无法读取文件：") + path);
    return bytes;
}

std::optional<QString> nameRefusal(const QString& wjmc)
{
    return fieldtext::refusal(QStringLiteral("文件名"), wjmc, kMaxNameChars);
}

qint64 add(Tdbhouse& db, const NewAttachment& a, const QByteArray& content, const QDate& today)
{
    if (const auto m = nameRefusal(a.wjmc))
        throw AppError(*m);
    using fieldtext::Stored;
    // Only goes into the wjpath text. The contents are stored in wj, and no file is written under
    // that path here.
    const QString fileName = QFileInfo(a.sourcePath).fileName();
    Query q(db);
    q.add("insert into dd_ckwjb(htbhz,wjmc,wjpath,bzsm,czy,drq,wj,kzm,fjbh,fjmc )");
    q.add("values (:htbhz,:wjmc,:wjpath,:bzsm,'',:drq,:wj,:kzm,:fjbh,:fjmc)");
    // The description is cleaned before it is cut, so the limit applies to the text as it is
    // stored.
    q.bind("htbhz", a.htbhz)
        .bind("wjmc", a.wjmc)
        .bind("wjpath", programFolder() + QStringLiteral("/path/") + a.htbhz + QLatin1Char('/') + fileName,
              Stored::Exact)
        .bind("bzsm", fieldtext::leftChars(fieldtext::cleaned(a.bzsm, Stored::Note), kMaxDescription), Stored::Note)
        .bindDate("drq", today)
        .bindBlob("wj", content)
        .bind("kzm", extensionOf(a.sourcePath))
        .bind("fjbh", a.fjbh)
        .bind("fjmc", a.fjmc);
    q.exec();
    return q.lastInsertId();
}

void remove(Tdbhouse& db, qint64 iid)
{
    Query(db, "delete from dd_ckwjb where iid= :iid ").bindInt("iid", iid).exec();
}

QString plainName(const Record& row)
{
    const NameParts n = nameParts(row);
    // The parts were cleaned separately; the joined name passes through plainFileName again, so
    // that the rule holds for the name as a whole.
    return plainFileName(n.base + n.ext);
}

QString plainBaseName(const Record& row)
{
    return nameParts(row).base;
}

QString extractTo(Tdbhouse& db, qint64 iid, const QString& folder)
{
    Query q(db);
    q.add("select iid, wjmc, kzm from dd_ckwjb where iid= :iid ").bindInt("iid", iid).open();
    if (q.isEmpty())
        throw AppError(QStringLiteral("这个附件已经不存在了！"));
    // The name comes from this row because nameParts needs the iid, which Content does not carry.
    // contentOf then reads the row again and throws itself if it has vanished in between.
    const QString name = plainName(q.current());
    const Content c = contentOf(db, iid);
    // Contracts hold tenants' personal data: the copies opened from the
    // program folder are the operator's alone.
    if (!QDir().mkpath(folder))
        throw AppError(QStringLiteral("无法建立文件夹：") + folder);
    // QDir::filePath returns an absolute name unchanged, ignoring the folder, so nothing but the
    // plain name may be passed here.
    const QString file = QDir(folder).filePath(name);
    writeFile(file, c.wj, true);
    return file;
}

QString saveAs(Tdbhouse& db, qint64 iid, const QString& chosenPath)
{
    const Content c = contentOf(db, iid);
    QString file = chosenPath;
    // Case is ignored: with ".pdf" stored, "lease.PDF" stays as chosen and "lease" becomes
    // "lease.pdf".
    if (!c.kzm.isEmpty() && !file.endsWith(c.kzm, Qt::CaseInsensitive))
        file += c.kzm;
    writeFile(file, c.wj);
    return file;
}

}  // namespace lk::attachments
