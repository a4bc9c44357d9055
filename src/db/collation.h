#pragma once
// The order of Chinese texts: by pinyin, as a Chinese office reads a list of
// names. Defined as the SQLite collation PINYIN ("order by fkxm collate
// PINYIN") on every connection, and used by the program's own sorts, so that
// both give one order. No Qt here: the same source builds the loadable
// extension for the sqlcipher command line.
#include <string>

struct sqlite3;

namespace lk {

inline constexpr const char kPinyinCollation[] = "PINYIN";

// <0, 0, >0: the Chinese collator's order of two UTF-8 texts, ties broken by
// their bytes (a shorter prefix first), so the order is total and only equal
// bytes compare equal.
int comparePinyin(const char* a, int na, const char* b, int nb);

// A key whose bytes, compared with memcmp (a shorter prefix first), give the
// order of comparePinyin(). For sorting many texts, each keyed once.
std::string pinyinSortKey(const char* text, int n);

// Defines the collation PINYIN on the connection; false when SQLite refuses.
// ICU's collator behind it is opened at its first comparison.
bool registerCollations(sqlite3* db);

// How many collators have been opened in this process so far.
int pinyinCollatorsOpened();

}  // namespace lk
