// The host's admin commands: create the application database, write the demo data set, and run
// SQL in the module's dialect with rows printed as CSV.
#include "host/Command.h"
#include "host/CommandLine.h"
#include "host/Csv.h"
#include "host/HostSession.h"
#include "host/ProgressLine.h"
#include "host/SqlScript.h"
#include "platform/dbe/Connection.h"
#include "platform/dbe/Error.h"
#include "platform/dbe/Session.h"
#include "platform/io/InputFile.h"
#include "server/Schema.h"
#include "server/Server.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>

namespace {

using host::fail;

// The process's application object, made when the host has none yet.
std::unique_ptr<QCoreApplication> ensureApplication()
{
    // A null result means that an application object already exists and belongs to someone else;
    // it is no failure. Callers hold the pointer just for its lifetime and never dereference it,
    // so an object made here lives until the command returns.
    if (QCoreApplication::instance())
        return nullptr;
    host::quietQtMessages();
    // QCoreApplication keeps a reference to argc and the argv pointers for as long as it lives, so
    // these are static: locals would be gone once this function returns, while the application
    // still reads them.
    static int argc = 1;
    static char name[] = "zorva-host";
    static char *argv[] = {name, nullptr};
    return std::make_unique<QCoreApplication>(argc, argv);
}

const QCommandLineOption kDbOption(QStringLiteral("db"),
                                   QStringLiteral("The database: sqlite:PATH, a file path, or "
                                                  "postgresql://[USER@]HOST[:PORT]/NAME."),
                                   QStringLiteral("DB"));

// The SQLite file (or PostgreSQL URL) that a database option names. Prints the problem and
// returns nothing when there is none.
std::optional<QString> databaseFile(const QCommandLineParser &parser,
                                    const QCommandLineOption &option, const char *command,
                                    bool mayCreate, int *exitCode)
{
    *exitCode = host::BadUsage;
    // The exit code is set ahead of the checks it belongs to: BadUsage while the arguments are
    // wrong, Failure once the state of the disk is at issue. It still holds Failure when a path is
    // returned, so a caller may read it just when the result is empty. An option given with an
    // empty value counts as missing.
    if (!parser.isSet(option) || parser.value(option).isEmpty()) {
        fail(command, QStringLiteral("--%1 is required").arg(option.names().first()));
        return std::nullopt;
    }
    *exitCode = host::Failure;
    const QString db = parser.value(option);
    // URLs are sorted out first, since everything below treats the text as a path on this machine.
    // No existence check is possible for them here, so mayCreate plays no part.
    if (dbe::isPostgresUrl(db)) {
        if (const QString problem = host::databaseArgumentProblem(db); !problem.isEmpty()) {
            *exitCode = host::BadUsage;
            fail(command, problem);
            return std::nullopt;
        }
        return db; // the server says whether the database exists
    }
    // The result is dereferenced without a test, so sqliteFile must give a value for every name
    // that isPostgresUrl turns down.
    const QString path = *host::sqliteFile(db);
    if (path.isEmpty()) {
        *exitCode = host::BadUsage;
        fail(command, QStringLiteral("--%1 names no file").arg(option.names().first()));
        return std::nullopt;
    }
    const QFileInfo file(path);
    // A link whose target is gone counts as not existing in QFileInfo, so it passes this test and
    // is judged by the mayCreate check below.
    if (file.exists() && !file.isFile()) { // links followed
        fail(command, file.isDir()
                          ? QStringLiteral("'%1' is a folder, not a database file").arg(path)
                          : QStringLiteral("'%1' is not a database file: it is no regular file "
                                           "(a device, a FIFO or a socket)")
                                .arg(path));
        return std::nullopt;
    }
    // init-db and demo-db pass mayCreate as true; sql and copy-db pass false, so a mistyped path
    // ends here with a message before anything tries to open it.
    if (!mayCreate && !file.exists()) {
        fail(
            command,
            QStringLiteral("database file '%1' does not exist (create it with init-db)").arg(path));
        return std::nullopt;
    }
    // The path goes back as sqliteFile gave it. runSql and copyDb put "sqlite:" in front again
    // where a server name is needed, while initDatabase and writeDemoData take it as it is.
    return path;
}

// Runs `body`, reporting a failure as exit code 1.
int guarded(const char *command, const std::function<int()> &body)
{
    // The body's own return value passes through, so a body can also print a problem itself and
    // return a failure code without throwing, as sql does when readScript returns nothing.
    try {
        return body();
    } catch (const std::exception &e) {
        fail(command, host::failureText(e));
        return host::Failure;
    }
}

// The most a script may hold: far beyond any script a person writes, and read whole into
// memory.
constexpr qint64 kMaxScriptBytes = qint64(64) << 20;

// The script of --file as text, or nothing after printing why it cannot be run: not a regular
// file, over the limit, not valid UTF-8 (told with the line and the byte of the first bad byte)
// unless read as Latin-1.
std::optional<QString> readScript(const QString &path, bool latin1)
{
    QByteArray bytes;
    try {
        bytes = io::readRegularFile(path, kMaxScriptBytes);
    } catch (const io::ReadError &e) {
        fail("sql", e.message());
        return std::nullopt;
    }
    // Latin-1 gives every byte value a character, so there is nothing to validate and the UTF-8
    // check is skipped.
    if (latin1)
        return QString::fromLatin1(bytes);
    if (const auto bad = host::firstInvalidUtf8(bytes)) {
        // The offset counts from 0, as it also indexes the bytes. The cast to uchar matters where
        // char is signed: the byte 0xE9 would otherwise be a negative number instead of being
        // printed as e9.
        fail("sql",
             QStringLiteral("'%1' is not valid UTF-8: line %2, byte offset %3 (0x%4) starts no "
                            "character; nothing was run. Save the script as UTF-8, or "
                            "give --encoding latin1 for a Latin-1 script")
                 .arg(path)
                 .arg(bad->line)
                 .arg(bad->offset)
                 .arg(uchar(bytes[bad->offset]), 2, 16, QLatin1Char('0')));
        return std::nullopt;
    }
    QString script = QString::fromUtf8(bytes);
    if (script.startsWith(QChar(0xFEFF))) // the mark some editors put first
        script.remove(0, 1);
    return script;
}

// An existing file is accepted as well as a missing one, because running the command again
// completes the database. Exceptions from initDatabase become exit code 1 through guarded.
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
    if (const auto exit = host::parseCommandLine(parser, "init-db", description, args))
        return *exit;
    int exitCode = 0;
    const std::optional<QString> path = databaseFile(parser, kDbOption, "init-db", true, &exitCode);
    if (!path)
        return exitCode;
    return guarded("init-db", [&] {
        const server::InitSummary summary = server::initDatabase(*path);
        const QString shown = dbe::redactedServerName(*path);
        // The upgrade line needs an older version above 0: with kVersion at 5, a previous version
        // of 3 prints "from version 3 to 5", while 0 or 5 prints just the line that the database
        // is ready.
        if (summary.previousVersion > 0 && summary.previousVersion < server::schema::kVersion)
            std::printf("Database %s: schema upgraded from version %d to %d, every row kept.\n",
                        qPrintable(shown), summary.previousVersion, server::schema::kVersion);
        // Rows that break a rule are reported through fail, yet the command still ends with
        // Success: the database is usable and the rows were kept. A script that tests the exit
        // code alone will not notice them.
        for (const QString &line : summary.rowsBreakingRules)
            fail("init-db", line);
        if (!summary.rowsBreakingRules.isEmpty())
            fail("init-db", QStringLiteral("the rows above break a rule of the new schema and were "
                                           "kept as they were; correct them, since a change to "
                                           "such a row, or its copy to another database, is "
                                           "refused until it keeps the rule"));
        std::printf("Database %s is ready.\n", qPrintable(shown));
        return int(host::Success);
    });
}

