// "zorva-host origin-map": the origin map without a window. Runs the filter form's own run path
// (the same queries, the same report) of the module linked in, and writes the report as PDF,
// the origin map rows as CSV, or both queries as an xlsx workbook. Every output is written beside
// its target and renamed into place together with the others once all are complete.
//
// Built into the program, it uses nothing of Qt's GUI: the report is laid out and written by
// the platform's core, the windows of the module are not created, and the workbook's writer is
// loaded from the commands module only for an xlsx output.
#include "data/DataModule_Library.h"
#include "data/ModuleSettings.h"
#include "data/U_ZORVA.h"
#include "host/Command.h"
#include "host/CommandLine.h"
#include "host/CommandModule.h"
#include "host/Csv.h"
#include "host/HostSession.h"
#include "platform/dbe/Connection.h"
#include "platform/dbe/Database.h"
#include "platform/dbe/Error.h"
#include "platform/dbe/Query.h"
#include "platform/dbe/Session.h"
#include "platform/io/OutputFile.h"
#include "platform/report/PdfDevice.h"
#include "platform/report/Report.h"
#include "reports/origin_map/OriginMapQueries.h"
#include "reports/origin_map/OriginMapRun.h"
#include "server/Server.h"

#include <QCommandLineParser>
#include <QFileInfo>
#include <QTextStream>
#include <cstdio>
#include <malloc.h>
#include <memory>
#include <optional>
#include <sqlite3.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

constexpr const char *kCommand = "origin-map";

struct OriginMapOptions
{
    host::SessionOptions session;
    origin_map::Choice choice;
    QString output;
    QString summaryCsv;
};

void fail(const QString &text)
{
    host::fail(kCommand, text);
}

std::optional<QDate> isoDate(const QString &text)
{
    const QDate date = QDate::fromString(text, Qt::ISODate);
    if (!date.isValid() || text.size() != 10)
        return std::nullopt;
    return date;
}

// True when two names reach the same file: one existing file whatever the spelling or links,
// or, for a file not there yet, the same name in the same folder.
bool sameTarget(const QString &a, const QString &b)
{
    if (io::sameFile(a, b))
        return true;
    const auto place = [](const QString &name) {
        const QFileInfo file(name);
        const QString folder = QFileInfo(file.absolutePath()).canonicalFilePath();
        return folder.isEmpty() ? file.absoluteFilePath()
                                : folder + QLatin1Char('/') + file.fileName();
    };
    return place(a) == place(b);
}

// Refuses outputs that cannot be written as files (a folder, a FIFO, a device under the name,
// links followed) or would overwrite the database or each other. Prints the problem.
bool outputsAreFit(const OriginMapOptions &options)
{
    const std::optional<QString> database = host::sqliteFile(options.session.database);
    const struct
    {
        const char *option;
        QString name;
    } outputs[] = {{"--output", options.output}, {"--summary-csv", options.summaryCsv}};
    for (const auto &output : outputs) {
        if (output.name.isEmpty())
            continue;
        if (const QString reason = io::unfitTargetReason(output.name); !reason.isEmpty()) {
            fail(QStringLiteral("%1 '%2' cannot take the output: %3")
                     .arg(QLatin1String(output.option), output.name, reason));
            return false;
        }
    }
    for (const auto &output : outputs) {
        if (!output.name.isEmpty() && database && sameTarget(output.name, *database)) {
            fail(QStringLiteral("%1 '%2' is the database file; choose another name")
                     .arg(QLatin1String(output.option), output.name));
            return false;
        }
    }
    if (!options.summaryCsv.isEmpty() && sameTarget(options.output, options.summaryCsv)) {
        fail(QStringLiteral("--output and --summary-csv name the same file '%1'")
                 .arg(options.summaryCsv));
        return false;
    }
    return true;
}

