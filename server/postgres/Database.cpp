// Creating the application database on a PostgreSQL server, and what the server tells the
// PostgreSQL driver about it.
#include "Postgres.h"

#include "Schema.h"
#include "server/ErrorMessages.h"
#include "server/Schema.h"
#include "server/Server.h"
#include "server/Tables.h"

#include "dbe/Connection.h"
#include "dbe/Error.h"
#include "dbe/Session.h"
#include "dbe/postgres/PostgresExtension.h"

#include <QHash>
#include <stdexcept>

namespace server::postgres {

namespace {

// The translation rows of a new database, from their one source (server::shippedMessageRows).
// The patterns are Perl-style; PostgreSQL's regular expressions write a word boundary \y.
QString postgresPattern(const char *pattern)
{
    return QString::fromUtf8(pattern).replace(QLatin1String("\\b"), QLatin1String("\\y"));
}

qint64 firstValue(const dbe::Result &result)
{
    if (result.rows.empty() || result.rows[0].empty())
        return 0;
    return result.rows[0][0].toLongLong();
}

// On every connection: refuses a database made by a newer version of the schema, gives the
// session room to sort a report of years in memory (the server's default, 4 MB, sends the origin
// map of three years to disk four times), and, on a server that keeps PostgreSQL's default cost
// of a random page read (4, a spinning disk's), the cost of one whose pages are in memory: a
// plant's decade is under a gigabyte, and with the default the planner hashed a month's lots
// against every order of the company's history rather than look each lot's order up. A cost an
// administrator set stays. Settings of the session: nothing is written.
void setUpSession(dbe::Connection &connection, const QStringList &params)
{
    connection.execute(
        QStringLiteral("SELECT set_config('work_mem', '16MB', false) AS w, CASE WHEN "
                       "current_setting('random_page_cost') = '4' THEN set_config("
                       "'random_page_cost', '1.1', false) END AS r"),
        {});
    if (!firstValue(connection.execute(
            QStringLiteral("SELECT CASE WHEN to_regclass('zorva.versao_esquema') IS NULL THEN 0 "
                           "ELSE 1 END AS existe"),
            {})))
        return;
    const qint64 version = firstValue(connection.execute(
        QStringLiteral("SELECT max(versao) AS versao FROM zorva.versao_esquema"), {}));
    if (version > schema::kVersion)
        throw dbe::Error(schema::newerVersionMessage(
            dbe::paramValue(params, QStringLiteral("SERVER NAME")).trimmed(), version));
}

} // namespace

void registerWithDriver(const QStringList &routines)
{
    for (const QString &routine : routines)
        dbe::postgres::registerRoutine(routine);
    dbe::postgres::registerSessionTable(
        QStringLiteral("ZORVA.ZORVA_SESSION"),
        QStringLiteral("name VARCHAR(100) COLLATE \"C\", c_value VARCHAR(4000) COLLATE \"C\", "
                       "n_value NUMERIC"));
    // ORDEM keeps the order the findings were written in; it comes last, so that a row given
    // without column names fills the others.
    dbe::postgres::registerSessionTable(
        QStringLiteral("ZORVA_FIS.INCONSISTENCIA_PENDENTE"),
        QStringLiteral("codigo_empresa INTEGER, data TIMESTAMP(0), chave INTEGER, "
                       "especie VARCHAR(40) COLLATE \"C\", documento VARCHAR(40) COLLATE \"C\", "
                       "descricao_erro TEXT COLLATE \"C\", "
                       "ordem INTEGER GENERATED ALWAYS AS IDENTITY"));
    // Species and typifications: a handful of codes each, which the report's statements filter
    // by "IN (SELECT ...)".
    dbe::postgres::registerCodeTable(QStringLiteral("ZORVA_PEC.ESPECIE_GADO"));
    dbe::postgres::registerCodeTable(QStringLiteral("ZORVA_PEC.TIPIFICACAO_GADO"));
    dbe::postgres::addConnectionHook(setUpSession);
}

namespace {

// Brings the text columns of tables made by an older version to their declared width and
// collation, each table in one ALTER TABLE (PostgreSQL rebuilds the indexes on them). A column
// wider than declared keeps its width: its rows stay as they are.
void upgradeTextColumns(dbe::Connection &connection)
{
    const dbe::Result columns = connection.execute(
        QStringLiteral("SELECT upper(table_schema) || '.' || upper(table_name) AS tabela, "
                       "upper(column_name) AS coluna, character_maximum_length AS largura, "
                       "collation_schema || '.' || collation_name AS ordem "
                       "FROM information_schema.columns "
                       "WHERE table_schema IN ('zorva', 'zorva_fis', 'zorva_pec', 'zorva_ven', "
                       "'zorva_fin') AND data_type IN ('character varying', 'text')"),
        {});
    QHash<QString, std::pair<qint64, QString>> present; // TABLE.COLUMN: width, collation
    for (const auto &row : columns.rows)
        present.insert(row[0].toString() + QLatin1Char('.') + row[1].toString(),
                       {row[2].isNull() ? 0 : row[2].toLongLong(), row[3].toString()});
    for (const schema::Table &table : schema::tables()) {
        QStringList changes;
        for (const schema::Column &c : table.columns) {
            if (c.kind != schema::Kind::Text && c.kind != schema::Kind::LongText)
                continue;
            const auto it =
                present.constFind(table.qualifiedName() + QLatin1Char('.') + QLatin1String(c.name));
            if (it == present.constEnd())
                continue;
            const auto &[width, collation] = *it;
            const bool wider = c.kind == schema::Kind::Text && (width == 0 || width > c.width);
            if (wider ||
                (width == c.width && collation == QLatin1String(schema::kPostgresCollation)))
                continue;
            changes << QStringLiteral("ALTER COLUMN %1 TYPE %2")
                           .arg(QString::fromLatin1(c.name).toLower(), schema::postgresTextType(c));
        }
        if (!changes.isEmpty())
            dbe::postgres::runScript(connection, QStringLiteral("ALTER TABLE %1 %2;\n")
                                                     .arg(table.qualifiedName().toLower(),
                                                          changes.join(QStringLiteral(", "))));
    }
}

} // namespace

InitSummary initDatabase(const QString &url)
{
    registerRoutines();
    dbe::Session session; // the connection is the tool's own
    // A failed log-on and a database of a newer schema say so themselves.
    const dbe::Handle handle = session.open(connectionParams(url));
    dbe::Connection &connection = session.connection(handle);
    InitSummary summary;
    try {
        connection.begin();
        if (firstValue(connection.execute(
                QStringLiteral("SELECT CASE WHEN to_regclass('zorva.versao_esquema') IS NULL THEN "
                               "0 ELSE 1 END AS existe"),
                {})))
            summary.previousVersion = int(firstValue(
                connection.execute(QStringLiteral("SELECT coalesce(max(versao), 0) AS versao FROM "
                                                  "zorva.versao_esquema"),
                                   {})));
        dbe::postgres::runScript(connection,
                                 QStringLiteral("SET LOCAL check_function_bodies = off;\n"
                                                "CREATE SCHEMA IF NOT EXISTS sys;\n"
                                                "CREATE EXTENSION IF NOT EXISTS pgcrypto SCHEMA "
                                                "sys;\n") +
                                     tables() + QString::fromUtf8(kRoutines) +
                                     dbe::postgres::supportSchemaSql() + searchComparison());
        upgradeTextColumns(connection);
        const dbe::Result extension = connection.execute(
            QStringLiteral("SELECT extnamespace::regnamespace::text AS esquema FROM pg_extension "
                           "WHERE extname = 'pgcrypto'"),
            {});
        dbe::postgres::runScript(
            connection, QString::fromUtf8(kSetRole).arg(extension.rows.at(0).at(0).toString()));
        try {
            dbe::postgres::runScript(connection, QString::fromUtf8(kGrants));
        } catch (const dbe::Error &e) {
            throw std::runtime_error(
                QStringLiteral("%1; the role zorva_user is missing and may not be made by this "
                               "user: create it (CREATE ROLE zorva_user NOLOGIN) or run init-db "
                               "as a role that may create roles")
                    .arg(e.message())
                    .toStdString());
        }
        for (const MessageRow &row : shippedMessageRows())
            connection.execute(QStringLiteral("INSERT INTO ZORVA.MENSAGEM_ERRO (ID, PADRAO, "
                                              "MENSAGEM) VALUES (:ID, :PADRAO, :MENSAGEM) "
                                              "ON CONFLICT (ID) DO NOTHING"),
                               {{QStringLiteral("ID"), row.id},
                                {QStringLiteral("PADRAO"), postgresPattern(row.pattern)},
                                {QStringLiteral("MENSAGEM"), QString::fromUtf8(row.message)}});
        connection.execute(QStringLiteral("DELETE FROM ZORVA.VERSAO_ESQUEMA"), {});
        connection.execute(QStringLiteral("INSERT INTO ZORVA.VERSAO_ESQUEMA (VERSAO) VALUES (:V)"),
                           {{QStringLiteral("V"), schema::kVersion}});
        const QByteArray secret = qgetenv(kRolePasswordVariable);
        if (!secret.isEmpty())
            connection.execute(
                QStringLiteral("UPDATE ZORVA.PAPEL SET HASH_SENHA = %1.crypt(:SENHA, "
                               "%1.gen_salt('bf', 10)) WHERE NOME = 'ZORVA_USER'")
                    .arg(extension.rows.at(0).at(0).toString()),
                {{QStringLiteral("SENHA"), QString::fromUtf8(secret)}});
        connection.commit();
    } catch (const std::exception &e) {
        throw std::runtime_error(QStringLiteral("cannot create the schema in '%1': %2")
                                     .arg(dbe::redactedServerName(url), QString::fromUtf8(e.what()))
                                     .toStdString());
    }
    return summary;
}

void ensureDemoUser(dbe::Connection &connection)
{
    const QString user = QString::fromLatin1(kDemoUser).toLower();
    dbe::postgres::runScript(
        connection,
        QStringLiteral("DO $$\nBEGIN\n"
                       "    IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = '%1') THEN\n"
                       "        CREATE ROLE %1 LOGIN;\n"
                       "    END IF;\n"
                       "END $$;\n"
                       "GRANT zorva_user TO %1;\n")
            .arg(user));
}

} // namespace server::postgres
