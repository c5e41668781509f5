// Creating the application database file.
#include "ErrorMessages.h"
#include "Password.h"
#include "Schema.h"
#include "Server.h"
#include "Sqlite.h"
#include "Tables.h"
#include "postgres/Postgres.h"

#include "dbe/Session.h"

#include <QFileInfo>
#include <QScopeGuard>
#include <stdexcept>

namespace server {

// Stores a new hash of the role password when the environment gives one.
static void storeRolePassword(sqlite3 *db)
{
    // An unset variable and an empty one both read as empty here, and either way the hash already
    // in the table stays as it is.
    const QByteArray secret = qgetenv(kRolePasswordVariable);
    if (secret.isEmpty())
        return;
    // The salt is new on each call and the iteration count is stored beside the hash, so a later
    // check can repeat the calculation even after `kIterations` changes. The UPDATE changes
    // nothing if the ZORVA_USER row is missing, which is why `initDatabase` runs the schema script
    // first.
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

// Throws only when the file's version is above `kVersion`; an equal or older one passes, and so
// does a new file, whose `user_version` is 0.
void refuseNewerSchema(sqlite3 *db, const QString &database)
{
    Statement version(db, "PRAGMA user_version");
    version.step();
    if (version.columnInt(0) > schema::kVersion)
        throw std::runtime_error(
            schema::newerVersionMessage(database, version.columnInt(0)).toStdString());
}

// The password entry is added whenever the variable is set, even to an empty value. `copyDatabase`
// builds the parameters of both its databases here, so source and target get the same password.
QStringList connectionParams(const QString &database)
{
    QStringList params{QStringLiteral("SERVER NAME=") + database};
    if (qEnvironmentVariableIsSet("ZORVA_PASSWORD"))
        params << QStringLiteral("PASSWORD=") + qEnvironmentVariable("ZORVA_PASSWORD");
    return params;
}

namespace {

bool tableExists(sqlite3 *db, const QString &name)
{
    Statement exists(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1");
    exists.bind(1, name);
    return exists.step();
}

QStringList columnsOf(sqlite3 *db, const QString &table)
{
    QStringList names;
    Statement info(db, QStringLiteral("PRAGMA table_info(%1)").arg(table).toUtf8().constData());
    while (info.step())
        names << info.columnText(1).toUpper();
    return names;
}

// Rebuilds every table of an older schema in its new definition, keeping every row: a new table
// beside it, the rows copied (valid dates written in the stored form; what breaks a rule stays as
// it was, the checks being off for the copy), the old table dropped and the new one renamed. The
// indexes and triggers come with the schema afterwards.
void rebuildTables(sqlite3 *db)
{
    // This setting belongs to the connection and no rollback restores it, so the guard switches
    // the checks back on even when a step throws. The guard calls `sqlite3_exec` directly because
    // an exception must not leave a destructor. Run this function only inside a transaction:
    // tables are dropped one by one, and only a rollback brings them back.
    execSql(db, "PRAGMA ignore_check_constraints = ON");
    const auto checksOn = qScopeGuard([db] {
        sqlite3_exec(db, "PRAGMA ignore_check_constraints = OFF", nullptr, nullptr, nullptr);
    });
    for (const schema::Table &table : schema::tables()) {
        const QString name = table.sqliteName();
        if (!tableExists(db, name))
            continue;
        const QString rebuilt = name + QStringLiteral("__NOVA");
        execSql(db, QStringLiteral("DROP TABLE IF EXISTS %1").arg(rebuilt).toUtf8().constData());
        execSql(db, schema::sqliteCreateTable(table, rebuilt).toUtf8().constData());
        const QStringList old = columnsOf(db, name);
        QStringList columns, values;
        for (const schema::Column &c : table.columns) {
            const QString column = QString::fromLatin1(c.name);
            // A column the old table lacks is left out of the INSERT and takes its default, or
            // NULL. An old column that the definition no longer lists is not carried over.
            if (!old.contains(column))
                continue;
            columns << column;
            if (c.kind == schema::Kind::Date || c.kind == schema::Kind::Timestamp) {
                // Each date column needs a rule in `sqliteRules`: with an empty condition the CASE
                // below would not parse.
                QString condition; // the date rule: a valid day and time
                for (const schema::Rule &rule : schema::sqliteRules(table)) {
                    if (rule.column == column)
                        condition = rule.condition;
                }
                // A date such as '2024-03-05' that meets the rule is stored as '2024-03-05
                // 00:00:00'; NULL stays NULL. Both arguments go into one `arg` call, so percent
                // signs inside the condition are not taken for place markers.
                values << QStringLiteral("CASE WHEN %1 THEN strftime('%Y-%m-%d %H:%M:%S', %2) "
                                         "ELSE %2 END")
                              .arg(condition, column);
            } else {
                values << column;
            }
        }
        execSql(db, QStringLiteral("INSERT INTO %1 (%2) SELECT %3 FROM %4")
                        .arg(rebuilt, columns.join(QStringLiteral(", ")),
                             values.join(QStringLiteral(", ")), name)
                        .toUtf8()
                        .constData());
        execSql(db, QStringLiteral("DROP TABLE %1").arg(name).toUtf8().constData());
        execSql(
            db,
            QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(rebuilt, name).toUtf8().constData());
    }
}

// A value as a line of the report shows it.
QString shown(const Statement &row, int column)
{
    switch (row.columnType(column)) {
    case SQLITE_NULL:
        return QStringLiteral("NULL");
    case SQLITE_INTEGER:
        return QString::number(row.columnInt(column));
    case SQLITE_FLOAT:
        // Seventeen significant digits tell any two doubles apart, at the price of showing 0.1 as
        // 0.10000000000000001.
        return QString::number(row.columnDouble(column), 'g', 17);
    case SQLITE_BLOB:
        return QStringLiteral("a blob of %1 bytes").arg(row.columnBlob(column).size());
    default:
        return QLatin1Char('\'') + row.columnText(column) + QLatin1Char('\'');
    }
}

// The rows that break a rule of their table, the first kReported of each rule named, the others
// counted.
QStringList rowsBreakingRules(sqlite3 *db)
{
    constexpr int kReported = 20;
    QStringList lines;
    for (const schema::Table &table : schema::tables()) {
        QStringList key = table.keyColumns();
        if (key.isEmpty())
            key << QStringLiteral("rowid");
        for (const schema::Rule &rule : schema::sqliteRules(table)) {
            // A condition that yields NULL is not reported, just as a CHECK constraint lets it
            // pass. The ruled column is result column 0 and the key columns follow from 1, hence
            // `k + 1` below.
            Statement rows(db, QStringLiteral("SELECT %1, %2 FROM %3 WHERE NOT (%4)")
                                   .arg(rule.column, key.join(QStringLiteral(", ")),
                                        table.sqliteName(), rule.condition)
                                   .toUtf8()
                                   .constData());
            int count = 0;
            while (rows.step()) {
                // Rows past the limit are still stepped through for the count: 23 bad rows give 20
                // lines and one saying 3 more.
                if (++count > kReported)
                    continue;
                QStringList keyText;
                for (int k = 0; k < key.size(); ++k)
                    keyText << QStringLiteral("%1=%2").arg(key[k], shown(rows, k + 1));
                lines << QStringLiteral("%1 (%2): %3 %4 breaks the rule %5")
                             .arg(table.qualifiedName(), keyText.join(QStringLiteral(", ")),
                                  rule.column, shown(rows, 0), rule.name);
            }
            if (count > kReported)
                lines << QStringLiteral("%1: %2 more rows break the rule %3")
                             .arg(table.qualifiedName())
                             .arg(count - kReported)
                             .arg(rule.name);
        }
    }
    return lines;
}

} // namespace

InitSummary initDatabase(const QString &database)
{
    if (dbe::isPostgresUrl(database))
        return postgres::initDatabase(database);
    // The prefix is seven characters long: "sqlite:dados.db" becomes "dados.db", and a plain path
    // is taken unchanged.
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
    InitSummary summary;
    try {
        // SQLite may put off reading a file until the first statement, so one that is not a
        // database can fail here rather than on opening.
        Statement version(db, "PRAGMA user_version");
        version.step();
        summary.previousVersion = int(version.columnInt(0));
    } catch (const std::exception &e) {
        throw std::runtime_error(QStringLiteral("cannot use '%1': %2")
                                     .arg(path, QString::fromUtf8(e.what()))
                                     .toStdString());
    }
    refuseNewerSchema(db, path);

    // Takes the write lock at once, so a competing writer is met here and not halfway through the
    // rebuild. It stands outside the `try` because a failure here leaves nothing to roll back.
    execSql(db, "BEGIN IMMEDIATE");
    try {
        // A new file also has version 0, so the first table must exist as well before anything is
        // rebuilt.
        const bool upgrade = summary.previousVersion < schema::kTablesVersion &&
                             tableExists(db, schema::tables().front().sqliteName());
        if (upgrade)
            rebuildTables(db);
        // After a rebuild the tables are already there, so the script has to tolerate existing
        // ones.
        execSql(db, schema::sqliteDatabase().toUtf8().constData());
        insertMessageRows(db);
        storeRolePassword(db);
        // The version is part of the transaction: a rollback restores the old number along with
        // the old tables.
        execSql(db, QByteArray("PRAGMA user_version = " + QByteArray::number(schema::kVersion))
                        .constData());
        // Rows that break a rule are reported and do not stop the upgrade.
        if (upgrade)
            summary.rowsBreakingRules = rowsBreakingRules(db);
        execSql(db, "COMMIT");
    } catch (const std::exception &e) {
        // The result is ignored so that the error thrown below is the one that caused the failure.
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw std::runtime_error(QStringLiteral("cannot create the schema in '%1': %2")
                                     .arg(path, QString::fromUtf8(e.what()))
                                     .toStdString());
    }
    return summary;
}

} // namespace server