int demoDb(const QStringList &args)
{
    const auto app = ensureApplication();
    // A default-constructed DemoOptions supplies the default text of each option, so an option
    // left out goes through the same parsing and checks below as one that was typed, and the help
    // shows the values really used.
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
    if (const auto exit = host::parseCommandLine(parser, "demo-db", description, args))
        return *exit;

    server::DemoOptions options;
    bool daysOk = false, lotsOk = false, seedOk = false;
    // The conversions give 0 on failure, which is also a valid count, so the flags are what tell
    // "abc" from "0". A number too large for the type clears its flag too.
    options.days = parser.value(days).toInt(&daysOk);
    options.lotsPerDay = parser.value(lots).toInt(&lotsOk);
    options.seed = parser.value(seed).toUInt(&seedOk);
    options.start = QDate::fromString(parser.value(start), Qt::ISODate);
    // Zero is accepted for both counts. The upper limits are left to demoOptionsProblem, which
    // runs after these checks and so sees numbers that were really parsed.
    if (!daysOk || options.days < 0 || !lotsOk || options.lotsPerDay < 0) {
        fail("demo-db", QStringLiteral("--days and --lots-per-day take whole numbers from 0"));
        return host::BadUsage;
    }
    // toUInt refuses a minus sign and values beyond 32 bits, so both -1 and 4294967296 end here.
    if (!seedOk) {
        fail("demo-db", QStringLiteral("--seed takes a whole number from 0 to 4294967295"));
        return host::BadUsage;
    }
    // Qt's ISO parsing accepts a date followed by more text: "2026-03-10T08:00" gives a valid
    // date. The length test refuses it, since it has 16 characters and YYYY-MM-DD has 10.
    if (!options.start.isValid() || parser.value(start).size() != 10) {
        fail("demo-db", QStringLiteral("--start takes a date as YYYY-MM-DD"));
        return host::BadUsage;
    }
    if (const QString problem = server::demoOptionsProblem(options); !problem.isEmpty()) {
        fail("demo-db", problem);
        return host::BadUsage;
    }
    int exitCode = 0;
    const std::optional<QString> path = databaseFile(parser, kDbOption, "demo-db", true, &exitCode);
    if (!path)
        return exitCode;
    return guarded("demo-db", [&] {
        QElapsedTimer timer;
        timer.start();
        const server::DemoSummary summary = server::writeDemoData(*path, options);
        std::printf("Demo database %s: %d companies, %d lots, %lld heads, %d days from %s "
                    "(seed %u) in %.1f s.\n",
                    qPrintable(dbe::redactedServerName(*path)), summary.companies, summary.lots,
                    summary.heads, options.days, qPrintable(options.start.toString(Qt::ISODate)),
                    options.seed, timer.elapsed() / 1000.0);
        return int(host::Success);
    });
}

