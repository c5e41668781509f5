// The plugin's three exported routines and its load/unload blocks.
#include "module/plugin/Exports.h"

#include "module/Module.h"

#define ZORVA_EXPORT extern "C" __attribute__((visibility("default"))) ZORVA_EXPORT_CONVENTION

ZORVA_EXPORT void DBSync(void *, void *handle, void *)
{
    module::DBSync(handle);
}

ZORVA_EXPORT void Ex_F_RMapaProcedencia(void *, int modal)
{
    module::Ex_F_RMapaProcedencia((modal & 0xFF) != 0);
}

ZORVA_EXPORT void LibExit()
{
    module::libExit();
}

// Start-up runs once when the library is loaded; the application object goes at unload, taking
// the report forms left from modeless calls with it.
__attribute__((constructor)) static void loadModule()
{
    module::startUp();
}
__attribute__((destructor)) static void unloadModule()
{
    module::unload();
}
