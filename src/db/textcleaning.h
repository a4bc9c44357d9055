#pragma once
// Upgrades that bring texts stored under earlier rules to the rules of now,
// each in one transaction after three steps: the stored texts are read and
// cleaned as their columns store them (db/textcolumns.h), keys that the
// cleaning would make one are looked for, and only then are the rows
// written. Where keys would become one and the office must decide, nothing
// is written and schema::UpgradeRefused names them; a list of words keeps
// each word once, in its first row.
namespace lk {
class Tdbhouse;
namespace textcleaning {

// Version 9 (and 8 before it): rows written before the query layer cleaned
// every text may hold line breaks, control characters, characters that show
// nothing or blanks at a line's ends (U+3000 too); the copies made from them
// since are clean and no longer match them (a room "L<tab>1" whose new charge
// lines name "L 1", an area "A区 " typed once). Every stored text is cleaned
// so. Room numbers, operator codes or ids and charge item names made one are
// refused; lookup words, book descriptions and debt phrases made one, or
// stored twice already, are merged into the first.
void cleanStoredTexts(Tdbhouse& db);

// Version 10: a list of words that version 9 left with a word twice (twins
// it made identical without merging them) keeps it once, in the first row.
void mergeTwinWords(Tdbhouse& db);

}  // namespace textcleaning
}  // namespace lk
