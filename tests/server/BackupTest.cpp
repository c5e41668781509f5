// The backup and restore docs/database.md gives a plant's administrator, run for real on the
// tests' server: pg_dump of the application's schemas, pg_restore into a new database, then the
// restored database must give the same report and still check the role password.
#include "host/HostProcess.h"
#include "support/PgServer.h"

#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using namespace hosttest;
using testsupport::PgServer;

const QString kRolePassword = QStringLiteral("backup-role-pw");

QString pgProgram(const char *name)
{
    return qEnvironmentVariable("ZORVA_PG_BIN", QStringLiteral("/usr/lib/postgresql/15/bin")) +
           QLatin1Char('/') + QLatin1String(name);
}

// A PostgreSQL client program; its exit code, with its messages on failure.
int runPg(const char *program, const QStringList &args, QString *messages)
{
    QProcess process;
    process.start(pgProgram(program), args);
    const Outcome outcome = finished(process);
    *messages = outcome.err;
    return outcome.exitCode;
}

// The origin map of the demo user, as CSV.
QString originMap(const QString &url, const QString &folder)
{
    const QString file = folder + QStringLiteral("/mapa.csv");
    const Outcome run = zorvaHost({"origin-map", "--db", url, "--user", "ZORVA", "--company", "1",
                                   "--from", "2026-01-01", "--to", "2026-01-03", "--output", file});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    QFile csv(file);
    return csv.open(QIODevice::ReadOnly) ? QString::fromUtf8(csv.readAll()) : QString();
}

TEST(Backup, TheApplicationsSchemasAndSysRestoreWhole)
{
    PgServer *server = PgServer::instance();
    if (!server)
        GTEST_SKIP() << qPrintable(PgServer::reason());
    QTemporaryDir folder;
    const QString source = server->createDatabase();
    const Outcome made = zorvaHost({"demo-db", "--db", server->url(source, "postgres"), "--days",
                                    "3", "--lots-per-day", "6", "--start", "2026-01-01"},
                                   {QStringLiteral("ZORVA_ROLE_PASSWORD=") + kRolePassword});
    ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
    const QString report = originMap(server->url(source, QStringLiteral("zorva")), folder.path());
    ASSERT_TRUE(report.count(QLatin1Char('\n')) > 3) << report.toStdString();

    const QStringList application = {"-n",        "zorva", "-n",        "zorva_fis", "-n",
                                     "zorva_pec", "-n",    "zorva_ven", "-n",        "zorva_fin"};
    const struct
    {
        const char *name;
        QStringList schemas;
        bool roleCheckRestored; // the module's own log-on works on the restored database
        bool engineRestored;    // the engine's functions (dbe): a session writes nothing
    } cases[] = {
        {"the application's schemas, sys, dbe and pgcrypto",
         application + QStringList{"-n", "sys", "-n", "dbe", "-e", "pgcrypto"}, true, true},
        // The routines of the five schemas come back, but the role check and pgcrypto, which
        // live in sys, do not: the module's own log-on fails on such a restore. Without dbe
        // every session makes the engine's functions its own (not on a standby).
        {"the five application schemas alone", application, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString dump = folder.filePath(QStringLiteral("zorva.dump"));
        QString messages;
        ASSERT_EQ(
            runPg("pg_dump",
                  QStringList{"-d", server->url(source, "postgres"), "-Fc", "-f", dump} + c.schemas,
                  &messages),
            0)
            << messages.toStdString();

        const QString target = server->createDatabase();
        server->sql(QStringLiteral("REVOKE CONNECT, TEMPORARY ON DATABASE %1 FROM PUBLIC;\n"
                                   "GRANT CONNECT, TEMPORARY ON DATABASE %1 TO zorva_user;")
                        .arg(target),
                    target);
        ASSERT_EQ(runPg("pg_restore",
                        {"-d", server->url(target, "postgres"), "--single-transaction",
                         "--exit-on-error", dump},
                        &messages),
                  0)
            << messages.toStdString();

        EXPECT_EQ(originMap(server->url(target, QStringLiteral("zorva")), folder.path()), report);
        const Outcome role = zorvaHost(
            {"sql", "--db", server->url(target, QStringLiteral("zorva")), "--execute",
             QStringLiteral("SET ROLE ZORVA_USER IDENTIFIED BY \"%1\";").arg(kRolePassword)});
        EXPECT_EQ(role.exitCode == 0, c.roleCheckRestored) << role.err.toStdString();
        const Outcome temporary = zorvaHost(
            {"sql", "--db", server->url(target, QStringLiteral("zorva")), "--execute",
             "SELECT to_char(SYSDATE, 'YYYY') ANO, pg_my_temp_schema()::oid::bigint N FROM DUAL;"});
        EXPECT_EQ(temporary.out.endsWith(QLatin1String(",0\n")), c.engineRestored)
            << temporary.out.toStdString() << temporary.err.toStdString();
        if (c.roleCheckRestored) {
            const Outcome again = zorvaHost({"init-db", "--db", server->url(target, "postgres")});
            EXPECT_EQ(again.exitCode, 0) << again.err.toStdString();
        }
        server->dropDatabase(target);
    }
    server->dropDatabase(source);
}

} // namespace
