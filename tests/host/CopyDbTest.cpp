// zorva-host copy-db moves a desk's SQLite file to the plant's PostgreSQL server, and back: the
// demo month arrives whole and gives the same origin map; a row the target refuses is named;
// whatever fails, and at whatever moment, the target holds the whole copy or nothing of it, and
// the command says which; the source is read as it was at one moment while a desk saves to it.
#include "HostProcess.h"

#include "platform/dbe/Connection.h"
#include "platform/dbe/Session.h"
#include "platform/dbe/sqlite/SqliteExtension.h"
#include "server/Server.h"
#include "server/Tables.h"
#include "support/RollbackJournal.h"
#include "support/TestDatabase.h"
#include "support/Tmpfs.h"

#include <QFile>
#include <QTemporaryDir>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace hosttest;
using server::CopyFailed;
using server::CopyMoment;
using testsupport::Backend;
using testsupport::PgServer;
using testsupport::TestDatabase;

// A desk's file with the demo month (made once, copied for each test that writes to it).
QString demoMonth()
{
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString file = dir.filePath(QStringLiteral("month.db"));
        server::DemoOptions month;
        month.days = 31;
        server::writeDemoData(file, month);
        return file;
    }();
    return path;
}

// The rows of the plant's data a database holds, read over a connection of its own.
qint64 plantRows(const QString &serverName)
{
    dbe::Session session;
    dbe::Connection &connection =
        session.connection(session.open({QStringLiteral("SERVER NAME=") + serverName}));
    qint64 rows = 0;
    for (const server::schema::Table &table : server::schema::tables()) {
        if (table.plantData)
            rows +=
                connection
                    .execute(QStringLiteral("SELECT count(*) FROM %1").arg(table.qualifiedName()),
                             {})
                    .rows[0][0]
                    .toLongLong();
    }
    return rows;
}

// A target as init-db makes it.
std::unique_ptr<TestDatabase> newTarget(Backend backend)
{
    return std::make_unique<TestDatabase>(backend, QStringLiteral("application"),
                                          [](const QString &name) { server::initDatabase(name); });
}

class CopyDb : public ::testing::Test
{
protected:
    void SetUp() override
    {
        server = std::make_unique<TestDatabase>(Backend::Postgres);
        if (!server->available())
            GTEST_SKIP() << qPrintable(server->reason());
        ASSERT_TRUE(dir.isValid());
        desk = QStringLiteral("sqlite:") + dir.filePath(QStringLiteral("desk.db"));
        ASSERT_TRUE(QFile::copy(demoMonth(), desk.mid(7)));
        const Outcome run = zorvaHost({"init-db", "--db", server->serverName()});
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    }

    // The origin map of January as CSV lines, in an order that does not depend on rows that tie
    // on every ordering key: the day and lot of every line in order, then the lines sorted.
    QStringList originMap(const QString &database)
    {
        const QString csv = dir.filePath(QStringLiteral("mapa.csv"));
        const Outcome run =
            zorvaHost({"origin-map", "--db", database, "--user", "ZORVA", "--company", "1",
                       "--from", "2026-01-01", "--to", "2026-01-31", "--output", csv});
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        QFile file(csv);
        file.open(QIODevice::ReadOnly);
        QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
        QStringList keys;
        for (const QString &line : lines)
            keys << line.section(QLatin1Char(','), 2, 3);
        std::sort(lines.begin(), lines.end());
        return keys + lines;
    }

