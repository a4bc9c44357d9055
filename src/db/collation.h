#pragma once
// The order of Chinese texts: by pinyin, as a Chinese office reads a list of
// names. Defined as the SQLite collation PINYIN ("order by fkxm collate
// PINYIN") on every connection, and used by the program's own sorts, so that
// both give one order. No Qt here: the same source builds the loadable
// extension for the sqlcipher command line.
//
// The order is ICU's Chinese collator with two changes of our own: digits,
// then Latin letters, then Chinese characters (as office spreadsheets sort),
// and the usual reading of the characters in base/usualreadings.h.
#include <string>

struct sqlite3;

namespace lk {

inline constexpr const char kPinyinCollation[] = "PINYIN";

// <0, 0, >0: the order of two UTF-8 texts, ties broken by their bytes (a
// shorter prefix first), so the order is total and only equal bytes compare
// equal.
int comparePinyin(const char* a, int na, const char* b, int nb);

// A key whose bytes, compared with memcmp (a shorter prefix first), give the
// order of comparePinyin(). For sorting many texts, each keyed once.
std::string pinyinSortKey(const char* text, int n);

// Defines the collation PINYIN on the connection, and the SQL function
// lk_pinyin_version() giving pinyinOrderVersion() of the connection's
// collator (NULL when it cannot be opened); false when SQLite refuses.
// ICU's collator behind them is opened at the first comparison or call.
// Once the collator has failed to open, the connection commits nothing: a
// write would have put texts into an index in another order.
bool registerCollations(sqlite3* db);

// The version of the order: ICU's collator version and the number of our
// own changes, e.g. "153.120.42.0/1". It changes whenever the order of two
// texts may change. Empty when the collator cannot be opened.
std::string pinyinOrderVersion();
// What the order's version goes with, known without opening the collator:
// ICU's library version and the number of our own changes, e.g.
// "ICU 72.1.0.0/1". A library of the same version has the same collator.
std::string pinyinLibraryVersion();

// How many collators have been opened in this process so far.
int pinyinCollatorsOpened();

// Tests: collators opened from now on are asked of ICU for this locale
// ("zh" by default); one ICU has no collator for fails to open.
void setPinyinCollatorLocale(const char* locale);

}  // namespace lk
