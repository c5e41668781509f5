// Figures of the origin map on demo data of one month, one year and three years at 40 lots a
// day: the time of each query, of the first page, of the whole run to PDF and of the report
// engine alone for the same pages, split into layout and PDF writing, the pages, the cost per
// report line, the peak resident memory, and the query plans.
//
//   bench_origin_map [--sizes month,year,3years] [--data DIR] [--peer DIR] [--runs N]
//                    [--postgres] [--reportlab] [--compare]
//   bench_origin_map --history [--years 1,5,10] [--data DIR] [--runs N]
//
// DIR keeps the generated databases between runs (default: a temporary folder). --peer names
// the folder of the peers: the C peer with libharu (om_haru.c) is built from it with its
// Makefile in a scratch folder, and the whole `zorva-host origin-map` process and the peer are
// timed in turns on the same database, N runs each (default 5): on a database of one lot (the
// fixed cost of a run: start-up, set-up, fonts, the one page, less what starting /bin/true costs)
// and on each size, with the peak resident memory of each process (as `/usr/bin/time -v` gives
// it, from one more run) and the table of the whole-process figures at the end. --reportlab times
// the ReportLab peer (rl_canvas.py --ttf) too. --postgres also writes the year on a throwaway
// PostgreSQL server and times the whole process there. --compare reads the PDF back next to Qt's
// PDF of the same pages: words and positions (pdftotext) and pages rendered at 100 dpi (pdftoppm).
// --history measures the month and the year of 2026 on histories of 1, 5 and 10 years on both
// backends instead (HistoryBench.h), N runs each (default 7); DIR keeps the PostgreSQL histories
// as dumps too.
#include "FirstPage.h"
#include "HistoryBench.h"
#include "Processes.h"
#include "platform/dbe/Database.h"
#include "platform/dbe/Query.h"
#include "platform/io/OutputFile.h"
#include "platform/report/Layout.h"
#include "platform/report/PdfDevice.h"
#include "platform/report/Report.h"
#include "platform/report/pdf/QtReference.h"
#include "platform/report/pdf/ReportWriter.h"
#include "reports/origin_map/OriginMapRun.h"
#include "server/Server.h"
#include "tests/report/PdfCompare.h"
#include "tests/support/PgServer.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <map>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

