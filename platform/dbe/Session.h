#pragma once

#include "Value.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

namespace dbe {

class Connection;
class Database;

// Opaque handle of an open connection. Only the session that issued it knows what it points to.
using Handle = void *;

// The process's database session: it opens connections from a parameter list, keeps every
// handle it issued and knows the database components (aliases) that live in it. The platform is
// one shared library, so the host and the module see the same default session.
class Session
{
public:
    Session();
    ~Session();
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    static Session &defaultSession();

    // Opens a connection with a NAME=value parameter list. The backend is chosen from
    // `SERVER NAME`: "postgresql://..." or "postgres://..." is PostgreSQL, anything else a SQLite
    // file ("sqlite:" prefix optional). `USER NAME` is the session user. Throws dbe::Error.
    Handle open(const QStringList &params);
    // Closes a connection this session issued. Unknown handles are ignored.
    void close(Handle handle);
    bool owns(Handle handle) const;
    // The connection behind a handle; throws dbe::Error for a handle this session did not issue.
    Connection &connection(Handle handle) const;

    // Database components register themselves here; alias lookup ignores letter case.
    Database *findDatabase(const QString &alias) const;
    void registerDatabase(Database *database);
    void unregisterDatabase(Database *database);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

// SERVER NAME as it may be shown or logged: a PostgreSQL URL masked as maskedUrl does (its
// password and the values of its query entries other than the server's address), anything else
// unchanged.
QString redactedServerName(const QString &serverName);

// Whether SERVER NAME names a PostgreSQL server ("postgresql://..." or "postgres://...").
bool isPostgresUrl(const QString &serverName);

// The user a PostgreSQL URL names, as libpq reads it: its user part ("ana@", "ana:pw@", up to
// the first "@" before any "/") or a "user=" entry of its query, the last such entry winning
// over both; percent escapes decoded. A null text when the URL names none, or for anything that
// is no PostgreSQL URL. The URL's user is the one the server logs on, whatever USER NAME says.
QString postgresUrlUser(const QString &serverName);

// Reads the value of NAME from a NAME=value list (first match, name compared without regard to
// case and surrounding blanks). Returns a null QString when the entry is missing.
QString paramValue(const QStringList &params, const QString &name);

} // namespace dbe
