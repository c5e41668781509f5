// Loading the commands module: found beside the platform libraries, its commands registered into
// the program's own registry.
#include "host/CommandModule.h"

#include <QFile>
#include <QFileInfo>
#include <dlfcn.h>
#include <stdexcept>

namespace host {

namespace {

void *module()
{
    // The initializer runs once, even with several threads calling. If it throws, the static stays
    // unset and the next call tries to load again.
    static void *handle = [] {
        // Resolving the link gives the real program file, so starting it through a symbolic link
        // elsewhere still finds the lib folder beside the program's own.
        const QString program = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
        const QString file =
            QFileInfo(program).absolutePath() + QStringLiteral("/../lib/libzorva_host_commands.so");
        // Never unloaded: its commands stay registered until the program ends.
        void *loaded = dlopen(QFile::encodeName(file).constData(), RTLD_NOW | RTLD_LOCAL);
        if (!loaded)
            throw std::runtime_error(std::string("cannot load the commands module: ") + dlerror());
        return loaded;
    }();
    return handle;
}

void *symbol(const char *name)
{
    void *found = dlsym(module(), name);
    if (!found)
        throw std::runtime_error(std::string("the commands module lacks ") + name);
    return found;
}

} // namespace

void loadCommandModule()
{
    static const bool loaded = [] {
        const auto list = reinterpret_cast<ZorvaHostCommandsFn>(symbol("zorvaHostCommands"));
        // Copies the module's commands into the program's registry, skipping names already there,
        // so a built-in command wins. findCommand runs any loader still set when a name is
        // missing; loadAllCommands empties it first, which keeps this from re-entering itself.
        for (const Command &command : list()->commands)
            if (!findCommand(QString::fromLatin1(command.name)))
                registerCommand(command);
        return true;
    }();
    (void)loaded;
}

void writeOriginMapWorkbook(dbe::Query &lines, dbe::Query &rendering, io::OutputFile &out)
{
    reinterpret_cast<ZorvaWriteOriginMapWorkbookFn>(symbol("zorvaWriteOriginMapWorkbook"))(
        lines, rendering, out);
}

} // namespace host
