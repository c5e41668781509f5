#pragma once

// Failure texts of a database may quote what a statement or a connection carried: a role's
// password after IDENTIFIED BY, a password entry of a parameter list, a connection URL with its
// user and password. withoutSecrets masks them so that such a text can be shown, copied or
// stored; maskedUrl is how a URL is printed; urlCarriesPassword says whether one holds a
// password at all.

#include <QString>

namespace dbe {

// A URL as it may be shown: the password of its user part masked ("ana:***@db"), and the
// value of every query entry masked except those that only say where the server is (host,
// hostaddr, port, dbname, user), so an address stays readable for whoever looks into a failure.
QString maskedUrl(const QString &url);

// Whether a URL holds a password: a user part with one ("ana:pw@", also an empty one), or a
// query entry whose key, decoded as libpq decodes it (percent escapes), is "password" or
// "sslpassword" in any letter case ("pass%77ord=...").
bool urlCarriesPassword(const QString &url);

// The text with every secret replaced by "***": the word or quoted text after "IDENTIFIED BY",
// the value of "password", "passwd", "pwd" and "senha" entries (with "=" or ":"), and in every
// URI ("scheme://...") what maskedUrl masks. Letter case does not matter.
QString withoutSecrets(const QString &text);

} // namespace dbe
