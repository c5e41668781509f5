#pragma once

// What the host does around the module: its own connection in the process's default database
// session with the session's company and the parameter rows the module reads at DBSync, and
// the plugin loaded with dlopen.

#include "module/plugin/Exports.h"
#include "platform/dbe/Database.h"

#include <QString>
#include <QStringList>
#include <memory>

namespace host {

struct SessionOptions
{
    QString database; // SERVER NAME: a SQLite file or a PostgreSQL URL (without password)
    QString user = QStringLiteral("ZORVA"); // USER NAME
    int company = 1;                        // the session's current company, DEFAULT COMPANY
    int language = 1;                       // LANGUAGE: 1 Portuguese, 2 Spanish, 3 English
    bool moduleRows = true; // write the "*BDE*" rows at once (for a module's DBSync)
};

// What is wrong with a --db argument that names a PostgreSQL server (an empty text when
// nothing is): a password in the URL, in any spelling libpq reads as one ("ana:pw@",
// "password=", "pass%77ord=", "sslpassword="), which a command line shows to everybody on the
// machine.
QString databaseArgumentProblem(const QString &database);

// The host's connection. Opens it in the default session (the password, if any, comes from
// ZORVA_PASSWORD, or on PostgreSQL from PGPASSWORD or PGPASSFILE), sets the session's company
// and writes the "*BDE*" rows (unless the options say not to). Throws dbe::Error, also for a URL
// with a password in it.
class HostSession
{
public:
    explicit HostSession(const SessionOptions &options);
    ~HostSession(); // closes the connection

    HostSession(const HostSession &) = delete;
    HostSession &operator=(const HostSession &) = delete;

    dbe::Handle handle() const { return m_handle; }
    const SessionOptions &options() const { return m_options; }
    // The connection's parameter list (the password included; it never leaves the host).
    const QStringList &params() const { return m_params; }

    // The rows the module reads at DBSync: every parameter but the password, then LANGUAGE and
    // DEFAULT COMPANY, numbered from 1 in N_VALUE. Written again before each DBSync.
    QStringList moduleRows() const;
    void writeModuleRows();

    // The user the server has logged on, as the server spells it (a PostgreSQL URL's user,
    // not necessarily options().user). Asks the server.
    QString serverUser();

    // Whether the server has dropped the connection: asks it with a trivial statement.
    bool connectionLost();
    // Connects again with the same parameters and gives the new session what the first one got
    // (the company, the module's rows); the lost connection is closed once the new one stands.
    // The caller then hands the new handle to the module (DBSync). Throws dbe::Error, keeping
    // the lost connection, when the server cannot be reached.
    void reconnect();

    // The alias under which the host's own queries reach its connection.
    static constexpr const char *Alias = "Zorva_Host";

private:
    void prepareSession(); // the company and the module's rows, on the connection adopted

    SessionOptions m_options;
    QStringList m_params;
    dbe::Handle m_handle = nullptr;
    std::unique_ptr<dbe::Database> m_database; // the host's component on the handle
};

// libRMapaProcedencia.so, loaded with dlopen; unloaded on destruction (after LibExit if the
// owner called it). Throws std::runtime_error when the file or a routine is missing.
class ModulePlugin
{
public:
    explicit ModulePlugin(const QString &path);
    ~ModulePlugin();

    ModulePlugin(const ModulePlugin &) = delete;
    ModulePlugin &operator=(const ModulePlugin &) = delete;

    void dbSync(dbe::Handle handle) { m_dbSync(nullptr, handle, nullptr); }
    void showReport(bool modal) { m_exReport(nullptr, modal ? 1 : 0); }
    void libExit();

    // <folder of the executable>/../lib/libRMapaProcedencia.so, or ZORVA_PLUGIN when set.
    static QString defaultPath();

private:
    void *m_library = nullptr;
    DBSyncFn m_dbSync = nullptr;
    Ex_F_RMapaProcedenciaFn m_exReport = nullptr;
    LibExitFn m_libExit = nullptr;
    bool m_exited = false;
};

} // namespace host
