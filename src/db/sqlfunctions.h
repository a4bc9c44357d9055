#pragma once
// Functions the program's statements use, defined on each connection.

struct sqlite3;

namespace lk {

// lk_cents(x): aggregate, the sum of the amounts in whole cents, each read
// and rounded as the program reads and totals a stored amount (0 over no
// rows). Exact where sum() of the amounts would add up binary fractions.
// The collation PINYIN (db/collation.h) comes with them.
// Returns false when SQLite refuses the definition.
bool defineSqlFunctions(sqlite3* db);

}  // namespace lk
