#include "base/fieldtext.h"
#include "base/text.h"
#include <algorithm>

namespace lk::fieldtext {

namespace {

bool isControl(char16_t u)
{
    return u < 0x20 || (u >= 0x7F && u <= 0x9F) || u == 0x2028 || u == 0x2029;
}

}  // namespace

bool isInvisible(char32_t c)
{
    return (c >= 0x200B && c <= 0x200F) || c == 0x2060 || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069)
           || c == 0xFEFF;
}

bool hasInvisibleChars(const QString& text)
{
    // All of them lie in the basic plane: one UTF-16 unit each.
    return std::any_of(text.begin(), text.end(), [](QChar c) { return isInvisible(c.unicode()); });
}

qsizetype charCount(const QString& text)
{
    qsizetype n = 0;
    for (qsizetype i = 0; i < text.size(); ++i, ++n)
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
    return n;
}

std::optional<QString> refusal(const QString& label, const QString& text, int maxChars)
{
    if (hasControlChars(text))
        return QStringLiteral("%1不能含有换行或控制字符！").arg(label);
    if (charCount(text) > maxChars)
        return QStringLiteral("%1不能超过%2个字符！").arg(label).arg(maxChars);
    return std::nullopt;
}

std::optional<QString> codeRefusal(const QString& label, const QString& text, int maxChars)
{
    if (hasInvisibleChars(text))
        return QStringLiteral("%1不能含有不可见的字符！").arg(label);
    return refusal(label, text, maxChars);
}

std::optional<Refused> firstRefusal(std::initializer_list<Field> fields)
{
    int index = 0;
    for (const Field& f : fields) {
        if (!(f.stored && *f.stored == f.text)) {
            const QString label = QString::fromUtf16(f.label);
            if (auto m = f.code ? codeRefusal(label, f.text, f.maxChars) : refusal(label, f.text, f.maxChars))
                return Refused{*m, index};
        }
        ++index;
    }
    return std::nullopt;
}

bool needsCleaning(const QString& text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) {
        const char16_t u = c.unicode();
        return isControl(u) || isInvisible(u);
    });
}

QString cleaned(const QString& text)
{
    if (!needsCleaning(text))
        return text;
    QString out;
    out.reserve(text.size());
    bool inBreak = false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (isInvisible(u))
            continue;
        if (isControl(u)) {
            if (!inBreak)
                out += QLatin1Char(' ');
            inBreak = true;
            continue;
        }
        inBreak = false;
        out += c;
    }
    return out;
}

}  // namespace lk::fieldtext