// A failure in the words of the command: a lock names the lock and how long the command waited.
QString failureText(const std::exception &error, const QElapsedTimer &waited)
{
    // The kind of failure is recognised by the wording of the message, as the exception's type
    // does not tell it here. If a driver words it differently, the text is passed on without the
    // explanation. The caller must restart the timer just before the step that may wait, or the
    // seconds told include earlier work.
    const QString text = host::failureText(error);
    const QString seconds = QString::number(waited.elapsed() / 1000.0, 'f', 1);
    if (text.contains(QLatin1String("database is locked")))
        return QStringLiteral("%1: another connection holds the database's write lock; gave up "
                              "after waiting %2 s for it")
            .arg(text, seconds);
    if (text.contains(QLatin1String("lock timeout"))) // PostgreSQL's lock_timeout
        return QStringLiteral("%1: another connection holds a lock this statement needs; gave up "
                              "after waiting %2 s for it")
            .arg(text, seconds);
    return text;
}

// Splits and checks the whole script before the database is opened, then runs it in one
// transaction and returns the exit code. Failures from beginning the transaction onwards go
// through abandon; an exception while opening the connection leaves this function and is reported
// by guarded in the caller.
int runSql(const QString &path, const QString &user, const QString &script)
{
    const QList<host::ScriptStatement> statements = host::splitScript(script);
    // The script runs in the command's one transaction; statements of its own that would end or
    // restart it are refused before anything runs.
    for (const host::ScriptStatement &statement : statements) {
        // The check reads the script alone, so a COMMIT in the last statement stops the run before
        // the first one. Without it, such a statement would make the earlier changes permanent and
        // a later failure could not undo them.
        if (const auto own = host::transactionStatement(statement)) {
            fail("sql", QStringLiteral("line %1: %2 is not allowed: the script runs in one "
                                       "transaction, committed when every statement has "
                                       "succeeded and rolled back when one fails")
                            .arg(own->line)
                            .arg(own->text));
            fail("sql", QStringLiteral("nothing was changed"));
            return host::Failure;
        }
    }
    // One statement that is not read-only makes the whole script a writing one: SELECT, UPDATE,
    // SELECT takes the write lock before the first SELECT. In SQLite a transaction that starts by
    // reading can be refused the lock later without any waiting. An empty script counts as
    // reading.
    const bool writes = std::any_of(statements.begin(), statements.end(),
                                    [](const auto &s) { return !host::readsOnly(s); });

    server::registerRoutines();
    dbe::Session &session = dbe::Session::defaultSession();
    QStringList params = server::connectionParams(
        dbe::isPostgresUrl(path) ? path : QStringLiteral("sqlite:") + path);
    params << QStringLiteral("USER NAME=") + user;
    // From here the connection must be closed on each way out, including exceptions. The
    // unique_ptr does that through its deleter, which it skips for a null handle.
    const dbe::Handle handle = session.open(params);
    // The session closes the connection on every path.
    const std::unique_ptr<void, std::function<void(void *)>> closer(
        handle, [&session](void *h) { session.close(h); });
    // The reference stays usable until closer runs. closer is declared earlier and therefore
    // destroyed later than this reference and the lambda below that uses it.
    dbe::Connection &connection = session.connection(handle);

    // Ends the transaction after a failure; a failed rollback is told too, never in place of the
    // failure itself.
    const auto abandon = [&](const QString &failure) {
        // The failure is printed before the rollback is tried, so it is told whatever the rollback
        // does. The test for an open transaction is needed because beginning one may be the very
        // step that failed, or the database may have ended it already.
        fail("sql", failure);
        if (connection.inTransaction()) {
            try {
                connection.rollback();
            } catch (const std::exception &e) {
                fail(
                    "sql",
                    QStringLiteral("the rollback failed too: %1").arg(QString::fromUtf8(e.what())));
                return int(host::Failure);
            }
        }
        // Reached when the rollback succeeded or no transaction was open. After a failed rollback
        // the function has already returned, because this promise could not be made then.
        fail("sql", QStringLiteral("nothing was changed"));
        return int(host::Failure);
    };

    // One timer serves every step that may wait for a lock. It is restarted before each statement
    // and before the commit, so a message gives the wait of that step and not the run time of the
    // script.
    QElapsedTimer waited;
    waited.start();
    try {
        // A writing script takes the write lock first, so a second writer waits its turn.
        if (writes)
            connection.beginWrite();
        else
            connection.begin();
    } catch (const std::exception &e) {
        return abandon(failureText(e, waited));
    }

    QTextStream out(stdout);
    bool firstResult = true;
    for (const host::ScriptStatement &statement : statements) {
        waited.restart();
        try {
            const dbe::Result result = connection.execute(statement.text, {});
            if (!result.columns.empty()) {
                // The blank line goes between row sets, not before the first or after the last.
                // The test is on columns, so a statement that yields no row set leaves no gap in
                // the output.
                if (!firstResult)
                    out << '\n';
                host::writeCsv(result, out);
                firstResult = false;
            }
        } catch (const std::exception &e) {
            // Rows of earlier statements may still sit in the stream's buffer; flushing here puts
            // them out ahead of the failure message. They stay printed although the transaction is
            // rolled back.
            out.flush();
            return abandon(
                QStringLiteral("line %1: %2").arg(statement.line).arg(failureText(e, waited)));
        }
    }
    // The rows go out before the commit is known to succeed, so the exit code, and not the
    // presence of output, tells a caller whether the changes were kept.
    out.flush();
    waited.restart();
    try {
        connection.commit();
    } catch (const std::exception &e) {
        return abandon(QStringLiteral("cannot commit: %1").arg(failureText(e, waited)));
    }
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
    const QCommandLineOption user(
        QStringLiteral("user"),
        QStringLiteral("The database user (without it, the user a PostgreSQL URL names); a "
                       "URL's user and another one here are refused."),
        QStringLiteral("NAME"), QLatin1String(server::kDemoUser));
    const QCommandLineOption encoding(
        QStringLiteral("encoding"),
        QStringLiteral("The encoding of --file: utf-8 (the default) or latin1."),
        QStringLiteral("NAME"), QStringLiteral("utf-8"));
    parser.addOptions({kDbOption, file, execute, user, encoding});
    const QString description = QStringLiteral(
        "Runs statements in the module's SQL, separated by ';' (an anonymous BEGIN ... END; "
        "block is one statement), in one transaction: a failure changes nothing, and COMMIT, "
        "ROLLBACK, END and BEGIN TRANSACTION are refused. A script that writes takes the "
        "database's write lock before its first statement, waiting for another writer up to "
        "the busy timeout. Row sets are printed as CSV. A script file must be a regular file of "
        "at most 64 MB in UTF-8 (or Latin-1 with --encoding latin1); one that is not valid UTF-8 "
        "is refused before anything runs.");
    if (const auto exit = host::parseCommandLine(parser, "sql", description, args))
        return *exit;
    // Equal flags mean that both options were given or neither was; exactly one must be set. An
    // empty --execute text still counts as given and runs as a script without statements.
    if (parser.isSet(file) == parser.isSet(execute)) {
        fail("sql", QStringLiteral("give either --file or --execute"));
        return host::BadUsage;
    }
    // The name is checked even when --execute is used, though it affects just the reading of
    // --file. Lower-casing lets UTF-8 and Latin1 through as well.
    const QString encodingName = parser.value(encoding).toLower();
    const bool latin1 =
        encodingName == QLatin1String("latin1") || encodingName == QLatin1String("iso-8859-1");
    if (!latin1 && encodingName != QLatin1String("utf-8") &&
        encodingName != QLatin1String("utf8")) {
        fail("sql", QStringLiteral("--encoding takes utf-8 or latin1"));
        return host::BadUsage;
    }
    int exitCode = 0;
    const std::optional<QString> path = databaseFile(parser, kDbOption, "sql", false, &exitCode);
    if (!path)
        return exitCode;
    // parser.value gives the option's default when --user is absent, so isSet is what separates a
    // typed name from the default. The typed name, or a null string, goes in together with the
    // option's name; the last argument is the name to fall back on.
    const std::optional<QString> logOn = host::sessionUser(
        "sql", *path,
        {parser.isSet(user) ? parser.value(user) : QString(), QStringLiteral("--user")},
        parser.value(user));
    if (!logOn)
        return host::BadUsage;

    return guarded("sql", [&] {
        // With --file this is empty at first and is replaced below. The file is read before runSql
        // opens a connection, so an unreadable script never touches the database. readScript has
        // already printed its reason when it returns nothing.
        QString script = parser.value(execute);
        if (parser.isSet(file)) {
            const std::optional<QString> read = readScript(parser.value(file), latin1);
            if (!read)
                return int(host::Failure);
            script = *read;
        }
        return runSql(*path, *logOn, script);
    });
}

