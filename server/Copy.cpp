// Copying a plant's data from one database to another (copy-db): a desk's SQLite file to the
// plant's PostgreSQL server, or back. The source is read in one read transaction (one moment of
// it, while desks go on saving), the target written by bulk loading in one transaction; after a
// failure the target is looked at again, so that what the copy says it left is what is there.
#include "Schema.h"
#include "Server.h"
#include "Tables.h"

#include "dbe/Connection.h"
#include "dbe/Error.h"
#include "dbe/Session.h"

#include <optional>

namespace server {

namespace {

// Rows read from the source and handed to the target at a time.
constexpr int kPage = 2000;

bool isPostgres(const dbe::Connection &connection)
{
    return connection.backendName() == QLatin1String("PostgreSQL");
}

// The schema version of a database the engine has open.
qint64 schemaVersion(dbe::Connection &connection)
{
    const dbe::Result result = connection.execute(
        isPostgres(connection)
            ? QStringLiteral("SELECT CASE WHEN to_regclass('zorva.versao_esquema') IS NULL "
                             "THEN 0 ELSE (SELECT coalesce(max(versao), 0) FROM "
                             "zorva.versao_esquema) END AS versao")
            : QStringLiteral("PRAGMA user_version"),
        {});
    return result.rows.empty() ? 0 : result.rows[0][0].toLongLong();
}

// The rows of each table of the plant's data.
std::vector<CopiedTable> plantRows(dbe::Connection &connection)
{
    std::vector<CopiedTable> counts;
    for (const schema::Table &table : schema::tables()) {
        if (table.plantData)
            counts.push_back(
                {table.qualifiedName(),
                 connection
                     .execute(QStringLiteral("SELECT count(*) FROM %1").arg(table.qualifiedName()),
                              {})
                     .rows[0][0]
                     .toLongLong()});
    }
    return counts;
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

// A table's rows in key order (all columns where it has no key), the order the copy writes
// them in and counts them by.
QString selectAll(const schema::Table &table)
{
    const QStringList columns = table.columnNames();
    const QStringList order = table.keyColumns().isEmpty() ? columns : table.keyColumns();
    return QStringLiteral("SELECT %1 FROM %2 ORDER BY %3")
        .arg(columns.join(QStringLiteral(", ")), table.qualifiedName(),
             order.join(QStringLiteral(", ")));
}

// The key of the row at `place` (from 1) of the table as the copy read it, from the same
// moment of the source: "CEP='78635-000-1'", or "row N" for a table without a key.
QString keyOfRow(dbe::Connection &source, const schema::Table &table, qint64 place)
{
    const QString fallback = QStringLiteral("row %1").arg(place);
    if (table.keyColumns().isEmpty())
        return fallback;
    try {
        std::unique_ptr<dbe::Cursor> rows = source.openCursor(selectAll(table), {});
        std::vector<std::vector<dbe::Value>> page;
        qint64 before = 0; // rows of the pages read before this one
        bool more = true;
        while (more) {
            page.clear();
            more = rows->fetch(kPage, page);
            if (place <= before + qint64(page.size())) {
                const std::vector<dbe::Value> &row = page[size_t(place - before - 1)];
                const QStringList columns = table.columnNames();
                QStringList parts;
                for (const QString &key : table.keyColumns())
                    parts << key + QLatin1Char('=') + shown(row[size_t(columns.indexOf(key))]);
                return parts.join(QStringLiteral(", "));
            }
            before += qint64(page.size());
        }
    } catch (const dbe::Error &) {
        // the source cannot tell it any more: the row's place says where it was
    }
    return fallback;
}

// On PostgreSQL, the indexes of a table that refuse nothing (neither unique nor a constraint's)
// and that the copying role may drop: dropped before its rows go in and made again after, each
// from all rows at once. Kept up row by row, they took half the time of a copy. Gives the
// statements that make them again.
QStringList dropLooseIndexes(dbe::Connection &target, const schema::Table &table)
{
    const dbe::Result indexes = target.execute(
        QStringLiteral("SELECT pg_get_indexdef(i.indexrelid) AS definicao, "
                       "i.indexrelid::regclass::text AS nome FROM pg_index i "
                       "JOIN pg_class c ON c.oid = i.indrelid "
                       "WHERE i.indrelid = to_regclass(:TABELA) AND NOT i.indisunique "
                       "AND NOT EXISTS (SELECT 1 FROM pg_constraint k WHERE k.conindid = "
                       "i.indexrelid) AND pg_has_role(c.relowner, 'MEMBER') ORDER BY 2"),
        {{QStringLiteral("TABELA"), table.qualifiedName().toLower()}});
    QStringList definitions;
    for (const std::vector<dbe::Value> &index : indexes.rows) {
        target.runServerScript(QStringLiteral("DROP INDEX %1").arg(index[1].toString()));
        definitions << index[0].toString();
    }
    return definitions;
}

// Writes every row of a table from the source to the target; `afterPage` hears of the rows
// written so far. Throws std::runtime_error naming the table (and the row the target refused).
qint64 copyTable(dbe::Connection &source, dbe::Connection &target, const schema::Table &table,
                 const QString &sourceShown, const std::function<void(qint64)> &afterPage)
{
    const QString name = table.qualifiedName();
    std::unique_ptr<dbe::Cursor> rows;
    std::unique_ptr<dbe::BulkLoad> load;
    qint64 written = 0;
    QStringList indexes;
    try {
        if (isPostgres(target))
            indexes = dropLooseIndexes(target, table);
        load = target.openBulkLoad(name, table.columnNames());
        std::vector<std::vector<dbe::Value>> page;
        bool more = true;
        while (more) {
            page.clear();
            try {
                if (!rows)
                    rows = source.openCursor(selectAll(table), {});
                more = rows->fetch(kPage, page);
            } catch (const dbe::Error &e) {
                throw std::runtime_error(QStringLiteral("%1: cannot read it from %2: %3")
                                             .arg(name, sourceShown, e.message())
                                             .toStdString());
            }
            for (const std::vector<dbe::Value> &row : page)
                load->row(row);
            written += qint64(page.size());
            afterPage(written);
        }
        load->finish();
        load.reset();
        for (const QString &index : indexes)
            target.runServerScript(index);
    } catch (const dbe::BulkLoadError &e) {
        load.reset();
        rows.reset();
        if (e.row() > 0)
            throw std::runtime_error(QStringLiteral("%1, %2: %3")
                                         .arg(name, keyOfRow(source, table, e.row()), e.message())
                                         .toStdString());
        throw std::runtime_error(QStringLiteral("%1: %2").arg(name, e.message()).toStdString());
    } catch (const dbe::Error &e) { // opening the load, the indexes
        throw std::runtime_error(QStringLiteral("%1: %2").arg(name, e.message()).toStdString());
    }
    return written;
}

// The users of the company permissions who cannot use the module on a PostgreSQL target yet:
// a user logs on as the role of their name in small letters, which must hold zorva_user.
std::vector<MissingLogin> missingLogins(dbe::Connection &target)
{
    const dbe::Result result = target.execute(
        QStringLiteral(
            "SELECT p.usuario AS usuario, quote_ident(lower(p.usuario)) AS papel, "
            "CASE WHEN r.rolname IS NULL THEN 0 ELSE 1 END AS existe, "
            "CASE WHEN r.rolcanlogin THEN 1 ELSE 0 END AS entra, "
            "CASE WHEN r.rolname IS NOT NULL AND pg_has_role(r.oid, 'zorva_user', 'MEMBER') "
            "THEN 1 ELSE 0 END AS membro "
            "FROM (SELECT DISTINCT usuario FROM zorva.permissao_empresa) p "
            "LEFT JOIN pg_roles r ON r.rolname = lower(p.usuario) ORDER BY 1"),
        {});
    std::vector<MissingLogin> missing;
    for (const std::vector<dbe::Value> &row : result.rows) {
        const QString role = row[1].toString();
        const bool exists = row[2].toInt() == 1, login = row[3].toInt() == 1,
                   member = row[4].toInt() == 1;
        QStringList statements;
        if (!exists)
            statements << QStringLiteral("CREATE ROLE %1 LOGIN IN ROLE zorva_user;").arg(role);
        if (exists && !login)
            statements << QStringLiteral("ALTER ROLE %1 LOGIN;").arg(role);
        if (exists && !member)
            statements << QStringLiteral("GRANT zorva_user TO %1;").arg(role);
        if (!statements.isEmpty())
            missing.push_back({row[0].toString(), statements.join(QLatin1Char(' '))});
    }
    return missing;
}

// How far the copy got: what the target holds after a failure depends on it.
enum class Stage { Preparing, Copying, Committing };

// The rows of the plant's data a new connection finds in the target; nothing when it cannot
// be reached.
std::optional<qint64> rowsFoundIn(const QString &to)
{
    try {
        dbe::Session session;
        dbe::Connection &target = session.connection(session.open(connectionParams(to)));
        qint64 rows = 0;
        for (const CopiedTable &table : plantRows(target))
            rows += table.rows;
        return rows;
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

} // namespace

CopySummary copyDatabase(const QString &from, const QString &to, const CopyOptions &options)
{
    registerRoutines();
    dbe::Session session; // the tool's own connections
    const QString fromShown = dbe::redactedServerName(from);
    const QString toShown = dbe::redactedServerName(to);
    const auto moment = [&](CopyMoment at, const QString &table) {
        if (options.moment)
            options.moment(at, table);
    };

    CopyProgress progress;
    // The steps after the rows, for the progress line.
    const auto step = [&](const QString &now) {
        progress.step = now;
        if (options.progress)
            options.progress(progress);
    };
    CopySummary summary;
    Stage stage = Stage::Preparing;
    dbe::Handle targetHandle = nullptr;
    dbe::Connection *source = nullptr;
    try {
        source = &session.connection(session.open(connectionParams(from)));
        targetHandle = session.open(connectionParams(to));
        dbe::Connection &target = session.connection(targetHandle);
        for (const auto &[connection, name] :
             {std::pair{source, fromShown}, std::pair{&target, toShown}}) {
            const qint64 version = schemaVersion(*connection);
            if (version != schema::kVersion)
                throw std::runtime_error(
                    QStringLiteral("'%1' has schema version %2, this program copies version %3: "
                                   "run init-db on it first")
                        .arg(name)
                        .arg(version)
                        .arg(schema::kVersion)
                        .toStdString());
        }
        QStringList holding;
        for (const CopiedTable &table : plantRows(target)) {
            if (table.rows > 0)
                holding << QStringLiteral("%1 (%2 rows)").arg(table.table).arg(table.rows);
        }
        if (!holding.isEmpty())
            throw std::runtime_error(
                QStringLiteral("'%1' holds a plant's data already: %2; copy to a database that "
                               "init-db has just made")
                    .arg(toShown, holding.join(QStringLiteral(", ")))
                    .toStdString());

        // One moment of the source, however long the copy takes.
        source->beginRead();
        if (!isPostgres(*source) && options.notice) {
            const dbe::Result mode = source->execute(QStringLiteral("PRAGMA journal_mode"), {});
            if (!mode.rows.empty() &&
                mode.rows[0][0].toString().compare(QLatin1String("wal"), Qt::CaseInsensitive))
                options.notice(
                    QStringLiteral("'%1' is in rollback-journal mode: a desk that saves to it "
                                   "while the copy reads it waits for the copy, and gives up "
                                   "after 5 s; init-db on it switches it to write-ahead logging, "
                                   "which lets desks save meanwhile")
                        .arg(fromShown));
        }
        const std::vector<const schema::Table *> tables = [] {
            std::vector<const schema::Table *> plant;
            for (const schema::Table &table : schema::tables())
                if (table.plantData)
                    plant.push_back(&table);
            return plant;
        }();
        progress.tables = int(tables.size());
        if (options.progress) {
            for (const CopiedTable &table : plantRows(*source))
                progress.totalRows += table.rows;
        }

        moment(CopyMoment::BeforeRows, QString());
        target.beginWrite();
        stage = Stage::Copying;
        for (const schema::Table *table : tables) {
            ++progress.tableNumber;
            progress.table = table->qualifiedName();
            const qint64 before = progress.rows;
            const qint64 rows = copyTable(*source, target, *table, fromShown, [&](qint64 written) {
                progress.rows = before + written;
                if (options.progress)
                    options.progress(progress);
                moment(CopyMoment::InTable, progress.table);
            });
            summary.tables.push_back({table->qualifiedName(), rows});
            summary.rows += rows;
            if (options.copied)
                options.copied(summary.tables.back());
            moment(CopyMoment::BetweenTables, progress.table);
        }
        if (isPostgres(target)) {
            try {
                summary.missingLogins = missingLogins(target);
            } catch (const dbe::Error &) {
                // only advice: a target that cannot tell its roles gets none
            }
        }
        moment(CopyMoment::BeforeCommit, QString());
        stage = Stage::Committing;
        step(QStringLiteral("committing"));
        target.commit();
    } catch (const std::exception &e) {
        const QString message = QString::fromUtf8(e.what());
        const bool lost = dynamic_cast<const dbe::ConnectionLost *>(&e) != nullptr;
        if (targetHandle) {
            try {
                dbe::Connection &target = session.connection(targetHandle);
                if (target.inTransaction())
                    target.rollback();
            } catch (const std::exception &) {
                // closing the connection ends the transaction all the same
            }
            session.close(targetHandle);
        }
        if (stage != Stage::Committing)
            throw CopyFailed(message, CopyFailed::Target::AsItWas); // never committed
        // The commit failed: the target says what it holds.
        const std::optional<qint64> found = rowsFoundIn(to);
        if (found && *found == 0)
            throw CopyFailed(message, CopyFailed::Target::AsItWas);
        if (!found && !lost && dbe::isPostgresUrl(to))
            throw CopyFailed(message, CopyFailed::Target::AsItWas); // the server refused it
        if (!found || *found != summary.rows)
            throw CopyFailed(
                found ? QStringLiteral("%1; the target now holds %2 rows of a plant's data")
                            .arg(message)
                            .arg(*found)
                      : QStringLiteral("%1; the target cannot be reached to tell whether the "
                                       "commit went through")
                            .arg(message),
                CopyFailed::Target::Unknown);
        // The answer to the commit was lost, the commit was not.
        summary.maintenanceFailure =
            QStringLiteral("the commit's answer was lost (%1), but the target holds every row")
                .arg(message);
        return summary;
    }
    try {
        source->rollback(); // the end of the read
    } catch (const dbe::Error &) {
        // nothing was written on it; closing it ends the read all the same
    }

    moment(CopyMoment::AfterCommit, QString());
    try {
        // Fresh statistics and visibility map, as after the demo data: the planner knows the
        // rows.
        dbe::Connection &target = session.connection(targetHandle);
        if (isPostgres(target)) {
            step(QStringLiteral("VACUUM ANALYZE"));
            target.execute(QStringLiteral("VACUUM ANALYZE"), {});
        }
    } catch (const std::exception &e) {
        summary.maintenanceFailure =
            QStringLiteral("VACUUM ANALYZE failed: %1").arg(QString::fromUtf8(e.what()));
    }
    return summary;
}

} // namespace server
