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