// Parses the arguments. Returns nothing when the command ends here (help, or bad usage with
// the problem printed), with its exit code.
std::optional<OriginMapOptions> parseOptions(const QStringList &args, int &exitCode)
{
    QCommandLineParser parser;
    const QCommandLineOption db(QStringLiteral("db"), QStringLiteral("The database."),
                                QStringLiteral("DB"));
    const QCommandLineOption company(QStringLiteral("company"),
                                     QStringLiteral("The company of the report."),
                                     QStringLiteral("N"));
    const QCommandLineOption from(QStringLiteral("from"), QStringLiteral("First day."),
                                  QStringLiteral("YYYY-MM-DD"));
    const QCommandLineOption to(QStringLiteral("to"), QStringLiteral("Last day."),
                                QStringLiteral("YYYY-MM-DD"));
    const QCommandLineOption order(QStringLiteral("order"),
                                   QStringLiteral("Lines of a day by lot number or by slaughter "
                                                  "sequence."),
                                   QStringLiteral("lot|sequence"), QStringLiteral("lot"));
    const QCommandLineOption language(QStringLiteral("language"),
                                      QStringLiteral("1 Portuguese, 2 Spanish, 3 English."),
                                      QStringLiteral("1|2|3"), QStringLiteral("1"));
    const QCommandLineOption user(
        QStringLiteral("user"),
        QStringLiteral("The database user (without it, the user a PostgreSQL URL names); a "
                       "URL's user and another one here are refused."),
        QStringLiteral("NAME"), QLatin1String(server::kDemoUser));
    const QCommandLineOption output(QStringLiteral("output"),
                                    QStringLiteral("The file to write: .pdf, .csv or .xlsx."),
                                    QStringLiteral("FILE"));
    const QCommandLineOption summaryCsv(QStringLiteral("summary-csv"),
                                        QStringLiteral("Also write the rendering summary rows."),
                                        QStringLiteral("FILE"));
    parser.addOptions({db, company, from, to, order, language, user, output, summaryCsv});
    const QString description = QStringLiteral(
        "Writes the origin map of a company and period as PDF (.pdf), as the rows of its lines "
        "(.csv), or as a workbook (.xlsx): worksheet \"Mapa\" with the lines as typed cells, "
        "\"Graxaria\" with the rendering summary and \"Origem\" with heads and dead weight per "
        "state and a bar chart of the heads per state. The outputs replace their files only when "
        "all of them are complete.");
    if (const auto exit = host::parseCommandLine(parser, kCommand, description, args)) {
        exitCode = *exit;
        return std::nullopt;
    }
    exitCode = host::BadUsage;

    OriginMapOptions options;
    for (const QCommandLineOption *required : {&db, &company, &from, &to, &output}) {
        if (!parser.isSet(*required) || parser.value(*required).isEmpty()) {
            fail(QStringLiteral("--%1 is required").arg(required->names().first()));
            return std::nullopt;
        }
    }
    options.session.database = parser.value(db);
    if (const auto file = host::sqliteFile(options.session.database); file && file->isEmpty()) {
        fail(QStringLiteral("--db names no file"));
        return std::nullopt;
    }
    const std::optional<QString> logOn = host::sessionUser(
        kCommand, options.session.database,
        {parser.isSet(user) ? parser.value(user) : QString(), QStringLiteral("--user")},
        parser.value(user));
    if (!logOn)
        return std::nullopt;
    options.session.user = *logOn;
    bool companyOk = false, languageOk = false;
    options.session.company = parser.value(company).toInt(&companyOk);
    options.session.language = parser.value(language).toInt(&languageOk);
    if (!companyOk || options.session.company <= 0) {
        fail(QStringLiteral("--company takes a company code above 0"));
        return std::nullopt;
    }
    if (!languageOk || options.session.language < 1 || options.session.language > 3) {
        fail(QStringLiteral("--language takes 1, 2 or 3"));
        return std::nullopt;
    }
    const std::optional<QDate> start = isoDate(parser.value(from));
    const std::optional<QDate> end = isoDate(parser.value(to));
    if (!start || !end) {
        fail(QStringLiteral("--from and --to take dates as YYYY-MM-DD"));
        return std::nullopt;
    }
    const QString ordering = parser.value(order);
    if (ordering != QLatin1String("lot") && ordering != QLatin1String("sequence")) {
        fail(QStringLiteral("--order takes lot or sequence"));
        return std::nullopt;
    }
    options.choice = {.codigoEmpresa = double(options.session.company),
                      .dataInicio = *start,
                      .dataFim = *end,
                      .ordenacao = ordering == QLatin1String("sequence") ? 1 : 0};
    options.output = parser.value(output);
    options.summaryCsv = parser.value(summaryCsv);
    const QString suffix = options.output.section(QLatin1Char('.'), -1).toLower();
    if (suffix != QLatin1String("pdf") && suffix != QLatin1String("csv") &&
        suffix != QLatin1String("xlsx")) {
        fail(QStringLiteral("--output must end in .pdf, .csv or .xlsx"));
        return std::nullopt;
    }
    if (!outputsAreFit(options))
        return std::nullopt;
    return options;
}

