#pragma once
// The order the program gives rows itself, when a long result sorts faster
// in memory than in SQLite's sorter (which copies every whole row). It sorts
// as SQLite's "order by" does, so both give the same order, and it is
// stable: rows equal in every key keep the order they came in.
#include <QString>
#include <QVector>

namespace lk {

struct ResultSet;

// One key of an order the program sorts itself, the way SQLite's "order by"
// sorts: nulls first, then numbers by value, then texts byte by byte (with
// ASCII letters folded for a NOCASE column), a shorter text first on a tie,
// or in the collation PINYIN ("collate PINYIN"). Descending ("desc") is the
// same order turned round. A numeric key also takes a text that reads as a
// number for that number (a number kept in a text column).
struct SortKey {
    QString field;
    bool nocase = false;
    bool pinyin = false;
    bool descending = false;
    bool numeric = false;
};

// How the lists order a field of theirs, as the table of text columns says
// (db/textcolumns.h): names and words in the collation PINYIN, codes without
// regard to case, numbers kept as text by value, anything else as stored.
SortKey listOrderKey(const QString& field);

// The rows in the order of the keys, as the row each place holds; rows
// equal in every key keep their order, in a descending key too. Throws
// DbError for a field the rows do not have.
QVector<int> sortedRows(const ResultSet& rs, const QVector<SortKey>& keys);
// Puts the rows in that order.
void sortResult(ResultSet& rs, const QVector<SortKey>& keys);

}  // namespace lk