    void deskSql(const char *sql)
    {
        sqlite3 *db = nullptr;
        ASSERT_EQ(sqlite3_open(desk.mid(7).toUtf8().constData(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql;
        sqlite3_close(db);
    }

    QTemporaryDir dir;
    QString desk;
    std::unique_ptr<TestDatabase> server;
};

// There and back: the desk's month on the server, then the server's rows in a new desk file,
// the same origin map each time. Nothing of the progress line reaches a pipe. The users of the
// company permissions who cannot log on to the server are named with what gives them a login.
TEST_F(CopyDb, TheDemoMonthGoesToTheServerAndBackWhole)
{
    const QString suffix = server->name().toUpper();
    PgServer::instance()->ensureRole(QStringLiteral("sem_grupo_") + server->name());
    deskSql(QStringLiteral("INSERT INTO ZORVA__PERMISSAO_EMPRESA VALUES ('SEM_LOGIN_%1', 1), "
                           "('SEM_GRUPO_%1', 1)")
                .arg(suffix)
                .toUtf8()
                .constData());
    const Outcome copy = zorvaHost({"copy-db", "--from", desk, "--to", server->serverName()});
    ASSERT_EQ(copy.exitCode, 0) << copy.err.toStdString();
    EXPECT_EQ(copy.err, QString());
    for (const char *line : {"ZORVA_FIS.EMPRESA: 3 rows\n", "ZORVA_FIN.CIDADE: 64 rows\n",
                             "ZORVA_PEC.LOTE_ABATE: 1240 rows\n", "Copied 59606 rows of 16 tables"})
        EXPECT_TRUE(copy.out.contains(QLatin1String(line))) << copy.out.toStdString();
    for (const QString &login :
         {QStringLiteral("  CREATE ROLE sem_login_%1 LOGIN IN ROLE zorva_user;\n"),
          QStringLiteral("  GRANT zorva_user TO sem_grupo_%1;\n")})
        EXPECT_TRUE(copy.out.contains(login.arg(server->name()))) << copy.out.toStdString();

    const QString reader = server->serverName(QStringLiteral("zorva")); // the role, when missing
    PgServer::instance()->sql(QStringLiteral("GRANT zorva_user TO zorva"), server->name());
    const QStringList onDesk = originMap(desk);
    EXPECT_GT(onDesk.size(), 1000);
    EXPECT_EQ(originMap(reader), onDesk);

    const QString back = QStringLiteral("sqlite:") + dir.filePath(QStringLiteral("back.db"));
    ASSERT_EQ(zorvaHost({"init-db", "--db", back}).exitCode, 0);
    const Outcome home = zorvaHost({"copy-db", "--from", server->serverName(), "--to", back});
    ASSERT_EQ(home.exitCode, 0) << home.err.toStdString();
    EXPECT_FALSE(home.out.contains(QLatin1String("Login roles"))) << "a desk file has none";
    EXPECT_EQ(originMap(back), onDesk);

    // A second copy finds the plant's data there and changes nothing.
    const Outcome again = zorvaHost({"copy-db", "--from", desk, "--to", server->serverName()});
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_TRUE(again.err.contains(QLatin1String("holds a plant's data already")))
        << again.err.toStdString();
}

// A value the target refuses, kept in a desk's file from before the rule (as an upgrade keeps
// it) or refused by a rule of the target's own, stops the copy at any place of a table; the
// row is named by its key, and the target stays as it was.
TEST_F(CopyDb, ARowTheTargetRefusesIsNamedAndNothingIsCopied)
{
    const QString back = QStringLiteral("sqlite:") + dir.filePath(QStringLiteral("back.db"));
    const struct
    {
        const char *name;
        bool toServer;      // else from the server to a new desk file
        const char *before; // on the desk, or on the new desk file
        const char *message;
    } cases[] = {
        {"postal code too long for the server", true,
         "PRAGMA ignore_check_constraints = ON; INSERT INTO ZORVA_FIN__CEP (CEP, "
         "CODIGO_CIDADE) VALUES ('78635-000-1', 1)",
         "ZORVA_FIN.CEP, CEP='78635-000-1': value too long for type character varying(9)"},
        {"a word for a weight, in the middle of the weighings", true,
         "PRAGMA ignore_check_constraints = ON; UPDATE ZORVA_PEC__CARCACA_PESAGEM SET PESO1 = "
         "'x' WHERE ID_CARCACA_PESAGEM = 12345",
         "ZORVA_PEC.CARCACA_PESAGEM, ID_CARCACA_PESAGEM=12345: invalid input syntax for type "
         "numeric: \"x\""},
        {"a lot the desk file's own rule refuses", false,
         "CREATE TRIGGER RECUSA BEFORE INSERT ON ZORVA_PEC__LOTE_ABATE WHEN NEW.ID_LOTE_ABATE = "
         "500 BEGIN SELECT RAISE(ABORT, 'lote recusado'); END",
         "ZORVA_PEC.LOTE_ABATE, ID_LOTE_ABATE=500: lote recusado"},
    };
    ASSERT_EQ(zorvaHost({"copy-db", "--from", desk, "--to", server->serverName()}).exitCode, 0);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QString from = server->serverName(), to = back;
        std::unique_ptr<TestDatabase> target;
        if (c.toServer) {
            target = newTarget(Backend::Postgres);
            from = QStringLiteral("sqlite:") + dir.filePath(QStringLiteral("refused.db"));
            QFile::remove(from.mid(7));
            ASSERT_TRUE(QFile::copy(desk.mid(7), from.mid(7)));
            to = target->serverName();
        } else {
            QFile::remove(back.mid(7));
            ASSERT_EQ(zorvaHost({"init-db", "--db", back}).exitCode, 0);
        }
        sqlite3 *db = nullptr;
        ASSERT_EQ(sqlite3_open((c.toServer ? from : to).mid(7).toUtf8().constData(), &db),
                  SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, c.before, nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);

        const Outcome copy = zorvaHost({"copy-db", "--from", from, "--to", to});
        EXPECT_EQ(copy.exitCode, 1);
        EXPECT_TRUE(copy.err.contains(QLatin1String(c.message))) << copy.err.toStdString();
        EXPECT_TRUE(copy.err.endsWith(
            QLatin1String("nothing was copied: the target database is as it was\n")))
            << copy.err.toStdString();
        EXPECT_EQ(plantRows(to), 0);
    }
}

// What a command wrote to a terminal and to a pipe.
struct TerminalOutcome
{
    int exitCode = -1;
    QByteArray terminal; // standard error, on a pseudo-terminal
    QByteArray out;      // standard output, on a pipe
};

TerminalOutcome onTerminal(const QStringList &args)
{
    TerminalOutcome outcome;
    int master = -1, slave = -1, out[2];
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0 || pipe(out) != 0)
        return outcome;
    const QByteArray program = zorvaHostPath().toLocal8Bit();
    std::vector<QByteArray> words{program};
    for (const QString &arg : args)
        words.push_back(arg.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        dup2(slave, STDERR_FILENO);
        dup2(out[1], STDOUT_FILENO);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(slave);
    close(out[1]);
    // The output is small: read the pipe once the terminal's side has closed.
    char buffer[4096];
    ssize_t n;
    while ((n = read(master, buffer, sizeof buffer)) > 0)
        outcome.terminal.append(buffer, n);
    while ((n = read(out[0], buffer, sizeof buffer)) > 0)
        outcome.out.append(buffer, n);
    close(master);
    close(out[0]);
    int status = 0;
    waitpid(child, &status, 0);
    outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return outcome;
}

// On a terminal the copy shows where it is, on one line rewritten in place and blanked at the
// end; the output lines stay as they are without one.
TEST_F(CopyDb, ProgressShowsOnATerminalOnly)
{
    const TerminalOutcome copy =
        onTerminal({"copy-db", "--from", desk, "--to", server->serverName()});
    ASSERT_EQ(copy.exitCode, 0) << copy.terminal.toStdString();
    EXPECT_TRUE(
        copy.terminal.startsWith("\rZORVA_FIS.EMPRESA (table 1 of 16): 3 of 59604 rows, 0%"))
        << copy.terminal.toStdString();
    EXPECT_TRUE(copy.terminal.endsWith("\r")) << "blanked";
    EXPECT_FALSE(copy.out.contains('\r'));
    EXPECT_TRUE(copy.out.contains("ZORVA_PEC.LOTE_ABATE: 1240 rows\n"));
}

// What the target holds after a fault at each moment of a copy, on both backends: nothing of
// the copy, or the whole copy with only the maintenance after it failed; and, where the commit
// was under way when the server went, a failure that says it cannot tell.
enum class Left { Nothing, Unknown, Everything };

// On SQLite a commit hook turns a COMMIT into a ROLLBACK, as a failing commit does: armed for
// the connections of one file.
QString &refusingCommitsOf()
{
    static QString serverName;
    return serverName;
}

void refuseCommitsOf(const QString &serverName)
{
    [[maybe_unused]] static const bool installed = [] {
        dbe::sqlite::addConnectionHook([](sqlite3 *db, const QStringList &params) {
            if (dbe::paramValue(params, QStringLiteral("SERVER NAME")) == refusingCommitsOf())
                sqlite3_commit_hook(
                    db, [](void *) { return 1; }, nullptr);
        });
        return true;
    }();
    refusingCommitsOf() = serverName;
}

// Ends the target's sessions but the caller's, waiting until they are gone.
void terminateSessions(const TestDatabase &target)
{
    PgServer::instance()->sql(QStringLiteral("SELECT pg_terminate_backend(pid, 10000) FROM "
                                             "pg_stat_activity WHERE datname = '%1' AND pid <> "
                                             "pg_backend_pid()")
                                  .arg(target.name()));
}

TEST(CopyMoments, TheTargetHoldsTheWholeCopyOrNothingOfItAndTheCommandSaysWhich)
{
    const auto stop = [](const char *what) {
        return [what](TestDatabase &) -> void { throw std::runtime_error(what); };
    };
    bool serverStopped = false;
    const auto stopServer = [&serverStopped](TestDatabase &) {
        PgServer::instance()->stop();
        serverStopped = true;
    };
    const auto failingCommit = [](const char *body) {
        return [body](TestDatabase &target) {
            PgServer::instance()->sql(
                QStringLiteral("CREATE FUNCTION zorva.falha() RETURNS trigger LANGUAGE plpgsql "
                               "AS $$BEGIN %1; RETURN NULL; END$$; CREATE CONSTRAINT TRIGGER "
                               "falha AFTER INSERT ON zorva_fis.empresa DEFERRABLE INITIALLY "
                               "DEFERRED FOR EACH ROW EXECUTE FUNCTION zorva.falha()")
                    .arg(QLatin1String(body)),
                target.name());
        };
    };
    const std::function<void(TestDatabase &)> none;
    const struct
    {
        const char *name;
        Backend backend;
        CopyMoment at;
        const char *table; // the moment's table, or any
        std::function<void(TestDatabase &)> before, act;
        Left left;
        const char *message;
    } cases[] = {
        {"before any row", Backend::Sqlite, CopyMoment::BeforeRows, nullptr, none,
         stop("stopped before any row"), Left::Nothing, "stopped before any row"},
        {"in the middle of a table", Backend::Sqlite, CopyMoment::InTable,
         "ZORVA_PEC.CARCACA_PESAGEM", none, stop("stopped in a table"), Left::Nothing,
         "stopped in a table"},
        {"between tables", Backend::Sqlite, CopyMoment::BetweenTables, "ZORVA_PEC.LOTE_ABATE", none,
         stop("stopped between tables"), Left::Nothing, "stopped between tables"},
        {"at the commit", Backend::Sqlite, CopyMoment::BeforeCommit, nullptr,
         [](TestDatabase &target) { refuseCommitsOf(target.serverName()); }, none, Left::Nothing,
         "constraint failed"},
        {"before any row", Backend::Postgres, CopyMoment::BeforeRows, nullptr, none,
         stop("stopped before any row"), Left::Nothing, "stopped before any row"},
        {"in the middle of a table, the session ended", Backend::Postgres, CopyMoment::InTable,
         "ZORVA_PEC.CARCACA_PESAGEM", none, terminateSessions, Left::Nothing,
         "ZORVA_PEC.CARCACA_PESAGEM: "},
        {"between tables, the server stopped", Backend::Postgres, CopyMoment::BetweenTables,
         "ZORVA_PEC.LOTE_ABATE", none, stopServer, Left::Nothing, "ZORVA_PEC.CARCACA_PESAGEM: "},
        {"at the commit, refused by the server", Backend::Postgres, CopyMoment::BeforeCommit,
         nullptr, failingCommit("RAISE EXCEPTION 'refused at the commit'"), none, Left::Nothing,
         "refused at the commit"},
        {"at the commit, the session ended", Backend::Postgres, CopyMoment::BeforeCommit, nullptr,
         failingCommit("PERFORM pg_terminate_backend(pg_backend_pid())"), none, Left::Nothing,
         "terminating connection"},
        {"at the commit, the server stopped", Backend::Postgres, CopyMoment::BeforeCommit, nullptr,
         none, stopServer, Left::Unknown, "cannot be reached to tell whether"},
        {"after the commit, the session ended", Backend::Postgres, CopyMoment::AfterCommit, nullptr,
         none, terminateSessions, Left::Everything, "VACUUM ANALYZE failed: "},
        {"after the commit, the server stopped", Backend::Postgres, CopyMoment::AfterCommit,
         nullptr, none, stopServer, Left::Everything, "VACUUM ANALYZE failed: "},
    };
    const QString desk = QStringLiteral("sqlite:") + demoMonth();
    const qint64 deskRows = plantRows(desk);
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(testsupport::backendName(c.backend)) + ", " + c.name);
        const std::unique_ptr<TestDatabase> target = newTarget(c.backend);
        if (!target->available()) {
            std::cout << "skipped: " << qPrintable(target->reason()) << '\n';
            continue;
        }
        if (c.before)
            c.before(*target);
        server::CopyOptions options;
        bool acted = false;
        options.moment = [&](CopyMoment at, const QString &table) {
            if (at != c.at || acted || (c.table && table != QLatin1String(c.table)))
                return;
            acted = true;
            if (c.act)
                c.act(*target);
        };
        server::CopySummary summary;
        std::optional<CopyFailed> failure;
        try {
            summary = server::copyDatabase(desk, target->serverName(), options);
        } catch (const CopyFailed &e) {
            failure = e;
        }
        refuseCommitsOf(QString());
        if (serverStopped)
            PgServer::instance()->start();
        serverStopped = false;

        EXPECT_TRUE(acted);
        if (c.left == Left::Everything) {
            ASSERT_FALSE(failure) << failure->what();
            EXPECT_TRUE(summary.maintenanceFailure.contains(QLatin1String(c.message)))
                << summary.maintenanceFailure.toStdString();
            EXPECT_EQ(summary.rows, deskRows);
            EXPECT_EQ(plantRows(target->serverName()), deskRows);
            continue;
        }
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->target(), c.left == Left::Nothing ? CopyFailed::Target::AsItWas
                                                             : CopyFailed::Target::Unknown);
        EXPECT_TRUE(QString::fromUtf8(failure->what()).contains(QLatin1String(c.message)))
            << failure->what();
        EXPECT_EQ(plantRows(target->serverName()), 0);
    }
}

