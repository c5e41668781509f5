// The host's admin commands: create the application database, write the demo data set, and run
// SQL in the module's dialect with rows printed as CSV.
#include "host/Command.h"
#include "host/Csv.h"
#include "host/HostSession.h"
#include "platform/dbe/Connection.h"
#include "platform/dbe/Error.h"
#include "platform/dbe/Session.h"
#include "server/Server.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextStream>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>

namespace {

void fail(const char *command, const QString &text)
{
    std::fprintf(stderr, "zorva-host %s: %s\n", command, qPrintable(text));
}

// The process's application object, made when the host has none yet.
std::unique_ptr<QCoreApplication> ensureApplication()
{
    if (QCoreApplication::instance())
        return nullptr;
    static int argc = 1;
    static char name[] = "zorva-host";
    static char *argv[] = {name, nullptr};
    return std::make_unique<QCoreApplication>(argc, argv);
}

// Parses a command's arguments. Prints help (exit 0) or the problem (exit 2) and returns the
// exit code when the command should not run.
std::optional<int> parse(QCommandLineParser &parser, const char *command,
                         const QString &description, const QStringList &args)
{
    parser.setApplicationDescription(description);
    parser.addHelpOption();
    if (!parser.parse(QStringList{QStringLiteral("zorva-host %1").arg(QLatin1String(command))} +
                      args)) {
        fail(command, parser.errorText());
        return host::BadUsage;
    }
    if (parser.isSet(QStringLiteral("help"))) {
        // The parser names the executable only; the usage line names the command too.
        static const QRegularExpression usage(QStringLiteral("^Usage: \\S+"));
        QString help = parser.helpText();
        help.replace(usage, QStringLiteral("Usage: zorva-host %1").arg(QLatin1String(command)));
        std::printf("%s", qPrintable(help));
        return host::Success;
    }
    if (!parser.positionalArguments().isEmpty()) {
        fail(command,
             QStringLiteral("unexpected argument '%1'").arg(parser.positionalArguments().first()));
        return host::BadUsage;
    }
    return std::nullopt;
}

const QCommandLineOption kDbOption(QStringLiteral("db"),
                                   QStringLiteral("The database: sqlite:PATH, a file path, or "
                                                  "postgresql://[USER@]HOST[:PORT]/NAME."),
                                   QStringLiteral("DB"));

// The SQLite file that --db names. Prints the problem and returns nothing when there is none.
std::optional<QString> databaseFile(const QCommandLineParser &parser, const char *command,
                                    bool mayCreate, int *exitCode)
{
    *exitCode = host::BadUsage;
    if (!parser.isSet(kDbOption) || parser.value(kDbOption).isEmpty()) {
        fail(command, QStringLiteral("--db is required"));
        return std::nullopt;
    }
    const QString db = parser.value(kDbOption);
    *exitCode = host::Failure;
    if (dbe::isPostgresUrl(db)) {
        if (const QString problem = host::databaseArgumentProblem(db); !problem.isEmpty()) {
            *exitCode = host::BadUsage;
            fail(command, problem);
            return std::nullopt;
        }
        return db; // the server says whether the database exists
    }
    const QString path = db.startsWith(QLatin1String("sqlite:")) ? db.mid(7) : db;
    if (path.isEmpty()) {
        *exitCode = host::BadUsage;
        fail(command, QStringLiteral("--db names no file"));
        return std::nullopt;
    }
    if (!mayCreate && !QFileInfo(path).isFile()) {
        fail(
            command,
            QStringLiteral("database file '%1' does not exist (create it with init-db)").arg(path));
        return std::nullopt;
    }
    return path;
}

// Runs `body`, reporting a failure as exit code 1.
int guarded(const char *command, const std::function<int()> &body)
{
    try {
        return body();
    } catch (const std::exception &e) {
        fail(command, QString::fromUtf8(e.what()));
        return host::Failure;
    }
}

int initDb(const QStringList &args)
{
    const auto app = ensureApplication();
    QCommandLineParser parser;
    parser.addOption(kDbOption);
    const QString description =
        QStringLiteral(
            "Creates the application database, or completes an existing one; running it again "
            "keeps the data. The password of the role ZORVA_USER is taken from %1 when set.")
            .arg(QLatin1String(server::kRolePasswordVariable));
    if (const auto exit = parse(parser, "init-db", description, args))
        return *exit;
    int exitCode = 0;
    const std::optional<QString> path = databaseFile(parser, "init-db", true, &exitCode);
    if (!path)
        return exitCode;
    return guarded("init-db", [&] {
        server::initDatabase(*path);
        std::printf("Database %s is ready.\n", qPrintable(*path));
        return int(host::Success);
    });
}

int demoDb(const QStringList &args)
{
    const auto app = ensureApplication();
    const server::DemoOptions defaults;
    QCommandLineParser parser;
    const QCommandLineOption days(
        QStringLiteral("days"),
        QStringLiteral("Days of slaughter, at most %1.").arg(server::kMaxDemoDays),
        QStringLiteral("N"), QString::number(defaults.days));
    const QCommandLineOption lots(
        QStringLiteral("lots-per-day"),
        QStringLiteral("Lots a day, at most %1.").arg(server::kMaxDemoLotsPerDay),
        QStringLiteral("N"), QString::number(defaults.lotsPerDay));
    const QCommandLineOption start(QStringLiteral("start"), QStringLiteral("The first day."),
                                   QStringLiteral("YYYY-MM-DD"),
                                   defaults.start.toString(Qt::ISODate));
    const QCommandLineOption seed(
        QStringLiteral("seed"),
        QStringLiteral("Seed of the data; the same seed gives the same data."), QStringLiteral("N"),
        QString::number(defaults.seed));
    parser.addOptions({kDbOption, days, lots, start, seed});
    const QString description = QStringLiteral(
        "Creates the application database as init-db does, then replaces its demo data set.");
    if (const auto exit = parse(parser, "demo-db", description, args))
        return *exit;

    server::DemoOptions options;
    bool daysOk = false, lotsOk = false, seedOk = false;
    options.days = parser.value(days).toInt(&daysOk);
    options.lotsPerDay = parser.value(lots).toInt(&lotsOk);
    options.seed = parser.value(seed).toUInt(&seedOk);
    options.start = QDate::fromString(parser.value(start), Qt::ISODate);
    if (!daysOk || options.days < 0 || !lotsOk || options.lotsPerDay < 0) {
        fail("demo-db", QStringLiteral("--days and --lots-per-day take whole numbers from 0"));
        return host::BadUsage;
    }
    if (!seedOk) {
        fail("demo-db", QStringLiteral("--seed takes a whole number from 0 to 4294967295"));
        return host::BadUsage;
    }
    if (!options.start.isValid() || parser.value(start).size() != 10) {
        fail("demo-db", QStringLiteral("--start takes a date as YYYY-MM-DD"));
        return host::BadUsage;
    }
    if (const QString problem = server::demoOptionsProblem(options); !problem.isEmpty()) {
        fail("demo-db", problem);
        return host::BadUsage;
    }
    int exitCode = 0;
    const std::optional<QString> path = databaseFile(parser, "demo-db", true, &exitCode);
    if (!path)
        return exitCode;
    return guarded("demo-db", [&] {
        QElapsedTimer timer;
        timer.start();
        const server::DemoSummary summary = server::writeDemoData(*path, options);
        std::printf("Demo database %s: %d companies, %d lots, %lld heads, %d days from %s "
                    "(seed %u) in %.1f s.\n",
                    qPrintable(*path), summary.companies, summary.lots, summary.heads, options.days,
                    qPrintable(options.start.toString(Qt::ISODate)), options.seed,
                    timer.elapsed() / 1000.0);
        return int(host::Success);
    });
}

struct ScriptStatement
{
    QString text;
    int line; // where the statement starts, from 1
};

// Splits a script at a ';' that ends a line. An anonymous block (BEGIN or DECLARE ... END;)
// stays whole, nested blocks included; leading blank and comment lines and SQL*Plus "/" lines
// are skipped.
QList<ScriptStatement> splitStatements(const QString &script)
{
    static const QRegularExpression blockStart(QStringLiteral(R"(^(BEGIN|DECLARE)\b)"),
                                               QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression begin(QStringLiteral(R"(\bBEGIN\b)"),
                                          QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression blockEnd(
        QStringLiteral(R"(^END(\s+(?!IF\b|LOOP\b|CASE\b)\w+)?\s*;$)"),
        QRegularExpression::CaseInsensitiveOption);
    QList<ScriptStatement> statements;
    QStringList lines;
    int startLine = 0;
    bool inBlock = false;
    int depth = 0;
    const auto finish = [&](bool dropSemicolon) {
        QString text = lines.join(QLatin1Char('\n')).trimmed();
        if (dropSemicolon && text.endsWith(QLatin1Char(';')))
            text.chop(1);
        statements.append({text, startLine});
        lines.clear();
    };

    const QStringList scriptLines = script.split(QLatin1Char('\n'));
    for (int n = 0; n < scriptLines.size(); ++n) {
        const QString line = QString(scriptLines[n]).remove(QLatin1Char('\r'));
        const QString trimmed = line.trimmed();
        if (lines.isEmpty()) {
            if (trimmed.isEmpty() || trimmed == QLatin1String("/") ||
                trimmed.startsWith(QLatin1String("--")))
                continue;
            startLine = n + 1;
            inBlock = blockStart.match(trimmed).hasMatch();
            depth = 0;
        }
        lines << line;
        if (inBlock) {
            depth += int(trimmed.count(begin));
            if (blockEnd.match(trimmed).hasMatch() && --depth <= 0)
                finish(false);
        } else if (trimmed.endsWith(QLatin1Char(';'))) {
            finish(true);
        }
    }
    if (!lines.isEmpty())
        finish(!inBlock);
    return statements;
}

int runSql(const QString &path, const QString &user, const QString &script)
{
    server::registerRoutines();
    dbe::Session &session = dbe::Session::defaultSession();
    QStringList params = server::connectionParams(
        dbe::isPostgresUrl(path) ? path : QStringLiteral("sqlite:") + path);
    params << QStringLiteral("USER NAME=") + user;
    const dbe::Handle handle = session.open(params);
    // The session closes the connection on every path.
    const std::unique_ptr<void, std::function<void(void *)>> closer(
        handle, [&session](void *h) { session.close(h); });
    dbe::Connection &connection = session.connection(handle);

    QTextStream out(stdout);
    bool firstResult = true;
    connection.begin();
    for (const ScriptStatement &statement : splitStatements(script)) {
        try {
            const dbe::Result result = connection.execute(statement.text, {});
            if (!result.columns.empty()) {
                if (!firstResult)
                    out << '\n';
                host::writeCsv(result, out);
                firstResult = false;
            }
        } catch (const std::exception &e) {
            out.flush();
            connection.rollback();
            fail(
                "sql",
                QStringLiteral("line %1: %2").arg(statement.line).arg(QString::fromUtf8(e.what())));
            fail("sql", QStringLiteral("nothing was changed"));
            return host::Failure;
        }
    }
    connection.commit();
    return host::Success;
}

int sql(const QStringList &args)
{
    const auto app = ensureApplication();
    QCommandLineParser parser;
    const QCommandLineOption file(QStringLiteral("file"), QStringLiteral("The script to run."),
                                  QStringLiteral("FILE"));
    const QCommandLineOption execute(QStringLiteral("execute"),
                                     QStringLiteral("The statements to run."),
                                     QStringLiteral("TEXT"));
    const QCommandLineOption user(QStringLiteral("user"), QStringLiteral("The database user."),
                                  QStringLiteral("NAME"), QLatin1String(server::kDemoUser));
    parser.addOptions({kDbOption, file, execute, user});
    const QString description = QStringLiteral(
        "Runs statements in the module's SQL, separated by a ';' at the end of a line "
        "(anonymous BEGIN ... END; blocks allowed), in one transaction: a failure changes "
        "nothing. Row sets are printed as CSV.");
    if (const auto exit = parse(parser, "sql", description, args))
        return *exit;
    if (parser.isSet(file) == parser.isSet(execute)) {
        fail("sql", QStringLiteral("give either --file or --execute"));
        return host::BadUsage;
    }
    int exitCode = 0;
    const std::optional<QString> path = databaseFile(parser, "sql", false, &exitCode);
    if (!path)
        return exitCode;

    QString script = parser.value(execute);
    if (parser.isSet(file)) {
        QFile input(parser.value(file));
        if (!input.open(QIODevice::ReadOnly)) {
            fail("sql",
                 QStringLiteral("cannot read '%1': %2").arg(input.fileName(), input.errorString()));
            return host::Failure;
        }
        script = QString::fromUtf8(input.readAll());
    }
    return guarded("sql", [&] { return runSql(*path, parser.value(user), script); });
}

} // namespace

ZORVA_HOST_COMMAND(initDb, "init-db", "Create the application database (idempotent)", initDb);
ZORVA_HOST_COMMAND(demoDb, "demo-db", "Create the database and write the demo data set", demoDb);
ZORVA_HOST_COMMAND(sql, "sql", "Run SQL in the module's dialect; rows as CSV", sql);
