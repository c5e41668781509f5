#pragma once

#include "Session.h"

#include <QObject>
#include <QStringList>
#include <functional>

namespace dbe {

class Query;

// A database component: an alias that queries name, a parameter list, and one connection that it
// either logged on by itself or adopted from a handle issued by the same session.
class Database : public QObject
{
    Q_OBJECT
public:
    explicit Database(QObject *parent = nullptr, Session &session = Session::defaultSession());
    ~Database() override; // closes its datasets; releases an adopted handle, closes its own

    QString databaseName() const; // the alias
    void setDatabaseName(const QString &alias);
    QString driverName() const; // kept as given; the backend comes from the parameters
    void setDriverName(const QString &name);

    QStringList params() const;
    void setParams(const QStringList &params); // replaces the whole list
    QString param(const QString &name) const;  // value of one entry (see paramValue)

    // Runs before a log-on with the parameters (open()), never before adoptHandle(). A failure
    // thrown here fails open() with nothing opened.
    std::function<void(Database &)> beforeConnect;
    // Runs after a log-on with the parameters (open()), never after adoptHandle().
    // A failure thrown here fails open(); the connection stays open.
    std::function<void(Database &)> afterConnect;

    bool isConnected() const;
    void open();           // logs on with params() if not connected, then runs afterConnect
    void close();          // closes every attached dataset, then disconnects
    Handle handle() const; // null when disconnected

    // Takes a handle of this component's session as its own connection; throws dbe::Error and
    // changes nothing for a handle the session did not issue. A null handle adopts nothing.
    void adoptHandle(Handle handle);
    // Forgets the adopted handle without closing the connection. Does nothing for a connection
    // the component opened itself (use close()).
    void releaseHandle();

    // The connection, logging on first when disconnected.
    Connection &connection();
    Session &session() const;

    // One transaction on the connection (logging on first when disconnected); without one, each
    // statement commits by itself.
    void startTransaction();
    void commit();
    void rollback();
    bool inTransaction() const;

    QList<Query *> datasets() const;
    void attach(Query *query);
    void detach(Query *query);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace dbe
