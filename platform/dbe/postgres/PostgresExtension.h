#pragma once

// What the PostgreSQL driver offers to code that supplies an application's database on a
// PostgreSQL server: the names its statements use that the server does not know by themselves
// (routines of packages, per-session tables), work to do on every new connection, and a way to
// run a script of the server's own SQL.

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace dbe {
class Connection;
}

namespace dbe::postgres {

// Makes a dotted routine name known ("SALES.PKG_ORDERS.CLOSE_ORDER", "SALES.MAY_SEE").
// PostgreSQL has no packages: SCHEMA.PACKAGE.ROUTINE is the function schema.package__routine,
// SCHEMA.ROUTINE the function schema.routine (see functionName). Calls of a known name, with or
// without parentheses, run that function; a call statement of an unknown name is refused.
void registerRoutine(const QString &dottedName);
bool isRegisteredRoutine(const QString &dottedName);
QString functionName(const QString &dottedName); // lower case, schema-qualified

// Makes SCHEMA.TABLE a table of each session: every connection creates the temporary table
// (its bare name, lower case) with these column definitions, visible to the session only and
// gone when it closes; statements that name SCHEMA.TABLE reach it. Throws dbe::Error when two
// session tables would share a bare name.
void registerSessionTable(const QString &dottedName, const QString &columns);
// The temporary table a dotted name stands for ("pg_temp.session_params"), or an empty text.
QString sessionTable(const QString &dottedName);

// Runs on every connection the driver opens (and opens again after a lost connection), after
// the driver's own set-up, with the connection's NAME=value parameter list. A hook that throws
// fails the log-on.
using ConnectionHook = std::function<void(Connection &connection, const QStringList &params)>;
void addConnectionHook(ConnectionHook hook);
std::vector<ConnectionHook> connectionHooks();

// Runs SQL of the server's own (functions with $$ bodies, several statements) unchanged, in one
// transaction, on a connection of this driver. Not for text with outside input in it: it takes
// no parameters. Throws dbe::Error (also for a connection of another backend).
void runScript(Connection &connection, const QString &sql);

} // namespace dbe::postgres
