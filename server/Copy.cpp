// Copying a plant's data from one database to another (copy-db): a desk's SQLite file to the
// plant's PostgreSQL server, or back.
#include "Inserter.h"
#include "Schema.h"
#include "Server.h"
#include "Tables.h"

#include "dbe/Connection.h"
#include "dbe/Error.h"
#include "dbe/Session.h"

#include <stdexcept>

namespace server {

namespace {

// The schema version of a database the engine has open.
qint64 schemaVersion(dbe::Connection &connection)
{
    const bool postgres = connection.backendName() == QLatin1String("PostgreSQL");
    const dbe::Result result = connection.execute(
        postgres ? QStringLiteral("SELECT CASE WHEN to_regclass('zorva.versao_esquema') IS NULL "
                                  "THEN 0 ELSE (SELECT coalesce(max(versao), 0) FROM "
                                  "zorva.versao_esquema) END AS versao")
                 : QStringLiteral("PRAGMA user_version"),
        {});
    return result.rows.empty() ? 0 : result.rows[0][0].toLongLong();
}

QString shown(const dbe::Value &value)
{
    if (value.isNull())
        return QStringLiteral("NULL");
    if (value.typeId() == QMetaType::QString)
        return QLatin1Char('\'') + value.toString() + QLatin1Char('\'');
    if (value.typeId() == QMetaType::QDateTime)
        return value.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    return value.toString();
}

// The row's key as the refusal names it: "CEP='78635-000-1'", or its place in the table.
QString keyOf(const schema::Table &table, const std::vector<dbe::Value> &row, qint64 place)
{
    const QStringList columns = table.columnNames();
    QStringList parts;
    for (const QString &key : table.keyColumns())
        parts << key + QLatin1Char('=') + shown(row[size_t(columns.indexOf(key))]);
    return parts.isEmpty() ? QStringLiteral("row %1").arg(place) : parts.join(QStringLiteral(", "));
}

// Writes the rows of a batch the target refused one at a time, to find the one it refuses;
// throws naming it.
[[noreturn]] void refuseRow(dbe::Connection &target, const schema::Table &table,
                            const std::vector<std::vector<dbe::Value>> &rows, qint64 firstPlace,
                            const dbe::Error &batchFailure)
{
    Inserter single(target, table.qualifiedName(), table.columnNames(), 1);
    for (size_t k = 0; k < rows.size(); ++k) {
        try {
            single.row(rows[k]);
        } catch (const dbe::Error &e) {
            throw std::runtime_error(QStringLiteral("%1, %2: %3")
                                         .arg(table.qualifiedName(),
                                              keyOf(table, rows[k], firstPlace + qint64(k)),
                                              e.message())
                                         .toStdString());
        }
    }
    throw std::runtime_error(
        QStringLiteral("%1: %2").arg(table.qualifiedName(), batchFailure.message()).toStdString());
}

qint64 copyTable(dbe::Connection &source, dbe::Connection &target, const schema::Table &table)
{
    const QStringList columns = table.columnNames();
    QStringList order = table.keyColumns();
    if (order.isEmpty())
        order = columns;
    std::unique_ptr<dbe::Cursor> rows =
        source.openCursor(QStringLiteral("SELECT %1 FROM %2 ORDER BY %3")
                              .arg(columns.join(QStringLiteral(", ")), table.qualifiedName(),
                                   order.join(QStringLiteral(", "))),
                          {});
    Inserter insert(target, table.qualifiedName(), columns);
    qint64 written = 0; // rows handed to the inserter
    qint64 batchStart = 0;
    std::vector<std::vector<dbe::Value>> page;
    bool more = true;
    while (more) {
        page.clear();
        more = rows->fetch(Inserter::kRowsPerStatement, page);
        for (const auto &row : page) {
            if (written % Inserter::kRowsPerStatement == 0)
                batchStart = written;
            ++written;
            try {
                insert.row(row);
            } catch (const dbe::Error &e) {
                refuseRow(target, table, insert.pendingRows(), batchStart + 1, e);
            }
        }
    }
    try {
        insert.flush();
    } catch (const dbe::Error &e) {
        refuseRow(target, table, insert.pendingRows(), batchStart + 1, e);
    }
    return written;
}

} // namespace

std::vector<CopiedTable> copyDatabase(const QString &from, const QString &to,
                                      const std::function<void(const CopiedTable &)> &copied)
{
    registerRoutines();
    dbe::Session session; // the tool's own connections
    const QString fromShown = dbe::redactedServerName(from);
    const QString toShown = dbe::redactedServerName(to);
    dbe::Connection &source = session.connection(session.open(connectionParams(from)));
    dbe::Connection &target = session.connection(session.open(connectionParams(to)));
    for (const auto &[connection, name] :
         {std::pair{&source, fromShown}, std::pair{&target, toShown}}) {
        const qint64 version = schemaVersion(*connection);
        if (version != schema::kVersion)
            throw std::runtime_error(
                QStringLiteral("'%1' has schema version %2, this program copies version %3: run "
                               "init-db on it first")
                    .arg(name)
                    .arg(version)
                    .arg(schema::kVersion)
                    .toStdString());
    }
    QStringList holding;
    for (const schema::Table &table : schema::tables()) {
        if (!table.plantData)
            continue;
        const qint64 rows =
            target.execute(QStringLiteral("SELECT count(*) FROM %1").arg(table.qualifiedName()), {})
                .rows[0][0]
                .toLongLong();
        if (rows > 0)
            holding << QStringLiteral("%1 (%2 rows)").arg(table.qualifiedName()).arg(rows);
    }
    if (!holding.isEmpty())
        throw std::runtime_error(QStringLiteral("'%1' holds a plant's data already: %2; copy to "
                                                "a database that init-db has just made")
                                     .arg(toShown, holding.join(QStringLiteral(", ")))
                                     .toStdString());

    std::vector<CopiedTable> summary;
    target.beginWrite();
    try {
        for (const schema::Table &table : schema::tables()) {
            if (!table.plantData)
                continue;
            summary.push_back({table.qualifiedName(), copyTable(source, target, table)});
            if (copied)
                copied(summary.back());
        }
        target.commit();
    } catch (...) {
        if (target.inTransaction())
            target.rollback();
        throw;
    }
    // Fresh statistics and visibility map, as after the demo data: the planner knows the rows.
    if (target.backendName() == QLatin1String("PostgreSQL"))
        target.execute(QStringLiteral("VACUUM ANALYZE"), {});
    return summary;
}

} // namespace server
