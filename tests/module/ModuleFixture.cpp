/*
 * Prepares and clears away what each module test runs on: a new database file, the environment
 * variables that lead the module to it, and on demand a host connection. DatabaseFixture comes
 * first and ModuleFixture starts the module on top of it; tearing down goes the other way, so the
 * module is unloaded while the host's session still exists. The helpers that touch the session
 * table work through the host's alias, and so need openHost to have been called.
 */
#include "ModuleFixture.h"

#include "data/ModuleSettings.h"
#include "module/Module.h"
#include "platform/dbe/sqlite/SqliteExtension.h"
#include "server/Server.h"

namespace moduletest {

namespace {

// The type of each QVariant decides how it is bound; types not listed go in as text.
void bind(dbe::Query &query, const QVariantMap &params)
{
    for (auto it = params.begin(); it != params.end(); ++it) {
        dbe::Param &param = query.paramByName(it.key());
        switch (it.value().typeId()) {
        // An invalid QVariant has this type and is bound as NULL; setSessionRows passes one for a
        // row without a value.
        case QMetaType::UnknownType:
            param.clear();
            break;
        case QMetaType::Double:
            param.setAsFloat(it.value().toDouble());
            break;
        case QMetaType::Int:
        case QMetaType::LongLong:
            param.setAsInteger(it.value().toLongLong());
            break;
        case QMetaType::QByteArray:
            param.setAsBlob(it.value().toByteArray());
            break;
        default:
            param.setAsString(it.value().toString());
        }
    }
}

} // namespace

void DatabaseFixture::SetUp()
{
    ASSERT_TRUE(dir.isValid());
    dbPath = dir.filePath(QStringLiteral("zorva.db"));
    // The module's configuration comes from the environment here, never from the user's file.
    qputenv("ZORVA_ROLE_PASSWORD", kRolePassword);
    qputenv("ZORVA_SERVER_NAME", dbPath.toUtf8());
    qputenv("ZORVA_USER_NAME", "ZORVA");
    qputenv("ZORVA_PASSWORD", "");
    server::initDatabase(dbPath);
    server::registerRoutines();
}

void DatabaseFixture::TearDown()
{
    // The clocks are reset after this because a test may have set lambdas that point into its
    // fixture.
    hostSession.reset();
    module::setLocalClock({});
    dbe::sqlite::setClock(nullptr);
}

host::HostSession &DatabaseFixture::openHost(int company, int language)
{
    host::SessionOptions options;
    options.database = dbPath;
    options.company = company;
    options.language = language;
    hostSession = std::make_unique<host::HostSession>(options);
    return *hostSession;
}

void DatabaseFixture::hostExec(const QString &sql, const QVariantMap &params)
{
    dbe::Query query;
    query.setDatabaseName(QLatin1String(host::HostSession::Alias));
    query.setSql(sql);
    bind(query, params);
    query.exec();
}

QStringList DatabaseFixture::hostSessionRows()
{
    dbe::Query query;
    query.setDatabaseName(QLatin1String(host::HostSession::Alias));
    query.setSql(QStringLiteral("SELECT NAME, C_VALUE FROM ZORVA.ZORVA_SESSION ORDER BY N_VALUE"));
    query.open();
    QStringList rows;
    for (query.first(); !query.eof(); query.next())
        rows << query.field(0).asString() + QLatin1Char('=') + query.field(1).asString();
    return rows;
}

void DatabaseFixture::setSessionRows(const QList<SessionRow> &rows)
{
    // Emptied first, so that the table holds exactly the given rows, or none for an empty list.
    hostExec(QStringLiteral("DELETE FROM ZORVA.ZORVA_SESSION"));
    for (const SessionRow &row : rows)
        hostExec(QStringLiteral("INSERT INTO ZORVA.ZORVA_SESSION (NAME, C_VALUE, N_VALUE) "
                                "VALUES (:name, :value, :position)"),
                 {{QStringLiteral("name"), row.name},
                  {QStringLiteral("value"), row.value ? QVariant(*row.value) : QVariant()},
                  {QStringLiteral("position"), row.position}});
}

void ModuleFixture::SetUp()
{
    DatabaseFixture::SetUp();
    module::startUp();
}

void ModuleFixture::TearDown()
{
    // Must come before the base's TearDown, which frees the host session whose handle the module
    // may have been given.
    module::unload();
    DatabaseFixture::TearDown();
}

} // namespace moduletest
