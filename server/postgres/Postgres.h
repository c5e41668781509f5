#pragma once

// The application database on a PostgreSQL server: the schema in its five schemas, the server
// routines in PL/pgSQL, the role ZORVA_USER, and what every connection of the engine needs.
#include "server/Server.h"

#include <QString>
#include <QStringList>

namespace dbe {
class Connection;
}

namespace server::postgres {

// Creates or completes the schema, routines, fixed rows and the role zorva_user in the database
// the URL names (which must exist), in one transaction. Running it again keeps every row; the
// role password is set anew when ZORVA_ROLE_PASSWORD is set. Throws std::runtime_error.
InitSummary initDatabase(const QString &url);

// Tells the PostgreSQL driver the routines (dotted names), the per-session tables and the
// schema-version check of every connection. server::registerRoutines() calls it once.
void registerWithDriver(const QStringList &routines);

// The demo data set's database user as a login role holding zorva_user (demo-db).
void ensureDemoUser(dbe::Connection &connection);

} // namespace server::postgres
