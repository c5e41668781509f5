// zorva-host: the stand-in for the application that loads the module, plus the batch and admin
// commands. Without a command it opens the host window ("gui").
#include "Command.h"

#include <QCoreApplication>
#include <cstdio>
#include <vector>

namespace host {

static std::vector<Command> &registry()
{
    static std::vector<Command> all;
    return all;
}

bool registerCommand(Command command)
{
    registry().push_back(std::move(command));
    return true;
}

const std::vector<Command> &commands()
{
    return registry();
}

} // namespace host

static void printUsage(FILE *out)
{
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

    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);

    QString name = QStringLiteral("gui");
    if (!args.isEmpty() && !args.first().startsWith('-'))
        name = args.takeFirst();
    else if (!args.isEmpty() && (args.first() == "--help" || args.first() == "-h")) {
        printUsage(stdout);
        return host::Success;
    }

    for (const auto &c : host::commands())
        if (name == QLatin1String(c.name))
            return c.run(args);

    std::fprintf(stderr, "zorva-host: unknown command '%s'\n\n", qPrintable(name));
    printUsage(stderr);
    return host::BadUsage;
}
