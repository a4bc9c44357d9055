/*
 * Cuts a card record into text fields: parseIdCardRecord gives each field's byte offset and width
 * to field(), which stops at the first NUL, has fromGbk convert the bytes through iconv, and trims
 * the result.
 */
#include "platform/idcardreader.h"
#include "base/fieldtext.h"
#include <iconv.h>

namespace lk {

namespace {

// GBK bytes to text; a byte sequence GBK does not know is skipped.
QString fromGbk(const QByteArray& raw)
{
    iconv_t cd = iconv_open("UTF-8", "GBK");
    if (cd == iconv_t(-1))
        return QString::fromLatin1(raw);
    // A two-byte GBK character takes at most three UTF-8 bytes, so this leaves room to spare: 32
    // bytes of input get 100.
    QByteArray out(raw.size() * 3 + 4, '\0');
    char* in = const_cast<char*>(raw.constData());
    size_t inLeft = size_t(raw.size());
    char* o = out.data();
    size_t outLeft = size_t(out.size());
    while (inLeft > 0) {
        // On failure iconv has already moved in and o past what it converted, so the loop resumes
        // just after the bad byte.
        if (iconv(cd, &in, &inLeft, &o, &outLeft) == size_t(-1)) {
            if (outLeft == 0)
                break;
            ++in;  // not GBK: leave the byte out
            --inLeft;
        }
    }
    iconv_close(cd);
    out.truncate(out.size() - int(outLeft));
    return QString::fromUtf8(out);
}

QString field(const QByteArray& record, int offset, int width)
{
    // Checked per field: a 300-byte record still gives a name but no photoPath, which needs 292 +
    // 255 = 547 bytes.
    if (record.size() < offset + width)
        return {};
    QByteArray raw = record.mid(offset, width);
    const int nul = raw.indexOf('\0');
    if (nul >= 0)
        raw.truncate(nul);
    QString text = fromGbk(raw);
    // Blanks and control characters at both ends.
    const auto padding = [](QChar c) { return fieldtext::isBlank(c.unicode()) || fieldtext::isControl(c.unicode()); };
    int b = 0, e = int(text.size());
    while (b < e && padding(text.at(b)))
        ++b;
    while (e > b && padding(text.at(e - 1)))
        --e;
    return text.mid(b, e - b);
}

}  // namespace

IdCardFields parseIdCardRecord(const QByteArray& record)
{
    IdCardFields f;
    f.name = field(record, 0, 32);
    f.sex = field(record, 32, 6);
    f.nation = field(record, 38, 20);
    f.address = field(record, 76, 72);
    f.idNumber = field(record, 148, 38);
    f.photoPath = field(record, 292, 255);
    return f;
}

}  // namespace lk