// A desk that saves a lot and its settlement link in one transaction while the copy runs (after
// the lots are copied, before the links are): the save goes through at once, and the target
// holds the source as it was when the copy began, without either; saved before the copy, both.
TEST(CopyMoments, ADeskSavesWhileTheCopyReadsOneMomentOfIt)
{
    const struct
    {
        const char *name;
        Backend source;
        bool duringCopy;
        qint64 inTarget; // the lot and the link: both or neither
    } cases[] = {
        {"SQLite, before the copy", Backend::Sqlite, false, 1},
        {"SQLite, during the copy", Backend::Sqlite, true, 0},
        {"PostgreSQL, before the copy", Backend::Postgres, false, 1},
        {"PostgreSQL, during the copy", Backend::Postgres, true, 0},
    };
    const char *const save[] = {
        "INSERT INTO ZORVA_PEC.LOTE_ABATE (ID_LOTE_ABATE, ID_ORDEM_COMPRA_GADO, DATA, "
        "SITUACAO_LOTE) VALUES (900001, 1, DATE '2026-01-05', 'C')",
        "INSERT INTO ZORVA_PEC.ACERTO_LOTE (ID_ACERTO, ID_LOTE_ABATE) VALUES (1, 900001)"};
    const char *const count =
        "SELECT (SELECT count(*) FROM ZORVA_PEC.LOTE_ABATE WHERE ID_LOTE_ABATE = 900001) * 10 + "
        "(SELECT count(*) FROM ZORVA_PEC.ACERTO_LOTE WHERE ID_LOTE_ABATE = 900001) AS n FROM DUAL";
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TestDatabase source(c.source, QStringLiteral("demo month"), [](const QString &name) {
            server::DemoOptions month;
            month.days = 31;
            server::writeDemoData(name, month);
        });
        if (!source.available()) {
            std::cout << "skipped: " << qPrintable(source.reason()) << '\n';
            continue;
        }
        const std::unique_ptr<TestDatabase> target = newTarget(Backend::Sqlite);
        dbe::Session deskSession;
        dbe::Connection &deskConnection = deskSession.connection(
            deskSession.open({QStringLiteral("SERVER NAME=") + source.serverName()}));
        const auto saveOnDesk = [&] {
            // A desk that saved while the copy read would not wait for it: no waiting at all.
            if (c.source == Backend::Sqlite)
                deskConnection.execute(QStringLiteral("PRAGMA busy_timeout = 0"), {});
            deskConnection.beginWrite();
            for (const char *statement : save)
                deskConnection.execute(QString::fromLatin1(statement), {});
            deskConnection.commit();
        };
        if (!c.duringCopy)
            saveOnDesk();
        server::CopyOptions options;
        options.moment = [&](CopyMoment at, const QString &table) {
            if (c.duringCopy && at == CopyMoment::BetweenTables &&
                table == QLatin1String("ZORVA_PEC.LOTE_ABATE"))
                saveOnDesk();
        };
        EXPECT_NO_THROW(server::copyDatabase(source.serverName(), target->serverName(), options));

        EXPECT_EQ(deskConnection.execute(QString::fromLatin1(count), {}).rows[0][0].toLongLong(),
                  11)
            << "the desk's save is in the source";
        dbe::Session targetSession;
        dbe::Connection &copied = targetSession.connection(
            targetSession.open({QStringLiteral("SERVER NAME=") + target->serverName()}));
        EXPECT_EQ(copied.execute(QString::fromLatin1(count), {}).rows[0][0].toLongLong(),
                  c.inTarget * 11);
    }
}

