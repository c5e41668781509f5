// The registry of zorva-host's commands.
#include "host/Command.h"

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

const Command *findCommand(const QString &name)
{
    for (const Command &command : registry())
        if (name == QLatin1String(command.name))
            return &command;
    return nullptr;
}

} // namespace host
