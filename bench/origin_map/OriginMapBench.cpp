// Figures of the origin map on demo data of one month, one year and three years at 40 lots a
// day: the time of each query, of the first page, of the whole run to PDF and of the report
// engine alone for the same pages, the pages, the cost per report line, the peak resident
// memory, and the query plans.
//
//   bench_origin_map [--sizes month,year,3years] [--data DIR]
//
// DIR keeps the generated databases between runs (default: a temporary folder).
#include "platform/dbe/Database.h"
#include "platform/dbe/Query.h"
#include "platform/report/PdfDevice.h"
#include "platform/report/Report.h"
#include "platform/report/ScreenViewer.h"
#include "reports/origin_map/OriginMapRun.h"
#include "server/Server.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>
#include <sys/resource.h>

namespace {

struct Size
{
    const char *name;
    int days;
};

const Size kSizes[] = {{"month", 30}, {"year", 365}, {"3years", 3 * 365}};
constexpr int kLotsPerDay = 40;
const QDate kStart(2024, 1, 1);

double peakRssMb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0; // kB on Linux
}

template <typename F> double millis(F &&f)
{
    QElapsedTimer timer;
    timer.start();
    f();
    return double(timer.nsecsElapsed()) / 1e6;
}

QString databaseFor(const QString &folder, const Size &size)
{
    const QString path = QDir(folder).filePath(QStringLiteral("origin_map_%1.db").arg(size.name));
    if (!QFileInfo::exists(path)) {
        std::printf("writing demo data: %s (%d days x %d lots)...\n", size.name, size.days,
                    kLotsPerDay);
        std::fflush(stdout);
        const double ms = millis([&] {
            server::writeDemoData(
                path, {.days = size.days, .lotsPerDay = kLotsPerDay, .start = kStart, .seed = 1});
        });
        std::printf("  written in %.1f s\n", ms / 1000);
    }
    return path;
}

void printPlan(dbe::Query &query, const char *title)
{
    const QStringList sql = query.sql();
    dbe::Query plan;
    plan.setDatabaseName(query.databaseName());
    plan.setSql(QStringList{QStringLiteral("EXPLAIN QUERY PLAN")} + sql);
    for (int i = 0; i < query.paramCount(); ++i)
        plan.paramByName(query.param(i).name()).setAsFloat(0);
    // Dates as dates, so the plan is the one the run gets.
    for (const char *name : {"DATA_INICIO", "DATA_FIM"})
        plan.paramByName(QLatin1String(name)).setAsDate(kStart);
    plan.open();
    std::printf("\nQuery plan of %s:\n", title);
    for (plan.first(); !plan.eof(); plan.next())
        std::printf("  %s\n", qPrintable(plan.fieldByName(QStringLiteral("DETAIL")).asString()));
}

void measure(const QString &path, const Size &size, bool plans)
{
    dbe::Database database;
    database.setDatabaseName(QStringLiteral("Data_Base"));
    database.setParams({QStringLiteral("SERVER NAME=") + path,
                        QStringLiteral("USER NAME=") + QLatin1String(server::kDemoUser)});
    database.open();

    const origin_map::Choice choice{.codigoEmpresa = 1,
                                    .dataInicio = kStart,
                                    .dataFim = kStart.addDays(size.days - 1),
                                    .ordenacao = 0};
    origin_map::OriginMapRun run;
    const QString pdf =
        QFileInfo(path).dir().filePath(QStringLiteral("origin_map_%1.pdf").arg(size.name));

    // Warm the file cache once so the figures compare runs, not the disk.
    run.openQueries(choice);
    const double linesMs = millis([&] {
        run.Q_RELATORIO->close();
        run.Q_RELATORIO->open();
    });
    const double summaryMs = millis([&] {
        run.Q_ResumoGx->close();
        run.Q_ResumoGx->open();
    });
    const int lines = run.Q_RELATORIO->recordCount();
    const int renderingRows = run.Q_ResumoGx->recordCount();

    report::Report &report = run.ppRelatorio();
    // From the click to page 1 in the screen viewer.
    const double firstPageMs = millis([&] {
        run.openQueries(choice);
        report.resetProduction();
        report::ScreenViewer viewer;
        viewer.resize(1200, 800);
        viewer.setReport(&report);
        viewer.show();
        QElapsedTimer deadline;
        deadline.start();
        while (viewer.absolutePageNo() < 1 && deadline.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    });
    const double wholeRunMs = millis([&] {
        run.openQueries(choice);
        report::PdfDevice::write(report, pdf);
    });
    // The report engine alone: the same pages to PDF from queries that are already open.
    const double engineMs = millis([&] {
        report.resetProduction();
        report::PdfDevice::write(report, pdf);
    });
    int pages = 0;
    const double layoutMs = millis([&] {
        report.resetProduction();
        pages = report.pageCount();
    });
    report.resetProduction();

    // A month's report on the whole history: what a user runs most.
    origin_map::Choice lastMonth = choice;
    lastMonth.dataInicio = choice.dataFim.addDays(-29);
    const double lastMonthMs = millis([&] { run.openQueries(lastMonth); });
    const int lastMonthLines = run.Q_RELATORIO->recordCount();

    std::printf("\n%s: %d lines, %d rendering rows, %d pages, PDF %.1f MB\n", size.name, lines,
                renderingRows, pages, double(QFileInfo(pdf).size()) / (1024.0 * 1024.0));
    std::printf("  Q_RELATORIO open          %10.1f ms\n", linesMs);
    std::printf("  Q_ResumoGx open           %10.1f ms\n", summaryMs);
    std::printf("  queries + page 1 on screen%10.1f ms\n", firstPageMs);
    std::printf("  whole run to PDF          %10.1f ms\n", wholeRunMs);
    std::printf("  report engine alone, PDF  %10.1f ms  (whole run / engine: %.2fx)\n", engineMs,
                wholeRunMs / engineMs);
    std::printf("  of which page layout      %10.1f ms\n", layoutMs);
    std::printf("  cost per report line      %10.3f ms\n", lines ? wholeRunMs / lines : 0.0);
    std::printf("  last 30 days, both queries%10.1f ms  (%d lines)\n", lastMonthMs, lastMonthLines);
    std::printf("  peak RSS so far           %10.1f MB\n", peakRssMb());

    if (plans) {
        printPlan(*run.Q_RELATORIO, "Q_RELATORIO");
        printPlan(*run.Q_ResumoGx, "Q_ResumoGx");
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("TZ")) // as zorva-host does: read the time zone file once
        qputenv("TZ", ":/etc/localtime");
    QApplication application(argc, argv);

    QStringList wanted = {QStringLiteral("month"), QStringLiteral("year"),
                          QStringLiteral("3years")};
    QString folder;
    const QStringList args = application.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--sizes"))
            wanted = args[i + 1].split(QLatin1Char(','));
        else if (args[i] == QLatin1String("--data"))
            folder = args[i + 1];
    }
    QTemporaryDir temporary;
    if (folder.isEmpty())
        folder = temporary.path();
    QDir().mkpath(folder);

    server::registerRoutines();
    bool plans = true;
    for (const Size &size : kSizes) {
        if (!wanted.contains(QLatin1String(size.name)))
            continue;
        measure(databaseFor(folder, size), size, plans);
        plans = false;
        std::fflush(stdout);
    }
    return 0;
}