// A desk file on a full disk as the target: SQLite rolls the copy's transaction back by itself,
// and nothing runs after that; the file is as init-db left it, whole, and a second copy does
// not find a plant's data there.
TEST(CopyToAFullDisk, LeavesTheDeskFileAsItWasAndSaysSo)
{
    Tmpfs small(QStringLiteral("size=1m"));
    if (!small.mounted())
        GTEST_SKIP() << "this machine does not let the test mount a file system";
    const QString target = QStringLiteral("sqlite:") + small.path() + QStringLiteral("/desk.db");
    ASSERT_EQ(zorvaHost({"init-db", "--db", target}).exitCode, 0);
    const QString from = QStringLiteral("sqlite:") + demoMonth();
    for (int attempt = 1; attempt <= 2; ++attempt) {
        SCOPED_TRACE(attempt);
        const Outcome copy = zorvaHost({"copy-db", "--from", from, "--to", target});
        EXPECT_EQ(copy.exitCode, 1);
        EXPECT_TRUE(copy.err.contains(QLatin1String("database or disk is full")))
            << copy.err.toStdString();
        EXPECT_TRUE(copy.err.endsWith(
            QLatin1String("nothing was copied: the target database is as it was\n")))
            << copy.err.toStdString();
        EXPECT_EQ(plantRows(target), 0);
        dbe::Session session;
        EXPECT_EQ(session.connection(session.open({QStringLiteral("SERVER NAME=") + target}))
                      .execute(QStringLiteral("PRAGMA integrity_check"), {})
                      .rows[0][0]
                      .toString(),
                  QStringLiteral("ok"));
    }
}

