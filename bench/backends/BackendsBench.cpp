// The origin map on PostgreSQL and on SQLite, side by side, on the demo data of one month, one
// year and three years at 40 lots a day: the time of each query, the whole run to PDF, the cost
// per report line, and the query plans of both backends.
//
//   bench_backends [--sizes month,year,3years] [--data DIR] [--plans year]
//
// DIR keeps the SQLite files between runs (default: a temporary folder). PostgreSQL runs on a
// throwaway server of the benchmark's own, filled anew each run.
#include "platform/dbe/Database.h"
#include "platform/dbe/Query.h"
#include "platform/report/PdfDevice.h"
#include "platform/report/Report.h"
#include "reports/origin_map/OriginMapRun.h"
#include "server/Server.h"
#include "support/PgServer.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

namespace {

// The name does three jobs: it is matched against the words of --sizes and --plans, completes the
// SQLite file's name and heads the printed figures.
struct Size
{
    const char *name;
    int days;
};

// Counted from kStart, these end on 2024-01-30, 2024-12-30 (2024 is a leap year) and 2026-12-30.
const Size kSizes[] = {{"month", 30}, {"year", 365}, {"3years", 3 * 365}};
const QDate kStart(2024, 1, 1);

template <typename F> double millis(F &&f)
{
    QElapsedTimer timer;
    timer.start();
    f();
    return double(timer.nsecsElapsed()) / 1e6;
}

// The median of three runs of `f`, after one that warms the caches.
template <typename F> double medianMillis(F &&f)
{
    f();
    double runs[3];
    for (double &run : runs)
        run = millis(f);
    // Sorting makes the middle element the median: 9, 4 and 5 ms become 4, 5, 9 and give 5, so one
    // slow run does not move the figure.
    std::sort(std::begin(runs), std::end(runs));
    return runs[1];
}

struct Figures
{
    int lines = 0;
    int renderingRows = 0;
    double linesMs = 0, summaryMs = 0, lastMonthMs = 0, wholeRunMs = 0;
};

// Runs one backend's whole series; only serverName decides which. Both backends use the same
// alias, one after the other, as the local Database is gone when the call returns.
Figures measure(const QString &serverName, const Size &size, const QString &pdf, bool plans)
{
    dbe::Database database;
    database.setDatabaseName(QStringLiteral("Data_Base"));
    database.setParams({QStringLiteral("SERVER NAME=") + serverName,
                        QStringLiteral("USER NAME=") + QLatin1String(server::kDemoUser)});
    // The last day is included, hence days - 1: 30 days from 1 January end on 30 January.
    const origin_map::Choice choice{.codigoEmpresa = 1,
                                    .dataInicio = kStart,
                                    .dataFim = kStart.addDays(size.days - 1),
                                    .ordenacao = 0};
    origin_map::OriginMapRun run;
    // Sets both queries up for the whole period; the two timings below only close and reopen them.
    run.openQueries(choice);
    Figures f;
    f.linesMs = medianMillis([&] {
        run.Q_RELATORIO->close();
        run.Q_RELATORIO->open();
    });
    f.summaryMs = medianMillis([&] {
        run.Q_ResumoGx->close();
        run.Q_ResumoGx->open();
    });
    // The counts must be read before lastMonth is opened below, or they would cover 30 days
    // instead of the whole period.
    f.lines = run.Q_RELATORIO->recordCount();
    f.renderingRows = run.Q_ResumoGx->recordCount();
    origin_map::Choice lastMonth = choice;
    // 29 days back makes 30 with the last day included: the year gives 2024-12-01 to 2024-12-30.
    // For the month size this is the whole period again.
    lastMonth.dataInicio = choice.dataFim.addDays(-29);
    f.lastMonthMs = medianMillis([&] { run.openQueries(lastMonth); });
    // Timed once, not as a median, after the runs above have warmed the caches. Reopening with the
    // full choice comes first, since the queries still hold the last 30 days.
    f.wholeRunMs = millis([&] {
        run.openQueries(choice);
        report::PdfDevice::write(run.ppRelatorio(), pdf);
    });
    // Comes after all the timings because EXPLAIN ANALYZE really executes the statement on
    // PostgreSQL, while SQLite's EXPLAIN QUERY PLAN only describes it.
    if (plans) {
        const bool postgres = dbe::isPostgresUrl(serverName);
        dbe::Query plan;
        plan.setDatabaseName(QStringLiteral("Data_Base"));
        plan.setSql(QStringList{postgres ? QStringLiteral("EXPLAIN (ANALYZE, COSTS OFF)")
                                         : QStringLiteral("EXPLAIN QUERY PLAN")} +
                    run.Q_RELATORIO->sql());
        // This separate query shares only the SQL text, so it needs its own values; 1 and 0 must
        // stay equal to codigoEmpresa and ordenacao in choice.
        plan.paramByName(QStringLiteral("CODIGO_EMPRESA")).setAsFloat(1);
        plan.paramByName(QStringLiteral("ORDENACAO")).setAsFloat(0);
        plan.paramByName(QStringLiteral("DATA_INICIO")).setAsDate(choice.dataInicio);
        plan.paramByName(QStringLiteral("DATA_FIM")).setAsDate(choice.dataFim);
        plan.open();
        std::printf("\nplan of Q_RELATORIO on %s (%s):\n", postgres ? "PostgreSQL" : "SQLite",
                    size.name);
        // PostgreSQL returns the plan as a single text column; SQLite puts the text in "detail",
        // beside numeric columns.
        const int column = postgres ? 0 : plan.fieldIndex(QStringLiteral("DETAIL"));
        for (plan.first(); !plan.eof(); plan.next())
            std::printf("  %s\n", qPrintable(plan.field(column).asString()));
    }
    return f;
}

} // namespace

