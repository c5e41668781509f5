// "zorva-host origin-map": the origin map without a window. Runs the filter form's own run path
// (the same queries, the same report) on the module linked in, and writes the report as PDF,
// the origin map rows as CSV, or both queries as an xlsx workbook.
#include "host/Command.h"
#include "host/Csv.h"
#include "host/HostSession.h"
#include "host/OriginMapWorkbook.h"
#include "module/Module.h"
#include "platform/dbe/Error.h"
#include "platform/dbe/Query.h"
#include "platform/report/PdfDevice.h"
#include "platform/report/Report.h"
#include "platform/xlsx/Workbook.h"
#include "reports/origin_map/OriginMapQueries.h"
#include "reports/origin_map/OriginMapRun.h"
#include "server/Server.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QSaveFile>
#include <QTextStream>
#include <cstdio>
#include <optional>
#include <unistd.h>

namespace {

constexpr const char *kName = "zorva-host origin-map";

struct OriginMapOptions
{
    host::SessionOptions session;
    origin_map::Choice choice;
    QString output;
    QString summaryCsv;
};

void fail(const QString &text)
{
    std::fprintf(stderr, "%s: %s\n", kName, qPrintable(text));
}

std::optional<QDate> isoDate(const QString &text)
{
    const QDate date = QDate::fromString(text, Qt::ISODate);
    if (!date.isValid() || text.size() != 10)
        return std::nullopt;
    return date;
}

// Parses the arguments; prints the problem and returns nothing on bad usage.
std::optional<OriginMapOptions> parseOptions(const QStringList &args)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Writes the origin map of a company and period as PDF (.pdf), as the rows "
                       "of its lines (.csv), or as a workbook (.xlsx): worksheet \"Mapa\" with "
                       "the lines as typed cells, \"Graxaria\" with the rendering summary and "
                       "\"Origem\" with heads and dead weight per state and a bar chart of the "
                       "heads per state."));
    parser.addHelpOption();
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
    const QCommandLineOption user(QStringLiteral("user"), QStringLiteral("The database user."),
                                  QStringLiteral("NAME"), QLatin1String(server::kDemoUser));
    const QCommandLineOption output(QStringLiteral("output"),
                                    QStringLiteral("The file to write: .pdf, .csv or .xlsx."),
                                    QStringLiteral("FILE"));
    const QCommandLineOption summaryCsv(QStringLiteral("summary-csv"),
                                        QStringLiteral("Also write the rendering summary rows."),
                                        QStringLiteral("FILE"));
    parser.addOptions({db, company, from, to, order, language, user, output, summaryCsv});

    if (!parser.parse(QStringList{QLatin1String(kName)} + args)) {
        fail(parser.errorText());
        return std::nullopt;
    }
    if (parser.isSet(QStringLiteral("help"))) {
        std::printf("%s", qPrintable(parser.helpText()));
        std::exit(host::Success);
    }

    OriginMapOptions options;
    for (const QCommandLineOption *required : {&db, &company, &from, &to, &output}) {
        if (!parser.isSet(*required)) {
            fail(QStringLiteral("--%1 is required").arg(required->names().first()));
            return std::nullopt;
        }
    }
    options.session.database = parser.value(db);
    options.session.user = parser.value(user);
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
    return options;
}

// The header and every row of an open query, in the host's CSV form.
void writeCsv(dbe::Query &query, const QString &path)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw std::runtime_error(
            qPrintable(QStringLiteral("cannot write %1: %2").arg(path, file.errorString())));
    QTextStream out(&file);
    host::writeCsv(query, out);
    out.flush();
    if (!file.commit())
        throw std::runtime_error(
            qPrintable(QStringLiteral("cannot write %1: %2").arg(path, file.errorString())));
}

// Both queries as a workbook, written whole through a temporary file renamed into place.
void writeXlsx(dbe::Query &lines, dbe::Query &rendering, const QString &path)
{
    xlsx::Workbook book;
    host::buildOriginMapWorkbook(lines, rendering, book);
    book.save(path);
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
void writePdf(report::Report &report, const QString &path)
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
    report::PdfDevice::write(report, path);
    report.pageHeader().beforePrint = header;
    if (showProgress)
        std::fprintf(stderr, "\n");
}

int produce(const OriginMapOptions &options)
{
    if (!origin_map::periodInOrder(options.choice)) {
        fail(origin_map::dateOrderMessage());
        return host::BadUsage;
    }
    // Widgets of the module need a GUI platform; without a display there is the offscreen one.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    int argc = 1;
    char programName[] = "zorva-host";
    char *argv[] = {programName, nullptr};
    QApplication application(argc, argv);

    server::registerRoutines();
    host::HostSession session(options.session);
    module::startUp();
    int exitCode = host::Success;
    try {
        module::DBSync(session.handle());
        if (!companyPermitted(options.choice.codigoEmpresa))
            throw std::runtime_error(
                qPrintable(QStringLiteral("company %1 is not among the companies user %2 may see")
                               .arg(options.session.company)
                               .arg(options.session.user)));
        origin_map::OriginMapRun run;
        run.openQueries(options.choice);
        if (options.output.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive))
            writePdf(run.ppRelatorio(), options.output);
        else if (options.output.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive))
            writeXlsx(*run.Q_RELATORIO, *run.Q_ResumoGx, options.output);
        else
            writeCsv(*run.Q_RELATORIO, options.output);
        if (!options.summaryCsv.isEmpty())
            writeCsv(*run.Q_ResumoGx, options.summaryCsv);
    } catch (const std::exception &error) {
        fail(QString::fromUtf8(error.what()));
        exitCode = host::Failure;
    }
    module::libExit();
    module::unload();
    return exitCode;
}

int originMap(const QStringList &args)
{
    const std::optional<OriginMapOptions> options = parseOptions(args);
    if (!options)
        return host::BadUsage;
    try {
        return produce(*options);
    } catch (const std::exception &error) {
        fail(QString::fromUtf8(error.what()));
        return host::Failure;
    }
}

} // namespace

ZORVA_HOST_COMMAND(originMap, "origin-map",
                   "Writes the origin map of a company and period as PDF, CSV or xlsx", originMap);
