/*
 * Hashes operator passwords with libsodium and checks typed ones against the stored text, which
 * carries its own salt and cost settings.
 */
#include "base/passwords.h"
#include "base/errors.h"
#include <sodium.h>

namespace lk {

namespace {
void ensureSodium()
{
    // sodium_init gives 1 when already initialised, so only a negative value is a failure. The
    // result is kept: after a failure every later call throws too.
    static const bool ok = sodium_init() >= 0;
    if (!ok)
        throw AppError(QStringLiteral("无法初始化密码库"));
}
}  // namespace

QString hashPassword(const QString& plain)
{
    ensureSodium();
    const QByteArray p = plain.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, p.constData(), p.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE)
        != 0)
        throw AppError(QStringLiteral("内存不足，无法保存密码"));
    return QString::fromLatin1(out);
}

bool verifyPassword(const QString& stored, const QString& plain)
{
    ensureSodium();
    // An empty stored text matches nothing, not even an empty password.
    if (!stored.startsWith(QLatin1String("$argon2")))
        return !stored.isEmpty() && stored == plain;
    const QByteArray s = stored.toLatin1();
    const QByteArray p = plain.toUtf8();
    return crypto_pwhash_str_verify(s.constData(), p.constData(), p.size()) == 0;
}

bool needsRehash(const QString& stored)
{
    ensureSodium();
    // Narrower than the prefix verifyPassword takes: an "$argon2i$" hash still verifies, but is
    // reported for rehashing.
    if (!stored.startsWith(QLatin1String("$argon2id$")))
        return true;
    const QByteArray s = stored.toLatin1();
    return crypto_pwhash_str_needs_rehash(s.constData(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                                          crypto_pwhash_MEMLIMIT_INTERACTIVE)
           != 0;
}

}  // namespace lk