// The copy's progress line: the table, the rows and the time left.
QString copyProgressText(const server::CopyProgress &progress, qint64 elapsedMs)
{
    // The time left scales the elapsed time by the rows still to come: 2000 of 10000 rows in 10000
    // ms gives 10000 * 8000 / 2000 = 40000 ms. It needs at least one row, a full second, and a
    // total no smaller than the rows done, which rules out a division by zero and a negative time.
    QString text = QStringLiteral("%1 (table %2 of %3): %4 of %5 rows")
                       .arg(progress.table)
                       .arg(progress.tableNumber)
                       .arg(progress.tables)
                       .arg(progress.rows)
                       .arg(progress.totalRows);
    // A total of 0 would divide by zero, so the percentage is left out then. Integer division
    // rounds down: 1999 of 2000 rows shows 99%, and 100% appears no sooner than the last row.
    if (progress.totalRows > 0)
        text += QStringLiteral(", %1%").arg(progress.rows * 100 / progress.totalRows);
    // Time left at the pace so far, once there is a pace to go by.
    if (progress.rows > 0 && elapsedMs >= 1000 && progress.totalRows >= progress.rows)
        text += QStringLiteral(", %1 left")
                    .arg(host::durationText(
                        qint64(double(elapsedMs) * double(progress.totalRows - progress.rows) /
                               double(progress.rows))));
    return text;
}

