// Figures of the origin map on demo data of one month, one year and three years at 40 lots a
// day: the time of each query, of the first page, of the whole run to PDF and of the report
// engine alone for the same pages, split into layout and PDF writing, the pages, the cost per
// report line, the peak resident memory, and the query plans.
//
//   bench_origin_map [--sizes month,year,3years] [--data DIR] [--peer DIR] [--runs N] [--compare]
//
// DIR keeps the generated databases between runs (default: a temporary folder). --peer names
// the folder of the ReportLab peer (rl_canvas.py): the whole `zorva-host origin-map` process and
// the peer with embedded fonts are then timed in turns on the same database, N runs each
// (default 3), and their files compared. --compare reads the PDF back next to Qt's PDF of the
// same pages: words and positions (pdftotext) and pages rendered at 100 dpi (pdftoppm).
#include "platform/dbe/Database.h"
#include "platform/dbe/Query.h"
#include "platform/io/OutputFile.h"
#include "platform/report/Layout.h"
#include "platform/report/PdfDevice.h"
#include "platform/report/Report.h"
#include "platform/report/ScreenViewer.h"
#include "platform/report/pdf/QtReference.h"
#include "platform/report/pdf/ReportWriter.h"
#include "reports/origin_map/OriginMapRun.h"
#include "server/Server.h"
#include "tests/report/PdfCompare.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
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

struct Options
{
    QString peer; // folder of rl_canvas.py; empty: no comparison with the peer
    int runs = 3;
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

double childCpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

struct ProcessRun
{
    double wallMs = 0, cpuMs = 0;
};

ProcessRun runProcess(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const double cpuBefore = childCpuMs();
    QElapsedTimer timer;
    timer.start();
    process.start(program, arguments);
    if (!process.waitForFinished(600000) || process.exitCode() != 0) {
        std::printf("  %s failed: %s\n", qPrintable(program),
                    qPrintable(QString::fromLocal8Bit(process.readAllStandardOutput())));
        return {};
    }
    return {timer.nsecsElapsed() / 1e6, childCpuMs() - cpuBefore};
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// The whole `zorva-host origin-map` process and the ReportLab peer, in turns.
void compareWithPeer(const QString &database, const origin_map::Choice &choice,
                     const Options &options)
{
    const QString folder = QFileInfo(database).dir().path();
    const QString ours = QDir(folder).filePath(QStringLiteral("process.pdf"));
    const QString peer = QDir(folder).filePath(QStringLiteral("peer.pdf"));
    const QString host = QCoreApplication::applicationDirPath() + QStringLiteral("/zorva-host");
    const QString from = choice.dataInicio.toString(Qt::ISODate);
    const QString to = choice.dataFim.toString(Qt::ISODate);
    const QStringList hostArgs = {QStringLiteral("origin-map"),
                                  QStringLiteral("--db"),
                                  QStringLiteral("sqlite:") + database,
                                  QStringLiteral("--company"),
                                  QStringLiteral("1"),
                                  QStringLiteral("--from"),
                                  from,
                                  QStringLiteral("--to"),
                                  to,
                                  QStringLiteral("--output"),
                                  ours};
    const QStringList peerArgs = {QDir(options.peer).filePath(QStringLiteral("rl_canvas.py")),
                                  database,
                                  QStringLiteral("1"),
                                  from,
                                  to,
                                  peer,
                                  QStringLiteral("--ttf")};
    std::vector<double> ourWall, ourCpu, peerWall, peerCpu;
    for (int i = 0; i < options.runs; ++i) {
        const ProcessRun a = runProcess(host, hostArgs);
        const ProcessRun b = runProcess(QStringLiteral("/usr/bin/python3"), peerArgs);
        ourWall.push_back(a.wallMs);
        ourCpu.push_back(a.cpuMs);
        peerWall.push_back(b.wallMs);
        peerCpu.push_back(b.cpuMs);
    }
    const double ow = median(ourWall), oc = median(ourCpu), pw = median(peerWall),
                 pc = median(peerCpu);
    const double ourSize = double(QFileInfo(ours).size()),
                 peerSize = double(QFileInfo(peer).size());
    std::printf("  whole process, median of %d in turns:\n", options.runs);
    std::printf("    zorva-host origin-map   %10.1f ms  (CPU %.1f ms)\n", ow, oc);
    std::printf("    ReportLab peer --ttf    %10.1f ms  (CPU %.1f ms)\n", pw, pc);
    std::printf("    peer / ours             %10.2fx  (CPU %.2fx; target >= 2)\n", pw / ow,
                pc / oc);
    std::printf("    PDF sizes: ours %.2f MB, peer %.2f MB, ours / peer %.2f (target <= 1.2)\n",
                ourSize / 1048576.0, peerSize / 1048576.0, ourSize / peerSize);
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
    const double serialMs = millis([&] {
        report.resetProduction();
        writePdf(report, pdf, report::pdf::Scheduling::Serial);
    });
    int pages = 0;
    const double layoutMs = millis([&] {
        report.resetProduction();
        pages = report.pageCount();
    });
    report.resetProduction();
    // The pages produced as the PDF device produces them, one at a time, and dropped.
    const double streamedLayoutMs = millis([&] {
        report::PageProducer producer(report);
        while (!producer.atEnd())
            producer.nextPage();
    });

    // A month's report on the whole history: what a user runs most.
    origin_map::Choice lastMonth = choice;
    lastMonth.dataInicio = choice.dataFim.addDays(-29);
    const double lastMonthMs = millis([&] { run.openQueries(lastMonth); });
    const int lastMonthLines = run.Q_RELATORIO->recordCount();

    std::printf("\n%s: %d lines, %d rendering rows, %d pages, PDF %.2f MB\n", size.name, lines,
                renderingRows, pages, double(QFileInfo(pdf).size()) / (1024.0 * 1024.0));
    std::printf("  Q_RELATORIO open          %10.1f ms\n", linesMs);
    std::printf("  Q_ResumoGx open           %10.1f ms\n", summaryMs);
    std::printf("  queries + page 1 on screen%10.1f ms\n", firstPageMs);
    std::printf("  whole run to PDF          %10.1f ms\n", wholeRunMs);
    std::printf("  report engine alone, PDF  %10.1f ms  (whole run / engine: %.2fx)\n", engineMs,
                wholeRunMs / engineMs);
    std::printf("  of which page layout      %10.1f ms  (%.1f ms keeping every page, as the "
                "viewer does)\n",
                streamedLayoutMs, layoutMs);
    std::printf("  PDF writing               %10.1f ms  (the engine on one thread, %.1f ms, less "
                "the layout; with two threads it runs beside the layout)\n",
                serialMs - streamedLayoutMs, serialMs);
    std::printf("  cost per report line      %10.3f ms\n", lines ? wholeRunMs / lines : 0.0);
    std::printf("  last 30 days, both queries%10.1f ms  (%d lines)\n", lastMonthMs, lastMonthLines);
    std::printf("  peak RSS so far           %10.1f MB\n", peakRssMb());

    if (options.compare) {
        run.openQueries(choice);
        compareWithQt(report, pdf);
    }
    if (!options.peer.isEmpty())
        compareWithPeer(path, choice, options);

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
        measure(databaseFor(folder, size), size, plans, options);
        plans = false;
        std::fflush(stdout);
    }
    return 0;
}