namespace {

using bench::loadAverage;
using bench::median;
using bench::ProcessRun;
using bench::runProcess;

struct Size
{
    const char *name;
    int days;
};

const Size kSizes[] = {{"month", 30}, {"year", 365}, {"3years", 3 * 365}};
const Size kOneLot = {"onelot", 1}; // one day of one lot: what every run costs whatever its size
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

// A timing: the time that passed, and the processor time of the process (every thread) in it.
struct Timing
{
    double ms = 0, cpuMs = 0;
    operator double() const { return ms; }
};

double processCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// The shortest of `runs` timings, and the least processor time: on a shared machine the others
// carry the neighbours' load (the processor time of a busy machine is the figure to trust).
int gRuns = 1;
template <typename F> Timing best(F &&f)
{
    Timing shortest{1e300, 1e300};
    for (int i = 0; i < gRuns; ++i) {
        const double cpu = processCpuMs();
        const double ms = millis(f);
        shortest.ms = std::min(shortest.ms, ms);
        shortest.cpuMs = std::min(shortest.cpuMs, processCpuMs() - cpu);
    }
    return shortest;
}

server::DemoOptions demoOptions(const Size &size)
{
    return {.days = size.days,
            .lotsPerDay = &size == &kOneLot ? 1 : kLotsPerDay,
            .start = kStart,
            .seed = 1};
}

QString databaseFor(const QString &folder, const Size &size)
{
    const QString path = QDir(folder).filePath(QStringLiteral("origin_map_%1.db").arg(size.name));
    if (!QFileInfo::exists(path)) {
        const server::DemoOptions demo = demoOptions(size);
        std::printf("writing demo data: %s (%d days x %d lots)...\n", size.name, demo.days,
                    demo.lotsPerDay);
        std::fflush(stdout);
        const double ms = millis([&] { server::writeDemoData(path, demo); });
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

struct Options
{
    QString peer; // folder of the peers' sources; empty: no comparison with the peers
    QString haru; // the C peer with libharu, built from it; empty when it could not be
    bool reportlab = false;
    bool postgres = false;
    int runs = 5;
    bool compare = false;
};

// The report's pages written by the engine's writer, on one thread or two.
void writePdf(report::Report &report, const QString &file, report::pdf::Scheduling scheduling)
{
    io::OutputFile out(file);
    report::pdf::WriteOptions options;
    options.scheduling = scheduling;
    report::pdf::writeReport(
        report, [&out](const char *data, size_t size) { out.write(data, qint64(size)); }, options);
    out.commit();
}

// The libharu peer, built from the peers' sources with their Makefile in a scratch folder;
// empty (and why, printed) when it cannot be built here.
QString buildHaruPeer(const QString &sources, const QString &scratch)
{
    QDir().mkpath(scratch);
    for (const QString &name : QDir(sources).entryList(QDir::Files))
        QFile::copy(QDir(sources).filePath(name), QDir(scratch).filePath(name));
    QProcess make;
    make.setWorkingDirectory(scratch);
    make.setProcessChannelMode(QProcess::MergedChannels);
    make.start(QStringLiteral("make"), {QStringLiteral("om_haru")});
    const QString peer = QDir(scratch).filePath(QStringLiteral("om_haru"));
    if (!make.waitForFinished(300000) || make.exitCode() != 0 || !QFileInfo::exists(peer)) {
        std::printf("libharu peer skipped: it does not build here (Debian: libhpdf-dev "
                    "libsqlite3-dev):\n%s\n",
                    make.readAll().constData());
        return {};
    }
    return peer;
}

// The whole-process figures of one database, medians of the runs in turns.
struct Whole
{
    double oursMs = 0, oursCpuMs = 0, oursRssMb = 0, peerMs = 0, peerCpuMs = 0, peerRssMb = 0;
    double reportLabMs = 0;
    double oursPdfMb = 0, peerPdfMb = 0;
    QString loadBefore, loadAfter;
};
std::map<QString, Whole> wholeFigures; // by size, printed in one table at the end

QString hostProgram()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/zorva-host");
}

QStringList hostArguments(const QString &database, const origin_map::Choice &choice,
                          const QString &pdf)
{
    return {QStringLiteral("origin-map"),
            QStringLiteral("--db"),
            database,
            QStringLiteral("--company"),
            QString::number(int(choice.codigoEmpresa)),
            QStringLiteral("--from"),
            choice.dataInicio.toString(Qt::ISODate),
            QStringLiteral("--to"),
            choice.dataFim.toString(Qt::ISODate),
            QStringLiteral("--output"),
            pdf};
}

// The whole `zorva-host origin-map` process and the peers, in turns.
void compareWithPeer(const QString &database, const Size &size, const origin_map::Choice &choice,
                     const Options &options)
{
    const QString folder = QFileInfo(database).dir().path();
    const QString ours = QDir(folder).filePath(QStringLiteral("process.pdf"));
    const QString peer = QDir(folder).filePath(QStringLiteral("peer.pdf"));
    const QString reportLab = QDir(folder).filePath(QStringLiteral("reportlab.pdf"));
    const QString from = choice.dataInicio.toString(Qt::ISODate);
    const QString to = choice.dataFim.toString(Qt::ISODate);
    const QString company = QString::number(int(choice.codigoEmpresa));
    const QStringList hostArgs = hostArguments(QStringLiteral("sqlite:") + database, choice, ours);
    const QStringList peerArgs = {database, company, from, to, peer};
    const QStringList reportLabArgs = {QDir(options.peer).filePath(QStringLiteral("rl_canvas.py")),
                                       database,
                                       company,
                                       from,
                                       to,
                                       reportLab,
                                       QStringLiteral("--ttf")};
    Whole whole;
    whole.loadBefore = loadAverage();
    std::vector<double> ourWall, ourCpu, peerWall, peerCpu, rlWall;
    // One run of each first, each program's peak memory: the files in the system's cache, the
    // programs too.
    whole.oursRssMb = runProcess(hostProgram(), hostArgs, {}, true).maxRssMb;
    if (!options.haru.isEmpty())
        whole.peerRssMb = runProcess(options.haru, peerArgs, {}, true).maxRssMb;
    for (int i = 0; i < options.runs; ++i) {
        const ProcessRun a = runProcess(hostProgram(), hostArgs);
        ourWall.push_back(a.wallMs);
        ourCpu.push_back(a.cpuMs);
        if (!options.haru.isEmpty()) {
            const ProcessRun b = runProcess(options.haru, peerArgs);
            peerWall.push_back(b.wallMs);
            peerCpu.push_back(b.cpuMs);
        }
        if (options.reportlab)
            rlWall.push_back(runProcess(QStringLiteral("/usr/bin/python3"), reportLabArgs).wallMs);
    }
    whole.loadAfter = loadAverage();
    whole.oursMs = median(ourWall);
    whole.oursCpuMs = median(ourCpu);
    whole.oursPdfMb = double(QFileInfo(ours).size()) / 1048576.0;
    if (!peerWall.empty()) {
        whole.peerMs = median(peerWall);
        whole.peerCpuMs = median(peerCpu);
        whole.peerPdfMb = double(QFileInfo(peer).size()) / 1048576.0;
    }
    whole.reportLabMs = median(rlWall);
    std::printf("  whole process, median of %d in turns (load %s, then %s):\n", options.runs,
                qPrintable(whole.loadBefore), qPrintable(whole.loadAfter));
    std::printf("    zorva-host origin-map   %10.1f ms  (CPU %.1f ms, peak RSS %.1f MB, PDF "
                "%.2f MB)\n",
                whole.oursMs, whole.oursCpuMs, whole.oursRssMb, whole.oursPdfMb);
    if (!peerWall.empty()) {
        std::printf("    libharu peer            %10.1f ms  (CPU %.1f ms, peak RSS %.1f MB, PDF "
                    "%.2f MB)\n",
                    whole.peerMs, whole.peerCpuMs, whole.peerRssMb, whole.peerPdfMb);
        std::printf("    ours / peer             %10.2f   (target <= 0.8 on the month and the "
                    "year)\n",
                    whole.oursMs / whole.peerMs);
    }
    if (options.reportlab)
        std::printf("    ReportLab peer --ttf    %10.1f ms  (ReportLab / ours %.2fx)\n",
                    whole.reportLabMs, whole.reportLabMs / whole.oursMs);
    wholeFigures[QString::fromLatin1(size.name)] = whole;
}

// The company that has the lines of a database (the one-lot database has one).
double companyWithLots(dbe::Database &database)
{
    dbe::Query query;
    query.setDatabaseName(database.databaseName());
    query.setSql(QStringLiteral("SELECT MIN(CODIGO_EMPRESA) C FROM ZORVA_PEC.ORDEM_COMPRA_GADO"));
    query.open();
    return query.fieldByName(QStringLiteral("C")).asFloat();
}

// A run of a database of one lot: what every run costs, whatever its size.
void measureFixedCost(const QString &path, const Options &options)
{
    dbe::Database database;
    database.setDatabaseName(QStringLiteral("Data_Base"));
    database.setParams({QStringLiteral("SERVER NAME=") + path,
                        QStringLiteral("USER NAME=") + QLatin1String(server::kDemoUser)});
    database.open();
    const origin_map::Choice choice{.codigoEmpresa = companyWithLots(database),
                                    .dataInicio = kStart,
                                    .dataFim = kStart,
                                    .ordenacao = 0};
    database.close();
    std::printf("\nonelot: a database of one lot (company %d), the fixed cost of a run\n",
                int(choice.codigoEmpresa));
    compareWithPeer(path, kOneLot, choice, options);
    // What starting any program costs here, from this process: the part of the figures above
    // that is neither program's.
    std::vector<double> empty;
    for (int i = 0; i < options.runs; ++i)
        empty.push_back(runProcess(QStringLiteral("/bin/true"), {}).wallMs);
    const double startMs = median(empty);
    const Whole &oneLot = wholeFigures[QString::fromLatin1(kOneLot.name)];
    std::printf("    /bin/true               %10.1f ms  (starting a process from here)\n"
                "    fixed cost of a run     %10.1f ms  (zorva-host on one lot less /bin/true; "
                "target <= 30)\n",
                startMs, oneLot.oursMs - startMs);
}

// The year on a throwaway PostgreSQL server beside the same year on SQLite: whole processes.
void measurePostgres(const QString &sqliteFile, const Options &options)
{
    const Size &year = kSizes[1];
    testsupport::PgServer *pg = testsupport::PgServer::instance();
    if (!pg) {
        std::printf("\nPostgreSQL skipped: %s\n", qPrintable(testsupport::PgServer::reason()));
        return;
    }
    const QString name = pg->createDatabase();
    const double writeMs = millis([&] {
        server::writeDemoData(pg->url(name, QStringLiteral("postgres")), demoOptions(year));
    });
    std::printf("\nyear on PostgreSQL (demo data written in %.1f s), whole process, median of %d "
                "in turns (load %s):\n",
                writeMs / 1000, options.runs, qPrintable(loadAverage()));
    const origin_map::Choice choice{.codigoEmpresa = 1,
                                    .dataInicio = kStart,
                                    .dataFim = kStart.addDays(year.days - 1),
                                    .ordenacao = 0};
    const QString folder = QFileInfo(sqliteFile).dir().path();
    const QStringList onPostgres = hostArguments(pg->url(name, QStringLiteral("zorva")), choice,
                                                 QDir(folder).filePath("pg.pdf"));
    const QStringList onSqlite = hostArguments(QStringLiteral("sqlite:") + sqliteFile, choice,
                                               QDir(folder).filePath("sqlite.pdf"));
    const double pgRss = runProcess(hostProgram(), onPostgres, {}, true).maxRssMb;
    const double liteRss = runProcess(hostProgram(), onSqlite, {}, true).maxRssMb;
    std::vector<double> pgWall, liteWall;
    for (int i = 0; i < options.runs; ++i) {
        pgWall.push_back(runProcess(hostProgram(), onPostgres).wallMs);
        liteWall.push_back(runProcess(hostProgram(), onSqlite).wallMs);
    }
    std::printf("    on PostgreSQL           %10.1f ms  (peak RSS %.1f MB)\n", median(pgWall),
                pgRss);
    std::printf("    on SQLite               %10.1f ms  (peak RSS %.1f MB)\n", median(liteWall),
                liteRss);
    pg->dropDatabase(name);
}

void printWholeTable(const Options &options)
{
    if (wholeFigures.empty() || options.haru.isEmpty())
        return;
    std::printf("\nWhole process, zorva-host origin-map against the libharu peer (medians of %d "
                "in turns):\n\n",
                options.runs);
    std::printf("| Size | Ours | libharu peer | Ours / peer | Peak RSS ours / peer | Load |\n");
    std::printf("|---|---|---|---|---|---|\n");
    for (const char *name : {"onelot", "month", "year", "3years"}) {
        const auto it = wholeFigures.find(QString::fromLatin1(name));
        if (it == wholeFigures.end())
            continue;
        const Whole &w = it->second;
        std::printf("| %s | %.0f ms | %.0f ms | %.2f | %.0f / %.0f MB | %s - %s |\n", name,
                    w.oursMs, w.peerMs, w.oursMs / w.peerMs, w.oursRssMb, w.peerRssMb,
                    qPrintable(w.loadBefore), qPrintable(w.loadAfter));
    }
}

void compareWithQt(report::Report &report, const QString &ours)
{
    const QString qt = QFileInfo(ours).dir().filePath(QStringLiteral("qt.pdf"));
    double qtMs = 0;
    qtMs = millis([&] {
        report.resetProduction();
        report::pdf::writeWithQt(report, qt);
    });
    const auto words = pdfcompare::compareWords(ours, qt);
    std::printf("  engine through Qt's PDF engine %6.1f ms, %.2f MB\n", qtMs,
                double(QFileInfo(qt).size()) / 1048576.0);
    std::printf("  words: writer %zu, Qt %zu, %zu differing; largest offset %.4f mm (edges and "
                "baseline), %.4f mm (tops)\n",
                words.wordsA, words.wordsB, words.mismatches, words.maxOffset, words.maxTopOffset);
    if (words.mismatches)
        std::printf("    first difference: %s (the print time differs when the runs straddle a "
                    "minute)\n",
                    qPrintable(words.firstMismatch));
    const auto pixels = pdfcompare::comparePixels(ours, qt, 100, 64);
    std::printf("  pixels at 100 dpi, grey levels more than %d apart: %lld of %lld (%.5f%%) over "
                "%d pages; worst page %d: %.5f%%\n",
                pixels.threshold, pixels.differing, pixels.pixels,
                100.0 * double(pixels.differing) / double(pixels.pixels), pixels.pages,
                pixels.worstPageNo, 100.0 * pixels.worstPage);
}

void measure(const QString &path, const Size &size, bool plans, const Options &options)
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
    const Timing linesMs = best([&] {
        run.Q_RELATORIO->close();
        run.Q_RELATORIO->open();
    });
    const Timing summaryMs = best([&] {
        run.Q_ResumoGx->close();
        run.Q_ResumoGx->open();
    });
    const int lines = run.Q_RELATORIO->recordCount();
    const int renderingRows = run.Q_ResumoGx->recordCount();

    report::Report &report = run.ppRelatorio();
    // From the click to page 1 in the screen viewer.
    const Timing firstPageMs = best([&] {
        run.openQueries(choice);
        bench::showFirstPage(report);
    });
    const Timing wholeRunMs = best([&] {
        run.openQueries(choice);
        report::PdfDevice::write(report, pdf);
    });
    // The report engine alone: the same pages to PDF from queries that are already open.
    const Timing engineMs = best([&] {
        report.resetProduction();
        report::PdfDevice::write(report, pdf);
    });
    const Timing serialMs = best([&] {
        report.resetProduction();
        writePdf(report, pdf, report::pdf::Scheduling::Serial);
    });
    int pages = 0;
    const Timing layoutMs = best([&] {
        report.resetProduction();
        pages = report.pageCount();
    });
    report.resetProduction();
    // The pages produced as the PDF device produces them, one at a time, and dropped.
    const Timing streamedLayoutMs = best([&] {
        report::PageProducer producer(report);
        while (!producer.atEnd())
            producer.nextPage();
    });

    // A month's report on the whole history: what a user runs most.
    origin_map::Choice lastMonth = choice;
    lastMonth.dataInicio = choice.dataFim.addDays(-29);
    const double lastMonthMs = millis([&] { run.openQueries(lastMonth); });
    const int lastMonthLines = run.Q_RELATORIO->recordCount();

    std::printf("\n%s: %d lines, %d rendering rows, %d pages, PDF %.2f MB (in this process, the "
                "shortest of %d runs; load %s)\n",
                size.name, lines, renderingRows, pages,
                double(QFileInfo(pdf).size()) / (1024.0 * 1024.0), gRuns,
                qPrintable(loadAverage()));
    std::printf("  (milliseconds passed, and of processor time)\n");
    std::printf("  Q_RELATORIO open          %10.1f ms  (CPU %.1f)\n", linesMs.ms, linesMs.cpuMs);
    std::printf("  Q_ResumoGx open           %10.1f ms  (CPU %.1f)\n", summaryMs.ms,
                summaryMs.cpuMs);
    std::printf("  queries + page 1 on screen%10.1f ms  (CPU %.1f; target <= 200 for the year)\n",
                firstPageMs.ms, firstPageMs.cpuMs);
    std::printf("  whole run to PDF          %10.1f ms  (CPU %.1f)\n", wholeRunMs.ms,
                wholeRunMs.cpuMs);
    std::printf("  report engine alone, PDF  %10.1f ms  (CPU %.1f; whole run / engine: %.2fx)\n",
                engineMs.ms, engineMs.cpuMs, wholeRunMs.ms / engineMs.ms);
    std::printf("  of which page layout      %10.1f ms  (CPU %.1f; target <= 30 for the year; "
                "%.1f ms keeping every page, as the viewer does)\n",
                streamedLayoutMs.ms, streamedLayoutMs.cpuMs, layoutMs.ms);
    std::printf("  PDF writing               %10.1f ms  (CPU %.1f: the engine on one thread, %.1f "
                "ms, less the layout; with two threads it runs beside the layout)\n",
                serialMs.ms - streamedLayoutMs.ms, serialMs.cpuMs - streamedLayoutMs.cpuMs,
                serialMs.ms);
    std::printf("  cost per report line      %10.3f ms\n", lines ? wholeRunMs.ms / lines : 0.0);
    std::printf("  last 30 days, both queries%10.1f ms  (%d lines)\n", lastMonthMs, lastMonthLines);
    std::printf("  peak RSS so far           %10.1f MB\n", peakRssMb());

    if (options.compare) {
        run.openQueries(choice);
        compareWithQt(report, pdf);
    }
    if (!options.peer.isEmpty())
        compareWithPeer(path, size, choice, options);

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
    Options options;
    bool history = false;
    bench::HistoryOptions historyOptions;
    const QStringList args = application.arguments();
    for (int i = 1; i < args.size(); ++i) {
        const bool hasValue = i + 1 < args.size();
        if (args[i] == QLatin1String("--compare"))
            options.compare = true;
        else if (args[i] == QLatin1String("--sizes") && hasValue)
            wanted = args[++i].split(QLatin1Char(','));
        else if (args[i] == QLatin1String("--data") && hasValue)
            folder = args[++i];
        else if (args[i] == QLatin1String("--peer") && hasValue)
            options.peer = args[++i];
        else if (args[i] == QLatin1String("--runs") && hasValue)
            options.runs = std::max(1, args[++i].toInt());
        else if (args[i] == QLatin1String("--postgres"))
            options.postgres = true;
        else if (args[i] == QLatin1String("--reportlab"))
            options.reportlab = true;
        else if (args[i] == QLatin1String("--history"))
            history = true;
        else if (args[i] == QLatin1String("--years") && hasValue) {
            historyOptions.years.clear();
            for (const QString &years : args[++i].split(QLatin1Char(',')))
                historyOptions.years << std::max(1, years.toInt());
        }
    }
    QTemporaryDir temporary;
    if (folder.isEmpty())
        folder = temporary.path();
    QDir().mkpath(folder);
    gRuns = options.runs;

    server::registerRoutines();
    if (history) {
        historyOptions.folder = folder;
        const bool runsGiven = args.contains(QStringLiteral("--runs"));
        historyOptions.runs = runsGiven ? options.runs : historyOptions.runs;
        return bench::measureHistory(historyOptions);
    }
    if (!options.peer.isEmpty()) {
        options.haru = buildHaruPeer(options.peer, QDir(folder).filePath(QStringLiteral("peer")));
        measureFixedCost(databaseFor(folder, kOneLot), options);
    }
    bool plans = true;
    for (const Size &size : kSizes) {
        if (!wanted.contains(QLatin1String(size.name)))
            continue;
        measure(databaseFor(folder, size), size, plans, options);
        plans = false;
        std::fflush(stdout);
    }
    if (options.postgres && wanted.contains(QLatin1String(kSizes[1].name)))
        measurePostgres(databaseFor(folder, kSizes[1]), options);
    printWholeTable(options);
    return 0;
}
