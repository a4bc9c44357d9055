/*
 * Lists the parts of a zip file with their unpacked sizes without unpacking anything. It finds the
 * end record in the file's tail, follows it, or its zip64 counterpart, to the central directory
 * and walks the entries there. A file that cannot be opened, a short read or a wrong signature
 * gives an empty map, never a partial one.
 */
#include "common/ui/zipparts.h"
#include <QFile>
#include <algorithm>

namespace lk {

std::map<QByteArray, quint64> zipPartSizes(const QString& path)
{
    // Little-endian; without uchar a byte such as 0xFF could be sign-extended and spoil the upper
    // bits.
    const auto u16 = [](const char* p) { return quint64(uchar(p[0])) | quint64(uchar(p[1])) << 8; };
    const auto u32 = [&](const char* p) { return u16(p) | u16(p + 2) << 16; };
    const auto u64 = [&](const char* p) { return u32(p) | u32(p + 4) << 32; };
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // The end record takes 22 bytes and a comment of up to 65535 bytes may follow it, so it must
    // begin within this tail.
    const qint64 tailSize = std::min<qint64>(f.size(), 0xFFFF + 22);
    if (tailSize < 22 || !f.seek(f.size() - tailSize))
        return {};
    const QByteArray tail = f.read(tailSize);
    const qsizetype end = tail.lastIndexOf(QByteArrayView("PK\x05\x06", 4));
    if (end < 0 || end + 22 > tail.size())
        return {};
    quint64 count = u16(tail.constData() + end + 10);
    quint64 dirSize = u32(tail.constData() + end + 12);
    quint64 dirAt = u32(tail.constData() + end + 16);
    if (count == 0xFFFF || dirSize == 0xFFFFFFFF || dirAt == 0xFFFFFFFF) {
        // A zip64 file: its own end record, which the locator before this one points to.
        const qsizetype locator = end - 20;
        if (locator < 0 || QByteArrayView(tail).sliced(locator, 4) != QByteArrayView("PK\x06\x07", 4)
            || !f.seek(qint64(u64(tail.constData() + locator + 8))))
            return {};
        const QByteArray record = f.read(56);
        if (record.size() < 56 || !record.startsWith(QByteArrayView("PK\x06\x06", 4)))
            return {};
        count = u64(record.constData() + 32);
        dirSize = u64(record.constData() + 40);
        dirAt = u64(record.constData() + 48);
    }
    if (!f.seek(qint64(dirAt)))
        return {};
    const QByteArray dir = f.read(qint64(dirSize));
    if (quint64(dir.size()) != dirSize)
        return {};
    std::map<QByteArray, quint64> sizes;
    qsizetype at = 0;
    for (quint64 i = 0; i < count; ++i) {
        if (at + 46 > dir.size() || QByteArrayView(dir).sliced(at, 4) != QByteArrayView("PK\x01\x02", 4))
            return {};
        const char* e = dir.constData() + at;
        const qsizetype nameLen = qsizetype(u16(e + 28)), extraLen = qsizetype(u16(e + 30));
        // An entry is 46 fixed bytes plus name, extras and comment: a 24-byte name with neither of
        // the others puts the next entry 70 bytes on.
        const qsizetype next = at + 46 + nameLen + extraLen + qsizetype(u16(e + 32));
        if (next > dir.size())
            return {};
        quint64 size = u32(e + 24);
        if (size == 0xFFFFFFFF) {
            // In the zip64 field of its extras, first.
            size = 0;
            const char* extras = e + 46 + nameLen;
            // An extra field is a 2-byte id, a 2-byte length and that many bytes, hence the step
            // of 4 plus the length.
            for (const char* x = extras; x + 4 <= extras + extraLen; x += 4 + qsizetype(u16(x + 2))) {
                if (u16(x) == 1 && u16(x + 2) >= 8) {
                    size = u64(x + 4);
                    break;
                }
            }
        }
        sizes[QByteArray(e + 46, nameLen)] = size;
        at = next;
    }
    return sizes;
}

}  // namespace lk
