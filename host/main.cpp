// zorva-host: the stand-in for the application that loads the module, plus the batch and admin
// commands. Without a command it opens the host window ("gui").
#include "Command.h"
#include "CommandLine.h"
#include "CommandModule.h"
#include "data/Configuration.h"

#include <QCoreApplication>
#include <cstdio>
#include <optional>

// The whole help of the program; the man page is made from it and from each command's help.
static void printUsage(FILE *out)
{
    try {
        host::loadAllCommands();
    } catch (const std::exception &error) {
        std::fprintf(stderr, "zorva-host: %s\n", error.what());
    }
    std::fprintf(out, "Usage: zorva-host [COMMAND] [OPTIONS]\n"
                      "The stand-in host of the origin map report module: its window loads the "
                      "module and opens the report; its batch and admin commands create the "
                      "database, run SQL and write the report without a window.\n\n"
                      "Commands:\n");
    for (const auto &c : host::commands())
        std::fprintf(out, "  %-12s %s\n", c.name, c.summary);
    std::fprintf(
        out,
        "\nWithout a command: gui. 'zorva-host COMMAND --help' describes a command.\n\n"
        "Exit status: 0 success, 1 failure, 2 bad usage.\n\n"
        "Environment:\n"
        "  ZORVA_PASSWORD       The database password (never on the command line).\n"
        "  PGPASSWORD, PGPASSFILE  On PostgreSQL, the password when ZORVA_PASSWORD is not set.\n"
        "  ZORVA_ROLE_PASSWORD  init-db, demo-db: the password of the role ZORVA_USER.\n"
        "  ZORVA_SERVER_NAME, ZORVA_USER_NAME  The database and user of the module's own "
        "log-on, and of gui without --db or --user; they override the configuration files.\n"
        "  ZORVA_PLUGIN         The module library to load instead of the one beside the "
        "host.\n"
        "  ZORVA_QT_MESSAGES    1: batch commands keep Qt's warnings, for diagnosis.\n\n"
        "Files:\n"
        "  ~/.config/zorva/module.ini  The user's configuration ($XDG_CONFIG_HOME/zorva when "
        "set): [database] SERVER NAME, USER NAME, PASSWORD, ROLE PASSWORD.\n"
        "  %s  The machine's configuration, for the entries the user's file lacks.\n"
        "  <folder of zorva-host>/traducaodevexpress.ini  Control texts of the date edits and "
        "grids.\n"
        "  <folder of zorva-host>/../lib/libRMapaProcedencia.so  The module the host window "
        "loads.\n",
        qPrintable(data::systemConfigurationPath()));
}

int main(int argc, char **argv)
{
    // Without TZ, the C library looks at /etc/localtime again for every local-time conversion
    // (the clocks, the print time; the database's dates are wall-clock values and need none);
    // naming the file lets it read it once.
    if (qEnvironmentVariableIsEmpty("TZ"))
        qputenv("TZ", ":/etc/localtime");

    // The commands not built in come from the commands module when one of them is asked for.
    host::setCommandLoader(host::loadCommandModule);

    const std::optional<QStringList> arguments = host::processArguments(argc, argv);
    if (!arguments)
        return host::BadUsage;
    QStringList args = *arguments;

    QString name = QStringLiteral("gui");
    static const QStringList helpOptions = {QStringLiteral("--help"), QStringLiteral("-h"),
                                            QStringLiteral("-?"), QStringLiteral("--help-all")};
    if (!args.isEmpty() && !args.first().startsWith('-'))
        name = args.takeFirst();
    else if (!args.isEmpty() && helpOptions.contains(args.first())) {
        printUsage(stdout);
        return host::Success;
    }

    const host::Command *command = nullptr;
    try {
        command = host::findCommand(name);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "zorva-host: %s\n", error.what());
        return host::Failure;
    }
    if (command) {
        // A failure a command did not catch itself, an allocation that failed included, still
        // ends the process with a message and exit 1, never an abort.
        try {
            return command->run(args);
        } catch (const std::exception &error) {
            std::fprintf(stderr, "zorva-host %s: %s\n", command->name,
                         qPrintable(host::failureText(error)));
            return host::Failure;
        }
    }

    std::fprintf(stderr, "zorva-host: unknown command '%s'\n\n", qPrintable(name));
    printUsage(stderr);
    return host::BadUsage;
}
