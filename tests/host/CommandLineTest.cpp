// What every zorva-host command does the same way: help, bad usage, file names, quiet output.
#include "HostProcess.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using namespace hosttest;

// No display at all: help must not need one.
const QStringList kNoDisplay = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};

TEST(HostCommandLine, EveryHelpNamesItsCommandAndSucceeds)
{
    for (const char *command : {"gui", "init-db", "demo-db", "sql", "origin-map"}) {
        for (const char *option : {"--help", "--help-all", "-h"}) {
            const Outcome run = zorvaHost({command, option}, kNoDisplay);
            EXPECT_EQ(run.exitCode, 0) << command << " " << option << ": " << run.err.toStdString();
            EXPECT_TRUE(run.out.startsWith(
                QStringLiteral("Usage: zorva-host %1 [options]\n").arg(QLatin1String(command))))
                << command << " " << option << ": " << run.out.toStdString();
            EXPECT_EQ(run.err, QString()) << command << " " << option;
        }
    }
    for (const char *option : {"--help", "--help-all"}) {
        const Outcome run = zorvaHost({option}, kNoDisplay);
        EXPECT_EQ(run.exitCode, 0) << option;
        EXPECT_TRUE(run.out.startsWith("Usage: zorva-host [COMMAND]")) << run.out.toStdString();
        // Built in or from the commands module, every command is listed.
        for (const char *command : {"gui", "init-db", "demo-db", "sql", "origin-map"})
            EXPECT_TRUE(run.out.contains(QStringLiteral("\n  %1 ").arg(QLatin1String(command))))
                << option << " lists " << command;
    }
}

TEST(HostCommandLine, BadUsageExitsTwo)
{
    const QString raw = QStringLiteral("r\\351.pdf"); // printf turns it into the byte 0xE9
    const struct
    {
        const char *name;
        QString shellArgs; // after the executable, as sh reads them
        const char *message;
    } cases[] = {
        {"origin-map without a database",
         "origin-map --db '' --company 1 --from 2026-01-01 --to 2026-01-01 --output m.pdf",
         "--db is required"},
        {"origin-map with a prefix only",
         "origin-map --db sqlite: --company 1 --from 2026-01-01 --to 2026-01-01 --output m.pdf",
         "--db names no file"},
        {"gui without a database", "gui --db ''", "no database: give --db, or SERVER NAME"},
        {"a file name that is not UTF-8",
         "origin-map --db x.db --company 1 --from 2026-01-01 --to 2026-01-01 --output \"$(printf "
         "'" +
             raw + "')\"",
         "argument 11 is not valid UTF-8"},
        {"an unexpected argument", "origin-map stray", "unexpected argument 'stray'"},
    };
    for (const auto &c : cases) {
        QProcess process;
        process.setProcessEnvironment(environmentWith(kNoDisplay));
        process.start("/bin/sh", {"-c", "exec \"$0\" " + c.shellArgs, zorvaHostPath()});
        const Outcome run = finished(process);
        EXPECT_EQ(run.exitCode, 2) << c.name << ": " << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(QLatin1String(c.message)))
            << c.name << ": " << run.err.toStdString();
    }
}

// A PostgreSQL URL that names its own user logs that user on, whatever else is said: every
// command that takes --db and --user refuses two different users, naming both, before it
// connects. The same user in both, or the URL's alone, goes on (here to a server that is not
// there).
TEST(HostCommandLine, TwoDifferentUsersAreRefused)
{
    const QString url = QStringLiteral("postgresql://postgres@/zorva?host=/nonexistent");
    const QStringList period = {"--company", "1",          "--from",   "2026-01-01",
                                "--to",      "2026-01-31", "--output", "m.pdf"};
    const struct
    {
        QStringList args;
        int exitCode;
    } cases[] = {
        {QStringList{"gui", "--db", url, "--user", "ZORVA"}, 2},
        {QStringList{"sql", "--db", url, "--user", "ZORVA", "--execute", "SELECT 1 FROM DUAL"}, 2},
        {QStringList{"origin-map", "--db", url, "--user", "ZORVA"} + period, 2},
        {QStringList{"sql", "--db",
                     QStringLiteral("postgresql:///zorva?host=/nonexistent&user=postgres"),
                     "--user", "ZORVA", "--execute", "SELECT 1 FROM DUAL"},
         2},
        {QStringList{"sql", "--db", url, "--user", "POSTGRES", "--execute", "SELECT 1 FROM DUAL"},
         1},
        {QStringList{"origin-map", "--db", url} + period, 1},
    };
    for (const auto &c : cases) {
        const Outcome run = zorvaHost(c.args, kNoDisplay);
        const std::string what = c.args.join(' ').toStdString() + ": " + run.err.toStdString();
        EXPECT_EQ(run.exitCode, c.exitCode) << what;
        if (c.exitCode == 2) {
            EXPECT_TRUE(run.err.contains(QLatin1String("'postgres'")) &&
                        run.err.contains(QLatin1String("--user names 'ZORVA'")))
                << what;
        } else {
            EXPECT_TRUE(run.err.contains(QLatin1String("/nonexistent"))) << what;
        }
    }
}

// A batch run without a display and without a runtime folder prints nothing of Qt's own.
TEST(HostCommandLine, BatchCommandsPrintOnlyTheirOwnMessages)
{
    QTemporaryDir dir;
    const QString db = dir.filePath("plant.db");
    QStringList environment = kNoDisplay;
    environment << "XDG_RUNTIME_DIR";
    const Outcome made = zorvaHost(
        {"demo-db", "--db", db, "--days", "1", "--lots-per-day", "2", "--start", "2026-01-01"},
        environment);
    ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
    EXPECT_EQ(made.err, QString());
    const Outcome run =
        zorvaHost({"origin-map", "--db", db, "--company", "1", "--from", "2026-01-01", "--to",
                   "2026-01-01", "--output", dir.filePath("m.pdf")},
                  environment);
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.err, QString());
    EXPECT_TRUE(QFileInfo(dir.filePath("m.pdf")).size() > 0);
}

} // namespace
