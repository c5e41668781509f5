// The admin commands end to end: the built zorva-host run as a user would.
#include "HostProcess.h"

#include "platform/dbe/Connection.h"
#include "platform/dbe/Session.h"
#include "server/Server.h"
#include "support/TestDatabase.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <memory>
#include <sys/stat.h>

namespace {

using namespace hosttest;

// Gives each test its own temporary directory with a freshly initialised SQLite database, removed
// with the fixture. The commands run as separate processes, so they share state through that
// database file alone.
class AdminCommands : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test works on a
        // database that was not set up.
        ASSERT_TRUE(m_dir.isValid());
        const Outcome init = zorvaHost({"init-db", "--db", db()});
        ASSERT_EQ(init.exitCode, 0) << init.err.toStdString();
    }
    QString db() const { return QStringLiteral("sqlite:") + m_dir.filePath("zorva.db"); }
    // Builds a path inside the temporary directory and creates nothing, so it also serves for
    // files that are meant to be missing.
    QString file(const QString &name) const { return m_dir.filePath(name); }
    // Each call is a new process with a new session: it sees what earlier commands committed, but
    // not a company they set with SET_EMPRESA.
    Outcome sql(const QString &text) { return zorvaHost({"sql", "--db", db(), "--execute", text}); }

private:
    QTemporaryDir m_dir;
};

TEST_F(AdminCommands, SqlPrintsRowsAsCsv)
{
    // Each column covers one formatting rule. 12.0 loses its fraction, 0.1 + 0.2 prints as 0.3
    // despite binary rounding, NULL is an empty field, and a timestamp at midnight prints as a
    // bare date. Text with a comma, quote or line break is quoted, with inner quotes doubled.
    const Outcome run = sql(
        "SELECT 7 AS n, 12.0 AS whole, 2.5 AS half, 1234567.25 AS big, 0.1 + 0.2 AS summed,\n"
        "  NULL AS nada,\n"
        "  'a,\"b\"' AS quoted, 'two\nlines' AS multi, DATE '2026-03-01' AS day,\n"
        "  TIMESTAMP '2026-03-01 08:30:05' AS moment, TIMESTAMP '2026-03-02 00:00:00' AS midnight\n"
        "FROM DUAL;\n"
        "SELECT USER AS who FROM DUAL;");
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    // Column names come out in upper case, and an empty line separates the two result sets.
    EXPECT_EQ(run.out.toStdString(),
              "N,WHOLE,HALF,BIG,SUMMED,NADA,QUOTED,MULTI,DAY,MOMENT,MIDNIGHT\n"
              "7,12,2.5,1234567.25,0.3,,\"a,\"\"b\"\"\",\"two\nlines\",2026-03-"
              "01,2026-03-01 08:30:05,2026-03-02\n"
              "\n"
              "WHO\n"
              "ZORVA\n");
}

TEST_F(AdminCommands, SqlRunsBlocksAndRollsBackEverythingOnFailure)
{
    QFile script(file("script.sql"));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // The block sets the company and the SELECT reads it back, which works because the whole
    // script shares one session. The last INSERT repeats key 7 and is there to fail.
    script.write("-- a company, then the session's company\n"
                 "INSERT INTO ZORVA_FIS.EMPRESA (CODIGO_EMPRESA, RAZAO_SOCIAL)\n"
                 "  VALUES (7, 'Frigorífico Sete');\n"
                 "BEGIN\n"
                 "  ZORVA.PKG_ZORVA.SET_EMPRESA(7);\n"
                 "END;\n"
                 "SELECT RAZAO_SOCIAL FROM ZORVA_FIS.EMPRESA\n"
                 " WHERE CODIGO_EMPRESA = ZORVA.PKG_ZORVA.GET_EMPRESA;\n"
                 "\n"
                 "INSERT INTO ZORVA_FIS.EMPRESA (CODIGO_EMPRESA) VALUES (7);\n");
    // Closing writes out the buffered text, which the other process could otherwise miss.
    script.close();

    const Outcome run = zorvaHost({"sql", "--db", db(), "--file", script.fileName()});
    EXPECT_EQ(run.exitCode, 1);
    // The rows of the SELECT were printed before the failure, so output on stdout does not mean
    // that the script was committed.
    EXPECT_EQ(run.out.toStdString(), "RAZAO_SOCIAL\nFrigorífico Sete\n");
    EXPECT_TRUE(run.err.contains("line 10: UNIQUE constraint failed")) << run.err.toStdString();

    const Outcome after = sql("SELECT count(*) AS n FROM ZORVA_FIS.EMPRESA");
    // The first INSERT had succeeded, so a count of 0 shows that it was rolled back with the rest.
    EXPECT_EQ(after.out.toStdString(), "N\n0\n");
}

