/*
 * Reads identity cards through a driver-style interface and provides a simulated device behind the
 * same calls. A reader opens the port, which also sets the output formats, then finds, selects and
 * reads the card into a fixed-size record that parseIdCardRecord turns into fields. The simulated
 * device logs its calls in order, answers according to its connected, open and card state, and
 * builds the same kind of record in GBK.
 */
#include "platform/idcarddevice.h"
#include <QDir>
#include <QFile>
#include <cstring>
#include <iconv.h>

namespace lk {

void DeviceIdCardReader::preparePhoto()
{
    char path[256] = {};
    m_device->Syn_SetPhotoPath(1, path);
    m_device->Syn_SetPhotoType(1);
    m_device->Syn_SetPhotoName(1);
}

bool DeviceIdCardReader::openPort(int port)
{
    const int rc = m_device->Syn_OpenPort(port);
    // The output formats are set whether or not the port opened.
    m_device->Syn_SetSexType(1);
    m_device->Syn_SetNationType(1);
    m_device->Syn_SetBornType(2);
    m_device->Syn_SetUserLifeBType(3);
    m_device->Syn_SetUserLifeEType(4, 1);
    return rc == 0;
}

// Finding and selecting must come before the read, but their results are not looked at:
// Syn_ReadMsg alone decides, and any nonzero code from it yields nullopt.
std::optional<IdCardFields> DeviceIdCardReader::readCard(int port)
{
    unsigned char find[4] = {};
    unsigned char select[8] = {};
    m_device->Syn_SetMaxRFByte(port, 80, 0);
    m_device->Syn_StartFindIDCard(port, find, 0);
    m_device->Syn_SelectIDCard(port, select, 0);
    // The device writes straight into this buffer, so it has to be full size before the call.
    QByteArray record(kIdCardRecordSize, '\0');
    if (m_device->Syn_ReadMsg(port, 0, record.data()) != 0)
        return std::nullopt;
    return parseIdCardRecord(record);
}

void DeviceIdCardReader::closePort(int port)
{
    m_device->Syn_ClosePort(port);
}

// Gives an empty string when there is no device, whereas the methods that talk to the driver need
// m_device to be set.
QString DeviceIdCardReader::photoFolder() const
{
    return m_device ? m_device->photoFolder() : QString();
}

// ---- simulated device ------------------------------------------------------

namespace {

// Falls back to the UTF-8 bytes if the converter cannot be opened. The buffer is ample, as GBK
// takes at most two bytes a character: a common Chinese character shrinks from three bytes to two.
// If a character cannot be converted, the text before it is what remains.
QByteArray toGbk(const QString& text)
{
    const QByteArray in8 = text.toUtf8();
    iconv_t cd = iconv_open("GBK", "UTF-8");
    if (cd == iconv_t(-1))
        return in8;
    QByteArray out(in8.size() * 2 + 4, '\0');
    char* in = const_cast<char*>(in8.constData());
    size_t inLeft = size_t(in8.size());
    char* o = out.data();
    size_t outLeft = size_t(out.size());
    iconv(cd, &in, &inLeft, &o, &outLeft);
    iconv_close(cd);
    out.truncate(out.size() - int(outLeft));
    return out;
}

// Width counts GBK bytes, not characters: 32 bytes hold 16 Chinese characters. Exactly as many
// bytes are replaced as are written, so the record keeps its length and the rest of the field
// stays zero.
void put(QByteArray& record, int offset, int width, const QString& text)
{
    const QByteArray b = toGbk(text).left(width);
    record.replace(offset, b.size(), b);
}

}  // namespace

// The first six fields lie end to end up to byte 186; the bytes from there to the photo path at
// 292 stay zero. The offsets have to agree with what parseIdCardRecord expects.
QByteArray SimulatedIdCardDevice::makeRecord(const Card& c, const QString& photoPath)
{
    QByteArray r(kIdCardRecordSize, '\0');
    put(r, 0, 32, c.name);
    put(r, 32, 6, c.sex);
    put(r, 38, 20, c.nation);
    put(r, 58, 18, c.birth);
    put(r, 76, 72, c.address);
    put(r, 148, 38, c.idNumber);
    put(r, 292, 255, photoPath);
    return r;
}

int SimulatedIdCardDevice::log(const char* name, int a)
{
    calls << QStringLiteral("%1(%2)").arg(QString::fromLatin1(name)).arg(a);
    return 0;
}

int SimulatedIdCardDevice::Syn_OpenPort(int port)
{
    calls << QStringLiteral("Syn_OpenPort(%1)").arg(port);
    // Find, select and read all fail until this is true, so a disconnected device refuses them as
    // well.
    m_open = connected;
    return connected ? 0 : -1;
}

int SimulatedIdCardDevice::Syn_ClosePort(int port)
{
    calls << QStringLiteral("Syn_ClosePort(%1)").arg(port);
    m_open = false;
    return 0;
}

int SimulatedIdCardDevice::Syn_SetUserLifeEType(int t, int o)
{
    calls << QStringLiteral("Syn_SetUserLifeEType(%1,%2)").arg(t).arg(o);
    return 0;
}

int SimulatedIdCardDevice::Syn_SetMaxRFByte(int port, unsigned char bytes, int ifOpen)
{
    calls << QStringLiteral("Syn_SetMaxRFByte(%1,%2,%3)").arg(port).arg(bytes).arg(ifOpen);
    return m_open ? 0 : -1;
}

int SimulatedIdCardDevice::Syn_StartFindIDCard(int port, unsigned char* buf4, int ifOpen)
{
    calls << QStringLiteral("Syn_StartFindIDCard(%1,%2)").arg(port).arg(ifOpen);
    // The fill depends on the card alone, while success also requires an open port.
    std::memset(buf4, card ? 0x9f : 0, 4);
    return m_open && card ? 0 : -1;
}

int SimulatedIdCardDevice::Syn_SelectIDCard(int port, unsigned char* buf8, int ifOpen)
{
    calls << QStringLiteral("Syn_SelectIDCard(%1,%2)").arg(port).arg(ifOpen);
    std::memset(buf8, 0, 8);
    return m_open && card ? 0 : -1;
}

// The caller's buffer must hold kIdCardRecordSize bytes, as the whole record is copied. It is left
// untouched on failure.
int SimulatedIdCardDevice::Syn_ReadMsg(int port, int ifOpen, char* record)
{
    calls << QStringLiteral("Syn_ReadMsg(%1,%2)").arg(port).arg(ifOpen);
    if (!m_open || !card)
        return -1;
    QString photoPath;
    if (!card->photo.isEmpty()) {
        QDir().mkpath(m_folder);
        photoPath = QDir(m_folder).filePath(QStringLiteral("zp.bmp"));
        // A photo that cannot be written only empties the path; the card text is still returned.
        // The file closes at the end of this block, so its data is written out before the caller
        // receives the path.
        QFile f(photoPath);
        if (!f.open(QIODevice::WriteOnly) || f.write(card->photo) != card->photo.size())
            photoPath.clear();
    }
    const QByteArray r = makeRecord(*card, photoPath);
    std::memcpy(record, r.constData(), size_t(kIdCardRecordSize));
    return 0;
}

}  // namespace lk
