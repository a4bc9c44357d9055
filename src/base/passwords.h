#pragma once
#include <QString>

namespace lk {

// Operator passwords are kept as salted slow hashes.
QString hashPassword(const QString& plain);
// Also accepts a plain digit text left by an older database.
bool verifyPassword(const QString& stored, const QString& plain);

}  // namespace lk
