// The test programs' throwaway PostgreSQL server (see PgServer.h).
#include "PgServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdlib>
#include <fcntl.h>
#include <libpq-fe.h>
#include <memory>
#include <netinet/in.h>
#include <pwd.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace testsupport {

namespace {

// Why set-up failed: setUp() fills it before each return of false, and reason() hands it out. It
// stays empty after a successful set-up.
QString &failure()
{
    static QString text;
    return text;
}

// Owns the one running server until the program ends. Its destruction at exit runs ~PgServer(),
// which stops the server and lets the watchdog clean up. It stays null when setUp() fails.
std::unique_ptr<PgServer> &holder()
{
    static std::unique_ptr<PgServer> server;
    return server;
}

// A loopback port nobody listens on now.
int freePort()
{
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    // Binding with port 0 makes the kernel choose a free port, which getsockname() then reads
    // back. The result stays 0 if either call fails.
    int port = 0;
    if (bind(s, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0 &&
        getsockname(s, reinterpret_cast<sockaddr *>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    close(s);
    return port;
}

// Makes one shell word of any text. A quote inside closes the word, adds an escaped quote and
// opens it again: it's becomes 'it'\''s'.
QString shellQuoted(const QString &text)
{
    return QLatin1Char('\'') + QString(text).replace(QLatin1String("'"), QLatin1String("'\\''")) +
           QLatin1Char('\'');
}

} // namespace

// Makes the server at the first call. A failed attempt is remembered too, so later calls return
// null at once rather than running initdb again; reason() then tells why.
PgServer *PgServer::instance()
{
    static bool tried = false;
    if (!tried) {
        tried = true;
        std::unique_ptr<PgServer> server(new PgServer);
        if (server->setUp())
            holder() = std::move(server);
    }
    return holder().get();
}

QString PgServer::reason()
{
    return failure();
}

// Runs a shell command as the user who owns the server's files. Under runuser the command passes
// through a second shell, hence the quoting of the whole of it. Callers compare the returned
// status with 0.
int PgServer::run(const QString &command) const
{
    const QString line =
        m_asPostgres ? QStringLiteral("runuser -u postgres -- sh -c %1").arg(shellQuoted(command))
                     : command;
    return std::system(line.toLocal8Bit().constData());
}

bool PgServer::setUp()
{
    m_bin = qEnvironmentVariable("ZORVA_PG_BIN", QStringLiteral("/usr/lib/postgresql/15/bin"));
    if (!QFileInfo(m_bin + QStringLiteral("/initdb")).isExecutable()) {
        failure() = QStringLiteral("no PostgreSQL server programs in %1").arg(m_bin);
        return false;
    }
    // initdb and the server refuse to run as root, so a root test program runs them as the system
    // user postgres.
    m_asPostgres = geteuid() == 0;
    struct passwd *postgres = m_asPostgres ? getpwnam("postgres") : nullptr;
    if (m_asPostgres && !postgres) {
        failure() = QStringLiteral("running as root and there is no system user postgres");
        return false;
    }
    // mkdtemp() writes the final name over the X's in this buffer and makes the folder for its
    // owner alone, which is why the chown below is needed before postgres can use it.
    QByteArray folder = QDir::tempPath().toLocal8Bit() + "/zorva-pg-XXXXXX";
    if (!mkdtemp(folder.data())) {
        failure() = QStringLiteral("cannot make a temporary folder");
        return false;
    }
    m_folder = QString::fromLocal8Bit(folder);
    if (m_asPostgres && chown(folder.constData(), postgres->pw_uid, postgres->pw_gid) != 0) {
        failure() = QStringLiteral("cannot hand %1 to the user postgres").arg(m_folder);
        return false;
    }

    // The watchdog: a process of its own that waits for this program to close the pipe (at its
    // end, whatever the end) and then stops the server and removes the folder.
    int pipeFds[2];
    if (pipe(pipeFds) != 0) {
        failure() = QStringLiteral("cannot make a pipe");
        return false;
    }
    // Programs started later must not inherit the writing end: the server outlives its start
    // command and would hold the pipe open, so the watchdog would never see it close.
    fcntl(pipeFds[1], F_SETFD, FD_CLOEXEC);
    // The standby (when one was made) first: it lives inside the folder.
    const QString stopCommand = QStringLiteral("%1/pg_ctl -D %2/standby/data -m immediate stop; "
                                               "%1/pg_ctl -D %2/data -m immediate stop")
                                    .arg(m_bin, m_folder);
    // cat returns when the last writing end is closed. The steps are joined by semicolons, so the
    // folder goes even if no server was running to stop. The removal runs as the test program's
    // own user, outside runuser.
    const QByteArray script =
        QStringLiteral("cat >/dev/null; %1 >/dev/null 2>&1; rm -rf %2")
            .arg(m_asPostgres ? QStringLiteral("runuser -u postgres -- sh -c %1")
                                    .arg(shellQuoted(stopCommand))
                              : stopCommand,
                 shellQuoted(m_folder))
            .toLocal8Bit();
    const pid_t watchdog = fork();
    if (watchdog == 0) {
        setsid(); // a Ctrl+C of the test program does not stop the cleaning
        const int devNull = open("/dev/null", O_WRONLY);
        dup2(devNull, 1); // the test program's output ends with the program
        dup2(devNull, 2);
        dup2(pipeFds[0], 0);
        close(pipeFds[0]);
        close(pipeFds[1]);
        execl("/bin/sh", "sh", "-c", script.constData(), static_cast<char *>(nullptr));
        // Reached if the shell could not be started. _exit() skips the exit handlers and static
        // destructors, which belong to the parent.
        _exit(127);
    }
    close(pipeFds[0]);
    // Nothing is ever written to this end; closing it is the signal, and the kernel closes it even
    // when the program crashes.
    m_watchdog = pipeFds[1];

    const QString init =
        QStringLiteral("%1/initdb -D %2/data -U postgres -A trust -E UTF8 --locale=C.UTF-8 "
                       ">%2/initdb.log 2>&1")
            .arg(m_bin, m_folder);
    if (run(init) != 0) {
        failure() = QStringLiteral("initdb failed (see %1/initdb.log)").arg(m_folder);
        return false;
    }
    // PostgreSQL takes the first line that matches, so the lines for members of needs_password
    // must stand before those for all. The file is written before the first start, so no reload is
    // needed.
    QFile hba(m_folder + QStringLiteral("/data/pg_hba.conf"));
    if (!hba.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        hba.write("local all +needs_password scram-sha-256\nlocal all all trust\n"
                  "local replication all trust\n"
                  "host all +needs_password 127.0.0.1/32 scram-sha-256\n"
                  "host all all 127.0.0.1/32 trust\n") < 0) {
        failure() = QStringLiteral("cannot write pg_hba.conf");
        return false;
    }
    hba.close();
    m_port = freePort();
    try {
        start();
        // A group without login: a test makes a role need its password by granting it this one.
        sql(QStringLiteral("CREATE ROLE needs_password NOLOGIN"));
    } catch (const std::exception &e) {
        failure() = QString::fromUtf8(e.what());
        return false;
    }
    return true;
}

// Starts the server of this object's folder and port, the standby included. With -w it returns
// once connections are accepted. The socket lies in the folder itself. Lost data does not matter
// here, so fsync is off for speed. With standard_conforming_strings off, a backslash in a plain
// '...' literal is an escape.
void PgServer::start()
{
    const QString command =
        QStringLiteral("%1/pg_ctl -D %2/data -w -l %2/server.log -o \"-k %2 -p %3 "
                       "-c listen_addresses=127.0.0.1 -c fsync=off -c full_page_writes=off "
                       "-c max_connections=60 -c standard_conforming_strings=off\" start "
                       ">/dev/null 2>&1")
            .arg(m_bin, m_folder)
            .arg(m_port);
    if (run(command) != 0)
        throw std::runtime_error(QStringLiteral("the test server did not start (see %1/server.log)")
                                     .arg(m_folder)
                                     .toStdString());
}

void PgServer::stop()
{
    run(QStringLiteral("%1/pg_ctl -D %2/data -m fast -w stop >/dev/null 2>&1")
            .arg(m_bin, m_folder));
}

PgServer::~PgServer()
{
    // The standby goes first, as it follows this server and lives in its folder. Deleting it runs
    // this destructor for it, whose second stop() finds nothing running and has its result
    // ignored.
    if (m_standby) {
        m_standby->stop();
        delete m_standby;
    }
    stop();
    if (m_watchdog >= 0)
        close(m_watchdog); // the watchdog removes the folder
}

// Connects over TCP, so the host lines of pg_hba.conf apply; url() goes through the socket and
// meets the local lines.
QString PgServer::loopbackUrl(const QString &database, const QString &user) const
{
    const QString login = user.isEmpty() ? QString() : user + QLatin1Char('@');
    return QStringLiteral("postgresql://") + login +
           QStringLiteral("127.0.0.1:%1/%2").arg(m_port).arg(database);
}

QString PgServer::url(const QString &database, const QString &user) const
{
    QString url =
        QStringLiteral("postgresql:///%1?host=%2&port=%3").arg(database, m_folder).arg(m_port);
    if (!user.isEmpty())
        url += QStringLiteral("&user=") + user;
    return url;
}

void PgServer::sql(const QString &statements, const QString &database)
{
    value(statements, database);
}

// Opens a connection of its own for each call and returns the first column of the first row, or an
// empty string for NULL, no rows or a command. Several statements in one string run as one
// transaction unless they say otherwise, and the result is the last one's. CREATE DATABASE, DROP
// DATABASE and VACUUM must therefore be sent alone.
QString PgServer::value(const QString &query, const QString &database)
{
    const QByteArray conninfo = QStringLiteral("host=%1 port=%2 dbname=%3 user=postgres")
                                    .arg(m_folder)
                                    .arg(m_port)
                                    .arg(database)
                                    .toUtf8();
    PGconn *conn = PQconnectdb(conninfo.constData());
    // A failed connection also returns an object that must be freed, so the closer is set before
    // the status is checked.
    const std::unique_ptr<PGconn, void (*)(PGconn *)> closer(conn, PQfinish);
    if (PQstatus(conn) != CONNECTION_OK)
        throw std::runtime_error(std::string("test server: ") + PQerrorMessage(conn));
    PGresult *result = PQexec(conn, query.toUtf8().constData());
    const ExecStatusType status = PQresultStatus(result);
    // Copied because PQclear() frees the text.
    const std::string message = PQresultErrorMessage(result);
    const QString first =
        status == PGRES_TUPLES_OK && PQntuples(result) > 0 && PQnfields(result) > 0
            ? QString::fromUtf8(PQgetvalue(result, 0, 0))
            : QString();
    PQclear(result);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        throw std::runtime_error("test server: " + message);
    return first;
}

// Returns a new database, restored from the dump when both files exist, else filled by the
// callback and dumped for the next run. Roles belong to the whole server and are not in a
// database's dump, hence their own file. The client programs run without run(), so the files
// belong to the test program's user.
QString PgServer::cachedDatabase(const QString &dumpFile,
                                 const std::function<void(const QString &database)> &fill)
{
    const QString roles = dumpFile + QStringLiteral(".roles");
    const QString connection = QStringLiteral("-h %1 -p %2 -U postgres").arg(m_folder).arg(m_port);
    if (QFileInfo::exists(dumpFile) && QFileInfo::exists(roles)) {
        // The roles first (those that exist already fail, and stay), then the objects and rows.
        std::system(QStringLiteral("%1/psql %2 -q -f %3 postgres >/dev/null 2>&1")
                        .arg(m_bin, connection, shellQuoted(roles))
                        .toLocal8Bit()
                        .constData());
        const QString name = createDatabase();
        // Owners and grants in the dump name the roles, so with --exit-on-error they must exist by
        // now. Parallel jobs need the custom format that -Fc writes below.
        if (std::system(QStringLiteral("%1/pg_restore %2 -j 2 --exit-on-error -d %3 %4")
                            .arg(m_bin, connection, name, shellQuoted(dumpFile))
                            .toLocal8Bit()
                            .constData()) != 0)
            throw std::runtime_error(
                QStringLiteral("cannot restore %1").arg(dumpFile).toStdString());
        sql(QStringLiteral("VACUUM ANALYZE"), name); // a restore brings no planner statistics
        return name;
    }
    const QString name = createDatabase();
    fill(name);
    // The dump gets its real name once complete, so an interrupted one is not taken for a finished
    // cache.
    const QString partial = dumpFile + QStringLiteral(".part");
    if (std::system(QStringLiteral("%1/pg_dumpall %2 --roles-only -f %3 && %1/pg_dump %2 -Fc "
                                   "-f %4 %5")
                        .arg(m_bin, connection, shellQuoted(roles), shellQuoted(partial), name)
                        .toLocal8Bit()
                        .constData()) != 0 ||
        !QFile::rename(partial, dumpFile))
        throw std::runtime_error(QStringLiteral("cannot write %1").arg(dumpFile).toStdString());
    return name;
}

// Makes the standby at the first call and remembers success or failure; after a failure it returns
// null and m_standbyFailure holds the reason.
PgServer *PgServer::standby()
{
    if (m_standby || !m_standbyFailure.isEmpty())
        return m_standby;
    auto standby = std::unique_ptr<PgServer>(new PgServer);
    standby->m_bin = m_bin;
    standby->m_asPostgres = m_asPostgres;
    // Inside the main folder, so the watchdog's script stops and removes it too.
    standby->m_folder = m_folder + QStringLiteral("/standby");
    standby->m_port = freePort();
    // The copy of the server's files, with what the standby needs to follow it
    // (standby.signal, primary_conninfo); a checkpoint now rather than at the next one.
    const QString copy =
        QStringLiteral("mkdir -p %1 && %2/pg_basebackup -D %1/data -R -X stream -c fast -h %3 "
                       "-p %4 -U postgres >%1/basebackup.log 2>&1")
            .arg(standby->m_folder, m_bin, m_folder)
            .arg(m_port);
    if (run(copy) != 0) {
        m_standbyFailure =
            QStringLiteral("pg_basebackup failed (see %1/basebackup.log)").arg(standby->m_folder);
        return nullptr;
    }
    try {
        standby->start();
    } catch (const std::exception &e) {
        m_standbyFailure = QString::fromUtf8(e.what());
        return nullptr;
    }
    m_standby = standby.release();
    return m_standby;
}

void PgServer::waitForStandby()
{
    if (!m_standby)
        throw std::runtime_error("test server: no standby");
    // The log position after everything committed so far. Once the standby has replayed up to it,
    // those changes can be read there; later ones are not waited for.
    const QString written = value(QStringLiteral("SELECT pg_current_wal_lsn()"));
    for (int attempt = 0; attempt < 600; ++attempt) {
        if (m_standby->value(
                QStringLiteral("SELECT pg_last_wal_replay_lsn() >= '%1'::pg_lsn").arg(written)) ==
            QLatin1String("t"))
            return;
        // 600 attempts of 50 ms make the 30 s of the message, not counting the queries' own time.
        usleep(50 * 1000);
    }
    throw std::runtime_error("test server: the standby did not catch up within 30 s");
}

QString PgServer::createDatabase(const QString &templateDatabase)
{
    // Numbered per server object: test_1, test_2 and so on. The template must have no open
    // sessions while it is copied; template0, the default, accepts none.
    const QString name = QStringLiteral("test_%1").arg(++m_databases);
    sql(QStringLiteral("CREATE DATABASE %1 TEMPLATE %2")
            .arg(name,
                 templateDatabase.isEmpty() ? QStringLiteral("template0") : templateDatabase));
    return name;
}

void PgServer::dropDatabase(const QString &database)
{
    // FORCE ends the sessions still open on the database, which would otherwise make the drop
    // fail.
    sql(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(database));
}

void PgServer::ensureRole(const QString &role, bool superuser)
{
    // CREATE ROLE has no IF NOT EXISTS, hence the block. The unquoted name is folded to lower case
    // by the server, so the lookup needs it lowered too: App is stored as app. A role that exists
    // keeps its attributes, whatever superuser says.
    sql(QStringLiteral("DO $$BEGIN IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = '%1') "
                       "THEN CREATE ROLE %1 LOGIN %2; END IF; END$$")
            .arg(role.toLower(), superuser ? QStringLiteral("SUPERUSER") : QString()));
}

} // namespace testsupport
