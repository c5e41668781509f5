// init-db on a database of the previous schema version (made by the init-db of version 1, kept
// in fixtures/) upgrades it on both backends: every row kept, the rows that break a new rule
// named, the tables as a new database has them, the new rules in force.
#include "ServerFixture.h"

#include "server/Schema.h"
#include "server/Sqlite.h"

#include "support/Tmpfs.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace server::test {
namespace {

QString fixture(const char *name)
{
    QFile file(qEnvironmentVariable("ZORVA_TEST_SOURCE_DIR") +
               QStringLiteral("/tests/server/fixtures/") + QLatin1String(name));
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read the fixture " + file.fileName().toStdString());
    return QString::fromUtf8(file.readAll());
}

// The database name of a test server's URL (postgresql:///NAME?host=...).
QString databaseOf(const QString &url)
{
    return url.section(QLatin1Char('?'), 0, 0).section(QLatin1Char('/'), -1);
}

// Rows both versions take, written as SQLite names them ("ZORVA_FIN__CIDADE").
const char *const kRows = R"sql(
INSERT INTO ZORVA_FIN__CIDADE VALUES (1, 'ÁGUA BOA', 'MT', 5100250);
INSERT INTO ZORVA_FIN__CEP (CEP, CODIGO_CIDADE) VALUES ('78635000', 1);
INSERT INTO ZORVA_VEN__ENTIDADE VALUES (1, 'JOÃO DA SILVA', 'JOÃO', '123.456.789-09');
INSERT INTO ZORVA_PEC__LOTE_ABATE (ID_LOTE_ABATE, DATA, DATA_INICIO, SITUACAO_LOTE)
    VALUES (1, '2026-01-05 00:00:00', '2026-01-05 07:30:00', 'C');
INSERT INTO ZORVA_PEC__CARCACA_PESAGEM (ID_CARCACA_PESAGEM, ID_LOTE_ABATE, PESO1, PESO2)
    VALUES (1, 1, 150.5, 149.25);
INSERT INTO ZORVA__PERMISSAO_EMPRESA VALUES ('ZORVA', 1);
UPDATE ZORVA__MENSAGEM_ERRO SET MENSAGEM = 'Texto da usina' WHERE ID = 10;
)sql";

// Rows SQLite took under version 1, which never checked a value: a postal code longer than any,
// a word in a number column, a day without its time, the 30th of February.
const char *const kSqliteOnlyRows = R"sql(
INSERT INTO ZORVA_FIN__CEP (CEP, CODIGO_CIDADE) VALUES ('78635-000-1', 1);
INSERT INTO ZORVA_FIN__CIDADE VALUES (2, 'SINOP', 'MT', 'cinco mil');
INSERT INTO ZORVA_PEC__LOTE_ABATE (ID_LOTE_ABATE, DATA, DATA_INICIO)
    VALUES (2, '2026-01-06', '2026-02-30 08:00:00');
)sql";

class Upgrade : public BackendTest
{
protected:
    QString originalKey() const override { return QStringLiteral("schema 1"); }
    void prepare(const QString &serverName) override
    {
        if (backend() == Backend::Sqlite) {
            const Connection raw(serverName.mid(7), false);
            execSql(raw.get(), fixture("schema1.sqlite.sql").toUtf8().constData());
            execSql(raw.get(), kRows);
            execSql(raw.get(), kSqliteOnlyRows);
        } else {
            testsupport::PgServer &server = *testsupport::PgServer::instance();
            server.sql(fixture("schema1.postgres.sql"), databaseOf(serverName));
            server.sql(QString::fromUtf8(kRows).replace(QLatin1String("__"), QLatin1String(".")),
                       databaseOf(serverName));
        }
    }

    // The rows of every table, each as text, in key order.
    QStringList everyRow(dbe::Connection &connection)
    {
        QStringList rows;
        for (const char *table :
             {"ZORVA_FIN.CIDADE ORDER BY ID_CIDADE", "ZORVA_FIN.CEP ORDER BY CEP",
              "ZORVA_VEN.ENTIDADE", "ZORVA_PEC.LOTE_ABATE ORDER BY ID_LOTE_ABATE",
              "ZORVA_PEC.CARCACA_PESAGEM", "ZORVA.PERMISSAO_EMPRESA",
              "ZORVA.MENSAGEM_ERRO WHERE ID <= 10 ORDER BY ID"}) {
            const dbe::Result result = connection.execute(
                QStringLiteral("SELECT * FROM %1").arg(QLatin1String(table)), {});
            for (const auto &row : result.rows) {
                QStringList values;
                for (const dbe::Value &v : row)
                    values << (v.isNull() ? QStringLiteral("NULL") : v.toString());
                rows << QLatin1String(table).left(QLatin1String(table).indexOf(QLatin1Char(' '))) +
                            QStringLiteral(": ") + values.join(QLatin1Char('|'));
            }
        }
        return rows;
    }