// The script runs in the command's one transaction: statements that would end it are refused
// before anything runs, wherever they stand; a savepoint inside the transaction is fine.
TEST_F(AdminCommands, SqlRefusesTheScriptsOwnTransactionStatements)
{
    const QString insert =
        QStringLiteral("INSERT INTO ZORVA_FIS.EMPRESA (CODIGO_EMPRESA) VALUES (7);\n");
    const struct
    {
        const char *name;
        QString script;
        int exitCode;
        const char *message;
        // The savepoint case inserts key 7 twice. ROLLBACK TO undoes the first insert, so the
        // second finds the key free and one company remains.
        int companies; // after the run
    } cases[] = {
        {"commit", insert + "COMMIT;\nSELECT 1 AS one FROM DUAL;", 1,
         "line 2: COMMIT is not allowed", 0},
        {"end", insert + "END;", 1, "line 2: END is not allowed", 0},
        {"rollback", insert + "\n  rollback work;", 1, "line 3: ROLLBACK WORK is not allowed", 0},
        {"begin", "BEGIN TRANSACTION;\n" + insert, 1, "line 1: BEGIN TRANSACTION is not allowed",
         0},
        {"commit inside a block",
         "BEGIN\n  INSERT INTO ZORVA_FIS.EMPRESA (CODIGO_EMPRESA) VALUES (8);\n  COMMIT;\nEND;", 1,
         "line 3: COMMIT is not allowed", 0},
        {"savepoint", "SAVEPOINT a;\n" + insert + "ROLLBACK TO a;\n" + insert + "RELEASE a;", 0, "",
         1},
    };
    for (const auto &c : cases) {
        const Outcome run = sql(c.script);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.name << ": " << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(QLatin1String(c.message)))
            << c.name << ": " << run.err.toStdString();
        if (c.exitCode != 0) {
            EXPECT_TRUE(run.err.contains("nothing was changed")) << c.name;
        }
        EXPECT_EQ(sql("SELECT count(*) AS n FROM ZORVA_FIS.EMPRESA").out,
                  QStringLiteral("N\n%1\n").arg(c.companies))
            << c.name;
        // Empties the table, so the next case counts its own rows and can use the same keys again.
        sql("DELETE ZORVA_FIS.EMPRESA");
    }
}

TEST_F(AdminCommands, SqlOneLineBlockFollowedByAStatement)
{
    // The semicolon after the call does not end the statement, as it stands inside the block; the
    // one after END does. The SELECT is then a statement of its own and reads the 7 in the same
    // session.
    const Outcome run = sql("BEGIN ZORVA.PKG_ZORVA.SET_EMPRESA(7); END;\n"
                            "SELECT ZORVA.PKG_ZORVA.GET_EMPRESA AS e FROM DUAL;");
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out.toStdString(), "E\n7\n");
}

