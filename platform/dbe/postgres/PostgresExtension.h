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

// Makes SCHEMA.TABLE known as a code table: a few rows that name kinds of things (species,
// typifications), never many. "x IN (SELECT c FROM SCHEMA.TABLE ...)" then runs as
// "x = ANY(ARRAY(SELECT c FROM SCHEMA.TABLE ...))": the codes are read once per statement and
// an index on x seeks them, also inside a subquery run for every row of another. (Over a table
// of many rows that form would compare each row with every value.)
void registerCodeTable(const QString &dottedName);
bool isCodeTable(const QString &dottedName);

// Makes SCHEMA.TABLE a table of each session: a connection creates the temporary table (its
// bare name, lower case) with these column definitions before the first statement that names
// SCHEMA.TABLE, visible to the session only and gone when it closes. A connection that only
// reads never makes it (a server that only reads, a hot standby, refuses temporary tables).
// Throws dbe::Error when two session tables would share a bare name.
void registerSessionTable(const QString &dottedName, const QString &columns);
// The temporary table a dotted name stands for ("pg_temp.session_params"), or an empty text.
QString sessionTable(const QString &dottedName);

// The names of the registered session tables as statements write them ("SALES.SESSION_PARAMS").
QStringList sessionTableNames();

// The SQL that makes the engine's functions objects of the database: the schema dbe, its
// functions (PostgresDialect.h) and the mark of their version, usable by every role. The
// application's installer runs it as the database's owner, again whenever a new version of the
// engine may bring new definitions (CREATE OR REPLACE). A connection to a database that has
// them writes nothing when it opens, so it may be a read-only one (a hot standby); without them
// it makes its own in its temporary schema.
QString supportSchemaSql();
// The function whose presence marks that the schema dbe holds this version's functions, as
// to_regprocedure reads it ("dbe.dbe_functions_1()").
QString supportSchemaMark();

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