    // The tables, columns, indexes and triggers of a database, as its catalog describes them.
    static QStringList definition(Backend backend, const QString &serverName)
    {
        QStringList lines;
        if (backend == Backend::Sqlite) {
            const Connection raw(serverName.mid(7), false);
            Statement objects(raw.get(), "SELECT type, name, tbl_name, sql FROM sqlite_master "
                                         "ORDER BY type, name");
            while (objects.step())
                lines << objects.columnText(0) + QLatin1Char(' ') + objects.columnText(1) +
                             QLatin1Char(' ') + objects.columnText(2) + QLatin1Char('\n') +
                             objects.columnText(3);
            return lines;
        }
        dbe::Session session;
        dbe::Connection &connection =
            session.connection(session.open({QStringLiteral("SERVER NAME=") + serverName}));
        for (const char *sql :
             {"SELECT table_schema || '.' || table_name || '.' || column_name || ' ' || data_type "
              "|| coalesce('(' || character_maximum_length || ')', '') || coalesce(' ' || "
              "numeric_precision || ',' || numeric_scale, '') || coalesce(' ' || collation_name, "
              "'') || coalesce(' default ' || column_default, '') || ' ' || is_nullable AS c FROM "
              "information_schema.columns WHERE table_schema LIKE 'zorva%' ORDER BY 1",
              "SELECT indexdef AS c FROM pg_indexes WHERE schemaname LIKE 'zorva%' ORDER BY 1",
              "SELECT p.proname || '(' || pg_get_function_identity_arguments(p.oid) || ') ' || "
              "md5(p.prosrc) AS c FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace "
              "WHERE n.nspname IN ('zorva', 'zorva_fis', 'sys', 'dbe') ORDER BY 1"}) {
            for (const auto &row : connection.execute(QString::fromLatin1(sql), {}).rows)
                lines << row[0].toString();
        }
        return lines;
    }

    QString translated(dbe::Connection &connection, const QString &raw)
    {
        return scalar(connection,
                      QStringLiteral("SELECT ZORVA.PKG_ERRO.MENSAGEM_ERRO(:1) M FROM DUAL"),
                      {{QStringLiteral("1"), raw}})
            .toString();
    }
};

TEST_P(Upgrade, KeepsEveryRowAndNamesThoseThatBreakANewRule)
{
    const QString serverName = database().serverName();
    QStringList before;
    {
        dbe::Session session; // a connection of version 2 reads a database of version 1
        before = everyRow(
            session.connection(session.open({QStringLiteral("SERVER NAME=") + serverName})));
    }
    const InitSummary summary = initDatabase(serverName);
    EXPECT_EQ(summary.previousVersion, 1);
    const QStringList sqliteBreaks = {
        "ZORVA_FIN.CIDADE (ID_CIDADE=2): CODIGO_IBGE 'cinco mil' breaks the rule CODIGO_IBGE "
        "INTEGER",
        "ZORVA_FIN.CEP (CEP='78635-000-1'): CEP '78635-000-1' breaks the rule CEP VARCHAR(9)",
        "ZORVA_PEC.LOTE_ABATE (ID_LOTE_ABATE=2): DATA_INICIO '2026-02-30 08:00:00' breaks the "
        "rule DATA_INICIO TIMESTAMP"};
    EXPECT_EQ(summary.rowsBreakingRules,
              backend() == Backend::Sqlite ? sqliteBreaks : QStringList());

    dbe::Connection &connection = admin();
    const QStringList after = everyRow(connection);
    if (backend() == Backend::Sqlite) {
        // The valid day without its time is now in the form dates are stored in.
        const Connection raw(database().name(), false);
        EXPECT_EQ(test::scalar(raw.get(),
                               "SELECT DATA FROM ZORVA_PEC__LOTE_ABATE WHERE ID_LOTE_ABATE = 2"),
                  QVariant(QStringLiteral("2026-01-06 00:00:00")));
    }
    EXPECT_EQ(after, before);

    // The database now has the tables of a new one, and its rules.
    TestDatabase fresh(backend(), QStringLiteral("application"),
                       [](const QString &name) { initDatabase(name); });
    EXPECT_EQ(definition(backend(), serverName), definition(backend(), fresh.serverName()));
    EXPECT_EQ(initDatabase(serverName).previousVersion, schema::kVersion);
    EXPECT_EQ(failure(connection, QStringLiteral("INSERT INTO ZORVA_FIN.CEP (CEP) VALUES "
                                                 "('87000-000')")),
              QString());
    const QString tooLong = failure(
        connection, QStringLiteral("INSERT INTO ZORVA_FIN.CEP (CEP) VALUES ('87000-0000')"));
    EXPECT_EQ(translated(connection, tooLong),
              QStringLiteral("Texto longo demais para o campo: cabem no máximo 9 caracteres."))
        << qPrintable(tooLong);
}

