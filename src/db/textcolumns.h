#pragma once
// Every text column of the schema, with how it stores its texts and how a
// list orders it: the one place that says so. The upgrades clean stored rows
// by it, a grid's title click orders by it, and the tests check every bind
// of a listed column against it (bindcheck.h).
#include "base/fieldtext.h"
#include <QStringView>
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

}  // namespace lk::textcolumns
