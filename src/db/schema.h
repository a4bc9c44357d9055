#pragma once
#include <QString>

namespace lk {
class Tdbhouse;
namespace schema {

constexpr int kVersion = 2;  // 2: indexes of the query windows

// Creates every table, index and seed row of a new database, in one transaction.
void create(Tdbhouse& db, const QString& initialOperatorPassword);
// Brings an older database up to kVersion, one version step at a time.
void upgrade(Tdbhouse& db);
// Makes sure the charge item "物业管理费" exists (price 8), as start-up and login do.
void ensurePropertyFeeItem(Tdbhouse& db);

} // namespace schema
} // namespace lk
