#pragma once

// The module's life and its entry points, as the plugin's exported routines call them. Tests and
// the host's batch commands link the module directly and call these.

#include "platform/dbe/Session.h"

namespace module {

// Start-up at load: the application object (and QApplication when the process has none), then,
// hidden and owned by it and in this order, F_PesquisaGlobal, F_PesquisaGlobal2,
// F_PesquisaGlobal5, F_PesquisaGlobal5Report, F_Erro and DataModule_Library; then the module's
// format settings. Opens no connection.
void startUp();

// Clears each shared reference and frees its object, in creation order. Report forms left from
// modeless calls stay with the application object.
void libExit();

// Unload: destroys the application object and whatever it still owns.
void unload();

// Adopts the host's connection and parameters, installs F_Erro as the exception handler and
// selects the language. Failures leave it; the window and the handler are in place by then.
// After libExit() it raises std::logic_error and changes nothing.
void DBSync(dbe::Handle handle);

// Opens a new origin map form. Modal: refused with a warning when the server and local clocks
// differ by more than three hours; the form is freed afterwards. Modeless: shown and left open,
// above the window active at the call and offset from the report form opened before it.
// After libExit() it raises std::logic_error and opens nothing.
void Ex_F_RMapaProcedencia(bool modal);

} // namespace module
