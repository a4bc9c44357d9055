#pragma once
#include "base/errors.h"
#include "base/fieldtext.h"
#include <QString>

namespace lk {
class Tdbhouse;
namespace schema {

// 2: indexes of the query windows; 3: room numbers; 4: receipts and paid
// lines by tenant, area and building; 5: page indexes of the long lists;
// 6: their indexes in the collation PINYIN (see schema.cpp); 7: the record
// of the pinyin order those indexes were built in (db/pinyinorder.h); 8 and
// 9: texts stored before the field rules cleaned as the rules store them,
// blanks at the ends of one-line texts dropped; 10: each word of a list once,
// and the room number's trigger on every blank (db/textcleaning.h)
constexpr int kVersion = 10;

// A database this program does not bring up to date: an older one that needs
// a decision of the office first (e.g. two rooms whose numbers differ only in
// blanks or case, or in characters that show nothing), or a newer one. The
// file stays as it was; the message says what to correct.
class UpgradeRefused : public AppError {
public:
    using AppError::AppError;
};

// Creates every table, index and seed row of a new database, in one transaction.
void create(Tdbhouse& db, const QString& initialOperatorPassword);
// Brings an older database up to kVersion, after its indexes in the pinyin
// order have been brought to this program's order (pinyinorder::check), all
// in one transaction. Throws UpgradeRefused (also for a newer database) or
// pinyinorder::Missing or AppError, the database unchanged.
void upgrade(Tdbhouse& db, const QString& initialOperatorPassword);
// The blanks a stored line drops at its ends (fieldtext::blanks()) as an
// SQL expression for trim(x, ...): "char(9, 10, ...)".
QString blanksForTrim();
// Makes sure the charge item "物业管理费" exists (price 8), as start-up and login do.
void ensurePropertyFeeItem(Tdbhouse& db);

}  // namespace schema
}  // namespace lk
