/*
 * Ties an alias and a parameter list to at most one session handle, and keeps a list of the
 * queries open on it. A non-null handle is the whole connected state; a flag beside it decides
 * whether closing ends the connection or just forgets it. Work that needs a connection goes
 * through one accessor that logs on first, so even a commit on a disconnected component opens it.
 * Queries add and remove themselves as they open and close.
 */
#include "Database.h"

#include "Connection.h"
#include "Error.h"
#include "Query.h"

namespace dbe {

struct Database::Private
{
    Session *session;
    QString alias;
    QString driver;
    QStringList params;
    Handle handle = nullptr;
    bool adopted = false; // the handle came from adoptHandle() and is not ours to close
    QList<Query *> datasets;
};

Database::Database(QObject *parent, Session &session)
    : QObject(parent), d(std::make_unique<Private>())
{
    d->session = &session;
    session.registerDatabase(this);
}

Database::~Database()
{
    close();
    d->session->unregisterDatabase(this);
}

QString Database::databaseName() const
{
    return d->alias;
}
void Database::setDatabaseName(const QString &alias)
{
    d->alias = alias;
}
QString Database::driverName() const
{
    return d->driver;
}
void Database::setDriverName(const QString &name)
{
    d->driver = name;
}
QStringList Database::params() const
{
    return d->params;
}
void Database::setParams(const QStringList &params)
{
    d->params = params;
}
QString Database::param(const QString &name) const
{
    return paramValue(d->params, name);
}
bool Database::isConnected() const
{
    return d->handle != nullptr;
}
Handle Database::handle() const
{
    return d->handle;
}
Session &Database::session() const
{
    return *d->session;
}

void Database::open()
{
    if (isConnected())
        return;
    if (beforeConnect)
        beforeConnect(*this);
    // If this throws, the handle stays null and the component still counts as disconnected.
    d->handle = d->session->open(d->params);
    d->adopted = false;
    // Connected before the callback runs, so that its queries use this connection.
    if (afterConnect)
        afterConnect(*this);
}

void Database::close()
{
    // Query::close() calls detach(), which changes d->datasets, so the loop walks a copy. Queries
    // go first because an on-demand one may still hold a cursor on this connection.
    const QList<Query *> datasets = d->datasets;
    for (Query *query : datasets)
        query->close();
    d->datasets.clear();
    if (d->handle && !d->adopted)
        d->session->close(d->handle);
    d->handle = nullptr;
    d->adopted = false;
}

void Database::adoptHandle(Handle handle)
{
    if (!handle)
        return;
    if (!d->session->owns(handle))
        throw Error(QStringLiteral("the database handle does not belong to this session"));
    // Must come before the connected check: taking the handle already held is no error, and one
    // opened here keeps adopted false, so close() still ends it.
    if (handle == d->handle)
        return;
    if (isConnected())
        throw Error(QStringLiteral("database %1 is connected; close it before adopting a handle")
                        .arg(d->alias));
    d->handle = handle;
    d->adopted = true;
}

void Database::releaseHandle()
{
    if (!d->adopted)
        return;
    d->handle = nullptr;
    d->adopted = false;
}

Connection &Database::connection()
{
    open();
    return d->session->connection(d->handle);
}

QList<Query *> Database::datasets() const
{
    return d->datasets;
}

void Database::attach(Query *query)
{
    if (!d->datasets.contains(query))
        d->datasets.append(query);
}

void Database::detach(Query *query)
{
    d->datasets.removeAll(query);
}

void Database::startTransaction()
{
    connection().begin();
}
void Database::commit()
{
    connection().commit();
}
void Database::rollback()
{
    connection().rollback();
}
bool Database::inTransaction() const
{
    // Tests the handle directly instead of calling connection(), so asking does not log on.
    return d->handle && d->session->connection(d->handle).inTransaction();
}

} // namespace dbe
