// A plant's data keyed in as its office writes it (fixtures/plant.sql: hyphenated postal codes,
// formatted CNPJ and CPF, long names, accented towns, days without their time) loads through
// zorva-host sql on both backends and gives the same origin map, byte for byte.
#include "HostProcess.h"

#include "support/TestDatabase.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

using namespace hosttest;
using testsupport::Backend;
using testsupport::TestDatabase;

QByteArray originMapCsv(Backend backend, QString *problem)
{
    TestDatabase database(backend);
    if (!database.available()) {
        *problem = database.reason();
        return {};
    }
    const QString owner = database.serverName();
    const QString fixture = qEnvironmentVariable("ZORVA_TEST_SOURCE_DIR") +
                            QStringLiteral("/tests/host/fixtures/plant.sql");
    const QString csv = database.filePath(QStringLiteral("mapa.csv"));
    for (const QStringList &args : {QStringList{"init-db", "--db", owner},
                                    QStringList{"sql", "--db", owner, "--file", fixture}}) {
        const Outcome run = zorvaHost(args);
        if (run.exitCode != 0) {
            *problem = args.first() + QStringLiteral(": ") + run.err;
            return {};
        }
    }
    const QString reader = database.serverName(QStringLiteral("zorva")); // the role, when missing
    if (backend == Backend::Postgres)
        testsupport::PgServer::instance()->sql(QStringLiteral("GRANT zorva_user TO zorva"),
                                               database.name());
    const Outcome report =
        zorvaHost({"origin-map", "--db", reader, "--user", "ZORVA", "--company", "1", "--from",
                   "2026-03-01", "--to", "2026-03-31", "--output", csv});
    if (report.exitCode != 0) {
        *problem = QStringLiteral("origin-map: ") + report.err;
        return {};
    }
    QFile file(csv);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

TEST(PlantData, TheSameRowsGiveTheSameOriginMapOnBothBackends)
{
    QString problem;
    const QByteArray sqlite = originMapCsv(Backend::Sqlite, &problem);
    ASSERT_TRUE(problem.isEmpty()) << problem.toStdString();
    const QByteArray postgres = originMapCsv(Backend::Postgres, &problem);
    if (problem == testsupport::PgServer::reason() && !problem.isEmpty())
        GTEST_SKIP() << problem.toStdString();
    ASSERT_TRUE(problem.isEmpty()) << problem.toStdString();
    EXPECT_EQ(postgres.toStdString(), sqlite.toStdString());

    // Every lot is there, its origins in the order a Brazilian reads them.
    const QString text = QString::fromUtf8(sqlite);
    EXPECT_EQ(text.count(QLatin1Char('\n')), 8) << sqlite.toStdString();
    for (const char *origin : {"ÁGUA BOA - MT", "XINGUARA - PA", "SÃO JOSÉ DO RIO PRETO - SP",
                               "CÁCERES - MT", "ARAÇATUBA - SP", "CAMAPUÃ - MS"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(origin))) << origin;
    EXPECT_LT(text.indexOf(QStringLiteral("ÁGUA BOA")), text.indexOf(QStringLiteral("XINGUARA")));
}

} // namespace