// The header and every row of an open query, in the host's CSV form.
void writeCsv(dbe::Query &query, io::OutputFile &out)
{
    QByteArray bytes;
    {
        QTextStream stream(&bytes, QIODevice::WriteOnly);
        host::writeCsv(query, stream);
    }
    out.write(bytes);
}

// Whether the session's user may see the company: the companies the filter form would offer.
bool companyPermitted(double company)
{
    dbe::Query companies;
    companies.setDatabaseName(QStringLiteral("Data_Base"));
    companies.setSql(origin_map::companyListSql());
    companies.open();
    for (companies.first(); !companies.eof(); companies.next())
        if (companies.fieldByName(QStringLiteral("CODIGO_EMPRESA")).asFloat() == company)
            return true;
    return false;
}

// The PDF, page by page; the page count goes to a terminal as the pages are written.
void writePdf(report::Report &report, io::OutputFile &out)
{
    const bool showProgress = isatty(STDERR_FILENO);
    int pages = 0;
    const auto header = report.pageHeader().beforePrint;
    if (showProgress) {
        report.pageHeader().beforePrint = [&pages, header](report::Band &band) {
            if (header)
                header(band);
            std::fprintf(stderr, "\rPages written: %d", ++pages);
        };
    }
    report::PdfDevice::write(report, out);
    report.pageHeader().beforePrint = header;
    if (showProgress)
        std::fprintf(stderr, "\n");
}

// Memory for a run that ends with the process. Every first touch of a 4 KB page of memory is a
// page fault, and a year's report touches tens of megabytes of rows, texts and pages: the heap
// asks the system for 2 MB pages where it allows them on request (transparent huge pages), one
// fault each. Memory freed between pages is kept for the next ones instead of going back to the
// system and faulting in again, and large blocks come from the heap rather than fresh mappings.
void prepareMemory()
{
    constexpr uintptr_t kHuge = 2 << 20;
    constexpr size_t kReserve = 128 << 20; // taken from the system only as it is touched
    constexpr size_t kBlock = 31 << 20;    // below the mapping threshold, above any free block
    mallopt(M_TRIM_THRESHOLD, int(kReserve * 2));
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TOP_PAD, int(kReserve - kBlock));
    void *block = malloc(kBlock);               // the heap grows by the reserve
    asm volatile("" : : "r"(block) : "memory"); // kept, not optimised away with its free()
    free(block);
    mallopt(M_TOP_PAD, 1 << 20);
    const auto end = reinterpret_cast<uintptr_t>(sbrk(0)) & ~(kHuge - 1);
    // The heap hands out memory from the bottom of its free top: the part below the first 2 MB
    // boundary is set aside, untouched, so what comes next lies in whole 2 MB pages.
    void *next = malloc(64);
    const auto at = reinterpret_cast<uintptr_t>(next);
    free(next);
    const uintptr_t from = (at + kHuge - 1) & ~(kHuge - 1);
    if (end <= from + kHuge)
        return;
    [[maybe_unused]] static void *setAside = malloc(from - at - 64);
    madvise(reinterpret_cast<void *>(from), end - from, MADV_HUGEPAGE); // a hint only
    // SQLite's caches (of the file and of the tables it sorts and groups in) give pages back
    // once it holds 8 MB, so a long period does not hold them beside its rows. Below that the
    // tables a year's statements sort and group in no longer fit and go to temporary files:
    // with 4 MB a year wrote and read back 5 MB of them.
    sqlite3_soft_heap_limit64(8 << 20);
}

