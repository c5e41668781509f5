#pragma once

// The module-wide references, one per shared window or object. A reference is cleared before
// its object is freed, so a null reference means "not there".

class TF_PesquisaGlobal;
class TF_PesquisaGlobal2;
class TF_PesquisaGlobal5;
class TF_PesquisaGlobal5Report;
class TF_Erro;
class TDataModule_Library;
class TF_RMapaProcedencia;
class TF_Preview;
class TF_RelatorioExportar;
class TF_Print_Form5;

namespace ui {
class Application;
}

extern TF_PesquisaGlobal *F_PesquisaGlobal;
extern TF_PesquisaGlobal2 *F_PesquisaGlobal2;
extern TF_PesquisaGlobal5 *F_PesquisaGlobal5;
extern TF_PesquisaGlobal5Report *F_PesquisaGlobal5Report;
extern TF_Erro *F_Erro;
extern TDataModule_Library *DataModule_Library;
extern TF_RMapaProcedencia *F_RMapaProcedencia; // the form of the latest report call
extern TF_Preview *F_Preview;
extern TF_RelatorioExportar *F_RelatorioExportar; // the export dialog while it exists
extern TF_Print_Form5 *F_Print_Form5;             // the export dialog's hidden report form template

namespace module {

// The module's own application object: owns the shared forms and every report form, holds the
// exception handler. Exists from start-up until unload; calling this outside that span is a
// programming error (asserted).
ui::Application &application();
bool hasApplication();

// Start-up hands the application object over, unload takes it back (nullptr); the object is
// theirs to create and destroy.
void setApplication(ui::Application *application);

} // namespace module
