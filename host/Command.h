#pragma once

// zorva-host's commands. Each command lives in its own file and registers itself here.
#include <QStringList>
#include <functional>
#include <vector>

namespace host {

enum ExitCode { Success = 0, Failure = 1, BadUsage = 2 };

struct Command
{
    const char *name;
    const char *summary;
    // argv without the program and command names; returns the exit code.
    std::function<int(const QStringList &args)> run;
};

// Called from a static object in each command's file.
bool registerCommand(Command command);
const std::vector<Command> &commands();
const Command *findCommand(const QString &name); // nullptr for an unknown name

} // namespace host

#define ZORVA_HOST_COMMAND(ident, name, summary, fn)                                               \
    static const bool ident##_registered = host::registerCommand({name, summary, fn})
