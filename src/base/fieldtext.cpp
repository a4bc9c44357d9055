/*
 * Sorts UTF-16 units into control, invisible, blank and lone-surrogate ones, and uses that sorting
 * to refuse, repair or display a text. On the refusing path, firstRefusal() sends each changed
 * field to codeRefusal() or refusal() and stops at the first message. On the repairing path,
 * cleaned() asks needsCleaning() first, then replaces characters and, for a Line, trims the ends.
 * spelledOut() changes nothing stored: it makes a readable copy in which hidden characters appear
 * as bracketed names.
 */
#include "base/fieldtext.h"
#include "base/text.h"

namespace lk::fieldtext {

bool isControl(char16_t u)
{
    // Besides the ASCII controls this takes in DEL, the C1 range and the Unicode line and
    // paragraph separators.
    return u < 0x20 || (u >= 0x7F && u <= 0x9F) || u == 0x2028 || u == 0x2029;
}

namespace {

// A line break of a note; "\r\n" is one.
bool isLineBreak(char16_t u)
{
    return u == u'\n' || u == u'\r' || u == 0x2028 || u == 0x2029;
}

bool isSurrogate(char16_t u)
{
    return u >= 0xD800 && u <= 0xDFFF;
}

// Unit i of u (a surrogate) lacks its other half.
bool isLoneSurrogate(const char16_t* u, qsizetype n, qsizetype i)
{
    if (QChar::isHighSurrogate(u[i]))
        return i + 1 >= n || !QChar::isLowSurrogate(u[i + 1]);
    return i == 0 || !QChar::isHighSurrogate(u[i - 1]);
}

const char16_t* unitsOf(const QString& text)
{
    return reinterpret_cast<const char16_t*>(text.constData());
}

}  // namespace

bool isInvisible(char32_t c)
{
    // Zero-width characters, marks and overrides of text direction, and the byte order mark.
    return (c >= 0x200B && c <= 0x200F) || c == 0x2060 || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069)
           || c == 0xFEFF;
}

bool hasInvisibleChars(const QString& text)
{
    // All of the listed ones lie in the basic plane: one UTF-16 unit each.
    const char16_t* u = unitsOf(text);
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i)
        if (isInvisible(u[i]) || (isSurrogate(u[i]) && isLoneSurrogate(u, n, i)))
            return true;
    return false;
}

// Counts a surrogate pair as one character and a lone surrogate as one too, so a limit means
// characters and not UTF-16 units.
qsizetype charCount(const QString& text)
{
    qsizetype n = 0;
    for (qsizetype i = 0; i < text.size(); ++i, ++n)
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
    return n;
}

// Steps as charCount() does, so a pair is never cut in half: two characters of "A😀B" are three
// units, "A😀". An n of zero or less gives an empty text.
QString leftChars(const QString& text, qsizetype n)
{
    qsizetype i = 0;
    for (qsizetype chars = 0; i < text.size() && chars < n; ++i, ++chars)
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
    return i == text.size() ? text : text.left(i);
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
        // A text equal to the stored one passes unchecked, so a record holding an old value that
        // breaks the rules can still be saved when that field is left alone.
        if (!(f.stored && *f.stored == f.text)) {
            const QString label = QString::fromUtf16(f.label);
            if (auto m = f.code ? codeRefusal(label, f.text, f.maxChars) : refusal(label, f.text, f.maxChars))
                return Refused{*m, index};
        }
        // Skipped fields count too: the index is the field's place in the caller's list.
        ++index;
    }
    return std::nullopt;
}

bool isBlank(char32_t c)
{
    return QChar::isSpace(c);
}

const std::vector<char16_t>& blanks()
{
    // Built once, on the first call, by asking isBlank() about every unit of the basic plane, so
    // the list cannot drift from the test.
    static const std::vector<char16_t> all = [] {
        std::vector<char16_t> out;
        for (char32_t c = 0; c <= 0xFFFF; ++c)
            if (isBlank(c))
                out.push_back(char16_t(c));
        return out;
    }();
    return all;
}

