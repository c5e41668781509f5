/*
 * Defines the module-wide pointers, all null until other code assigns them, and keeps the
 * application pointer private behind the three functions below.
 */
#include "data/ModuleGlobals.h"

#include <cassert>

TF_PesquisaGlobal *F_PesquisaGlobal = nullptr;
TF_PesquisaGlobal2 *F_PesquisaGlobal2 = nullptr;
TF_PesquisaGlobal5 *F_PesquisaGlobal5 = nullptr;
TF_PesquisaGlobal5Report *F_PesquisaGlobal5Report = nullptr;
TF_Erro *F_Erro = nullptr;
TDataModule_Library *DataModule_Library = nullptr;
TF_RMapaProcedencia *F_RMapaProcedencia = nullptr;
TF_Preview *F_Preview = nullptr;
TF_RelatorioExportar *F_RelatorioExportar = nullptr;
TF_Print_Form5 *F_Print_Form5 = nullptr;

namespace module {

namespace {
ui::Application *g_application = nullptr; // from start-up to unload
}

ui::Application &application()
{
    // The check vanishes under NDEBUG, so a caller that may run before start-up or after unload
    // must ask hasApplication() first.
    assert(g_application && "the module is not started");
    return *g_application;
}

bool hasApplication()
{
    return g_application != nullptr;
}

void setApplication(ui::Application *application)
{
    g_application = application;
}

} // namespace module
