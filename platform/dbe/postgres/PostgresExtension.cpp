// The names and hooks an application registers with the PostgreSQL driver.
#include "PostgresExtension.h"

#include "../Connection.h"
#include "../Error.h"
#include "../SqlRewrite.h"
#include "PostgresDialect.h"

#include <QHash>
#include <QSet>
#include <mutex>

namespace dbe::postgres {

namespace {

// Process-wide state behind the functions below, which take the one mutex before touching any of
// these containers. Registration calls fill it, and the lookups and the script builder read it
// back. Names are keyed by their parsed parts joined with dots, so a lookup matches whatever
// spelling parses to the same parts. The mutex is not recursive, so code holding it must not call
// another function here that locks.
struct Registry
{
    std::mutex mutex;
    QSet<QString> routines;              // dotted names, upper case
    QHash<QString, QString> tables;      // dotted name, upper case -> bare name, lower case
    QHash<QString, QString> definitions; // bare name -> column definitions
    QSet<QString> codeTables;            // dotted names, upper case
    std::vector<ConnectionHook> hooks;
};

// Built on the first call, which C++ makes thread-safe, so registration also works from static
// initializers in other source files.
Registry &registry()
{
    static Registry r;
    return r;
}

} // namespace

void registerRoutine(const QString &dottedName)
{
    std::lock_guard lock(registry().mutex);
    registry().routines.insert(namePartsOf(dottedName).join(QLatin1Char('.')));
}

bool isRegisteredRoutine(const QString &dottedName)
{
    std::lock_guard lock(registry().mutex);
    return registry().routines.contains(namePartsOf(dottedName).join(QLatin1Char('.')));
}

// Pure text mapping that needs no registration. PostgreSQL has no packages inside a schema, so a
// three-part name folds its last two parts together: A.B.C becomes a.b__c, while A.B becomes a.b.
QString functionName(const QString &dottedName)
{
    const QStringList parts = namePartsOf(dottedName);
    if (parts.size() == 3)
        return (parts[0] + QLatin1Char('.') + parts[1] + QStringLiteral("__") + parts[2]).toLower();
    return parts.join(QLatin1Char('.')).toLower();
}

void registerCodeTable(const QString &dottedName)
{
    std::lock_guard lock(registry().mutex);
    registry().codeTables.insert(namePartsOf(dottedName).join(QLatin1Char('.')));
}

bool isCodeTable(const QString &dottedName)
{
    std::lock_guard lock(registry().mutex);
    return registry().codeTables.contains(namePartsOf(dottedName).join(QLatin1Char('.')));
}

void registerSessionTable(const QString &dottedName, const QString &columns)
{
    const QStringList parts = namePartsOf(dottedName);
    const QString bare = parts.last().toLower();
    std::lock_guard lock(registry().mutex);
    const QString key = parts.join(QLatin1Char('.'));
    // Only the last part survives as the temporary table's name, so A.ITEMS and B.ITEMS would both
    // be items, and the second definition would replace the first. The check runs before either
    // insert, so a throw leaves the registry unchanged. Registering the same dotted name again
    // passes and replaces its columns.
    for (auto it = registry().tables.cbegin(); it != registry().tables.cend(); ++it) {
        if (it.value() == bare && it.key() != key)
            throw Error(QStringLiteral("session tables %1 and %2 would share the name %3")
                            .arg(it.key(), key, bare));
    }
    registry().tables.insert(key, bare);
    registry().definitions.insert(bare, columns);
}

// Returns an empty string for an unregistered name; otherwise the pg_temp prefix keeps a permanent
// table of the same name from being picked.
QString sessionTable(const QString &dottedName)
{
    std::lock_guard lock(registry().mutex);
    const QString bare = registry().tables.value(namePartsOf(dottedName).join(QLatin1Char('.')));
    return bare.isEmpty() ? QString() : QStringLiteral("pg_temp.") + bare;
}

// The statements that create every session table on a new connection (used by the driver).
QString sessionTablesSql()
{
    std::lock_guard lock(registry().mutex);
    QString sql;
    // QHash iterates in no defined order, so one table's column definitions must not depend on
    // another session table existing already.
    for (auto it = registry().definitions.cbegin(); it != registry().definitions.cend(); ++it) {
        // Granted to everybody: only this session sees it, and after SET ROLE the session acts
        // as another role that must still reach it.
        sql += QStringLiteral("CREATE TEMPORARY TABLE IF NOT EXISTS %1 (%2);\n"
                              "GRANT ALL ON TABLE pg_temp.%1 TO PUBLIC;\n")
                   .arg(it.key(), it.value());
    }
    return sql;
}

QStringList sessionTableNames()
{
    std::lock_guard lock(registry().mutex);
    QStringList names = registry().tables.keys();
    names.sort();
    return names;
}

QString supportSchemaMark()
{
    return QStringLiteral("%1.dbe_functions_1()").arg(QLatin1String(kFunctionSchema));
}

QString supportSchemaSql()
{
    const QString schema = QLatin1String(kFunctionSchema);
    // Order matters: the schema must exist before its functions, and the final GRANT covers only
    // functions that exist when it runs, so it follows the mark function too.
    return QStringLiteral("CREATE SCHEMA IF NOT EXISTS %1;\n"
                          "GRANT USAGE ON SCHEMA %1 TO PUBLIC;\n")
               .arg(schema) +
           supportFunctionsSql(schema) +
           QStringLiteral("CREATE OR REPLACE FUNCTION %1 RETURNS integer LANGUAGE sql IMMUTABLE "
                          "AS $$SELECT 1$$;\n"
                          "GRANT EXECUTE ON ALL FUNCTIONS IN SCHEMA %2 TO PUBLIC;\n")
               .arg(supportSchemaMark(), schema);
}

void addConnectionHook(ConnectionHook hook)
{
    std::lock_guard lock(registry().mutex);
    registry().hooks.push_back(std::move(hook));
}

std::vector<ConnectionHook> connectionHooks()
{
    // The caller gets a copy, so hooks can run after the lock is released and may themselves call
    // the registration functions without deadlocking.
    std::lock_guard lock(registry().mutex);
    return registry().hooks;
}

void runScript(Connection &connection, const QString &sql)
{
    connection.runServerScript(sql);
}

} // namespace dbe::postgres
