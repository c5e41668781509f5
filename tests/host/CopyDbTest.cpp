// zorva-host copy-db moves a desk's SQLite file to the plant's PostgreSQL server in one
// transaction: the demo month arrives whole and gives the same origin map; a row the server
// refuses is named and leaves the server's database as it was.
#include "HostProcess.h"

#include "platform/dbe/Connection.h"
#include "platform/dbe/Session.h"
#include "support/TestDatabase.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

using namespace hosttest;
using testsupport::Backend;
using testsupport::PgServer;
using testsupport::TestDatabase;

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
        for (const QStringList &args :
             {QStringList{"demo-db", "--db", desk, "--days", "31", "--start", "2026-01-01"},
              QStringList{"init-db", "--db", server->serverName()}}) {
            const Outcome run = zorvaHost(args);
            ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        }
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

    qint64 serverRows()
    {
        dbe::Session session;
        dbe::Connection &connection = session.connection(
            session.open({QStringLiteral("SERVER NAME=") + server->serverName()}));
        return connection
            .execute(QStringLiteral("SELECT (SELECT count(*) FROM zorva_fin.cep) + (SELECT "
                                    "count(*) FROM zorva_pec.lote_abate) + (SELECT count(*) "
                                    "FROM zorva_fis.empresa) AS n"),
                     {})
            .rows[0][0]
            .toLongLong();
    }

    QTemporaryDir dir;
    QString desk;
    std::unique_ptr<TestDatabase> server;
};

TEST_F(CopyDb, TheDemoMonthArrivesWholeAndGivesTheSameOriginMap)
{
    const Outcome copy = zorvaHost({"copy-db", "--from", desk, "--to", server->serverName()});
    ASSERT_EQ(copy.exitCode, 0) << copy.err.toStdString();
    for (const char *line : {"ZORVA_FIS.EMPRESA: 3 rows\n", "ZORVA_FIN.CIDADE: 64 rows\n",
                             "ZORVA_PEC.LOTE_ABATE: 1240 rows\n"})
        EXPECT_TRUE(copy.out.contains(QLatin1String(line))) << copy.out.toStdString();
    EXPECT_TRUE(copy.out.contains(QLatin1String("Copied "))) << copy.out.toStdString();

    const QString reader = server->serverName(QStringLiteral("zorva")); // the role, when missing
    PgServer::instance()->sql(QStringLiteral("GRANT zorva_user TO zorva"), server->name());
    const QStringList onDesk = originMap(desk);
    EXPECT_GT(onDesk.size(), 1000);
    EXPECT_EQ(originMap(reader), onDesk);

    // A second copy finds the plant's data there and changes nothing.
    const Outcome again = zorvaHost({"copy-db", "--from", desk, "--to", server->serverName()});
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_TRUE(again.err.contains(QLatin1String("holds a plant's data already")))
        << again.err.toStdString();
}

// A postal code longer than the server takes, kept in a desk's file from before the rule (as an
// upgrade keeps it), stops the copy; the server's database stays as it was.
TEST_F(CopyDb, ARowTheServerRefusesIsNamedAndNothingIsCopied)
{
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(dir.filePath(QStringLiteral("desk.db")).toUtf8().constData(), &db),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "PRAGMA ignore_check_constraints = ON; INSERT INTO ZORVA_FIN__CEP "
                           "(CEP, CODIGO_CIDADE) VALUES ('78635-000-1', 1)",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);

    const Outcome copy = zorvaHost({"copy-db", "--from", desk, "--to", server->serverName()});
    EXPECT_EQ(copy.exitCode, 1);
    EXPECT_TRUE(copy.err.contains(QLatin1String(
        "ZORVA_FIN.CEP, CEP='78635-000-1': value too long for type character varying(9)")))
        << copy.err.toStdString();
    EXPECT_TRUE(copy.err.contains(QLatin1String("nothing was copied"))) << copy.err.toStdString();
    EXPECT_EQ(serverRows(), 0);

    const Outcome same = zorvaHost({"copy-db", "--from", desk, "--to", desk});
    EXPECT_EQ(same.exitCode, 2) << same.err.toStdString();
}

} // namespace
