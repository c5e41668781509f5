#pragma once

// Failure texts of a database may quote what a statement or a connection carried: a role's
// password after IDENTIFIED BY, a password entry of a parameter list, a connection URI with its
// user and password. withoutSecrets masks them so that such a text can be shown, copied or
// stored.

#include <QString>

namespace dbe {

// The text with every secret replaced by "***": the word or quoted text after
// "IDENTIFIED BY", the value of "password", "passwd", "pwd" and "senha" entries (with "=" or
// ":"), and every URI ("scheme://..."). Letter case does not matter.
QString withoutSecrets(const QString &text);

} // namespace dbe
