#pragma once
// Operator passwords in the operators table: a slow hash per operator and a
// flag that says whether it is the initial password, so the login dialog can
// show its hint without computing a hash.
#include <QString>

namespace lk {
class Tdbhouse;

// The super operator "admin" still uses the initial password (no hashing).
bool initialPasswordInUse(Tdbhouse& db);
// After a login that checked plain against the operator's stored password:
// a stored text that is no hash of today's kind (plain digits of an older or
// restored database) is replaced by the hash, and the flag kept right (e.g.
// after the initial password setting changed), in one transaction.
void passwordAccepted(Tdbhouse& db, qint64 iid, const QString& stored, const QString& plain,
                      const QString& initialPassword);

}  // namespace lk
