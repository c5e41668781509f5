// The origin map of the demo data set on both backends, and a report whose server goes away.
#include "ServerFixture.h"

#include "support/XlsxReader.h"

#include "host/Csv.h"
#include "host/OriginMapWorkbook.h"
#include "platform/dbe/Database.h"
#include "platform/dbe/Error.h"
#include "platform/report/Devices.h"
#include "platform/report/Report.h"
#include "platform/xlsx/Workbook.h"
#include "reports/origin_map/OriginMapRun.h"

#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <atomic>
#include <cmath>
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

// How many rows of a query tie with the row before on the given keys: rows whose order only the
// final keys of the statement decide.
int tiedRows(dbe::Query &query, const QStringList &keys)
{
    int ties = 0;
    QString previous;
    for (query.first(); !query.eof(); query.next()) {
        QStringList row;
        for (const QString &key : keys)
            row << query.fieldByName(key).asString();
        const QString joined = row.join(QLatin1Char('|'));
        ties += joined == previous;
        previous = joined;
    }
    return ties;
}

// The same seed gives the same data set, and so the same report, on both backends: the CSVs of
// the lines and of the rendering summary, byte for byte, also where lines tie on the day, the
// lot (or sequence) and the origin and only the final keys order them.
TEST(DemoReport, TheSameCsvOnBothBackends)
{
    QStringList reports[2];
    int ties = 0;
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
                reports[int(backend)] << csv(*run.Q_RELATORIO) << csv(*run.Q_ResumoGx);
                if (backend == Backend::Sqlite && ordering == 0)
                    ties +=
                        tiedRows(*run.Q_RELATORIO, {QStringLiteral("DATA"), QStringLiteral("LOTE"),
                                                    QStringLiteral("PROCEDENCIA")}) +
                        tiedRows(*run.Q_ResumoGx,
                                 {QStringLiteral("DATA"), QStringLiteral("NUMERO_LOTE")});
            }
        }
        EXPECT_GT(reports[int(backend)].join(QString()).count(QLatin1Char('\n')), 2000)
            << backendName(backend);
    }
    EXPECT_GT(ties, 0) << "the data set has no lines that only the final keys order";
    ASSERT_EQ(reports[0].size(), reports[1].size());
    for (qsizetype i = 0; i < reports[0].size(); ++i)
        EXPECT_EQ(reports[0][i].toStdString(), reports[1][i].toStdString()) << "report " << i;
}

// The digits after the decimal point of a number as written (shortest form that reads back).
int decimals(double number)
{
    const QString text = QString::number(number, 'f', QLocale::FloatingPointShortest);
    const qsizetype point = text.indexOf(QLatin1Char('.'));
    return point < 0 ? 0 : int(text.size() - point - 1);
}

