/*
 * Derives a role's hash from its password and checks a password by deriving again, so the salt and
 * iteration count must be stored beside the hash.
 */
#include "Password.h"

#include <QMessageAuthenticationCode>
#include <QRandomGenerator>

namespace server::password {

QByteArray newSalt()
{
    QByteArray salt(kSaltBytes, Qt::Uninitialized);
    // Fills the uninitialized bytes as four 32-bit words; kSaltBytes must stay a multiple of 4.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(salt.data()),
                                          kSaltBytes / int(sizeof(quint32)));
    return salt;
}

// PBKDF2 (RFC 8018) with HMAC-SHA256, one block: the derived key is as long as the digest.
QByteArray hash(const QByteArray &password, const QByteArray &salt, int iterations)
{
    QMessageAuthenticationCode mac(QCryptographicHash::Sha256, password);
    mac.addData(salt);
    // The block number, 1 as four big-endian bytes, follows the salt in the first round only.
    mac.addData(QByteArray::fromHex("00000001"));
    QByteArray u = mac.result();
    QByteArray key = u;
    for (int i = 1; i < iterations; ++i) {
        // reset keeps the password as the key; the loop starts at 1 because the first round is
        // done above.
        mac.reset();
        mac.addData(u);
        u = mac.result();
        for (qsizetype j = 0; j < key.size(); ++j)
            key[j] = char(key[j] ^ u[j]);
    }
    return key;
}

bool matches(const QByteArray &password, const QByteArray &salt, int iterations,
             const QByteArray &expectedHash)
{
    const QByteArray actual = hash(password, salt, iterations);
    if (actual.size() != expectedHash.size())
        return false;
    char difference = 0;
    // Gathers the differing bits of every byte instead of stopping at the first mismatch.
    for (qsizetype i = 0; i < actual.size(); ++i)
        difference |= char(actual[i] ^ expectedHash[i]);
    return difference == 0;
}

} // namespace server::password
