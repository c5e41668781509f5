/*
 * Opens database connections and keeps them by handle, next to a list of database components
 * looked up by alias. Session::open() reads SERVER NAME from the parameters; a PostgreSQL URL goes
 * to the opener of a driver module loaded on first need, anything else to SQLite. That module has
 * to call registerPostgresDriver() while it is being loaded, since the load counts as failed if no
 * opener is set afterwards. The functions at the end read URLs and parameter lists without
 * touching a session.
 */
#include "Session.h"

#include "Connection.h"
#include "Database.h"
#include "Error.h"
#include "Secrets.h"
#include "sqlite/SqliteConnection.h"

#include <QFile>
#include <QFileInfo>
#include <dlfcn.h>
#include <map>

namespace dbe {

struct Session::Private
{
    // Owns the connections. The key is the connection's own address, so a handle must not be used
    // after close().
    std::map<Handle, std::unique_ptr<Connection>> connections;
    // Not owned: a database has to unregister before it is destroyed, since findDatabase()
    // dereferences the entries.
    QList<Database *> databases;
};

Session::Session() : d(std::make_unique<Private>()) {}

Session::~Session() = default;

Session &Session::defaultSession()
{
    static Session session;
    return session;
}

void Connection::runServerScript(const QString &)
{
    throw Error(
        QStringLiteral("a server script runs on PostgreSQL only, not on %1").arg(backendName()));
}

namespace {

// Null until the driver registers; handed out by reference so that registerPostgresDriver() can
// set it.
ConnectionOpener &postgresOpener()
{
    static ConnectionOpener opener = nullptr;
    return opener;
}

// The PostgreSQL driver's module lies beside the library (or program) this code is part of.
ConnectionOpener loadPostgresDriver()
{
    if (postgresOpener())
        return postgresOpener();
    Dl_info self{};
    // dladdr names the file that contains this function: for /opt/app/libcore.so the driver is
    // /opt/app/libzorva_postgres.so.
    if (!dladdr(reinterpret_cast<void *>(&registerPostgresDriver), &self) || !self.dli_fname)
        throw Error(QStringLiteral("the PostgreSQL driver cannot be found"));
    const QString file = QFileInfo(QFile::decodeName(self.dli_fname)).absolutePath() +
                         QStringLiteral("/libzorva_postgres.so");
    // Never unloaded: connections and their code stay until the process ends.
    if (!dlopen(QFile::encodeName(file).constData(), RTLD_NOW | RTLD_LOCAL))
        throw Error(QStringLiteral("the PostgreSQL driver cannot be loaded: %1")
                        .arg(QString::fromLocal8Bit(dlerror())));
    // dlopen has run the module's static initialisers by now, so an opener still missing is an
    // error.
    if (!postgresOpener())
        throw Error(QStringLiteral("the PostgreSQL driver %1 did not register itself").arg(file));
    return postgresOpener();
}

std::unique_ptr<Connection> openBackend(const QStringList &params)
{
    const QString server = paramValue(params, QStringLiteral("SERVER NAME")).trimmed();
    if (isPostgresUrl(server))
        return loadPostgresDriver()(server, params);
    QString path = server;
    if (path.startsWith(QLatin1String("sqlite:"), Qt::CaseInsensitive))
        path = path.mid(7);
    return sqlite::openConnection(path, params);
}

} // namespace

Handle Session::open(const QStringList &params)
{
    std::unique_ptr<Connection> connection = openBackend(params);
    // Taken before the move, which leaves connection null.
    Handle handle = connection.get();
    d->connections.emplace(handle, std::move(connection));
    return handle;
}

void Session::close(Handle handle)
{
    // Destroys the connection, so references to it obtained from connection() dangle from here on.
    d->connections.erase(handle);
}

bool Session::owns(Handle handle) const
{
    return handle && d->connections.count(handle) > 0;
}

Connection &Session::connection(Handle handle) const
{
    const auto it = d->connections.find(handle);
    if (it == d->connections.end())
        throw Error(QStringLiteral("the database handle does not belong to this session"));
    return *it->second;
}

Database *Session::findDatabase(const QString &alias) const
{
    for (Database *database : d->databases) {
        // The name is read at each lookup; of two databases with the same alias the one registered
        // first wins.
        if (database->databaseName().compare(alias, Qt::CaseInsensitive) == 0)
            return database;
    }
    return nullptr;
}

void Session::registerDatabase(Database *database)
{
    if (!d->databases.contains(database))
        d->databases.append(database);
}

void Session::unregisterDatabase(Database *database)
{
    d->databases.removeAll(database);
}

bool registerPostgresDriver(ConnectionOpener opener)
{
    postgresOpener() = opener;
    return true;
}

bool isPostgresUrl(const QString &serverName)
{
    const QString server = serverName.trimmed();
    return server.startsWith(QLatin1String("postgresql://"), Qt::CaseInsensitive) ||
           server.startsWith(QLatin1String("postgres://"), Qt::CaseInsensitive);
}

QString postgresUrlUser(const QString &serverName)
{
    if (!isPostgresUrl(serverName))
        return {};
    const QString url = serverName.trimmed();
    const auto decoded = [](QStringView text) {
        return QString::fromUtf8(QByteArray::fromPercentEncoding(text.toUtf8()));
    };
    QString user;
    const qsizetype start = url.indexOf(QLatin1String("://")) + 3;
    qsizetype end = start;
    while (end < url.size() && url[end] != u'@' && url[end] != u'/')
        ++end;
    if (end < url.size() && url[end] == u'@') {
        qsizetype nameEnd = start;
        while (nameEnd < end && url[nameEnd] != u':')
            ++nameEnd;
        if (nameEnd > start)
            user = decoded(QStringView(url).mid(start, nameEnd - start));
    }
    const qsizetype question = url.indexOf(u'?', end);
    if (question >= 0) {
        for (const QString &entry : url.mid(question + 1).split(u'&')) {
            const qsizetype equals = entry.indexOf(u'=');
            if (equals > 0 && decoded(QStringView(entry).left(equals)) == QLatin1String("user"))
                user = decoded(QStringView(entry).mid(equals + 1));
        }
    }
    return user.isEmpty() ? QString() : user;
}

QString redactedServerName(const QString &serverName)
{
    return isPostgresUrl(serverName) ? maskedUrl(serverName.trimmed()) : serverName;
}

QString paramValue(const QStringList &params, const QString &name)
{
    const QString wanted = name.trimmed();
    for (const QString &line : params) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        const QString entry = (eq < 0 ? line : line.left(eq)).trimmed();
        if (entry.compare(wanted, Qt::CaseInsensitive) == 0) {
            // Only the first "=" separates, so a value may hold more of them; its blanks are kept.
            const QString value = eq < 0 ? QString() : line.mid(eq + 1);
            // Null is kept for a missing entry, so "PASSWORD=" and a bare "PASSWORD" both give an
            // empty, non-null text.
            return value.isNull() ? QStringLiteral("") : value;
        }
    }
    return QString();
}

} // namespace dbe
