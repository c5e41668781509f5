// The registry of zorva-host's commands.
#include "host/Command.h"

#include <utility>

namespace host {

// A function-local static is built on first use, so a static object in another file can register
// its command before this file's own statics would have been set up.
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

static std::function<void()> &loader()
{
    static std::function<void()> load;
    return load;
}

void setCommandLoader(std::function<void()> load)
{
    loader() = std::move(load);
}

void loadAllCommands()
{
    // The loader is emptied before it runs, so a findCommand call made from inside it cannot start
    // it again. If it throws, it is gone all the same, and later calls do nothing.
    if (const std::function<void()> load = std::exchange(loader(), nullptr))
        load();
}

const Command *findCommand(const QString &name)
{
    // The second pass sees what the loader added. The pointer returned points into the registry's
    // vector, so a later registerCommand may invalidate it.
    for (int attempt = 0; attempt < 2; ++attempt) {
        for (const Command &command : registry())
            if (name == QLatin1String(command.name))
                return &command;
        loadAllCommands();
    }
    return nullptr;
}

} // namespace host
