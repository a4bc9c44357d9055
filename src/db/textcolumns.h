#pragma once
// Every text column of the schema, with how it stores its texts and how a
// list orders it: the one place that says so. The upgrades clean stored rows
// by it, a grid's title click orders by it, and the tests check every bind
// of a listed column against it (bindcheck.h).
#include "base/fieldtext.h"
#include <QString>
#include <QStringView>
#include <array>
#include <span>

namespace lk::textcolumns {

// How a list orders a column.
enum class Order : unsigned char {
    AsStored,  // dates, flags, paths: as the text is stored, byte by byte
    Pinyin,    // names, words, notes: in the collation PINYIN
    NoCase,    // codes (room numbers, serials, phones): ASCII letters without case
    Number,    // numbers kept as text: by value
};

struct Column {
    const char* table;
    const char* name;
    fieldtext::Stored stored;
    Order order;
};

// In the order of the tables' definitions.
std::span<const Column> all();
// The column of that table (names without regard to case); nullptr for a
// column that holds no text or that the schema does not have.
const Column* find(QStringView table, QStringView column);
// How that column stores its texts: a one-line field unless the table says
// otherwise.
fieldtext::Stored storedKind(QStringView table, QStringView column);
// How the lists order a field of that name, whichever table it comes from
// (a name means one thing in every table that has it); as stored for a
// field the table does not name (numbers, aliases of expressions).
Order orderOf(QStringView column);

// Texts a table keeps one row of: a key (room numbers, operator codes and
// ids, charge item names), which an upgrade may not make one with another,
// the office deciding; or a list of words the windows offer, whose rows made
// one are merged into the first (the rows that use a word copy its text).
// How each compares is said here alone: the schema's collations and unique
// indexes are checked against it by the tests.
struct Key {
    const char* label;  // as a refusal names it
    const char* table;
    std::array<const char*, 2> columns;  // the second, when there is one
    bool noCase;   // ASCII letters without case (the columns' collation NOCASE)
    bool trimmed;  // spaces at the ends not compared (a unique index on trim())
    bool words;    // a list of words, merged; a key otherwise
};
std::span<const Key> keys();
// A column's text as its key compares it: " Admin " -> "admin" for the
// operator code.
QString compared(const Key& key, const QString& text);

}  // namespace lk::textcolumns
