// zorva-host: the stand-in for the application that loads the module, plus the batch and admin
// commands. Without a command it opens the host window ("gui").
#include "Command.h"
#include "CommandLine.h"
#include "CommandModule.h"

#include <QCoreApplication>
#include <cstdio>
#include <optional>

static void printUsage(FILE *out)
{
    try {
        host::loadAllCommands();
    } catch (const std::exception &error) {
        std::fprintf(stderr, "zorva-host: %s\n", error.what());
    }
    std::fprintf(out, "Usage: zorva-host [COMMAND] [OPTIONS]\n\nCommands:\n");
    for (const auto &c : host::commands())
        std::fprintf(out, "  %-12s %s\n", c.name, c.summary);
    std::fprintf(out,
                 "\nWithout a command: gui. 'zorva-host COMMAND --help' describes a command.\n");
}

int main(int argc, char **argv)
{
    // Without TZ, the C library looks at /etc/localtime again for every local-time conversion,
    // and a report converts tens of thousands of dates; naming the file lets it read it once.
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
    if (command)
        return command->run(args);

    std::fprintf(stderr, "zorva-host: unknown command '%s'\n\n", qPrintable(name));
    printUsage(stderr);
    return host::BadUsage;
}