// A desk's file still in rollback-journal mode is copied all the same; the command says first
// that desks saving meanwhile wait for it, and how to spare them.
TEST(CopyFromARollbackJournal, SaysThatDesksSavingMeanwhileWait)
{
    QTemporaryDir dir;
    const QString desk = dir.filePath(QStringLiteral("desk.db"));
    const QString target = dir.filePath(QStringLiteral("target.db"));
    ASSERT_TRUE(QFile::copy(demoMonth(), desk));
    testsupport::useRollbackJournal(desk);
    ASSERT_EQ(zorvaHost({"init-db", "--db", target}).exitCode, 0);
    const Outcome copy = zorvaHost({"copy-db", "--from", desk, "--to", target});
    EXPECT_EQ(copy.exitCode, 0) << copy.err.toStdString();
    EXPECT_TRUE(copy.err.contains(QLatin1String(
        "is in rollback-journal mode: a desk that saves to it while the copy reads it waits for "
        "the copy, and gives up after 5 s; init-db on it switches it to write-ahead logging")))
        << copy.err.toStdString();
    EXPECT_EQ(plantRows(QStringLiteral("sqlite:") + target), 59604);
}

// A name that is no database file is refused for what it is, before anything runs.
TEST(CopyDbArguments, ANameThatIsNoDatabaseFileIsToldForWhatItIs)
{
    QTemporaryDir dir;
    const QString desk = dir.filePath(QStringLiteral("desk.db"));
    ASSERT_EQ(zorvaHost({"init-db", "--db", desk}).exitCode, 0);
    const struct
    {
        QStringList args;
        QString message;
    } cases[] = {
        {{"copy-db", "--from", desk, "--to", dir.path()},
         QStringLiteral("'%1' is a folder, not a database file").arg(dir.path())},
        {{"copy-db", "--from", desk, "--to", "/dev/null"},
         QStringLiteral("'/dev/null' is not a database file: it is no regular file")},
        {{"copy-db", "--from", dir.path(), "--to", desk},
         QStringLiteral("'%1' is a folder, not a database file").arg(dir.path())},
        {{"copy-db", "--from", desk, "--to", dir.filePath(QStringLiteral("nada.db"))},
         QStringLiteral("database file '%1' does not exist (create it with init-db)")
             .arg(dir.filePath(QStringLiteral("nada.db")))},
        {{"init-db", "--db", "/dev/null"},
         QStringLiteral("'/dev/null' is not a database file: it is no regular file")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args.join(QLatin1Char(' ')).toStdString());
        const Outcome run = zorvaHost(c.args);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(run.err.contains(c.message)) << run.err.toStdString();
        EXPECT_FALSE(run.err.contains(QLatin1String("does not exist")) &&
                     !c.message.contains(QLatin1String("does not exist")))
            << run.err.toStdString();
    }
}

} // namespace