// A second writer waits for the first one's write lock (up to the busy timeout) instead of
// failing at once; past the timeout the message names the lock and the wait.
TEST_F(AdminCommands, SqlSecondWriterWaitsForTheWriteLock)
{
    // Reads before it writes on purpose. The count must include the row the first writer commits,
    // so the command has to get the write lock before its first SELECT. If it started as a reader
    // and asked for the lock at the INSERT, it could print 0.
    const QString script =
        QStringLiteral("SELECT count(*) AS n FROM ZORVA_FIS.EMPRESA;\n"
                       "INSERT INTO ZORVA_FIS.EMPRESA (CODIGO_EMPRESA) VALUES (2);");
    const struct
    {
        const char *name;
        // The command gives up after about 5 seconds: 1500 ms is well within that, and 7000 ms
        // leaves some 2 seconds for starting and ending the process.
        int holdMs; // how long the first writer keeps its lock
        int exitCode;
        // The text stops after "5." so that any fraction of the sixth second matches.
        const char *message;
    } cases[] = {
        {"released within the timeout", 1500, 0, ""},
        {"held past the timeout", 7000, 1, "write lock; gave up after waiting 5."},
    };
    for (const auto &c : cases) {
        dbe::Session first;
        const dbe::Handle handle = first.open({"SERVER NAME=" + file("zorva.db")});
        dbe::Connection &writer = first.connection(handle);
        writer.beginWrite();
        // This connection uses the table's name in the SQLite file, with two underscores, where
        // the command's SQL has a schema and a dot.
        writer.execute("INSERT INTO ZORVA_FIS__EMPRESA (CODIGO_EMPRESA) VALUES (1)", {});

        QProcess second;
        second.start(zorvaHostPath(), {"sql", "--db", db(), "--execute", script});
        ASSERT_TRUE(second.waitForStarted());
        QElapsedTimer clock;
        clock.start();
        // Returns as soon as the command ends, or false after holdMs. That makes it the time the
        // lock is held as well as the wait for the command.
        const bool endedWhileHeld = second.waitForFinished(c.holdMs);
        // Frees the lock. In the first case the command can go on from here, so this has to come
        // before its outcome is collected.
        writer.commit();
        const Outcome run = finished(second);
        first.close(handle);

        // An early end is wrong just for the case that should succeed; the other one is expected
        // to give up while the lock is still held.
        EXPECT_FALSE(endedWhileHeld && c.exitCode == 0) << c.name << ": did not wait";
        EXPECT_EQ(run.exitCode, c.exitCode) << c.name << ": " << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(QLatin1String(c.message)))
            << c.name << ": " << run.err.toStdString();
        if (c.exitCode == 0) {
            // The 1 is the first writer's row, seen after its commit and before the command's own
            // INSERT.
            EXPECT_EQ(run.out.toStdString(), "N\n1\n") << c.name;
        }
        // The next round inserts company 1 again and would break the unique key if the row were
        // still there.
        sql("DELETE ZORVA_FIS.EMPRESA");
    }
}

TEST_F(AdminCommands, ExitCodesTellFailureFromBadUsage)
{
    // The exit code is 2 when the arguments themselves are refused and 1 when well-formed
    // arguments lead to a failure. So 2026-02-30, a day that does not exist, gives 2, while a
    // missing database or script file gives 1. A password in the URL counts as bad usage and is
    // refused with 2, whatever the case or escaping of its key.
    struct Case
    {
        const char *name;
        QStringList args;
        int exitCode;
        const char *message; // in stderr
    } cases[] = {
        {"help", {"sql", "--help"}, 0, ""},
        {"unknown option", {"init-db", "--db", db(), "--force"}, 2, "Unknown option 'force'"},
        {"missing value", {"sql", "--db"}, 2, "Missing value after '--db'"},
        {"missing database", {"init-db"}, 2, "--db is required"},
        {"no statements", {"sql", "--db", db()}, 2, "give either --file or --execute"},
        {"bad number", {"demo-db", "--db", db(), "--days", "ten"}, 2, "--days"},
        {"bad date", {"demo-db", "--db", db(), "--start", "2026-02-30"}, 2, "--start"},
        {"missing file",
         {"sql", "--db", file("none.db"), "--execute", "SELECT 1 FROM DUAL"},
         1,
         "does not exist"},
        {"server not there",
         {"sql", "--db", "postgresql:///zorva?host=/nonexistent", "--execute",
          "SELECT 1 FROM DUAL"},
         1,
         "cannot connect to postgresql:///zorva?host=/nonexistent: "},
        {"password on the command line",
         {"sql", "--db", "postgresql://ana:s3cr3t@/zorva?host=/nonexistent", "--execute",
          "SELECT 1 FROM DUAL"},
         2,
         "the URL holds a password"},
        {"password key spelled with an escape, as libpq decodes it",
         {"sql", "--db", "postgresql:///zorva?host=/nonexistent&user=zorva&pass%77ord=s3cr3t",
          "--execute", "SELECT 1 FROM DUAL"},
         2,
         "the URL holds a password"},
        {"the key's password",
         {"init-db", "--db", "postgresql:///zorva?host=/nonexistent&SSLPassword=s3cr3t"},
         2,
         "the URL holds a password"},
        {"query values other than the address are masked in messages",
         {"sql", "--db", "postgresql:///zorva?host=/nonexistent&application_name=s3cr3t",
          "--execute", "SELECT 1 FROM DUAL"},
         1,
         "cannot connect to postgresql:///zorva?host=/nonexistent&application_name=***: "},
        {"unknown table",
         {"sql", "--db", db(), "--execute", "SELECT * FROM ZORVA_PEC.NADA"},
         1,
         "line 1: no such table"},
        {"missing script", {"sql", "--db", db(), "--file", file("none.sql")}, 1, "cannot read"},
    };
    for (const Case &c : cases) {
        const Outcome run = zorvaHost(c.args);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.name << ": " << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(QString::fromUtf8(c.message)))
            << c.name << ": " << run.err.toStdString();
        // The same marker stands for the passwords and for the masked query value, so one check
        // over all cases shows that none of them reaches stderr.
        EXPECT_FALSE(run.err.contains(QLatin1String("s3cr3t"))) << c.name;
    }
    // SQLite by default creates a file that is not there when it opens it; a query on a mistyped
    // path must not leave an empty database behind.
    EXPECT_FALSE(QFile::exists(file("none.db")));
}