INSTANTIATE_TEST_SUITE_P(Backends, Upgrade, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         backendTestName);

// A desk file of version 1 on a disk without room for its upgrade: init-db says it could not
// upgrade it, and the file is as it was, its version and every row.
TEST(UpgradeOnAFullDisk, ChangesNothingAndSaysWhatFailed)
{
    QTemporaryDir dir;
    const QString built = dir.filePath(QStringLiteral("v1.db"));
    {
        const Connection raw(built, true);
        execSql(raw.get(), fixture("schema1.sqlite.sql").toUtf8().constData());
        execSql(raw.get(), kRows);
        // Weighings enough that rebuilding their table needs more room than the disk has left.
        execSql(raw.get(), "WITH RECURSIVE n(i) AS (SELECT 2 UNION ALL SELECT i + 1 FROM n WHERE "
                           "i < 20000) INSERT INTO ZORVA_PEC__CARCACA_PESAGEM (ID_CARCACA_PESAGEM, "
                           "ID_LOTE_ABATE, PESO1, PESO2) SELECT i, 1, 150.5, 149.25 FROM n");
    }
    const qint64 size = QFileInfo(built).size();
    Tmpfs small(QStringLiteral("size=%1k").arg(size / 1024 + 64));
    if (!small.mounted())
        GTEST_SKIP() << "this machine does not let the test mount a file system";
    const QString path = small.path() + QStringLiteral("/zorva.db");
    ASSERT_TRUE(QFile::copy(built, path));

    try {
        initDatabase(path);
        ADD_FAILURE() << "the upgrade fitted";
    } catch (const std::exception &e) {
        EXPECT_EQ(QString::fromUtf8(e.what()),
                  QStringLiteral("cannot upgrade '%1' from schema version 1 to 4: database or "
                                 "disk is full; the database is as it was")
                      .arg(path));
    }
    const Connection raw(path, false);
    EXPECT_EQ(test::scalar(raw.get(), "PRAGMA user_version"), QVariant(qint64(1)));
    EXPECT_EQ(test::scalar(raw.get(), "SELECT count(*) FROM ZORVA_PEC__CARCACA_PESAGEM"),
              QVariant(qint64(20000)));
    EXPECT_EQ(test::scalar(raw.get(), "PRAGMA integrity_check"), QVariant(QStringLiteral("ok")));
}

// A database of version 2 (what version 3 changed, undone on a new database: SQLite's index from
// a company to its orders, PostgreSQL's schema dbe of the engine's functions). The programs of
// version 3 and later report from it as it is (on PostgreSQL each session makes the functions its
// own); init-db brings it up to date without rebuilding a table.
class UpgradeFromVersion2 : public Upgrade
{
protected:
    QString originalKey() const override { return QStringLiteral("schema 2"); }
    void prepare(const QString &serverName) override
    {
        initDatabase(serverName);
        if (backend() == Backend::Sqlite) {
            const Connection raw(serverName.mid(7), false);
            execSql(raw.get(), "CREATE INDEX ZORVA_PEC__ORDEM_COMPRA_GADO_EMPRESA ON "
                               "ZORVA_PEC__ORDEM_COMPRA_GADO (CODIGO_EMPRESA); "
                               "PRAGMA user_version = 2;");
            execSql(raw.get(), kRows);
        } else {
            testsupport::PgServer &server = *testsupport::PgServer::instance();
            server.sql(QStringLiteral("DROP SCHEMA dbe CASCADE; UPDATE zorva.versao_esquema SET "
                                      "versao = 2;"),
                       databaseOf(serverName));
            server.sql(QString::fromUtf8(kRows).replace(QLatin1String("__"), QLatin1String(".")),
                       databaseOf(serverName));
        }
    }
    // What a report reads through the engine's functions: the lots of a day.
    static QVariant lotsOfTheDay(dbe::Connection &connection)
    {
        return scalar(connection,
                      QStringLiteral("SELECT count(*) N FROM ZORVA_PEC.LOTE_ABATE WHERE "
                                     "trunc(DATA_INICIO) BETWEEN :d AND :d"),
                      {{QStringLiteral("D"), QDate(2026, 1, 5)}});
    }
};