int main(int argc, char **argv)
{
    // Must precede QApplication, which picks its platform plugin when constructed; offscreen needs
    // no display, and a value already set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("TZ"))
        qputenv("TZ", ":/etc/localtime");
    QApplication application(argc, argv);
    QStringList wanted = {QStringLiteral("month"), QStringLiteral("year"),
                          QStringLiteral("3years")};
    QString folder;
    QString plansOf = QStringLiteral("year");
    const QStringList args = application.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--sizes"))
            wanted = args[i + 1].split(QLatin1Char(','));
        else if (args[i] == QLatin1String("--data"))
            folder = args[i + 1];
        else if (args[i] == QLatin1String("--plans"))
            plansOf = args[i + 1];
    }
    // Deletes its folder at the end of main, so without --data the SQLite files and PDFs go with
    // it.
    QTemporaryDir temporary;
    if (folder.isEmpty())
        folder = temporary.path();
    QDir().mkpath(folder);
    testsupport::PgServer *server = testsupport::PgServer::instance();
    if (!server) {
        std::printf("PostgreSQL: %s\n", qPrintable(testsupport::PgServer::reason()));
        return 1;
    }
    server::registerRoutines();

    // Walks kSizes rather than wanted, so "year,month" still runs the month first and unknown
    // names match nothing.
    for (const Size &size : kSizes) {
        if (!wanted.contains(QLatin1String(size.name)))
            continue;
        const server::DemoOptions options{
            .days = size.days, .lotsPerDay = 40, .start = kStart, .seed = 1};
        const QString file = QDir(folder).filePath(QStringLiteral("backends_%1.db").arg(size.name));
        // An existing file is reused by name alone; after changing the options, delete kept files,
        // or SQLite would hold other data than the freshly filled PostgreSQL.
        if (!QFileInfo::exists(file))
            server::writeDemoData(file, options);
        const QString name = server->createDatabase();
        const QString url = server->url(name, QStringLiteral("postgres"));
        const double writeMs = millis([&] { server::writeDemoData(url, options); });
        std::printf("\n%s: demo data written on PostgreSQL in %.1f s\n", size.name, writeMs / 1000);
        std::fflush(stdout);

        // Plans appear only if that size is also measured: --sizes month with the default prints
        // none.
        const bool plans = plansOf == QLatin1String(size.name);
        const Figures sqlite = measure(QStringLiteral("sqlite:") + file, size,
                                       QDir(folder).filePath(QStringLiteral("sqlite.pdf")), plans);
        // Measured as another user than the one that filled the database.
        const Figures pg = measure(server->url(name, QStringLiteral("zorva")), size,
                                   QDir(folder).filePath(QStringLiteral("postgres.pdf")), plans);
        std::printf("\n%s: %d lines (PostgreSQL %d), %d rendering rows (PostgreSQL %d)\n",
                    size.name, sqlite.lines, pg.lines, sqlite.renderingRows, pg.renderingRows);
        std::printf("  %-30s %12s %12s\n", "", "SQLite", "PostgreSQL");
        std::printf("  %-30s %9.1f ms %9.1f ms\n", "Q_RELATORIO open", sqlite.linesMs, pg.linesMs);
        std::printf("  %-30s %9.1f ms %9.1f ms\n", "Q_ResumoGx open", sqlite.summaryMs,
                    pg.summaryMs);
        std::printf("  %-30s %9.1f ms %9.1f ms\n", "last 30 days, both queries", sqlite.lastMonthMs,
                    pg.lastMonthMs);
        std::printf("  %-30s %9.1f ms %9.1f ms\n", "whole run to PDF", sqlite.wholeRunMs,
                    pg.wholeRunMs);
        // Whole run divided by lines, so 1200 ms over 2400 lines print 0.500; no lines print 0
        // instead of dividing by zero.
        std::printf("  %-30s %9.3f ms %9.3f ms\n", "cost per report line",
                    sqlite.lines ? sqlite.wholeRunMs / sqlite.lines : 0.0,
                    pg.lines ? pg.wholeRunMs / pg.lines : 0.0);
        std::fflush(stdout);
    }
    return 0;
}