// A year of weights (demo data, 10 lots a day), summed by the database and by the workbook, is
// the same figure to the last digit wherever it is written: the CSV, the three sheets and the PDF's
// overall totals, on SQLite as on PostgreSQL (which adds NUMERIC weights as decimals); and no
// number written has more than the one decimal the weights have.
TEST(DemoReport, AYearsTotalsAreTheSameInEveryOutputOnBothBackends)
{
    const DemoOptions year{.days = 365, .lotsPerDay = 10, .start = QDate(2025, 1, 1), .seed = 1};
    QStringList figures[2];
    for (const Backend backend : {Backend::Sqlite, Backend::Postgres}) {
        SCOPED_TRACE(backendName(backend));
        registerRoutines();
        const auto database = std::make_unique<TestDatabase>(
            backend, QStringLiteral("demo year"),
            [&](const QString &serverName) { writeDemoData(serverName, year); });
        if (!database->available())
            GTEST_SKIP() << qPrintable(database->reason());
        const auto component = dataBase(*database);
        origin_map::OriginMapRun run;
        run.openQueries({.codigoEmpresa = 1,
                         .dataInicio = QDate(2025, 1, 1),
                         .dataFim = QDate(2025, 12, 31),
                         .ordenacao = 0});
        dbe::Query &lines = *run.Q_RELATORIO;
        ASSERT_GT(lines.recordCount(), 1500);
        QStringList &seen = figures[int(backend)];

        // The CSV: every number with one decimal at most; the overall totals of its first line.
        const QStringList csvLines = csv(lines).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        const QStringList header = csvLines[0].split(QLatin1Char(','));
        int noisy = 0;
        for (const QString &line : csvLines.mid(1))
            for (const QString &field : line.split(QLatin1Char(','))) {
                const qsizetype point = field.indexOf(QLatin1Char('.'));
                bool number = false;
                field.toDouble(&number);
                noisy += number && point >= 0 && field.size() - point - 1 > 1;
            }
        EXPECT_EQ(noisy, 0) << "numbers with more than one decimal in the CSV";
        const QStringList first = csvLines[1].split(QLatin1Char(','));
        const QString weight = first[header.indexOf(QStringLiteral("TOTAL_GERAL_PESO"))];
        const QString heads = first[header.indexOf(QStringLiteral("TOTAL_GERAL_QTD"))];
        seen << QStringLiteral("CSV %1 kg, %2 heads").arg(weight, heads);

        // The workbook: every number with one decimal at most; the Mapa's overall totals, the
        // Origem's total row and the Graxaria's total.
        xlsx::Workbook book;
        host::buildOriginMapWorkbook(lines, *run.Q_ResumoGx, book);
        const QString xlsxPath = database->filePath(QStringLiteral("mapa.xlsx"));
        book.save(xlsxPath);
        const xlsxtest::Book read = xlsxtest::readBook(xlsxPath);
        ASSERT_TRUE(read.error.isEmpty()) << read.error.toStdString();
        noisy = 0;
        for (const xlsxtest::Sheet &sheet : read.sheets)
            for (const xlsxtest::Cell &cell : sheet.cells)
                noisy += cell.type == QLatin1String("n") && decimals(cell.number()) > 1;
        EXPECT_EQ(noisy, 0) << "numbers with more than one decimal in the workbook";
        const xlsxtest::Sheet &mapa = read.sheets[0];
        const xlsxtest::Sheet &graxaria = read.sheets[1];
        const xlsxtest::Sheet &origem = read.sheets[2];
        const auto number = [](const xlsxtest::Cell &cell) {
            return QString::number(cell.number(), 'f', QLocale::FloatingPointShortest);
        };
        seen << QStringLiteral("Mapa %1 kg, %2 heads")
                    .arg(number(mapa.cell(1, int(header.indexOf("TOTAL_GERAL_PESO")))),
                         number(mapa.cell(1, int(header.indexOf("TOTAL_GERAL_QTD")))));
        const int originTotal = origem.rows - 1;
        EXPECT_EQ(origem.cell(originTotal, 0).text(), QStringLiteral("Total"));
        seen << QStringLiteral("Origem %1 kg, %2 heads")
                    .arg(number(origem.cell(originTotal, 2)), number(origem.cell(originTotal, 1)));
        const int renderingTotal = graxaria.rows - 1;
        EXPECT_EQ(graxaria.cell(renderingTotal, 0).text(), QStringLiteral("TOTAL"));
        seen << QStringLiteral("Graxaria %1 heads").arg(number(graxaria.cell(renderingTotal, 3)));

        // The PDF's overall totals, in tenths of a kilogram and heads (grouping aside), and the
        // rendering summary's total.
        report::Report &report = run.ppRelatorio();
        report.deviceType = QStringLiteral("PDFFile");
        report.outputFileName = database->filePath(QStringLiteral("mapa.pdf"));
        report.showPrintDialog = false;
        report::print(report, nullptr);
        QProcess text;
        text.start(QStringLiteral("pdftotext"),
                   {QStringLiteral("-layout"), report.outputFileName, QStringLiteral("-")});
        ASSERT_TRUE(text.waitForFinished(120000));
        QString overall, renderingLine;
        for (QString line : QString::fromUtf8(text.readAllStandardOutput()).split('\n')) {
            line = line.simplified();
            if (line.startsWith(QLatin1String("Total Geral:")))
                overall = line;
            if (line.startsWith(QLatin1String("TOTAL ")))
                renderingLine = line;
        }
        const QStringList printed = overall.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        ASSERT_EQ(printed.size(), 4) << overall.toStdString();
        const auto digits = [](QString text) { return text.remove(QRegularExpression("\\D")); };
        EXPECT_EQ(digits(printed[3]).toLongLong(), std::llround(weight.toDouble() * 10))
            << "PDF " << overall.toStdString();
        EXPECT_EQ(digits(printed[2]), heads) << "PDF " << overall.toStdString();
        EXPECT_EQ(digits(renderingLine), number(graxaria.cell(renderingTotal, 3)))
            << "PDF " << renderingLine.toStdString();
    }
    ASSERT_EQ(figures[0].size(), 4);
    EXPECT_EQ(figures[0], figures[1]);
    // The CSV, the Mapa and the Origem give one figure.
    for (int place : {1, 2})
        EXPECT_EQ(figures[0][place].section(QLatin1Char(' '), 1),
                  figures[0][0].section(QLatin1Char(' '), 1));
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
