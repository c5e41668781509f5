#pragma once

#include <QString>

struct sqlite3;

namespace dbe::sqlite {

// Registers the driver's own SQL functions on a connection: dbe_sysdate(), dbe_user(), DECODE,
// TO_CHAR, TRUNC, SUBSTR and NVL with the semantics of the server the module was written for,
// dbe_day_floor() and dbe_day_ceiling() (the bounds of the dialect's range on a truncated date),
// SUM adding decimals as decimals, as that server does, and, when the application set a language
// for the order of texts, the collation dbe_text_order. Throws dbe::Error.
void registerDriverFunctions(sqlite3 *db, const QString &userName);

// The server's number format ("09", "990.99", "FM9,999"): a position for the sign, '9' digits
// blank when leading, '0' digits kept, '#' everywhere when the value does not fit.
QString formatNumber(double value, const QString &format);

} // namespace dbe::sqlite