QString spelledOut(const QString& text)
{
    const char16_t* u = unitsOf(text);
    const qsizetype n = text.size();
    // True for a neighbour that can be seen; positions outside the text are not, so a space at
    // either end is spelled out.
    const auto shows = [&](qsizetype i) {
        return i >= 0 && i < n && !isBlank(u[i]) && !isControl(u[i]) && !isInvisible(u[i]);
    };
    QString out;
    out.reserve(n);
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = u[i];
        // a space between two characters reads as one; anywhere else it is
        // the difference a clerk is looking for
        if (c == u' ' && shows(i - 1) && shows(i + 1)) {
            out += QChar(c);
            continue;
        }
        if (!isBlank(c) && !isControl(c) && !isInvisible(c) && !(isSurrogate(c) && isLoneSurrogate(u, n, i))) {
            out += QChar(c);
            continue;
        }
        switch (c) {
        case u' ':
            out += QStringLiteral("〈空格〉");
            break;
        case 0x3000:
            out += QStringLiteral("〈全角空格〉");
            break;
        case u'\t':
            out += QStringLiteral("〈制表符〉");
            break;
        case u'\n':
            out += QStringLiteral("〈换行〉");
            break;
        case u'\r':
            out += QStringLiteral("〈回车〉");
            break;
        default:
            // Padded to four hex digits: DEL becomes 〈U+007F〉.
            out += QStringLiteral("〈U+%1〉").arg(QString::number(c, 16).toUpper().rightJustified(4, QLatin1Char('0')));
        }
    }
    return out;
}

namespace {

// Has the text a character its kind changes, its ends aside?
bool hasCharsToClean(const char16_t* u, qsizetype n, Stored kind)
{
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = u[i];
        if (c >= 0x20 && c < 0x7F)
            continue;
        // A note keeps its "\n"; a "\r" still counts as something to clean, since replaceChars()
        // turns it into "\n".
        if (c == u'\n' && kind == Stored::Note)
            continue;
        if (isControl(c) || isInvisible(c) || (isSurrogate(c) && isLoneSurrogate(u, n, i)))
            return true;
    }
    return false;
}

bool hasBlankEnds(const char16_t* u, qsizetype n)
{
    return n > 0 && (isBlank(u[0]) || isBlank(u[n - 1]));
}

QString replaceChars(const QString& text, Stored kind)
{
    const char16_t* u = unitsOf(text);
    const qsizetype n = text.size();
    QString out;
    out.reserve(n);
    bool inRun = false;  // within a run of control characters, which gives one blank
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = u[i];
        // Dropped without ending a run: two control characters with a zero-width one between them
        // still give one blank.
        if (isInvisible(c) || (isSurrogate(c) && isLoneSurrogate(u, n, i)))
            continue;
        if (kind == Stored::Note && isLineBreak(c)) {
            // The "\r" of a "\r\n" adds nothing, as the "\n" after it writes the break; a lone
            // "\r" becomes "\n".
            if (!(c == u'\r' && i + 1 < n && u[i + 1] == u'\n'))
                out += QLatin1Char('\n');
            inRun = false;
            continue;
        }
        if (isControl(c)) {
            if (!inRun)
                out += QLatin1Char(' ');
            inRun = true;
            continue;
        }
        inRun = false;
        out += QChar(c);
    }
    return out;
}

QString withoutBlankEnds(const QString& text)
{
    const char16_t* u = unitsOf(text);
    qsizetype from = 0, to = text.size();
    while (from < to && isBlank(u[from]))
        ++from;
    while (to > from && isBlank(u[to - 1]))
        --to;
    return from == 0 && to == text.size() ? text : text.mid(from, to - from);
}

}  // namespace

bool needsCleaning(const QString& text, Stored kind)
{
    if (kind == Stored::Exact)
        return false;
    // Runs on every text every statement binds: one pass, no copy.
    const char16_t* u = unitsOf(text);
    const qsizetype n = text.size();
    // Blank ends matter for a Line only; a Note keeps its own.
    return (kind == Stored::Line && hasBlankEnds(u, n)) || hasCharsToClean(u, n, kind);
}

QString cleaned(const QString& text, Stored kind)
{
    if (!needsCleaning(text, kind))
        return text;
    // Replacing comes before trimming: a control character at an end becomes a blank, and a
    // dropped invisible one may uncover a blank, both of which the trim must still see.
    const QString chars = hasCharsToClean(unitsOf(text), text.size(), kind) ? replaceChars(text, kind) : text;
    return kind == Stored::Line ? withoutBlankEnds(chars) : chars;
}

QString cleanedKeepingEnds(const QString& text, Stored kind)
{
    // Blank ends alone are no reason to change the text here, even for a Line.
    if (kind == Stored::Exact || !hasCharsToClean(unitsOf(text), text.size(), kind))
        return text;
    return replaceChars(text, kind);
}

}  // namespace lk::fieldtext
