#pragma once

// A throwaway PostgreSQL server for the tests (and benchmarks) of one program: initdb into a
// temporary folder, started with pg_ctl on a socket in that folder and on a free loopback port,
// stopped and removed when the program ends, also when a test fails or the program dies. The
// server refuses to run as root, so under root it runs as the system user "postgres".
//
// Members of the role "needs_password" log on with a password (SCRAM); everybody else is
// trusted on the private socket, replication connections (of the standby) included.
//
// The server runs with standard_conforming_strings off, as an old or carelessly set up server
// does: a backslash in a literal then escapes the next character unless a session sets the rule
// itself, so every test on it shows that the engine's sessions do.

#include <QString>
#include <QStringList>
#include <functional>

namespace testsupport {

class PgServer
{
public:
    // The program's server, started on first use; nullptr when this machine cannot run one
    // (reason() says why, for GTEST_SKIP).
    static PgServer *instance();
    static QString reason();

    QString socketDirectory() const { return m_folder; }
    // postgresql:///DATABASE?host=FOLDER (&user=USER when given): the private socket.
    QString url(const QString &database, const QString &user = QString()) const;
    // postgresql://[USER@]127.0.0.1:PORT/DATABASE: the loopback port.
    QString loopbackUrl(const QString &database, const QString &user = QString()) const;

    // Runs statements as the superuser on a database of the server; throws std::runtime_error.
    void sql(const QString &statements, const QString &database = QStringLiteral("postgres"));
    // A new database (empty, or a copy of `templateDatabase`), its name unique in the program.
    QString createDatabase(const QString &templateDatabase = QString());
    // Drops a database, closing whatever connections it still has.
    void dropDatabase(const QString &database);
    // A login role when it does not exist yet (superuser when asked).
    void ensureRole(const QString &role, bool superuser = false);

    // Runs a query as the superuser and gives the first value of its first row (empty when it
    // gives none); throws std::runtime_error.
    QString value(const QString &query, const QString &database = QStringLiteral("postgres"));

    // A database kept between runs of a benchmark: restored from `dumpFile` (pg_dump's custom
    // format, with the roles beside it in dumpFile + ".roles") when it exists, else made empty,
    // handed to `fill` (its name) and then written to that file. Throws std::runtime_error.
    QString cachedDatabase(const QString &dumpFile,
                           const std::function<void(const QString &database)> &fill);

    // Stops the server (connections are cut, as when a server goes away) and starts it again.
    void stop();
    void start();

    // A hot standby of this server: a copy made with pg_basebackup -R that streams and replays
    // what the server writes and takes read-only sessions, on a port and socket folder of its
    // own. Made and started on first use, stopped with the server; nullptr when it cannot be
    // (standbyReason() says why).
    PgServer *standby();
    QString standbyReason() const { return m_standbyFailure; }
    // Waits until the standby has replayed everything this server had written when called.
    void waitForStandby();

    ~PgServer();

private:
    PgServer() = default;
    bool setUp();
    int run(const QString &command) const; // a shell command, as the server's system user

    QString m_folder;
    QString m_bin;
    bool m_asPostgres = false;
    int m_port = 0;
    int m_watchdog = -1; // write end of the pipe the watchdog process waits on
    int m_databases = 0;
    PgServer *m_standby = nullptr; // owned; its folder lies inside this server's
    QString m_standbyFailure;
};

} // namespace testsupport
