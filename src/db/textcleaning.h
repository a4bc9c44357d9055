#pragma once
// Upgrades that bring texts stored under earlier rules to the rules of now,
// each in one transaction after three steps: every stored text is read and
// cleaned as its column stores it (db/textcolumns.h), keys that the cleaning
// would make one are looked for, and only then are the rows written. Where
// keys would become one and the office must decide, nothing is written and
// schema::UpgradeRefused names them.
namespace lk {
class Tdbhouse;
namespace textcleaning {

// Version 8: rows written before the query layer cleaned every text may hold
// line breaks, control characters or characters that show nothing; the
// copies made from them since are clean and no longer match them (a room
// "L<tab>1" whose new charge lines name "L 1"). Two room numbers, operator
// codes or ids, lookup words or charge item names made one are refused.
void cleanControlChars(Tdbhouse& db);

// Version 9: blanks at either end of a one-line text (also U+3000) are
// dropped, as the query layer now stores them: "A区 " typed once is "A区".
// Lookup words, book descriptions and debt phrases made one are merged, the
// first row kept; room numbers, operator codes or ids and charge item names
// made one are refused.
void trimBlankEnds(Tdbhouse& db);

}  // namespace textcleaning
}  // namespace lk
