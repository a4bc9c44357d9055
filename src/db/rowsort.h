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
// or in the collation PINYIN ("collate PINYIN").
struct SortKey {
    QString field;
    bool nocase = false;
    bool pinyin = false;
};
// Puts the rows in the order of the keys (rows equal in every key keep
// their order); throws DbError for a field the rows do not have.
void sortResult(ResultSet& rs, const QVector<SortKey>& keys);

}  // namespace lk
