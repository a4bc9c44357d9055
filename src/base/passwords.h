#pragma once
#include <QString>

namespace lk {

// Operator passwords are kept as salted slow hashes.
QString hashPassword(const QString& plain);
// Also accepts a plain digit text left by an older database.
bool verifyPassword(const QString& stored, const QString& plain);
// True when the stored text is not a hash as hashPassword makes them today
// (plain digits of an older database, or other hash settings).
bool needsRehash(const QString& stored);

}  // namespace lk
