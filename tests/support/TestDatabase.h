#pragma once

// A fresh database of either backend for one test, so that a table of cases runs on both from one
// parameterised fixture: a SQLite file in a temporary folder, or a database on the program's
// throwaway PostgreSQL server (PgServer). Dropped at the end of the test.

#include "PgServer.h"

#include <QString>
#include <QTemporaryDir>
#include <functional>
#include <ostream>

namespace testsupport {

enum class Backend { Sqlite, Postgres };

inline const char *backendName(Backend backend)
{
    return backend == Backend::Sqlite ? "SQLite" : "PostgreSQL";
}

inline void PrintTo(Backend backend, std::ostream *os)
{
    *os << backendName(backend);
}

class TestDatabase
{
public:
    // `prepare` fills a new database (given its SERVER NAME, as the PostgreSQL superuser) once
    // per program, backend and `key`; every TestDatabase of that key starts as a copy of it.
    // Without `prepare` the database starts empty.
    using Prepare = std::function<void(const QString &serverName)>;
    explicit TestDatabase(Backend backend, const QString &key = QString(),
                          const Prepare &prepare = Prepare());
    ~TestDatabase();
    TestDatabase(const TestDatabase &) = delete;
    TestDatabase &operator=(const TestDatabase &) = delete;

    // False when the backend cannot run here; reason() says why (for GTEST_SKIP).
    bool available() const { return m_available; }
    QString reason() const { return m_reason; }
    Backend backend() const { return m_backend; }

    // SERVER NAME for a connection: "sqlite:PATH", or the URL logging on as `user` (a login role
    // made when missing; "postgres" is the superuser). SQLite has no users: `user` is ignored.
    QString serverName(const QString &user = QStringLiteral("postgres")) const;
    // The SQLite file, or the PostgreSQL database's name.
    QString name() const { return m_name; }
    // A file name in the test's temporary folder.
    QString filePath(const QString &name) const { return m_dir.filePath(name); }

private:
    Backend m_backend;
    bool m_available = true;
    QString m_reason;
    QString m_name;
    QTemporaryDir m_dir;
};

} // namespace testsupport
