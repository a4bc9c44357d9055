#pragma once
// Pinyin initials of a name (张三 -> "zs"), the key tenants are searched by.
// The work is done on GBK bytes, the code page the stored keys come from.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace lk {

// A byte that starts a GBK double-byte character.
constexpr bool IsGbLeadByte(unsigned char b) noexcept
{
    return b > 0x80;
}

// Reading of one GBK character given as its one or two bytes: a syllable
// ("zhang"), a number for the numbered signs ("12"), the half-width form of a
// full-width letter or digit, a latin transcription of a Greek letter; empty
// when it has none. Only the first two bytes are looked at.
QString GbCharToPinyin(QByteArrayView ch);

// First letter of GbCharToPinyin(ch), empty when that is empty.
QString GbCharPinyinInitial(QByteArrayView ch);

// Initials of every character of a GBK text, in order.
QString GbPinyinInitials(QByteArrayView gbk);

// The text in GBK, character by character; a character GBK cannot hold is
// left out (never replaced by "?").
QByteArray ToGbk(const QString& text);

// Initials of a name: GbPinyinInitials(ToGbk(name)).
// ToGbk and PinyinInitials throw AppError when the GBK converter is missing.
QString PinyinInitials(const QString& name);

}  // namespace lk
