#pragma once

#include "../Connection.h"

#include <memory>

namespace dbe::postgres {

// Opens a connection to the server a postgresql:// URL names, sets the session's rules (settings
// only: nothing is written, so the server may be a hot standby; the engine's functions are made
// in the session's temporary schema only when the database lacks its own, PostgresExtension.h)
// and runs the connection hooks. The login role is
// the URL's user, else USER NAME; the password is PASSWORD of the parameter list, else what
// libpq finds (PGPASSWORD, PGPASSFILE or ~/.pgpass). Neither a password nor anything else of
// the URL's secrets appears in a message. Throws dbe::Error.
std::unique_ptr<Connection> openConnection(const QString &url, const QStringList &params);

// The statements that create the registered session tables on a connection.
QString sessionTablesSql();

} // namespace dbe::postgres
