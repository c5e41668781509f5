#pragma once

// The module of zorva-host's commands that are not built into the program (the host window,
// init-db, demo-db, sql, the origin map's workbook): libzorva_host_commands.so in the folder of
// the platform libraries (<program folder>/../lib). The program itself needs only Qt's core
// module and the platform's core, so a batch run of the origin map starts without loading Qt's
// GUI, the PostgreSQL client or the spreadsheet writer; the module brings them when a command
// that needs them runs.

#include "host/Command.h"

#include <vector>

namespace dbe {
class Query;
}
namespace io {
class OutputFile;
}

namespace host {

// Loads the module, once, and adds its commands to the program's. Throws std::runtime_error
// when it cannot be loaded.
void loadCommandModule();

// The origin map's workbook of both queries, written whole into `out` (OriginMapWorkbook.h), by
// the module.
void writeOriginMapWorkbook(dbe::Query &lines, dbe::Query &rendering, io::OutputFile &out);

} // namespace host

// What the module exports, by these names: its commands, and the workbook's writer.
struct ZorvaHostCommands
{
    std::vector<host::Command> commands;
};
extern "C" {
using ZorvaHostCommandsFn = const ZorvaHostCommands *(*)();
using ZorvaWriteOriginMapWorkbookFn = void (*)(dbe::Query &lines, dbe::Query &rendering,
                                               io::OutputFile &out);
}