TEST_F(AdminCommands, DemoDbWritesTheDataSetAndSaysWhatItWrote)
{
    // Start date and seed are fixed, so the run can be repeated. Two days of 5 lots make the 10
    // lots in the message, and the dates run from 2026-05-04 to 2026-05-05.
    const Outcome run = zorvaHost({"demo-db", "--db", db(), "--days", "2", "--lots-per-day", "5",
                                   "--start", "2026-05-04", "--seed", "3"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.contains("3 companies, 10 lots")) << run.out.toStdString();
    EXPECT_EQ(sql("SELECT min(DATA) AS first, max(DATA) AS last FROM ZORVA_PEC.LOTE_ABATE")
                  .out.toStdString(),
              "FIRST,LAST\n2026-05-04,2026-05-05\n");
}

// A script file is read only when it is a regular file of at most 64 MB in UTF-8, or Latin-1 when
// asked; anything else is refused before anything runs, quickly, and changes nothing. (A Latin-1
// script once stored U+FFFD for its accented letters; a FIFO hung the command, /dev/zero grew it
// to gigabytes.)
TEST_F(AdminCommands, SqlReadsOnlyRegularUtf8ScriptsWithinTheLimit)
{
    // The first line takes 27 bytes with its line break, and 65 more come before the first
    // accented letter, which gives offset 92 counted from 0. The byte 0xC3 would open a two-byte
    // UTF-8 sequence, but the plain O after it cannot continue one.
    const QByteArray latin1 = "DELETE ZORVA_VEN.ENTIDADE;\n"
                              "INSERT INTO ZORVA_VEN.ENTIDADE (ID_ENTIDADE, NOME) VALUES "
                              "(1, 'JO\xC3O DA CONCEI\xC7\xC3O');\n";
    {
        // The inner block closes both files before a command reads them.
        QFile script(file("latin1.sql"));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(latin1);
        QFile big(file("big.sql"));
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        // 64 << 20 is 67108864 bytes, so one byte more is the smallest size that must be refused.
        // Resizing sets the length without writing that much data.
        ASSERT_TRUE(big.resize((qint64(64) << 20) + 1));
    }
    ::mkfifo(QFile::encodeName(file("fifo.sql")).constData(), 0600);
    // The link itself has an ordinary name; the refusal names a character device, so the check
    // looks at what the link points to.
    QFile::link(QStringLiteral("/dev/zero"), file("zero.sql"));
    const struct
    {
        const char *name;
        QStringList args; // after --db DB
        int exitCode;
        const char *message;
        const char *stored; // the owner's name afterwards
    } cases[] = {
        {"Latin-1 script",
         {"--file", file("latin1.sql")},
         1,
         "is not valid UTF-8: line 2, byte offset 92 (0xc3)",
         ""},
        {"FIFO", {"--file", file("fifo.sql")}, 1, "not a regular file but a FIFO", ""},
        {"link to /dev/zero",
         {"--file", file("zero.sql")},
         1,
         "not a regular file but a character device",
         ""},
        {"over 64 MB", {"--file", file("big.sql")}, 1, "larger than 64 MB", ""},
        {"unknown encoding",
         {"--file", file("latin1.sql"), "--encoding", "cp1252"},
         2,
         "--encoding takes utf-8 or latin1",
         ""},
        {"Latin-1 script read as Latin-1",
         {"--file", file("latin1.sql"), "--encoding", "latin1"},
         0,
         "",
         "JOÃO DA CONCEIÇÃO"},
    };
    // The cases share one database. The one that stores a name stands last, because its row would
    // break the expectation of a refused case after it.
    for (const auto &c : cases) {
        QElapsedTimer clock;
        clock.start();
        const Outcome run = zorvaHost(QStringList{"sql", "--db", db()} + c.args);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.name << ": " << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(QString::fromUtf8(c.message)))
            << c.name << ": " << run.err.toStdString();
        // A loose limit that tells a prompt refusal from a command stuck on the FIFO or reading
        // without end.
        EXPECT_LT(clock.elapsed(), 60000) << c.name;
        EXPECT_EQ(sql("SELECT NOME FROM ZORVA_VEN.ENTIDADE").out,
                  *c.stored ? QStringLiteral("NOME\n%1\n").arg(QString::fromUtf8(c.stored))
                            : QStringLiteral("NOME\n"))
            << c.name;
    }
}

