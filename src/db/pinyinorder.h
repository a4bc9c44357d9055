#pragma once
// Which order the indexes in the collation PINYIN were built in. A database
// records the order's version (db/collation.h); an index built in another
// order than the one the program compares in misses rows in its look-ups, so
// a database opened with another version (a new ICU, a change of our own) has
// those indexes built again before anything reads or writes it.
#include "base/errors.h"
#include <QString>

namespace lk {
class Tdbhouse;
class ProgressTask;
}

namespace lk::pinyinorder {

// ICU's Chinese collator cannot be opened: texts would be stored in another
// order. Nothing has been written.
class Missing : public AppError {
public:
    Missing();
};
// The line said on stderr when the program ends for it.
inline constexpr const char kMissingLine[] =
    "lodgekeel: ICU's Chinese collator cannot be opened (libicu data missing?); the database was not changed";

// The table of the record, as version 7 of the schema makes it.
inline constexpr const char kRecordTable[] =
    "create table if not exists zf_pxbb (iid integer primary key autoincrement, kbb text, pxbb text)";

// Before anything else reads or writes an existing database: when its record
// is not of this program's order (another ICU, another change of our own, or
// none yet), its indexes in PINYIN are built again and the record written,
// in one transaction; a record of this order and library writes nothing. It
// opens the connection's collator, so that one that cannot be opened ends
// the open, not the first write. A rebuild shows its steps through
// db.openProgress, counting to kOrderSteps. Throws Missing.
void check(Tdbhouse& db);
inline constexpr int kOrderSteps = 1000;

// Records this program's order with a new database (opens the collator);
// throws Missing before anything is written when it cannot be opened.
void record(Tdbhouse& db);

// The version of the connection's order (opens its collator); throws Missing.
QString currentVersion(Tdbhouse& db);

// The indexes in PINYIN of a database attached as `schemaName` built again
// in this program's order, with the record, when its record is of another
// order: for a copy about to replace the live database. `progress` (may be
// null) gets a label when it does. Throws Missing.
void rebuildAttached(Tdbhouse& db, const QString& schemaName, ProgressTask* progress);

}  // namespace lk::pinyinorder
