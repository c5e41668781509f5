// What the commands module exports to zorva-host (CommandModule.h): the commands registered in
// the module, and the origin map's workbook.
#include "host/Command.h"
#include "host/CommandModule.h"
#include "host/OriginMapWorkbook.h"
#include "platform/xlsx/Workbook.h"

extern "C" __attribute__((visibility("default"))) const ZorvaHostCommands *zorvaHostCommands()
{
    static const ZorvaHostCommands all{host::commands()};
    return &all;
}

extern "C" __attribute__((visibility("default"))) void
zorvaWriteOriginMapWorkbook(dbe::Query &lines, dbe::Query &rendering, io::OutputFile &out)
{
    xlsx::Workbook book;
    host::buildOriginMapWorkbook(lines, rendering, book);
    book.save(out);
}
