/*
 * Opens the host's database connection, prepares it for the module and loads the module's shared
 * library. One parameter list, built once from the options, serves the first connection, each
 * reconnection and the rows written for the module. Queries here find the connection through the
 * alias, so a handle must be adopted by the database component before the session is prepared on
 * it. The plugin wrapper resolves its routines while loading and runs the exit routine before
 * unloading.
 */
#include "host/HostSession.h"

#include "platform/dbe/Connection.h"
#include "platform/dbe/Error.h"
#include "platform/dbe/Query.h"
#include "platform/dbe/Secrets.h"
#include "platform/dbe/Session.h"

#include <QCoreApplication>
#include <QFile>
#include <dlfcn.h>
#include <stdexcept>

namespace host {

namespace {

const QString kPassword = QStringLiteral("PASSWORD");

// The part before the first '=', trimmed: "USER NAME=ana" gives "USER NAME". An entry without '='
// comes back whole.
QString nameOf(const QString &entry)
{
    return entry.section(QLatin1Char('='), 0, 0).trimmed();
}

QStringList connectionParams(const SessionOptions &options)
{
    QStringList params = {
        QStringLiteral("SERVER NAME=") + options.database,
        QStringLiteral("USER NAME=") + options.user,
        QStringLiteral("NET PROTOCOL=TNS"),
        QStringLiteral("OPEN MODE=READ/WRITE"),
        QStringLiteral("SQLPASSTHRU MODE=SHARED AUTOCOMMIT"),
    };
    // A variable that is set but empty still adds an entry, with an empty password.
    if (qEnvironmentVariableIsSet("ZORVA_PASSWORD"))
        params << kPassword + QLatin1Char('=') + qEnvironmentVariable("ZORVA_PASSWORD");
    return params;
}

} // namespace

QString databaseArgumentProblem(const QString &database)
{
    if (!dbe::isPostgresUrl(database) || !dbe::urlCarriesPassword(database))
        return {};
    return QStringLiteral("the URL holds a password, which the command line would show to every "
                          "user of this machine: give it in ZORVA_PASSWORD, PGPASSWORD or a "
                          "PGPASSFILE instead");
}

// The destructor does not run for an object whose constructor throws, so the catch block itself
// releases the component and closes the handle.
HostSession::HostSession(const SessionOptions &options)
    : m_options(options), m_params(connectionParams(options))
{
    if (const QString problem = databaseArgumentProblem(options.database); !problem.isEmpty())
        throw dbe::Error(problem);
    m_handle = dbe::Session::defaultSession().open(m_params);
    try {
        m_database = std::make_unique<dbe::Database>();
        m_database->setDatabaseName(QLatin1String(Alias));
        m_database->adoptHandle(m_handle);
        prepareSession();
    } catch (...) {
        m_database.reset();
        dbe::Session::defaultSession().close(m_handle);
        throw;
    }
}

void HostSession::prepareSession()
{
    dbe::Query query;
    query.setDatabaseName(QLatin1String(Alias));
    query.setSql(QStringLiteral("BEGIN ZORVA.PKG_ZORVA.SET_EMPRESA(:e); END;"));
    query.paramByName(QStringLiteral("e")).setAsFloat(m_options.company);
    query.exec();

    if (m_options.moduleRows)
        writeModuleRows();
}

QString HostSession::serverUser()
{
    dbe::Query query;
    query.setDatabaseName(QLatin1String(Alias));
    query.setSql(QStringLiteral("SELECT user \"USER\" FROM dual"));
    query.open();
    return query.fieldByName(QStringLiteral("USER")).asString();
}

bool HostSession::connectionLost()
{
    // Only a lost connection counts as true; other errors of the statement pass to the caller.
    try {
        dbe::Session::defaultSession().connection(m_handle).execute(
            QStringLiteral("SELECT 1 FROM DUAL"), {});
        return false;
    } catch (const dbe::ConnectionLost &) {
        return true;
    }
}

void HostSession::reconnect()
{
    dbe::Session &session = dbe::Session::defaultSession();
    // Opened before anything is changed, so a failure here leaves the old handle adopted and in
    // m_handle.
    const dbe::Handle fresh = session.open(m_params);
    const dbe::Handle lost = m_handle;
    m_database->close();
    m_database->adoptHandle(fresh);
    m_handle = fresh;
    try {
        prepareSession();
    } catch (...) {
        // Preparing failed: the component goes back to the old handle before the new one is
        // closed, so it never holds a closed handle.
        m_database->close();
        m_database->adoptHandle(lost);
        m_handle = lost;
        session.close(fresh);
        throw;
    }
    session.close(lost);
}

HostSession::~HostSession()
{
    m_database.reset(); // releases the handle
    dbe::Session::defaultSession().close(m_handle);
}

// Without moduleRows' skipped password the five fixed parameters come first, so LANGUAGE is row 6
// and DEFAULT COMPANY row 7, whether or not a password is set.
QStringList HostSession::moduleRows() const
{
    QStringList rows;
    for (const QString &entry : m_params)
        if (nameOf(entry).compare(kPassword, Qt::CaseInsensitive) != 0)
            rows << entry;
    rows << QStringLiteral("LANGUAGE=%1").arg(m_options.language)
         << QStringLiteral("DEFAULT COMPANY=%1").arg(m_options.company);
    return rows;
}

void HostSession::writeModuleRows()
{
    dbe::Query query;
    query.setDatabaseName(QLatin1String(Alias));
    query.setSql(QStringLiteral("INSERT INTO ZORVA.ZORVA_SESSION (NAME, C_VALUE, N_VALUE) "
                                "VALUES (:name, :value, :position)"));
    const QStringList rows = moduleRows();
    for (int i = 0; i < rows.size(); ++i) {
        query.paramByName(QStringLiteral("name"))
            .setAsString(QStringLiteral("*BDE*") + nameOf(rows[i]));
        // Everything after the first '=', so a value may hold '=' itself: "SERVER NAME=x?a=b"
        // gives "x?a=b".
        query.paramByName(QStringLiteral("value"))
            .setAsString(rows[i].section(QLatin1Char('='), 1));
        query.paramByName(QStringLiteral("position")).setAsInteger(i + 1);
        query.exec();
    }
}

ModulePlugin::ModulePlugin(const QString &path)
{
    // RTLD_NOW makes unresolved functions fail here instead of at a later call; RTLD_LOCAL keeps
    // the module's symbols from resolving those of libraries loaded afterwards.
    m_library = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!m_library)
        throw std::runtime_error(std::string("Cannot load the module: ") + dlerror());
    auto resolve = [this](const char *name) {
        void *symbol = dlsym(m_library, name);
        if (!symbol) {
            // The destructor will not run after this throw, so the library is closed here.
            dlclose(m_library);
            throw std::runtime_error(std::string("The module lacks the routine ") + name);
        }
        return symbol;
    };
    m_dbSync = reinterpret_cast<DBSyncFn>(resolve("DBSync"));
    m_exReport = reinterpret_cast<Ex_F_RMapaProcedenciaFn>(resolve("Ex_F_RMapaProcedencia"));
    m_libExit = reinterpret_cast<LibExitFn>(resolve("LibExit"));
}

ModulePlugin::~ModulePlugin()
{
    if (!m_exited)
        libExit();
    dlclose(m_library);
}

void ModulePlugin::libExit()
{
    // Set before the call, so the destructor does not run the routine again even if it throws.
    m_exited = true;
    m_libExit();
}

QString ModulePlugin::defaultPath()
{
    if (qEnvironmentVariableIsSet("ZORVA_PLUGIN"))
        return qEnvironmentVariable("ZORVA_PLUGIN");
    return QCoreApplication::applicationDirPath() +
           QStringLiteral("/../lib/libRMapaProcedencia.so");
}

} // namespace host
