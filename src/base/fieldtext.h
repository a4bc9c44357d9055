#pragma once
// Texts the program stores: typed into one-line fields, shown in grids, on
// the room board and on printed forms, and used as keys. A line break or
// another control character, or a text longer than those can show, is
// refused. Characters that show nothing (zero-width spaces and joiners,
// direction marks and embeddings, the byte order mark, half of a surrogate
// pair) are refused in codes, where "admin" and "admin" with one of them
// would read alike, and dropped from every other text.
#include <QString>
#include <initializer_list>
#include <optional>
#include <vector>

namespace lk::fieldtext {

inline constexpr int kRoomNo = 20;  // room numbers: the board's captions
inline constexpr int kName = 50;    // names, types, areas, buildings, units, phones, slip numbers
inline constexpr int kNote = 255;   // notes and descriptions

// How a text is stored, and so how it is looked up: the statement that binds
// it says so (db/textcolumns.h names each column's), and the query layer
// cleans it accordingly on every run.
enum class Stored : unsigned char {
    Line,   // a one-line field, the default: each run of line breaks and other
            // control characters becomes one blank, and blanks at either end
            // (U+3000 among them) are dropped
    Note,   // a multi-line note: each line break is kept as "\n", other
            // control characters as in a line, blanks at the ends kept
    Exact,  // as given: dates, password hashes, file paths
};

// U+200B-U+200F, U+2060, U+202A-U+202E, U+2066-U+2069, U+FEFF.
bool isInvisible(char32_t c);
// Those, or a surrogate without its other half.
bool hasInvisibleChars(const QString& text);
// Characters as the clerk counts them: a pair of UTF-16 units is one.
qsizetype charCount(const QString& text);
// The first n characters, never half of a pair.
QString leftChars(const QString& text, qsizetype n);

// "房屋备注不能含有换行或控制字符！" or "房屋备注不能超过255个字符！" for a
// text label may not hold; nothing when it may be saved.
std::optional<QString> refusal(const QString& label, const QString& text, int maxChars);
// The same for a code (room number, operator code), which also may not hold
// a character that shows nothing: "房屋编号不能含有不可见的字符！".
std::optional<QString> codeRefusal(const QString& label, const QString& text, int maxChars);

// One field of a form: its label, its text and the width it may fill; and,
// when the form edits a stored row, the value the row holds. A text left as
// it was stored is not refused (it is cleaned when written), so that an old
// value never blocks saving the row's other fields.
struct Field {
    const char16_t* label;
    const QString& text;
    int maxChars;
    std::optional<QString> stored = std::nullopt;
    bool code = false;
};
// The first field of a form that may not be saved: its message and its
// place in the list.
struct Refused {
    QString message;
    int index = -1;
};
std::optional<Refused> firstRefusal(std::initializer_list<Field> fields);

// What is written for a text stored so: the characters that show nothing are
// dropped, the control characters replaced and a line's blank ends dropped
// as its kind says. The text itself, not a copy, when there is nothing to
// change. A pasted text enters a one-line field so too.
QString cleaned(const QString& text, Stored kind = Stored::Line);
bool needsCleaning(const QString& text, Stored kind = Stored::Line);
// The same with a line's blank ends kept, for a text that is only part of
// what will be stored (a paste into a field that has text around it).
QString cleanedKeepingEnds(const QString& text, Stored kind = Stored::Line);

// A blank that a line drops at its ends: QChar::isSpace(), so the same as
// QString::trimmed() drops. The one rule: the byte tests of the upgrades,
// the room number's trigger and the room board's captions are made from it.
bool isBlank(char32_t c);
// Every character isBlank() says, in order (all lie in the basic plane).
const std::vector<char16_t>& blanks();
// A control character, line breaks among them (U+2028, U+2029 too).
bool isControl(char16_t c);

// The text for a message that names it beside another that differs only in
// what cannot be seen: each blank other than a single space between two
// characters, each control character and each character that shows nothing
// written out ("A区〈空格〉", "阁〈U+200B〉楼", "admin〈全角空格〉").
QString spelledOut(const QString& text);

}  // namespace lk::fieldtext
