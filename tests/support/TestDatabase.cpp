// Fresh databases of either backend for one test (see TestDatabase.h).
#include "TestDatabase.h"

#include <QFile>
#include <QHash>
#include <stdexcept>

namespace testsupport {

namespace {

// Prepared originals, per backend and key: a SQLite file or a PostgreSQL template database.
QHash<QString, QString> &originals()
{
    // The value is a file path for SQLite and a database name for PostgreSQL; the backend's name
    // at the start of the key keeps the two apart.
    static QHash<QString, QString> map;
    return map;
}

QTemporaryDir &originalsFolder()
{
    static QTemporaryDir dir;
    return dir;
}

} // namespace

TestDatabase::TestDatabase(Backend backend, const QString &key, const Prepare &prepare)
    : m_backend(backend)
{
    const QString originalKey = QLatin1String(backendName(backend)) + QLatin1Char('/') + key;
    if (backend == Backend::Sqlite) {
        m_name = m_dir.filePath(QStringLiteral("test.db"));
        if (prepare && !originals().contains(originalKey)) {
            // The number is the count of originals of both backends so far: with one PostgreSQL
            // original made, the first SQLite file is original-1.db. An entry is added only after
            // prepare returns, so when prepare throws, the next try takes the same name and the
            // write-only open empties the file again.
            const QString original = originalsFolder().filePath(
                QStringLiteral("original-%1.db").arg(originals().size()));
            QFile(original).open(QIODevice::WriteOnly); // an empty file is an empty database
            prepare(QStringLiteral("sqlite:") + original);
            originals().insert(originalKey, original);
        }
        // Only this one file is copied, so prepare must have closed its connections: pages still
        // in a write-ahead log beside it would be missing.
        if (prepare)
            QFile::copy(originals().value(originalKey), m_name);
        else
            QFile(m_name).open(QIODevice::WriteOnly);
        return;
    }
    PgServer *server = PgServer::instance();
    if (!server) {
        m_available = false;
        m_reason = PgServer::reason();
        return;
    }
    if (prepare && !originals().contains(originalKey)) {
        const QString original = server->createDatabase();
        prepare(server->url(original, QStringLiteral("postgres")));
        originals().insert(originalKey, original);
    }
    // PostgreSQL refuses to copy a template that another session is using, so here too prepare
    // must leave no connection open.
    m_name = server->createDatabase(prepare ? originals().value(originalKey) : QString());
}

TestDatabase::~TestDatabase()
{
    // An exception that leaves a destructor ends the program, hence the catch. A SQLite file goes
    // with m_dir.
    if (m_backend == Backend::Postgres && m_available && !m_name.isEmpty()) {
        try {
            PgServer::instance()->dropDatabase(m_name);
        } catch (const std::exception &) {
            // the server went away with the database
        }
    }
}

QString TestDatabase::serverName(const QString &user) const
{
    if (m_backend == Backend::Sqlite)
        return QStringLiteral("sqlite:") + m_name;
    PgServer *server = PgServer::instance();
    if (user.compare(QLatin1String("postgres"), Qt::CaseInsensitive) != 0)
        server->ensureRole(user);
    return server->url(m_name, user.toLower());
}

} // namespace testsupport
