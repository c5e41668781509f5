#pragma once

// zorva-host's commands. Each command lives in its own file and registers itself here. The
// program holds the commands that must start fast; the others live in a module loaded when one
// of them is asked for (CommandModule.h), whose commands join these.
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
// nullptr for an unknown name; a name not registered yet makes the loader run first.
const Command *findCommand(const QString &name);

// What brings in the commands not built in; run once, when a command is not found or when all
// are listed.
void setCommandLoader(std::function<void()> loader);
void loadAllCommands();

} // namespace host

#define ZORVA_HOST_COMMAND(ident, name, summary, fn)                                               \
    static const bool ident##_registered = host::registerCommand({name, summary, fn})
