#include "data/DataModule_Library.h"

#include "data/Configuration.h"
#include "data/ModuleSettings.h"
#include "platform/dbe/Error.h"
#include "platform/dbe/Query.h"
#include "platform/ui/ControlTextLocalizer.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace {

// The parameter list a log-on of the module's own starts with, until the first DBSync replaces
// it. Server, user and password come from the configuration, never from the code.
QStringList initialParams(const data::Configuration &configuration)
{
    return {
        QStringLiteral("SERVER NAME=") + configuration.serverName,
        QStringLiteral("NET PROTOCOL=TNS"),
        QStringLiteral("OPEN MODE=READ/WRITE"),
        QStringLiteral("SCHEMA CACHE SIZE=8"),
        QStringLiteral("LANGDRIVER=BLLT1PT0"),
        QStringLiteral("SQLQRYMODE=SERVER"),
        QStringLiteral("SQLPASSTHRU MODE=SHARED AUTOCOMMIT"),
        QStringLiteral("SCHEMA CACHE TIME=-1"),
        QStringLiteral("MAX ROWS=-1"),
        QStringLiteral("BATCH COUNT=200"),
        QStringLiteral("ENABLE SCHEMA CACHE=FALSE"),
        QStringLiteral("SCHEMA CACHE DIR="),
        QStringLiteral("ENABLE BCD=FALSE"),
        QStringLiteral("ENABLE INTEGERS=FALSE"),
        QStringLiteral("LIST SYNONYMS=NONE"),
        QStringLiteral("ROWSET SIZE=20"),
        QStringLiteral("BLOBS TO CACHE=6144"),
        QStringLiteral("BLOB SIZE=8192"),
        QStringLiteral("USER NAME=") + configuration.userName,
        QStringLiteral("PASSWORD=") + configuration.password,
        QStringLiteral("DEFAULT COMPANY=1"),
    };
}

// The role statement carries the password as a quoted identifier, the only form the statement
// accepts. A double quote or a control character could end the identifier early, so such a
// password is refused; the refusal does not repeat it.
QString setRoleStatement(const QString &rolePassword)
{
    for (const QChar c : rolePassword)
        if (c == QLatin1Char('"') || c.category() == QChar::Other_Control)
            throw dbe::Error(QStringLiteral(
                "The role password in the configuration holds a character it may not hold"));
    return QStringLiteral("SET ROLE ZORVA_USER IDENTIFIED BY \"%1\"").arg(rolePassword);
}

// Runs the role statement; a failure text that repeats the statement has the password masked.
void enableRole(dbe::Query &query, const QString &rolePassword)
{
    query.setSql(setRoleStatement(rolePassword));
    try {
        query.exec();
    } catch (const dbe::Error &error) {
        QString message = error.message();
        if (!rolePassword.isEmpty() && message.contains(rolePassword))
            throw dbe::Error(message.replace(rolePassword, QStringLiteral("***")));
        throw;
    }
}

} // namespace

TDataModule_Library::TDataModule_Library(QObject *parent) : QObject(parent)
{
    setObjectName(QStringLiteral("DataModule_Library"));

    siLangDispatcher_Main = new ui::LanguageDispatcher(
        {QStringLiteral("Portuguese"), QStringLiteral("Spanish"), QStringLiteral("English")}, this);
    siLangDispatcher_Main->setObjectName(QStringLiteral("siLangDispatcher_Main"));

    Database1 = new dbe::Database(this);
    Database1->setObjectName(QStringLiteral("Database1"));
    Database1->setDatabaseName(QLatin1String(Alias));
    Database1->setDriverName(QStringLiteral("ORACLE"));
    // The configuration serves only a log-on of the module's own, which may never come: a file
    // that cannot be used fails that log-on, not the module's start.
    QString configurationError;
    try {
        Database1->setParams(initialParams(data::loadConfiguration()));
    } catch (const data::ConfigurationError &error) {
        configurationError = error.message();
        Database1->setParams(initialParams({}));
    }
    Database1->beforeConnect = [configurationError,
                                params = Database1->params()](dbe::Database &database) {
        if (!configurationError.isEmpty() && database.params() == params)
            throw data::ConfigurationError(configurationError);
    };
    Database1->afterConnect = [this](dbe::Database &database) { Database1AfterConnect(&database); };

    cxLocalizer = new ui::ControlTextLocalizer(this);
    cxLocalizer->setObjectName(QStringLiteral("cxLocalizer"));

    DataModuleCreate(this);
}

TDataModule_Library::~TDataModule_Library()
{
    if (ui::ControlTextLocalizer::current() == cxLocalizer)
        ui::ControlTextLocalizer::setCurrent(nullptr);
    // Database1, a child, releases an adopted handle without closing the host's connection.
}

void TDataModule_Library::Database1AfterConnect(QObject *)
{
    dbe::Query query; // one query for the three statements, freed on every path
    query.setDatabaseName(QLatin1String(Alias));

    enableRole(query, data::loadConfiguration().rolePassword);

    query.setSql(QStringLiteral("BEGIN ZORVA.SET_NLS_PARAMETERS; END;"));
    query.exec();

    double empresa = 1;
    if (!module::textToFloat(Database1->param(QStringLiteral("DEFAULT COMPANY")), empresa))
        empresa = 1;
    query.setSql(QStringLiteral("BEGIN ZORVA.PKG_ZORVA.SET_EMPRESA(:empresa); END;"));
    query.paramByName(QStringLiteral("empresa")).setAsFloat(empresa);
    query.exec();
}

void TDataModule_Library::DataModuleCreate(QObject *)
{
    // The file lies beside the host's executable.
    const QString fileName =
        QCoreApplication::applicationDirPath() + QStringLiteral("/traducaodevexpress.ini");
    if (!QFileInfo::exists(fileName))
        return; // the controls keep their built-in texts
    if (!cxLocalizer->loadFromFile(fileName))
        return; // an unreadable file counts as none
    cxLocalizer->setLanguageIndex(1);
    cxLocalizer->setActive(true);
    ui::ControlTextLocalizer::setCurrent(cxLocalizer);
}

void TDataModule_Library::SetEmpresa(double codigo_empresa)
{
    dbe::Query query;
    query.setDatabaseName(QLatin1String(Alias));
    query.setSql(QStringLiteral("BEGIN ZORVA.PKG_ZORVA.SET_EMPRESA(:empresa); END;"));
    query.paramByName(QStringLiteral("empresa")).setAsFloat(codigo_empresa);
    query.exec();
}