TEST_P(UpgradeFromVersion2, ReportsBeforeAndChangesNoTable)
{
    const QString serverName = database().serverName();
    QStringList before;
    {
        dbe::Session session;
        dbe::Connection &old =
            session.connection(session.open({QStringLiteral("SERVER NAME=") + serverName}));
        before = everyRow(old);
        EXPECT_EQ(lotsOfTheDay(old), QVariant(qint64(1)));
    }
    const InitSummary summary = initDatabase(serverName);
    EXPECT_EQ(summary.previousVersion, 2);
    EXPECT_EQ(summary.rowsBreakingRules, QStringList());
    dbe::Connection &connection = admin();
    EXPECT_EQ(everyRow(connection), before);
    EXPECT_EQ(lotsOfTheDay(connection), QVariant(qint64(1)));
    TestDatabase fresh(backend(), QStringLiteral("application"),
                       [](const QString &name) { initDatabase(name); });
    EXPECT_EQ(definition(backend(), serverName), definition(backend(), fresh.serverName()));
    if (backend() == Backend::Postgres) { // the session now uses the database's functions
        EXPECT_EQ(scalar(connection, QStringLiteral("SELECT pg_my_temp_schema()::oid::bigint N")),
                  QVariant(qint64(0)));
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, UpgradeFromVersion2,
                         ::testing::Values(Backend::Sqlite, Backend::Postgres), backendTestName);

// A database of version 3 (as init-db of version 3 made it: no ZORVA.SEM_ACENTO on PostgreSQL)
// gets the search comparison from init-db; its tables stay as they are, rows and an index the
// plant added included (SQLite rebuilt every table at each upgrade, which dropped such an index).
class UpgradeFromVersion3 : public BackendTest
{
protected:
    QString originalKey() const override { return QStringLiteral("schema 3"); }
    void prepare(const QString &serverName) override
    {
        initDatabase(serverName);
        if (backend() == Backend::Sqlite) {
            const Connection raw(serverName.mid(7), false);
            execSql(raw.get(), "PRAGMA user_version = 3;"
                               "CREATE INDEX PLANTA_CIDADE_UF ON ZORVA_FIN__CIDADE (UF);"
                               "INSERT INTO ZORVA_FIN__CIDADE VALUES (1, 'ÁGUA BOA', 'MT', 1)");
        } else {
            testsupport::PgServer::instance()->sql(
                QStringLiteral("DROP FUNCTION zorva.sem_acento(anyelement);"
                               "DROP FUNCTION zorva.sem_acento(text);"
                               "UPDATE zorva.versao_esquema SET versao = 3;"
                               "CREATE INDEX planta_cidade_uf ON zorva_fin.cidade (uf);"
                               "INSERT INTO zorva_fin.cidade VALUES (1, 'ÁGUA BOA', 'MT', 1)"),
                databaseOf(serverName));
        }
    }
};

TEST_P(UpgradeFromVersion3, AddsTheSearchComparisonAndKeepsTheTables)
{
    const QString search = QStringLiteral("SELECT DESCRICAO FROM ZORVA_FIN.CIDADE "
                                          "WHERE Upper(ZORVA.SEM_ACENTO(DESCRICAO)) LIKE "
                                          "Upper(ZORVA.SEM_ACENTO('%agua%'))");
    if (backend() == Backend::Postgres) {
        EXPECT_FALSE(failure(admin(), search).isEmpty()) << "version 3 has no search comparison";
    }
    EXPECT_EQ(initDatabase(database().serverName()).previousVersion, 3);
    EXPECT_EQ(scalar(admin(), search), QVariant(QStringLiteral("ÁGUA BOA")));
    const QString index = backend() == Backend::Sqlite
                              ? QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = "
                                               "'PLANTA_CIDADE_UF'")
                              : QStringLiteral("SELECT count(*) FROM pg_indexes WHERE indexname "
                                               "= 'planta_cidade_uf'");
    EXPECT_EQ(scalar(admin(), index).toLongLong(), 1);
    EXPECT_EQ(initDatabase(database().serverName()).previousVersion, schema::kVersion);
}

INSTANTIATE_TEST_SUITE_P(Backends, UpgradeFromVersion3,
                         ::testing::Values(Backend::Sqlite, Backend::Postgres), backendTestName);

} // namespace
} // namespace server::test
