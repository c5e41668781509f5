// Reports from a hot standby: the server's streaming copy (pg_basebackup -R), which takes
// read-only sessions. origin-map and a read-only sql script give there what they give on the
// primary, byte for byte; what needs the primary (a script that writes, the session rows the
// host writes for the module's DBSync, a database whose engine functions init-db has not made)
// fails at once, naming the reason.
#include "HostProcess.h"

#include "host/HostSession.h"
#include "platform/dbe/Error.h"
#include "server/Server.h"
#include "support/PgServer.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using namespace hosttest;
using testsupport::PgServer;

class Standby : public ::testing::Test
{
protected:
    // One database of demo data for the suite: made on the primary, replayed by the standby.
    static void SetUpTestSuite()
    {
        PgServer *primary = PgServer::instance();
        if (!primary) {
            skipReason() = PgServer::reason();
            return;
        }
        if (!primary->standby()) {
            skipReason() = primary->standbyReason();
            return;
        }
        database() = primary->createDatabase();
        const Outcome made =
            zorvaHost({"demo-db", "--db", primary->url(database(), QStringLiteral("postgres")),
                       "--days", "62", "--start", "2026-11-01"});
        if (made.exitCode != 0) {
            failure() = QStringLiteral("demo-db failed: ") + made.err;
            return;
        }
        primary->waitForStandby();
    }
    static void TearDownTestSuite()
    {
        if (!database().isEmpty())
            PgServer::instance()->dropDatabase(database());
    }
    void SetUp() override
    {
        if (!skipReason().isEmpty())
            GTEST_SKIP() << qPrintable(skipReason());
        ASSERT_TRUE(failure().isEmpty()) << qPrintable(failure());
        ASSERT_TRUE(dir.isValid());
    }

    static QString &skipReason()
    {
        static QString reason;
        return reason;
    }
    static QString &failure()
    {
        static QString text;
        return text;
    }
    static QString &database()
    {
        static QString name;
        return name;
    }
    static QString primaryUrl() { return PgServer::instance()->url(database()); }
    static QString standbyUrl() { return PgServer::instance()->standby()->url(database()); }

    QByteArray fileBytes(const QString &name)
    {
        QFile file(dir.filePath(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir dir;
};

TEST_F(Standby, OriginMapGivesThePrimarysFiles)
{
    for (const auto &[from, to] :
         {std::pair{"2026-12-01", "2026-12-31"}, std::pair{"2026-11-01", "2026-12-31"}}) {
        QByteArray csv[2], summary[2];
        int side = 0;
        for (const QString &url : {primaryUrl(), standbyUrl()}) {
            const Outcome run = zorvaHost({"origin-map", "--db", url, "--user", "ZORVA",
                                           "--company", "1", "--from", from, "--to", to, "--order",
                                           "sequence", "--output", dir.filePath("mapa.csv"),
                                           "--summary-csv", dir.filePath("graxaria.csv")});
            ASSERT_EQ(run.exitCode, 0) << qPrintable(url) << ": " << qPrintable(run.err);
            csv[side] = fileBytes(QStringLiteral("mapa.csv"));
            summary[side] = fileBytes(QStringLiteral("graxaria.csv"));
            ++side;
        }
        EXPECT_GT(csv[0].count('\n'), 100) << from;
        EXPECT_EQ(csv[1], csv[0]) << from;
        EXPECT_EQ(summary[1], summary[0]) << from;
    }
}

TEST_F(Standby, AReadOnlyScriptGivesThePrimarysRows)
{
    const QString script = QStringLiteral(
        "SELECT trunc(DATA_INICIO) DIA, count(*) LOTES, substr(max(SITUACAO_LOTE), 0, 1) S\n"
        "  FROM ZORVA_PEC.LOTE_ABATE GROUP BY trunc(DATA_INICIO) ORDER BY 1;\n"
        "SELECT to_char(CODIGO_EMPRESA, '09') || ' - ' || RAZAO_SOCIAL EMPRESA, USER USUARIO\n"
        "  FROM ZORVA_FIS.EMPRESA ORDER BY 1;");
    const Outcome primary =
        zorvaHost({"sql", "--db", primaryUrl(), "--user", "ZORVA", "--execute", script});
    const Outcome standby =
        zorvaHost({"sql", "--db", standbyUrl(), "--user", "ZORVA", "--execute", script});
    ASSERT_EQ(primary.exitCode, 0) << qPrintable(primary.err);
    ASSERT_EQ(standby.exitCode, 0) << qPrintable(standby.err);
    EXPECT_EQ(standby.out, primary.out);
    EXPECT_TRUE(standby.err.isEmpty()) << qPrintable(standby.err);
}

TEST_F(Standby, WhatNeedsThePrimaryFailsNamingTheReason)
{
    // A script that writes.
    const Outcome write = zorvaHost(
        {"sql", "--db", standbyUrl(), "--execute",
         "DELETE FROM ZORVA_FIS.INCONSISTENCIA_CONTABILIZACAO WHERE CODIGO_EMPRESA = 1;"});
    EXPECT_EQ(write.exitCode, 1);
    EXPECT_TRUE(write.err.contains(QLatin1String("hot standby, which only reads; changes go to "
                                                 "the primary")))
        << qPrintable(write.err);

    // The host's session rows for the module's DBSync: the session table cannot be made there.
    server::registerRoutines();
    try {
        host::HostSession session({.database = standbyUrl(), .moduleRows = true});
        ADD_FAILURE() << "the host's session rows were written on a standby";
    } catch (const dbe::Error &e) {
        EXPECT_TRUE(e.message().contains(QLatin1String("ZORVA.ZORVA_SESSION")))
            << qPrintable(e.message());
        EXPECT_TRUE(e.message().contains(QLatin1String("hot standby"))) << qPrintable(e.message());
        EXPECT_EQ(e.sqlState(), QStringLiteral("25006"));
    }

    // A database whose engine functions were never installed: nothing can give a session them.
    PgServer &primary = *PgServer::instance();
    const QString bare = primary.createDatabase();
    primary.waitForStandby();
    const Outcome report = zorvaHost(
        {"sql", "--db", primary.standby()->url(bare), "--execute", "SELECT 1 UM FROM DUAL;"});
    EXPECT_EQ(report.exitCode, 1);
    EXPECT_TRUE(report.err.contains(QLatin1String("lacks the database engine's functions")))
        << qPrintable(report.err);
    EXPECT_TRUE(report.err.contains(QLatin1String("init-db"))) << qPrintable(report.err);
    // On the primary the same database still works: the session makes its own.
    const Outcome onPrimary =
        zorvaHost({"sql", "--db", primary.url(bare), "--execute", "SELECT 1 UM FROM DUAL;"});
    EXPECT_EQ(onPrimary.exitCode, 0) << qPrintable(onPrimary.err);
    primary.dropDatabase(bare);
}

} // namespace