int copyDb(const QStringList &args)
{
    const auto app = ensureApplication();
    QCommandLineParser parser;
    const QCommandLineOption from(
        QStringLiteral("from"),
        QStringLiteral("The database the plant's data comes from: sqlite:PATH, a file path, or "
                       "postgresql://[USER@]HOST[:PORT]/NAME."),
        QStringLiteral("DB"));
    const QCommandLineOption to(
        QStringLiteral("to"),
        QStringLiteral("The database it goes to, made by init-db and holding none of it yet."),
        QStringLiteral("DB"));
    parser.addOptions({from, to});
    const QString description = QStringLiteral(
        "Copies a plant's data (companies, towns, producers, lots, weighings, settlements, "
        "permissions) from one database to another, a desk's SQLite file to the plant's "
        "PostgreSQL server for instance. The source is read as it was at one moment, while "
        "desks go on saving to it; the target gets every row in one transaction, or, when "
        "anything fails (a row it refuses is named with its table, key and reason), none. Says "
        "how many rows each table got, and on a terminal shows its progress. Login roles are "
        "not copied: the users of the company permissions who have no login on the server are "
        "named, with the statements that make them one.");
    if (const auto exit = host::parseCommandLine(parser, "copy-db", description, args))
        return *exit;
    int exitCode = 0;
    // Source and target are checked by the same function, which names the option it was given in
    // its messages, so the user sees whether --from or --to was wrong. Neither may be created
    // here: a target has to exist already.
    const std::optional<QString> source = databaseFile(parser, from, "copy-db", false, &exitCode);
    if (!source)
        return exitCode;
    const std::optional<QString> target = databaseFile(parser, to, "copy-db", false, &exitCode);
    if (!target)
        return exitCode;
    const auto name = [](const QString &db) {
        return dbe::isPostgresUrl(db) ? db : QStringLiteral("sqlite:") + db;
    };
    // Files are compared by canonical path, so a link or a "../" spelling of the source is
    // recognised. canonicalFilePath is empty for a missing file, which would make two missing
    // files equal; databaseFile has already ensured that both exist. With a URL on either side the
    // texts are compared as written.
    const bool same =
        dbe::isPostgresUrl(*source) || dbe::isPostgresUrl(*target)
            ? *source == *target
            : QFileInfo(*source).canonicalFilePath() == QFileInfo(*target).canonicalFilePath();
    if (same) {
        fail("copy-db", QStringLiteral("--from and --to name the same database"));
        return host::BadUsage;
    }
    return guarded("copy-db", [&] {
        QElapsedTimer timer;
        timer.start();
        // Declared before the options because their callbacks hold references to it and it must
        // outlive them. Whatever prints a line of its own clears the progress line first, so the
        // two do not run together on a terminal.
        host::ProgressLine progressLine;
        server::CopyOptions options;
        options.copied = [&](const server::CopiedTable &table) {
            progressLine.clear();
            std::printf("%s: %lld rows\n", qPrintable(table.table), table.rows);
            // Standard output is usually buffered in blocks when it is not a terminal; the flush
            // lets a reader on a pipe see each table as soon as it is copied.
            std::fflush(stdout);
        };
        options.notice = [](const QString &text) { fail("copy-db", text); };
        // Started by the first progress report, not with the command, so preparation before it
        // does not slow the pace from which the time left is worked out. A fresh QElapsedTimer is
        // invalid until started, which is how the callback knows its first call.
        QElapsedTimer sinceFirstRow;
        if (progressLine.enabled()) {
            options.progress = [&](const server::CopyProgress &progress) {
                if (!sinceFirstRow.isValid())
                    sinceFirstRow.start();
                // A named step is shown at once, since it may be the last report for a while.
                // Plain row counts come far more often and are held back until due() allows
                // another.
                if (!progress.step.isEmpty())
                    progressLine.show(QStringLiteral("%1 rows written; %2...")
                                          .arg(progress.rows)
                                          .arg(progress.step));
                else if (progressLine.due())
                    progressLine.show(copyProgressText(progress, sinceFirstRow.elapsed()));
            };
        }
        server::CopySummary summary;
        // CopyFailed is caught here and not left to guarded because it also tells what became of
        // the target. Other exceptions pass on to guarded, which reports their text alone.
        try {
            summary = server::copyDatabase(name(*source), name(*target), options);
        } catch (const server::CopyFailed &e) {
            progressLine.clear();
            fail("copy-db", QString::fromUtf8(e.what()));
            // The promise that nothing was copied is made just for a target known to be as it was.
            // If the connection was lost during the commit, the outcome cannot be known from here,
            // so the message explains how to find out.
            if (e.target() == server::CopyFailed::Target::AsItWas)
                fail("copy-db", QStringLiteral("nothing was copied: the target database is as it "
                                               "was"));
            else
                fail("copy-db",
                     QStringLiteral("the commit was under way when the target was lost: once it "
                                    "can be reached, a target that copy-db refuses as holding a "
                                    "plant's data got the whole copy, one it does not refuse got "
                                    "nothing of it (copy again)"));
            return int(host::Failure);
        }
        progressLine.clear();
        const QString toShown = dbe::redactedServerName(name(*target));
        std::printf("Copied %lld rows of %d tables from %s to %s in %.1f s.\n", summary.rows,
                    int(summary.tables.size()), qPrintable(dbe::redactedServerName(name(*source))),
                    qPrintable(toShown), timer.elapsed() / 1000.0);
        // The rows are already committed at this point, so a failed maintenance step is reported
        // but the command still ends with Success. Returning a failure would invite a second copy
        // into a target that already holds the data.
        if (!summary.maintenanceFailure.isEmpty())
            fail("copy-db",
                 QStringLiteral("every row is in and committed; only the maintenance after the "
                                "copy failed: %1. The server's autovacuum makes up for it within "
                                "minutes; to have it at once, run VACUUM ANALYZE on the database")
                     .arg(summary.maintenanceFailure));
        // Missing logins do not change the exit code either. The statements are printed one to a
        // line, indented, so that they can be pasted into a database session.
        if (!summary.missingLogins.empty()) {
            QStringList users;
            for (const server::MissingLogin &login : summary.missingLogins)
                users << login.user;
            std::printf("Login roles are not copied: %s cannot use the module on %s yet. As a "
                        "role that may create roles, on that database:\n",
                        qPrintable(users.join(QStringLiteral(", "))), qPrintable(toShown));
            for (const server::MissingLogin &login : summary.missingLogins)
                std::printf("  %s\n", qPrintable(login.statement));
            std::printf("then give each a password with psql's \\password, and put it in the "
                        "person's ~/.pgpass.\n");
        }
        return int(host::Success);
    });
}

} // namespace

// The command names repeat the literals that each function passes to parseCommandLine,
// databaseFile and fail; renaming a command means changing them together, or its messages will
// carry the old name. The functions have internal linkage, so they have to be registered in this
// same file.
ZORVA_HOST_COMMAND(copyDb, "copy-db",
                   "Copy a plant's data to another database (a desk to the server)", copyDb);
ZORVA_HOST_COMMAND(initDb, "init-db", "Create the application database (idempotent)", initDb);
ZORVA_HOST_COMMAND(demoDb, "demo-db", "Create the database and write the demo data set", demoDb);
ZORVA_HOST_COMMAND(sql, "sql", "Run SQL in the module's dialect; rows as CSV", sql);
