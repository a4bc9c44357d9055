#include "base/pinyin.h"

#include "base/errors.h"
#include "base/pinyin_table.h"

#include <QList>

#include <iconv.h>

#include <array>
#include <cerrno>

namespace lk {

namespace {

// Single bytes kept as they are; every other single byte gives nothing.
bool passesThrough(unsigned char b)
{
    if ((b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z'))
        return true;
    switch (b) {
    case '!':
    case '"':
    case '#':
    case '$':
    case '%':
    case '&':
    case '(':
    case ')':
    case '*':
    case '+':
    case '-':
    case '.':
    case ':':
    case '<':
    case '>':
    case '?':
    case '@':
    case '[':
    case ']':
    case '^':
        return true;
    default:
        return false;
    }
}

QString singleByte(unsigned char b)
{
    return passesThrough(b) ? QString(QLatin1Char(char(b))) : QString();
}

// Row A2: the numbered signs (roman numerals, "1." ... "20.", "(1)" ... "(20)",
// circled, parenthesised ideographic and capital roman numbers) give their number.
QString numberedSign(unsigned char trail)
{
    struct Run {
        unsigned char first, last;
    };
    static constexpr std::array<Run, 6> runs{
        {{0xA1, 0xAA}, {0xB1, 0xC4}, {0xC5, 0xD8}, {0xD9, 0xE2}, {0xE5, 0xEE}, {0xF1, 0xFC}}};
    for (const Run& r : runs) {
        if (trail >= r.first && trail <= r.last)
            return QString::number(trail - r.first + 1);
    }
    return {};
}

// Row A3: full-width ASCII; only the characters that have a half-width
// counterpart in the pass-through set, plus both square brackets.
QString fullWidth(unsigned char trail)
{
    const bool kept = trail == 0xA8 || trail == 0xA9 || (trail >= 0xB0 && trail <= 0xB9)
                      || (trail >= 0xC1 && trail <= 0xDB) || trail == 0xDD || (trail >= 0xE1 && trail <= 0xFA);
    return kept ? QString(QLatin1Char(char(trail - 0x80))) : QString();
}

// Row A6: Greek letters, both cases read alike.
QString greek(unsigned char trail)
{
    static constexpr std::array<const char*, 24> names{"a", "b", "g", "d", "e", "z", "e", "th", "i",  "k",  "l",  "m",
                                                       "n", "x", "o", "p", "r", "s", "t", "u",  "ph", "kh", "ps", "o"};
    if (trail >= 0xA1 && trail <= 0xB8)
        return QString::fromLatin1(names[trail - 0xA1]);
    if (trail >= 0xC1 && trail <= 0xD8)
        return QString::fromLatin1(names[trail - 0xC1]);
    return {};
}

QString mapped(unsigned char lead, unsigned char trail)
{
    using namespace pinyin_data;
    // A lead of 0xFF or a trail of 0xFF is no GBK code: keep the index inside the map.
    if (lead < kLeadFirst || lead > kLeadLast || trail < kTrailFirst || trail > kTrailLast)
        return {};
    const int syllable = kReadingMap[(lead - kLeadFirst) * kRowSize + (trail - kTrailFirst)];
    if (syllable <= 0 || syllable > kSyllableCount)
        return {};
    return QString::fromLatin1(kSyllables[syllable]);
}

// One conversion handle per thread; iconv handles are not shareable.
class GbkEncoder {
public:
    GbkEncoder() : cd_(iconv_open("GBK", "UTF-8")) {}
    ~GbkEncoder()
    {
        if (ok())
            iconv_close(cd_);
    }
    GbkEncoder(const GbkEncoder&) = delete;
    GbkEncoder& operator=(const GbkEncoder&) = delete;

    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // Appends the GBK form of one code point; false when GBK has none.
    bool append(char32_t cp, QByteArray& out)
    {
        char in[4];
        size_t inLen = 0;
        if (cp < 0x80) {
            in[inLen++] = char(cp);
        } else if (cp < 0x800) {
            in[inLen++] = char(0xC0 | (cp >> 6));
            in[inLen++] = char(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            if (cp >= 0xD800 && cp <= 0xDFFF)
                return false;
            in[inLen++] = char(0xE0 | (cp >> 12));
            in[inLen++] = char(0x80 | ((cp >> 6) & 0x3F));
            in[inLen++] = char(0x80 | (cp & 0x3F));
        } else if (cp <= 0x10FFFF) {
            in[inLen++] = char(0xF0 | (cp >> 18));
            in[inLen++] = char(0x80 | ((cp >> 12) & 0x3F));
            in[inLen++] = char(0x80 | ((cp >> 6) & 0x3F));
            in[inLen++] = char(0x80 | (cp & 0x3F));
        } else {
            return false;
        }
        char buf[8];
        char* ip = in;
        char* op = buf;
        size_t inLeft = inLen, outLeft = sizeof buf;
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        const size_t rc = iconv(cd_, &ip, &inLeft, &op, &outLeft);
        const size_t produced = size_t(op - buf);
        // GBK characters are one or two bytes; anything else is not GBK.
        if (rc == size_t(-1) || inLeft != 0 || produced == 0 || produced > 2)
            return false;
        out.append(buf, qsizetype(produced));
        return true;
    }

private:
    iconv_t cd_;
};

}  // namespace

QString GbCharToPinyin(QByteArrayView ch)
{
    if (ch.isEmpty())
        return {};
    const auto b0 = static_cast<unsigned char>(ch[0]);
    if (ch.size() < 2)
        return singleByte(b0);
    const auto b1 = static_cast<unsigned char>(ch[1]);
    if (b0 < 0x81 || b1 < 0x40)
        return singleByte(b0);
    switch (b0) {
    case 0xA2:
        return b1 > 0xA0 ? numberedSign(b1) : QString();
    case 0xA3:
        return fullWidth(b1);
    case 0xA6:
        return greek(b1);
    default:
        return mapped(b0, b1);
    }
}

QString GbCharPinyinInitial(QByteArrayView ch)
{
    const QString reading = GbCharToPinyin(ch);
    return reading.isEmpty() ? QString() : reading.left(1);
}

QString GbPinyinInitials(QByteArrayView gbk)
{
    QString result;
    qsizetype i = 0;
    while (i < gbk.size()) {
        // A lead byte followed by a byte that cannot be a trail byte stands
        // alone, so a broken character does not swallow the one after it.
        const bool pair = IsGbLeadByte(static_cast<unsigned char>(gbk[i])) && i + 1 < gbk.size()
                          && static_cast<unsigned char>(gbk[i + 1]) >= pinyin_data::kTrailFirst;
        const qsizetype n = pair ? 2 : 1;
        result += GbCharPinyinInitial(gbk.sliced(i, n));
        i += n;
    }
    return result;
}

QByteArray ToGbk(const QString& text)
{
    thread_local GbkEncoder encoder;
    QByteArray out;
    // Without the converter every key would silently come out empty.
    if (!encoder.ok())
        throw AppError(QStringLiteral("无法转换为 GBK 编码"));
    out.reserve(text.size() * 2);
    // toUcs4 turns a broken surrogate into U+FFFD, which GBK cannot hold.
    for (const char32_t cp : text.toUcs4())
        encoder.append(cp, out);
    return out;
}

QString PinyinInitials(const QString& name)
{
    return GbPinyinInitials(ToGbk(name));
}

}  // namespace lk
