// The origin map as the history held grows (HistoryBench.h).
#include "HistoryBench.h"

#include "FirstPage.h"
#include "Processes.h"
#include "platform/dbe/Database.h"
#include "platform/dbe/Query.h"
#include "platform/report/Report.h"
#include "reports/origin_map/OriginMapRun.h"
#include "server/Server.h"
#include "tests/support/PgServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <cstdio>
#include <map>

namespace bench {

namespace {

// Every history ends on this day, so the month and the year below are the newest part of each, and
// a longer history only adds older days.
const QDate kLastDay(2026, 12, 31);

struct Period
{
    const char *name;
    QDate from, to;
};
// The order matters: firstPageMs takes entry 1 as the year and measureHistory takes entry 0 as the
// month for SQLite's plan. The name "year" is also a key when the two backends are compared.
const Period kPeriods[] = {{"month", QDate(2026, 12, 1), kLastDay},
                           {"year", QDate(2026, 1, 1), kLastDay}};

// A history of `years` years ending on kLastDay: 365 days a year (ten years are the 3,650 days
// of `zorva-host demo-db --days 3650`).
server::DemoOptions demoOptions(int years)
{
    // First and last day both count, hence days - 1. One year starts on 2026-01-01, exactly the
    // year period; ten years go back 3,649 days, to 2017-01-03, because leap days are not added.
    const int days = years * 365;
    return {.days = days, .lotsPerDay = 40, .start = kLastDay.addDays(-(days - 1)), .seed = 1};
}

// The file is kept in the folder and reused by later runs. Only its name is checked, and that
// holds just the number of years, so after a change to demoOptions the old files have to be
// deleted to take effect.
QString sqliteHistory(const QString &folder, int years)
{
    const QString path = QDir(folder).filePath(QStringLiteral("history_%1y.db").arg(years));
    if (!QFileInfo::exists(path)) {
        std::printf("writing %d years of demo data to SQLite...\n", years);
        std::fflush(stdout);
        QElapsedTimer timer;
        timer.start();
        server::writeDemoData(path, demoOptions(years));
        std::printf("  written in %.1f s\n", double(timer.elapsed()) / 1000);
    }
    return QStringLiteral("sqlite:") + path;
}

QString postgresHistory(testsupport::PgServer &pg, const QString &folder, int years)
{
    const QString dump = QDir(folder).filePath(QStringLiteral("history_%1y.pgdump").arg(years));
    std::printf("%s %d years of demo data on PostgreSQL...\n",
                QFileInfo::exists(dump) ? "restoring" : "writing", years);
    std::fflush(stdout);
    QElapsedTimer timer;
    timer.start();
    // The callback fills a database as the postgres role, while the address returned for the
    // measurements names no role.
    const QString name = pg.cachedDatabase(dump, [&](const QString &database) {
        server::writeDemoData(pg.url(database, QStringLiteral("postgres")), demoOptions(years));
    });
    std::printf("  ready in %.1f s\n", double(timer.elapsed()) / 1000);
    return pg.url(name);
}

// One cell of the table: a backend, a period and a history length. The period points into
// kPeriods, which lives as long as the program.
struct Run
{
    QString backend;
    int years;
    const Period *period;
    QString database;
};

// The year from the click to page 1 in the screen viewer: both queries, then the first page laid
// out and shown. The best of `runs`.
double firstPageMs(const QString &database, int runs)
{
    // Measured inside this process, unlike the table's runs, so program start and PDF output are
    // not included.
    dbe::Database component;
    component.setDatabaseName(QStringLiteral("Data_Base"));
    component.setParams({QStringLiteral("SERVER NAME=") + database,
                         QStringLiteral("USER NAME=") + QLatin1String(server::kDemoUser)});
    component.open();
    const origin_map::Choice choice{.codigoEmpresa = 1,
                                    .dataInicio = kPeriods[1].from,
                                    .dataFim = kPeriods[1].to,
                                    .ordenacao = 0};
    origin_map::OriginMapRun run;
    report::Report &report = run.ppRelatorio();
    double best = 1e300;
    // Runs one time more than asked, because pass 0 is not counted: 5 runs make 6 passes. The same
    // report object is used throughout; showFirstPage resets its pages, so each pass lays out page
    // 1 again.
    for (int i = 0; i <= runs; ++i) { // the first warms the caches
        QElapsedTimer timer;
        timer.start();
        run.openQueries(choice);
        showFirstPage(report);
        if (i > 0)
            best = std::min(best, double(timer.nsecsElapsed()) / 1e6);
    }
    // Closed before returning, as the next call opens the same component name on another database.
    component.close();
    return best;
}

// The plan of the month's lines as the backend runs it: SQLite's EXPLAIN QUERY PLAN, PostgreSQL's
// EXPLAIN ANALYZE (rows and loops, no times).
void printPlan(const QString &database, const Period &period, const QString &title)
{
    // Uses a component name of its own and points the plan's query at it, apart from the
    // "Data_Base" name used for the timings.
    dbe::Database component;
    component.setDatabaseName(QStringLiteral("History_Plan"));
    component.setParams({QStringLiteral("SERVER NAME=") + database,
                         QStringLiteral("USER NAME=") + QLatin1String(server::kDemoUser)});
    component.open();
    const bool postgres = dbe::isPostgresUrl(database);
    dbe::Query plan;
    plan.setDatabaseName(component.databaseName());
    // Puts the EXPLAIN line in front of the report's own statement, so the plan follows any change
    // to that SQL. The temporary OriginMapRun only supplies the text. With ANALYZE PostgreSQL
    // really executes the statement, which is where its row counts come from.
    plan.setSql(QStringList{postgres ? QStringLiteral("EXPLAIN (ANALYZE, COSTS OFF, TIMING OFF, "
                                                      "SUMMARY OFF)")
                                     : QStringLiteral("EXPLAIN QUERY PLAN")} +
                origin_map::OriginMapRun().Q_RELATORIO->sql());
    // The same company and ordering as in firstPageMs, so the plan belongs to the work that was
    // timed.
    plan.paramByName(QStringLiteral("CODIGO_EMPRESA")).setAsFloat(1);
    plan.paramByName(QStringLiteral("ORDENACAO")).setAsFloat(0);
    plan.paramByName(QStringLiteral("DATA_INICIO")).setAsDate(period.from);
    plan.paramByName(QStringLiteral("DATA_FIM")).setAsDate(period.to);
    plan.open();
    std::printf("\nplan of the %s's lines, %s:\n", period.name, qPrintable(title));
    // PostgreSQL returns the plan as a single text column. SQLite returns several, with the
    // readable text in DETAIL.
    const int column = postgres ? 0 : plan.fieldIndex(QStringLiteral("DETAIL"));
    for (plan.first(); !plan.eof(); plan.next())
        std::printf("  %s\n", qPrintable(plan.field(column).asString()));
    plan.close();
    component.close();
}

QString yearsText(int years)
{
    return years == 1 ? QStringLiteral("1 year") : QStringLiteral("%1 years").arg(years);
}

} // namespace

// Builds or reuses the histories, times the whole host process over all of them, then measures the
// first page and prints the plans. The list of years must not be empty and should ascend, since
// growth is the last entry divided by the first. Returns 1 when a history cannot be made or a
// process fails, otherwise 0.
int measureHistory(const HistoryOptions &options)
{
    testsupport::PgServer *pg = testsupport::PgServer::instance();
    if (!pg)
        std::printf("PostgreSQL skipped: %s\n", qPrintable(testsupport::PgServer::reason()));
    std::vector<Run> runs;
    // Keyed by backend and number of years. Without a PostgreSQL server its keys are absent, and
    // the loop that builds the runs leaves those combinations out.
    std::map<std::pair<QString, int>, QString> databases;
    try {
        for (int years : options.years) {
            databases[{QStringLiteral("SQLite"), years}] = sqliteHistory(options.folder, years);
            if (pg)
                databases[{QStringLiteral("PostgreSQL"), years}] =
                    postgresHistory(*pg, options.folder, years);
        }
    } catch (const std::exception &e) {
        std::printf("cannot make the histories: %s\n", e.what());
        return 1;
    }
    for (const QString &backend : {QStringLiteral("SQLite"), QStringLiteral("PostgreSQL")}) {
        for (const Period &period : kPeriods) {
            for (int years : options.years) {
                const auto it = databases.find({backend, years});
                if (it != databases.end())
                    runs.push_back({backend, years, &period, it->second});
            }
        }
    }

    // The host program is expected in the same folder as this benchmark. All runs write to the
    // same PDF path.
    const QString host = QCoreApplication::applicationDirPath() + QStringLiteral("/zorva-host");
    const QString pdf = QDir(options.folder).filePath(QStringLiteral("history.pdf"));
    const auto arguments = [&](const Run &run) {
        return QStringList{QStringLiteral("origin-map"),
                           QStringLiteral("--db"),
                           run.database,
                           QStringLiteral("--user"),
                           QLatin1String(server::kDemoUser),
                           QStringLiteral("--company"),
                           QStringLiteral("1"),
                           QStringLiteral("--from"),
                           run.period->from.toString(Qt::ISODate),
                           QStringLiteral("--to"),
                           run.period->to.toString(Qt::ISODate),
                           QStringLiteral("--output"),
                           pdf};
    };
    const QString loadBefore = loadAverage();
    std::vector<std::vector<double>> wall(runs.size());
    // Every combination runs once per round, so a change in the machine's load touches all of them
    // rather than one. With two lengths, two periods and both backends, a round is 8 processes.
    for (int round = -1; round < options.runs; ++round) { // round -1 warms the caches
        for (size_t i = 0; i < runs.size(); ++i) {
            const ProcessRun process = runProcess(host, arguments(runs[i]));
            // One failed process ends the measurement before any table is printed, as its time
            // would not stand for the full work.
            if (!process.ok)
                return 1;
            if (round >= 0)
                wall[i].push_back(process.wallMs);
        }
    }
    // The load average is taken before and after the rounds and printed with the table, so a
    // reader can tell whether the machine was busy.
    const QString loadAfter = loadAverage();
    std::map<std::tuple<QString, QString, int>, double> ms;
    for (size_t i = 0; i < runs.size(); ++i)
        ms[{runs[i].backend, QLatin1String(runs[i].period->name), runs[i].years}] = median(wall[i]);

    std::printf("\nThe whole `zorva-host origin-map` process to PDF, company 1, median of %d in "
                "turns (load %s, then %s):\n\n| Work |",
                options.runs, qPrintable(loadBefore), qPrintable(loadAfter));
    for (int years : options.years)
        std::printf(" %s |", qPrintable(yearsText(years)));
    std::printf(" Growth (%s / %s) |\n|---|", qPrintable(yearsText(options.years.last())),
                qPrintable(yearsText(options.years.first())));
    // One separator more than there are years, for the growth column; the one for the first column
    // was printed with the heading.
    for (int i = 0; i <= options.years.size(); ++i)
        std::printf("---|");
    std::printf("\n");
    for (const QString &backend : {QStringLiteral("SQLite"), QStringLiteral("PostgreSQL")}) {
        for (const Period &period : kPeriods) {
            // Gives 0 for a combination that was not measured. The check below uses this to drop
            // the lines of an absent backend, which also keeps the growth from dividing by 0.
            const auto at = [&](int years) {
                const auto it = ms.find({backend, QLatin1String(period.name), years});
                return it == ms.end() ? 0.0 : it->second;
            };
            if (at(options.years.first()) == 0)
                continue;
            std::printf("| %s, %s |", qPrintable(backend), period.name);
            for (int years : options.years)
                std::printf(" %.0f ms |", at(years));
            std::printf(" %.2fx |\n", at(options.years.last()) / at(options.years.first()));
        }
    }
    if (pg) {
        // Compares the backends on the year only: 300 ms against 200 ms prints 1.50x. The growth
        // column stays blank on this line.
        std::printf("| PostgreSQL year / SQLite year |");
        for (int years : options.years)
            std::printf(" %.2fx |",
                        ms[{QStringLiteral("PostgreSQL"), QStringLiteral("year"), years}] /
                            ms[{QStringLiteral("SQLite"), QStringLiteral("year"), years}]);
        std::printf(" |\n");
    }

    std::printf("\nThe year from the click to page 1 on screen (both queries and the first page), "
                "best of %d:\n",
                options.runs);
    // Only the two ends of the list. If it holds a single length, that history is measured and
    // printed twice.
    for (int years : {options.years.first(), options.years.last()}) {
        const double sqlite =
            firstPageMs(databases[{QStringLiteral("SQLite"), years}], options.runs);
        std::printf("  %-9s SQLite %7.1f ms", qPrintable(yearsText(years)), sqlite);
        if (pg) {
            const double postgres =
                firstPageMs(databases[{QStringLiteral("PostgreSQL"), years}], options.runs);
            std::printf("   PostgreSQL %7.1f ms (%.2fx)", postgres, postgres / sqlite);
        }
        std::printf("\n");
    }

    const int longest = options.years.last();
    // The longest history is where a plan that reads old rows would show most. SQLite prints its
    // plan without running the statement, so the month is enough; PostgreSQL's carries actual row
    // counts, which differ by period, so both are printed.
    printPlan(databases[{QStringLiteral("SQLite"), longest}], kPeriods[0],
              QStringLiteral("SQLite, %1").arg(yearsText(longest)));
    if (pg) {
        for (const Period &period : kPeriods)
            printPlan(databases[{QStringLiteral("PostgreSQL"), longest}], period,
                      QStringLiteral("PostgreSQL, %1").arg(yearsText(longest)));
    }
    return 0;
}

} // namespace bench
