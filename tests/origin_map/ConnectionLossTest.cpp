// A connection to PostgreSQL lost in the middle of a report: the report fails with it (a lost
// connection is no missing logo), nothing runs on a new session behind the user's back, and the
// batch command ends with exit 1 and keeps the previous file.
#include "OriginMapFixture.h"

#include "platform/dbe/Error.h"
#include "platform/dbe/Query.h"
#include "platform/report/PdfDevice.h"
#include "platform/report/Report.h"
#include "server/Server.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace fixture;
using testsupport::Backend;
using testsupport::PgServer;

namespace {

// The server process behind the module's connection.
qint64 backendPid()
{
    dbe::Query query;
    query.setDatabaseName(QStringLiteral("Data_Base"));
    query.setSql(QStringLiteral("SELECT pg_backend_pid() AS PID FROM DUAL"));
    query.open();
    return query.fieldByName(QStringLiteral("PID")).asInteger();
}

QImage logo()
{
    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    return image;
}

TEST(OriginMapConnection, ALostConnectionFailsTheReportAndStaysLost)
{
    Database db(Backend::Postgres);
    if (!db.available())
        GTEST_SKIP() << qPrintable(db.reason());
    db.setLogo(1, logo());
    db.setCurrentCompany(1);
    db.addLot({.numero = 1, .carcacas = {{Boi}}});
    origin_map::OriginMapRun run;
    run.openQueries(defaultChoice());
    report::Report &report = run.ppRelatorio();

    // The server ends the session as the first page's header asks for the logo.
    const qint64 pid = backendPid();
    const auto header = report.pageHeader().beforePrint;
    bool cut = false;
    report.pageHeader().beforePrint = [&](report::Band &band) {
        if (!cut) {
            cut = true;
            PgServer::instance()->sql(
                QStringLiteral("SELECT pg_terminate_backend(%1, 10000)").arg(pid));
        }
        header(band);
    };
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("map.pdf"));
    EXPECT_THROW(report::PdfDevice::write(report, file), dbe::ConnectionLost);
    EXPECT_FALSE(QFile::exists(file));
    report.pageHeader().beforePrint = header;
    // No new session without the company, role and formats of the one that was lost.
    try {
        backendPid();
        ADD_FAILURE() << "a statement ran after the connection was lost";
    } catch (const dbe::ConnectionLost &lost) {
        EXPECT_TRUE(lost.message().contains(QLatin1String("no connection to the server")))
            << lost.what();
    }
}

TEST(OriginMapConnection, TheBatchCommandFailsAndKeepsThePreviousFile)
{
    Database db(Backend::Postgres);
    if (!db.available())
        GTEST_SKIP() << qPrintable(db.reason());
    db.setLogo(1, logo());
    db.addLot({.numero = 1, .carcacas = {{Boi}}});
    // Of a run's statements only the logo's reads a company's LOGOTIPO: behind a view whose
    // LOGOTIPO ends the reading session, the connection drops at the first logo read. (STABLE,
    // so the view's other columns are read without it.)
    PgServer::instance()->sql(QStringLiteral(R"(
        ALTER TABLE zorva_fis.empresa RENAME TO empresa_dados;
        CREATE FUNCTION zorva.fim_da_sessao() RETURNS boolean LANGUAGE plpgsql STABLE AS $$
        BEGIN
            PERFORM pg_terminate_backend(pg_backend_pid());
            RETURN false;
        END $$;
        GRANT EXECUTE ON FUNCTION zorva.fim_da_sessao() TO PUBLIC;
        CREATE VIEW zorva_fis.empresa AS
            SELECT codigo_empresa, razao_social, nome_fantasia, cnpj, sif,
                   CASE WHEN zorva.fim_da_sessao() THEN NULL ELSE logotipo END AS logotipo
              FROM zorva_fis.empresa_dados;
        GRANT SELECT ON zorva_fis.empresa TO zorva_user;)"),
                              db.path());

    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("map.pdf"));
    {
        QFile previous(target);
        ASSERT_TRUE(previous.open(QIODevice::WriteOnly));
        previous.write("the previous report");
    }
    QProcess process;
    process.start(qEnvironmentVariable("ZORVA_TEST_BINARY_DIR") + "/bin/zorva-host",
                  {"origin-map", "--db", db.serverName(QLatin1String(server::kDemoUser)),
                   "--company", "1", "--from", "2026-03-10", "--to", "2026-03-10", "--output",
                   target});
    ASSERT_TRUE(process.waitForFinished(120000));
    const QString errors = QString::fromUtf8(process.readAllStandardError());
    EXPECT_EQ(process.exitCode(), 1) << errors.toStdString();
    EXPECT_TRUE(errors.contains(QLatin1String("terminating connection"))) << errors.toStdString();
    QFile kept(target);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "the previous report");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("map.pdf")});
}

} // namespace
