#pragma once
// Texts typed into one-line fields: they are shown in grids, on the room
// board and on printed forms, and used as keys. A line break or another
// control character, or a text longer than those can show, is refused.
#include <QString>
#include <initializer_list>
#include <optional>

namespace lk::fieldtext {

inline constexpr int kRoomNo = 20;  // room numbers: the board's captions
inline constexpr int kName = 50;    // names, types, areas, buildings, units, phones
inline constexpr int kNote = 255;   // notes and descriptions

// "房屋编号不能含有换行或控制字符！" or "房屋编号不能超过20个字符！" for a text
// label may not hold; nothing when it may be saved.
std::optional<QString> refusal(const QString& label, const QString& text, int maxChars);

// One field of a form: its label, its text and the width it may fill.
struct Field {
    const char16_t* label;
    const QString& text;
    int maxChars;
};
// The first field of a form that may not be saved: its message and its
// place in the list.
struct Refused {
    QString message;
    int index = -1;
};
std::optional<Refused> firstRefusal(std::initializer_list<Field> fields);

}  // namespace lk::fieldtext
