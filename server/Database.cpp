// Creating the application database file.
#include "ErrorMessages.h"
#include "Password.h"
#include "Schema.h"
#include "Server.h"
#include "Sqlite.h"
#include "postgres/Postgres.h"

#include "dbe/Session.h"

#include <QFileInfo>
#include <stdexcept>

namespace server {

// Stores a new hash of the role password when the environment gives one.
static void storeRolePassword(sqlite3 *db)
{
    const QByteArray secret = qgetenv(kRolePasswordVariable);
    if (secret.isEmpty())
        return;
    const QByteArray salt = password::newSalt();
    Statement update(db, "UPDATE ZORVA__PAPEL SET SAL = ?1, HASH_SENHA = ?2, ITERACOES = ?3"
                         " WHERE NOME = 'ZORVA_USER'");
    update.bind(1, salt)
        .bind(2, password::hash(secret, salt, password::kIterations))
        .bind(3, password::kIterations)
        .execute();
}

namespace schema {

QString newerVersionMessage(const QString &database, qint64 found)
{
    return QStringLiteral("cannot use '%1': the database was made by a newer version (schema %2, "
                          "this program knows %3)")
        .arg(dbe::redactedServerName(database))
        .arg(found)
        .arg(kVersion);
}

} // namespace schema

void refuseNewerSchema(sqlite3 *db, const QString &database)
{
    Statement version(db, "PRAGMA user_version");
    version.step();
    if (version.columnInt(0) > schema::kVersion)
        throw std::runtime_error(
            schema::newerVersionMessage(database, version.columnInt(0)).toStdString());
}

QStringList connectionParams(const QString &database)
{
    QStringList params{QStringLiteral("SERVER NAME=") + database};
    if (qEnvironmentVariableIsSet("ZORVA_PASSWORD"))
        params << QStringLiteral("PASSWORD=") + qEnvironmentVariable("ZORVA_PASSWORD");
    return params;
}

void initDatabase(const QString &database)
{
    if (dbe::isPostgresUrl(database))
        return postgres::initDatabase(database);
    const QString path = database.startsWith(QLatin1String("sqlite:"), Qt::CaseInsensitive)
                             ? database.mid(7)
                             : database;
    if (path.isEmpty())
        throw std::runtime_error("no database file given");
    if (QFileInfo(path).isDir())
        throw std::runtime_error(
            QStringLiteral("'%1' is a folder, not a database file").arg(path).toStdString());
    Connection connection(path, true);
    sqlite3 *db = connection.get();
    try {
        Statement version(db, "PRAGMA user_version");
        version.step();
    } catch (const std::exception &e) {
        throw std::runtime_error(QStringLiteral("cannot use '%1': %2")
                                     .arg(path, QString::fromUtf8(e.what()))
                                     .toStdString());
    }
    refuseNewerSchema(db, path);

    execSql(db, "BEGIN IMMEDIATE");
    try {
        execSql(db, schema::kDatabase);
        insertMessageRows(db);
        storeRolePassword(db);
        execSql(db, QByteArray("PRAGMA user_version = " + QByteArray::number(schema::kVersion))
                        .constData());
        execSql(db, "COMMIT");
    } catch (const std::exception &e) {
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw std::runtime_error(QStringLiteral("cannot create the schema in '%1': %2")
                                     .arg(path, QString::fromUtf8(e.what()))
                                     .toStdString());
    }
}

} // namespace server