int produce(const OriginMapOptions &options)
{
    if (!origin_map::periodInOrder(options.choice)) {
        fail(origin_map::dateOrderMessage());
        return host::BadUsage;
    }
    host::quietQtMessages();
    io::OutputFile::removeTemporariesOnSignal();
    // Dates print in the module's short date format, as in the window.
    module::applyShortDateFormat();
    // No application object: nothing of the run needs an event loop, plugins or the program's
    // settings.
    server::registerRoutines();
    host::SessionOptions sessionOptions = options.session;
    sessionOptions.moduleRows = false; // no module's DBSync reads them here
    host::HostSession session(sessionOptions);
    // The module's queries reach the host's connection by the module's alias, as after DBSync.
    dbe::Database moduleDatabase;
    moduleDatabase.setDatabaseName(QLatin1String(TDataModule_Library::Alias));
    moduleDatabase.adoptHandle(session.handle());
    int exitCode = host::Success;
    dbe::Connection &connection = dbe::Session::defaultSession().connection(session.handle());
    // On SQLite the run is one transaction, one read of the file: the lines, the rendering
    // summary and the logo of every page come from the same state of the database, and the
    // statements after the first do not each lock and check the file again. On PostgreSQL each
    // statement of a transaction runs in a savepoint of its own, three round trips instead of
    // one for each page's logo, so the statements run on their own there, as in the window.
    const bool oneRead = connection.backendName() == QLatin1String("SQLite");
    try {
        if (oneRead)
            connection.begin();
        // The outputs start before the queries, so a folder that cannot take them is told at once.
        io::OutputFile output(options.output);
        std::unique_ptr<io::OutputFile> summary;
        if (!options.summaryCsv.isEmpty())
            summary = std::make_unique<io::OutputFile>(options.summaryCsv);

        // Named as the server knows the user whose rights it checked: the log-on's (a
        // PostgreSQL URL's user), not --user's text.
        if (!companyPermitted(options.choice.codigoEmpresa))
            throw std::runtime_error(
                qPrintable(QStringLiteral("company %1 is not among the companies user %2 may see")
                               .arg(options.session.company)
                               .arg(GetUsuarioBanco())));
        origin_map::OriginMapRun run;
        run.openQueries(options.choice);
        if (options.output.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive))
            writePdf(run.ppRelatorio(), output);
        else if (options.output.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive))
            host::writeOriginMapWorkbook(*run.Q_RELATORIO, *run.Q_ResumoGx, output);
        else
            writeCsv(*run.Q_RELATORIO, output);
        if (summary)
            writeCsv(*run.Q_ResumoGx, *summary);
        if (oneRead)
            connection.commit();
        io::OutputFile::commitAll({&output, summary.get()});
    } catch (const std::exception &error) {
        fail(host::failureText(error));
        exitCode = host::Failure;
        try {
            if (oneRead && connection.inTransaction())
                connection.rollback();
        } catch (const std::exception &) {
            // a connection that is gone ends its transaction with it
        }
    }
    moduleDatabase.releaseHandle();
    return exitCode;
}

int originMap(const QStringList &args)
{
    prepareMemory();
    int exitCode = host::BadUsage;
    const std::optional<OriginMapOptions> options = parseOptions(args, exitCode);
    if (!options)
        return exitCode;
    try {
        return produce(*options);
    } catch (const std::exception &error) {
        fail(host::failureText(error));
        return host::Failure;
    }
}

} // namespace

ZORVA_HOST_COMMAND(originMap, "origin-map",
                   "Writes the origin map of a company and period as PDF, CSV or xlsx", originMap);
