#pragma once

// Password hashes of database roles: PBKDF2-HMAC-SHA256 with a random salt per role.
#include <QByteArray>

namespace server::password {

inline constexpr int kIterations = 100000;
inline constexpr int kSaltBytes = 16;

QByteArray newSalt();
QByteArray hash(const QByteArray &password, const QByteArray &salt, int iterations);
// Compares in constant time.
bool matches(const QByteArray &password, const QByteArray &salt, int iterations,
             const QByteArray &expectedHash);

} // namespace server::password
