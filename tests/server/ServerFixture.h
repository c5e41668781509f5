#pragma once

// A fresh application database in a temporary folder, with raw connections that carry the
// server routines as the database engine's connections do.
#include "server/Server.h"
#include "server/Sqlite.h"

#include <QTemporaryDir>
#include <QVariant>
#include <gtest/gtest.h>
#include <memory>

// Readable QString values in failure messages.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace server::test {

// Opens a connection to `path` as the database user `user`, routines registered.
inline std::unique_ptr<Connection> connectAs(const QString &path, const QString &user)
{
    auto connection = std::make_unique<Connection>(path, false);
    registerRoutines(connection->get(), {QStringLiteral("SERVER NAME=sqlite:") + path,
                                         QStringLiteral("USER NAME=") + user});
    return connection;
}

// The first column of the first row (invalid when there is none or it is NULL); throws on
// failure with the server's message.
inline QVariant scalar(sqlite3 *db, const char *sql)
{
    Statement statement(db, sql);
    if (!statement.step() || statement.columnIsNull(0))
        return {};
    switch (statement.columnType(0)) {
    case SQLITE_INTEGER:
        return statement.columnInt(0);
    case SQLITE_FLOAT:
        return statement.columnDouble(0);
    default:
        return statement.columnText(0);
    }
}

// The message a failing statement gives; empty when it succeeds.
inline QString failure(sqlite3 *db, const char *sql)
{
    try {
        execSql(db, sql);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
    return {};
}

class ServerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_path = m_dir.filePath(QStringLiteral("zorva.db"));
        initDatabase(m_path);
    }
    QString path() const { return m_path; }
    QString filePath(const QString &name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
    QString m_path;
};

} // namespace server::test

// ---- the application database on both backends ------------------------------------------------

#include "platform/dbe/Connection.h"
#include "platform/dbe/Session.h"
#include "support/TestDatabase.h"

#include <functional>

namespace server::test {

using testsupport::Backend;
using testsupport::backendName;
using testsupport::TestDatabase;

// A fresh application database (made by initDatabase) of the test's backend, and engine
// connections to it as any database user; statements in the module's dialect.
class BackendTest : public ::testing::TestWithParam<Backend>
{
protected:
    // The key and preparation of the database the test starts from.
    virtual QString originalKey() const { return QStringLiteral("application"); }
    virtual void prepare(const QString &serverName) { initDatabase(serverName); }

    void SetUp() override
    {
        registerRoutines();
        m_database = std::make_unique<TestDatabase>(GetParam(), originalKey(),
                                                    [this](const QString &name) { prepare(name); });
        if (!m_database->available())
            GTEST_SKIP() << qPrintable(m_database->reason());
    }

    void TearDown() override
    {
        m_session.reset(); // every connection closes before the database goes
        m_database.reset();
    }

    Backend backend() const { return GetParam(); }
    TestDatabase &database() { return *m_database; }

    // A new connection as `user` (PostgreSQL: a login role holding zorva_user, made when
    // missing; "postgres" is the superuser).
    dbe::Connection &connect(const QString &user)
    {
        const QString serverName = m_database->serverName(user);
        if (backend() == Backend::Postgres &&
            user.compare(QLatin1String("postgres"), Qt::CaseInsensitive))
            testsupport::PgServer::instance()->sql(
                QStringLiteral("GRANT zorva_user TO %1").arg(user.toLower()));
        const dbe::Handle handle = m_session->open(
            {QStringLiteral("SERVER NAME=") + serverName, QStringLiteral("USER NAME=") + user});
        return m_session->connection(handle);
    }
    // The database's owner, who may change every table.
    dbe::Connection &admin() { return connect(QStringLiteral("postgres")); }

    // The first column of the first row (invalid when there is none or it is NULL).
    static QVariant scalar(dbe::Connection &connection, const QString &sql,
                           const dbe::Bindings &bindings = {})
    {
        const dbe::Result result = connection.execute(sql, bindings);
        if (result.rows.empty() || result.rows[0].empty())
            return {};
        return result.rows[0][0];
    }
    // The message a failing statement gives; empty when it succeeds.
    static QString failure(dbe::Connection &connection, const QString &sql,
                           const dbe::Bindings &bindings = {})
    {
        try {
            connection.execute(sql, bindings);
        } catch (const std::exception &e) {
            return QString::fromUtf8(e.what());
        }
        return {};
    }

    std::unique_ptr<TestDatabase> m_database;
    std::unique_ptr<dbe::Session> m_session = std::make_unique<dbe::Session>();
};

inline std::string backendTestName(const ::testing::TestParamInfo<Backend> &info)
{
    return backendName(info.param);
}

} // namespace server::test
