// The origin map of the demo data set on both backends, and a report whose server goes away.
#include "ServerFixture.h"

#include "host/Csv.h"
#include "platform/dbe/Database.h"
#include "platform/dbe/Error.h"
#include "reports/origin_map/OriginMapRun.h"

#include <QThread>
#include <atomic>
#include <thread>

namespace server::test {
namespace {

const DemoOptions kMonth{.days = 31, .lotsPerDay = 40, .start = QDate(2026, 1, 1), .seed = 1};

// A database of the backend holding the demo data set of kMonth.
std::unique_ptr<TestDatabase> demoDatabase(Backend backend)
{
    registerRoutines();
    return std::make_unique<TestDatabase>(
        backend, QStringLiteral("demo month"),
        [](const QString &serverName) { writeDemoData(serverName, kMonth); });
}

// The module's database component, logged on as the demo user.
std::unique_ptr<dbe::Database> dataBase(TestDatabase &database)
{
    auto component = std::make_unique<dbe::Database>();
    component->setDatabaseName(QStringLiteral("Data_Base"));
    component->setParams(
        {QStringLiteral("SERVER NAME=") + database.serverName(QLatin1String(kDemoUser)),
         QStringLiteral("USER NAME=") + QLatin1String(kDemoUser)});
    return component;
}

QString csv(dbe::Query &query)
{
    QString text;
    QTextStream out(&text);
    host::writeCsv(query, out);
    out.flush();
    return text;
}

// A report as CSV, compared so that rows tying on every ordering key may come in either order
// (the statements name no further key): the ordering keys of every row in order, then all rows
// sorted.
QStringList comparable(dbe::Query &query, const QStringList &orderingKeys)
{
    QStringList keys;
    for (query.first(); !query.eof(); query.next()) {
        QStringList row;
        for (const QString &key : orderingKeys)
            row << query.fieldByName(key).asString();
        keys << row.join(QLatin1Char('|'));
    }
    QStringList rows = csv(query).split(QLatin1Char('\n'));
    std::sort(rows.begin(), rows.end());
    return keys + rows;
}

// The same seed gives the same data set, and so the same report, on both backends: the same
// rows, in the same order of their ordering keys.
TEST(DemoReport, TheSameCsvOnBothBackends)
{
    QStringList reports[2];
    for (const Backend backend : {Backend::Sqlite, Backend::Postgres}) {
        const auto database = demoDatabase(backend);
        if (!database->available())
            GTEST_SKIP() << qPrintable(database->reason());
        const auto component = dataBase(*database);
        origin_map::OriginMapRun run;
        for (int company : {1, 2}) {
            for (int ordering : {0, 1}) {
                run.openQueries({.codigoEmpresa = double(company),
                                 .dataInicio = QDate(2026, 1, 1),
                                 .dataFim = QDate(2026, 1, 31),
                                 .ordenacao = ordering});
                reports[int(backend)]
                    << comparable(*run.Q_RELATORIO, {QStringLiteral("DATA"), QStringLiteral("LOTE"),
                                                     QStringLiteral("PROCEDENCIA")})
                    << comparable(*run.Q_ResumoGx,
                                  {QStringLiteral("DATA"), QStringLiteral("NUMERO_LOTE")});
            }
        }
        EXPECT_GT(reports[int(backend)].size(), 2000) << backendName(backend);
    }
    ASSERT_EQ(reports[0].size(), reports[1].size());
    for (qsizetype i = 0; i < reports[0].size(); ++i)
        EXPECT_EQ(reports[0][i], reports[1][i]) << "report " << i;
}

// A report whose server goes away gets the connection's failure. The connection stays lost when
// the server is back (a new session behind its owner's back would lack what the owner gave the
// old one); once the owner connects again the failure translates to the connection message, and
// the next report runs.
TEST(ServerGoesAway, TheFailureTranslatesAndTheReportRunsOnceConnectedAgain)
{
    const auto database = demoDatabase(Backend::Postgres);
    if (!database->available())
        GTEST_SKIP() << qPrintable(database->reason());
    testsupport::PgServer &server = *testsupport::PgServer::instance();
    const auto component = dataBase(*database);
    dbe::Query report;
    report.setDatabaseName(QStringLiteral("Data_Base"));
    report.setSql(QStringLiteral("SELECT count(*) N FROM ZORVA_PEC.LOTE_ABATE, "
                                 "(SELECT pg_sleep(30)) espera"));

    // The server stops while the statement runs.
    std::atomic<bool> stopped = false;
    std::thread stopper([&] {
        for (int i = 0; i < 200; ++i) {
            try {
                server.sql(QStringLiteral("DO $$BEGIN IF NOT EXISTS (SELECT 1 FROM "
                                          "pg_stat_activity WHERE query LIKE '%pg_sleep(30)%' AND "
                                          "pid <> pg_backend_pid()) THEN RAISE 'not yet'; END IF; "
                                          "END$$"));
                break;
            } catch (const std::exception &) {
                QThread::msleep(50);
            }
        }
        server.stop();
        stopped = true;
    });
    QString failure;
    try {
        report.open();
    } catch (const dbe::Error &e) {
        failure = e.message();
    }
    stopper.join();
    ASSERT_TRUE(stopped);
    EXPECT_FALSE(failure.isEmpty());

    dbe::Query translate;
    translate.setDatabaseName(QStringLiteral("Data_Base"));
    translate.setSql(QStringLiteral("SELECT ZORVA.PKG_ERRO.MENSAGEM_ERRO(:1) mensagem FROM dual"));
    translate.paramByName(QStringLiteral("1")).setAsString(failure);
    EXPECT_THROW(translate.open(), dbe::ConnectionLost); // the server is still away

    server.start();
    EXPECT_THROW(translate.open(), dbe::ConnectionLost); // and the session is gone with it
    component->close();
    component->open();
    translate.open();
    EXPECT_EQ(translate.fieldByName(QStringLiteral("MENSAGEM")).asString(),
              QStringLiteral("A conexão com o banco de dados foi perdida ou não pôde ser "
                             "estabelecida. Tente novamente."))
        << qPrintable(failure);

    origin_map::OriginMapRun run;
    run.openQueries({.codigoEmpresa = 1,
                     .dataInicio = QDate(2026, 1, 1),
                     .dataFim = QDate(2026, 1, 31),
                     .ordenacao = 0});
    EXPECT_GT(run.Q_RELATORIO->recordCount(), 300);
}

} // namespace
} // namespace server::test
