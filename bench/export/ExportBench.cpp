// Figures of exporting a year of origin map lines, all in one run on the same open rows: the
// CSV writer of the batch command, the origin map workbook (three worksheets, typed cells and a
// chart) and the report form's spreadsheet route (worksheet "Relatório"). For each: the time,
// rows per second, the file's size and the peak resident memory above what the open queries
// already take; and the workbook's time against the CSV's.
//
//   bench_export [--days N] [--lots-per-day N] [--data DIR]   (default 365 days, 80 lots a day)
//
// DIR keeps the generated database between runs (default: a temporary folder).
#include "forms/TF_Print_Form5.h"
#include "host/Csv.h"
#include "host/OriginMapWorkbook.h"
#include "platform/dbe/Database.h"
#include "platform/dbe/Query.h"
#include "platform/ui/Application.h"
#include "platform/ui/ScriptedServices.h"
#include "platform/xlsx/Workbook.h"
#include "reports/origin_map/OriginMapRun.h"
#include "server/Server.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <malloc.h>

namespace {

const QDate kStart(2024, 1, 1);
constexpr int kRepetitions = 5;

// A field of /proc/self/status in kB ("VmRSS", "VmHWM").
double statusMb(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

// Starts a new peak: the kernel sets the high-water mark back to the current size.
void resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

struct Figures
{
    double bestMs = 0;    // wall clock
    double bestCpuMs = 0; // processor time of the process: steadier on a busy machine
    double peakAboveMb = 0;
    qint64 bytes = 0;
};

double cpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// One run of a phase: the best times so far are kept, the memory peak of the first run.
void measureOnce(Figures &figures, const std::function<void()> &run, const QString &file)
{
    const bool first = figures.bestMs == 0;
    ::malloc_trim(0); // memory freed by the run before leaves the resident size
    const double before = statusMb("VmRSS");
    resetPeak();
    QElapsedTimer timer;
    timer.start();
    const double cpuBefore = cpuMs();
    run();
    const double cpu = cpuMs() - cpuBefore;
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    if (first) {
        figures.bestMs = ms;
        figures.bestCpuMs = cpu;
        figures.peakAboveMb = statusMb("VmHWM") - before;
    }
    figures.bestMs = std::min(figures.bestMs, ms);
    figures.bestCpuMs = std::min(figures.bestCpuMs, cpu);
    figures.bytes = QFileInfo(file).size();
}

// As the batch command writes its CSV.
void writeCsv(dbe::Query &query, const QString &path)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot write " + path.toStdString());
    QTextStream out(&file);
    host::writeCsv(query, out);
    out.flush();
    if (!file.commit())
        throw std::runtime_error("cannot write " + path.toStdString());
}

void print(const char *name, const Figures &f, int rows)
{
    std::printf("  %-34s %8.1f ms (%7.1f ms processor) %8.0f rows/s %6.2f MB file %6.1f MB "
                "peak above open rows\n",
                name, f.bestMs, f.bestCpuMs, f.bestCpuMs > 0 ? rows / (f.bestCpuMs / 1000) : 0.0,
                double(f.bytes) / (1024.0 * 1024.0), f.peakAboveMb);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("TZ"))
        qputenv("TZ", ":/etc/localtime");
    QApplication application(argc, argv);

    int days = 365;
    int lotsPerDay = 80; // company 1 gets about 15,000 lines a year
    QString folder;
    const QStringList args = application.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--days"))
            days = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--lots-per-day"))
            lotsPerDay = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--data"))
            folder = args[i + 1];
    }
    QTemporaryDir temporary;
    if (folder.isEmpty())
        folder = temporary.path();
    QDir().mkpath(folder);

    server::registerRoutines();
    const QString db =
        QDir(folder).filePath(QStringLiteral("export_%1x%2.db").arg(days).arg(lotsPerDay));
    if (!QFileInfo::exists(db)) {
        std::printf("writing demo data: %d days x %d lots...\n", days, lotsPerDay);
        std::fflush(stdout);
        server::writeDemoData(db,
                              {.days = days, .lotsPerDay = lotsPerDay, .start = kStart, .seed = 1});
    }
    dbe::Database database;
    database.setDatabaseName(QStringLiteral("Data_Base"));
    database.setParams({QStringLiteral("SERVER NAME=") + db,
                        QStringLiteral("USER NAME=") + QLatin1String(server::kDemoUser)});
    database.open();

    origin_map::OriginMapRun run;
    run.openQueries({.codigoEmpresa = 1,
                     .dataInicio = kStart,
                     .dataFim = kStart.addDays(days - 1),
                     .ordenacao = 0});
    dbe::Query &lines = *run.Q_RELATORIO;
    const int rows = lines.recordCount();
    std::printf("\n%d origin map lines x %d columns, %d rendering rows (company 1, %d days)\n",
                rows, lines.fieldCount(), run.Q_ResumoGx->recordCount(), days);
    std::printf("  open rows: %.1f MB resident; best of %d runs taking turns, peak of the first\n",
                statusMb("VmRSS"), kRepetitions);

    const QString csv = QDir(folder).filePath(QStringLiteral("lines.csv"));
    const QString workbook = QDir(folder).filePath(QStringLiteral("origin_map.xlsx"));
    const QString relatorio = QDir(folder).filePath(QStringLiteral("relatorio.xlsx"));

    ui::Application app;
    ui::ScriptedServices services; // answers No to viewing the file
    Figures csvFigures, bookFigures, routeFigures;
    double modelCpuMs = 0;
    // The phases take turns, so a busy moment of the machine does not favour one of them.
    for (int i = 0; i < kRepetitions; ++i) {
        measureOnce(
            csvFigures, [&] { writeCsv(lines, csv); }, csv);
        measureOnce(
            bookFigures,
            [&] {
                xlsx::Workbook book;
                const double before = cpuMs();
                host::buildOriginMapWorkbook(lines, *run.Q_ResumoGx, book);
                const double ms = cpuMs() - before;
                modelCpuMs = modelCpuMs > 0 ? std::min(modelCpuMs, ms) : ms;
                book.save(workbook);
            },
            workbook);
        measureOnce(
            routeFigures,
            [&] {
                // A new form each time: the template's workbook grows by a worksheet per save.
                std::unique_ptr<TF_Print_Form5> form(
                    TF_Print_Form5::create<TF_Print_Form5>(app, nullptr));
                services.queueAnswer(ui::MessageButton::No);
                form->exportar_excel2(&lines, relatorio);
            },
            relatorio);
    }

    print("CSV writer (batch --output .csv)", csvFigures, rows);
    print("origin map workbook (.xlsx)", bookFigures, rows);
    std::printf("    of which the cells in memory %.1f ms processor time\n", modelCpuMs);
    print("spreadsheet route (\"Relatório\")", routeFigures, rows);
    std::printf(
        "  workbook / CSV: %.2fx processor time (%.2fx wall)   spreadsheet route / CSV: "
        "%.2fx (%.2fx wall)\n",
        bookFigures.bestCpuMs / csvFigures.bestCpuMs, bookFigures.bestMs / csvFigures.bestMs,
        routeFigures.bestCpuMs / csvFigures.bestCpuMs, routeFigures.bestMs / csvFigures.bestMs);
    for (const auto &message : services.messages())
        if (!message.text.contains(QStringLiteral("Deseja visualizar")))
            return 1; // the route failed: its figures mean nothing
    return 0;
}
