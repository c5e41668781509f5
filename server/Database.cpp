// Creating the application database file.
#include "ErrorMessages.h"
#include "Password.h"
#include "Schema.h"
#include "Server.h"
#include "Sqlite.h"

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

void initDatabase(const QString &path)
{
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
        if (version.columnInt(0) > schema::kVersion)
            throw std::runtime_error(
                QStringLiteral("the database was made by a newer version (schema %1, this program "
                               "knows %2)")
                    .arg(version.columnInt(0))
                    .arg(schema::kVersion)
                    .toStdString());
    } catch (const std::exception &e) {
        throw std::runtime_error(QStringLiteral("cannot use '%1': %2")
                                     .arg(path, QString::fromUtf8(e.what()))
                                     .toStdString());
    }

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