// A URL is printed with the values of its query entries masked, the server's address aside.
TEST(AdminCommandsOnPostgres, InitDbPrintsItsUrlMasked)
{
    testsupport::TestDatabase db(testsupport::Backend::Postgres);
    if (!db.available())
        GTEST_SKIP() << qPrintable(db.reason());
    // The server name already carries a query part, so the extra entry is joined with an
    // ampersand.
    const Outcome init =
        zorvaHost({"init-db", "--db", db.serverName() + "&application_name=s3cr3t"});
    EXPECT_EQ(init.exitCode, 0) << init.err.toStdString();
    // The socket directory must stay readable, since it says which server was set up; the
    // application name is replaced by asterisks.
    EXPECT_TRUE(init.out.contains(
        QStringLiteral("?host=%1&port=").arg(testsupport::PgServer::instance()->socketDirectory())))
        << init.out.toStdString();
    EXPECT_TRUE(init.out.contains("&application_name=*** is ready.")) << init.out.toStdString();
    EXPECT_FALSE(init.out.contains("s3cr3t"));
}

// On PostgreSQL a lock another session holds is waited for 5 seconds, as on SQLite, and the
// command then gives up and says so. (It once waited as long as the lock was held.)
TEST(AdminCommandsOnPostgres, AStatementGivesUpOnAHeldLockAfterFiveSeconds)
{
    // The callback creates the tables when the database is prepared, so the INSERT below finds
    // them.
    testsupport::TestDatabase db(
        testsupport::Backend::Postgres, QStringLiteral("admin"),
        [](const QString &serverName) { server::initDatabase(serverName); });
    if (!db.available())
        GTEST_SKIP() << qPrintable(db.reason());
    testsupport::PgServer &pg = *testsupport::PgServer::instance();
    // The row has to exist: an UPDATE that matches nothing locks no row, and the command would
    // have nothing to wait for.
    pg.sql(QStringLiteral("INSERT INTO zorva_fis.empresa (codigo_empresa, razao_social) "
                          "VALUES (1, 'A')"),
           db.name());
    const QByteArray conninfo =
        testsupport::PgServer::instance()->url(db.name(), QStringLiteral("postgres")).toUtf8();
    PGconn *other = PQconnectdb(conninfo.constData());
    // libpq wants PQfinish even for a connection that failed, so the owner is set up before the
    // status is checked. It also closes the connection when an assertion leaves the test early.
    const std::unique_ptr<PGconn, void (*)(PGconn *)> closer(other, PQfinish);
    ASSERT_EQ(PQstatus(other), CONNECTION_OK) << PQerrorMessage(other);
    // The transaction is left open after this call, so the row stays locked until the ROLLBACK
    // further down.
    PQclear(PQexec(other, "BEGIN; UPDATE zorva_fis.empresa SET razao_social = 'B'"));

    QElapsedTimer clock;
    clock.start();
    QProcess update;
    update.start(zorvaHostPath(), {"sql", "--db", db.serverName(), "--execute",
                                   "UPDATE ZORVA_FIS.EMPRESA SET RAZAO_SOCIAL = 'C'"});
    ASSERT_TRUE(update.waitForStarted());
    const bool gaveUp = update.waitForFinished(25000); // the lock is held this long at most
    const qint64 waited = clock.elapsed();
    // Comes before the outcome is collected: a command that is still waiting gets its lock here
    // and can end.
    PQclear(PQexec(other, "ROLLBACK"));
    const Outcome run = finished(update);
    EXPECT_TRUE(gaveUp) << "waited as long as the lock was held";
    EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QLatin1String("another connection holds a lock this statement "
                                               "needs; gave up after waiting 5.")))
        << run.err.toStdString();
    // Rules out a command that fails at once. The bound is below 5 seconds to leave room for
    // timing differences.
    EXPECT_GE(waited, 4000);
}

} // namespace
