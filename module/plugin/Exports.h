#pragma once

// The calling contract of libRMapaProcedencia.so, for hosts that load it with dlopen.
// Order: load, DBSync(handle) once or more, Ex_F_RMapaProcedencia as often as the user opens
// the report, LibExit, unload. After LibExit only unloading may follow.
//
// On 32-bit x86 the routines take their arguments in EAX, EDX and ECX (GCC's regparm(3));
// elsewhere they follow the platform's C convention. None returns a value. A failure inside a
// routine leaves it as a C++ exception derived from std::exception.

#if defined(__i386__)
#define ZORVA_EXPORT_CONVENTION __attribute__((regparm(3)))
#else
#define ZORVA_EXPORT_CONVENTION
#endif

extern "C" {

// unused1, unused3: ignored. handle: the host's open connection in the process's default
// database session (dbe::Handle); null makes the module log on by itself for the read.
using DBSyncFn = void(ZORVA_EXPORT_CONVENTION *)(void *unused1, void *handle, void *unused3);

// unused: ignored. modal: only the low byte counts; nonzero shows the report form modally.
using Ex_F_RMapaProcedenciaFn = void(ZORVA_EXPORT_CONVENTION *)(void *unused, int modal);

using LibExitFn = void(ZORVA_EXPORT_CONVENTION *)();
}
