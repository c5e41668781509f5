// The PostgreSQL driver on the test server: values bound with their types, result types,
// transactions and blocks, the server's SQLSTATE, where passwords come from, and a connection the
// server drops.

#include "DbeFixture.h"
#include "dbe/Connection.h"
#include "dbe/DateText.h"
#include "support/TestDatabase.h"

#include <QElapsedTimer>
#include <QFile>
#include <libpq-fe.h>
#include <limits>
#include <memory>

using namespace dbe;
using testsupport::Backend;
using testsupport::PgServer;
using testsupport::TestDatabase;

namespace {

class PostgresDriver : public ::testing::Test
{
protected:
    void SetUp() override
    {
        db = std::make_unique<TestDatabase>(Backend::Postgres);
        if (!db->available())
            GTEST_SKIP() << qPrintable(db->reason());
        PgServer::instance()->sql(QStringLiteral("CREATE TABLE t (id integer PRIMARY KEY, "
                                                 "nome varchar(40), memo text, peso numeric(12,3), "
                                                 "qtd numeric(10,0), quando timestamp(0), "
                                                 "arquivo bytea, fator double precision)"),
                                  db->name());
        handle = session.open({QStringLiteral("SERVER NAME=") + db->serverName()});
    }
    void TearDown() override
    {
        session.close(handle);
        db.reset();
    }

    Connection &connection() { return session.connection(handle); }
    Value scalar(const QString &sql, const Bindings &bindings = {})
    {
        const Result result = connection().execute(sql, bindings);
        return result.rows.empty() ? Value() : result.rows[0][0];
    }

    std::unique_ptr<TestDatabase> db;
    Session session;
    Handle handle = nullptr;
};

TEST_F(PostgresDriver, ValuesAreBoundWithTheirTypesAndReadBackInTheirColumnsTypes)
{
    const QString hostile = QStringLiteral("O'Brien\"; DROP TABLE t; --");
    const QByteArray file("\x00\x01\xff\\x", 5);
    connection().execute(
        QStringLiteral("INSERT INTO t VALUES (:id, :nome, :memo, :peso, :qtd, :quando, :arquivo, "
                       ":fator)"),
        {{QStringLiteral("ID"), 1},
         {QStringLiteral("NOME"), hostile},
         {QStringLiteral("MEMO"), QString()},
         {QStringLiteral("PESO"), 135.3},
         {QStringLiteral("QTD"), qint64(12)},
         {QStringLiteral("QUANDO"), dbe::wallClock(QDate(2026, 3, 10), QTime(8, 15, 30))},
         {QStringLiteral("ARQUIVO"), file},
         {QStringLiteral("FATOR"), 0.1}});
    const Result r = connection().execute(
        QStringLiteral("SELECT id, nome, memo, peso, qtd, quando, arquivo, fator, count(*) OVER () "
                       "total, sum(peso) OVER () soma, sum(qtd) OVER () inteiros, nome || '!' "
                       "texto, :d echo FROM t"),
        {{QStringLiteral("D"), QDate(2024, 2, 29)}});
    const struct
    {
        const char *name;
        FieldType type;
        Value value;
    } expected[] = {
        {"ID", FieldType::Integer, qint64(1)},
        {"NOME", FieldType::String, hostile},
        {"MEMO", FieldType::Memo, Value()}, // "" bound as NULL
        {"PESO", FieldType::Float, 135.3},
        {"QTD", FieldType::Integer, qint64(12)},
        {"QUANDO", FieldType::DateTime, dbe::wallClock(QDate(2026, 3, 10), QTime(8, 15, 30))},
        {"ARQUIVO", FieldType::Blob, file},
        {"FATOR", FieldType::Float, 0.1},
        {"TOTAL", FieldType::Integer, qint64(1)},
        {"SOMA", FieldType::Float, 135.3},
        {"INTEIROS", FieldType::Integer, qint64(12)},
        {"TEXTO", FieldType::String, hostile + QLatin1Char('!')},
        {"ECHO", FieldType::DateTime, dbe::wallClock(QDate(2024, 2, 29), QTime(0, 0))},
    };
    ASSERT_EQ(r.columns.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(r.columns[i].name, QString::fromLatin1(expected[i].name));
        EXPECT_EQ(r.columns[i].type, expected[i].type) << expected[i].name;
        EXPECT_EQ(r.rows[0][i], expected[i].value) << expected[i].name;
    }
    EXPECT_THROW(connection().execute(QStringLiteral("SELECT :t FROM DUAL"),
                                      {{QStringLiteral("T"), QStringLiteral("a") + QChar(0)}}),
                 Error);
    EXPECT_THROW(connection().execute(QStringLiteral("SELECT :missing FROM DUAL"), {}), Error);
}

// As on the server the module was written for: a failing statement changes nothing and leaves
// the transaction usable; a block changes all or nothing.
TEST_F(PostgresDriver, TransactionsAndBlocksAreAllOrNothing)
{
    const QString insert = QStringLiteral("INSERT INTO t (id) VALUES (:id)");
    connection().begin();
    connection().execute(insert, {{QStringLiteral("ID"), 1}});
    EXPECT_THROW(connection().execute(insert, {{QStringLiteral("ID"), 1}}), Error);
    EXPECT_TRUE(connection().inTransaction());
    connection().execute(insert, {{QStringLiteral("ID"), 2}});
    EXPECT_THROW(connection().execute(QStringLiteral("BEGIN INSERT INTO t (id) VALUES (3); "
                                                     "INSERT INTO t (id) VALUES (1); END;"),
                                      {}),
                 Error);
    connection().commit();
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM t")), qint64(2));

    EXPECT_THROW(connection().execute(QStringLiteral("BEGIN INSERT INTO t (id) VALUES (4); "
                                                     "INSERT INTO t (id) VALUES (2); END;"),
                                      {}),
                 Error);
    EXPECT_FALSE(connection().inTransaction());
    connection().execute(QStringLiteral("BEGIN INSERT INTO t (id) VALUES (4); "
                                        "DELETE t WHERE id = 1; END;"),
                         {});
    connection().begin();
    connection().execute(QStringLiteral("DELETE t"), {});
    connection().rollback();
    EXPECT_EQ(scalar(QStringLiteral("SELECT sum(id) FROM t")), qint64(6));
}

TEST_F(PostgresDriver, FailuresCarryTheServersMessageAndSqlstate)
{
    connection().execute(QStringLiteral("INSERT INTO t (id) VALUES (1)"), {});
    const struct
    {
        const char *sql;
        const char *state;
        const char *message;
    } cases[] = {
        {"INSERT INTO t (id) VALUES (1)", "23505",
         "duplicate key value violates unique constraint \"t_pkey\" (SQLSTATE 23505)"},
        {"SELECT * FROM nada", "42P01", "relation \"nada\" does not exist (SQLSTATE 42P01)"},
        {"SELEC 1", "42601", "syntax error at or near \"SELEC\" (SQLSTATE 42601)"},
    };
    for (const auto &c : cases) {
        try {
            connection().execute(QString::fromLatin1(c.sql), {});
            ADD_FAILURE() << c.sql;
        } catch (const Error &e) {
            EXPECT_EQ(e.sqlState(), QString::fromLatin1(c.state));
            EXPECT_EQ(e.message(), QString::fromUtf8(c.message));
        }
    }
}

// The password comes from the parameter list (the module's settings, ZORVA_PASSWORD in the
// host), PGPASSWORD or PGPASSFILE; none of them ever appears in a message.
TEST_F(PostgresDriver, PasswordsComeFromSettingsOrTheEnvironmentAndAreNeverShown)
{
    PgServer::instance()->sql(QStringLiteral(
        "DO $$BEGIN IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'caixa') THEN "
        "CREATE ROLE caixa LOGIN PASSWORD 'segredo-1' IN ROLE needs_password; END IF; END$$"));
    const QString url = PgServer::instance()->url(db->name(), QStringLiteral("caixa"));
    auto logOn = [&](const QStringList &extra) {
        Session own;
        own.close(own.open(QStringList{QStringLiteral("SERVER NAME=") + url} + extra));
    };
    const QByteArray savedPassword = qgetenv("PGPASSWORD"), savedFile = qgetenv("PGPASSFILE");
    qunsetenv("PGPASSWORD");
    qputenv("PGPASSFILE", QFile::encodeName(db->filePath(QStringLiteral("none"))));

    EXPECT_NO_THROW(logOn({QStringLiteral("PASSWORD=segredo-1")}));
    for (const char *wrong : {"PASSWORD=errada-9", ""}) {
        try {
            logOn({QString::fromLatin1(wrong)});
            ADD_FAILURE() << wrong;
        } catch (const Error &e) {
            EXPECT_TRUE(e.message().startsWith(QLatin1String("cannot connect to postgresql:///")))
                << qPrintable(e.message());
            EXPECT_FALSE(e.message().contains(QLatin1String("errada"))) << qPrintable(e.message());
            EXPECT_EQ(e.sqlState(), QStringLiteral("08001"));
        }
    }

    qputenv("PGPASSWORD", "segredo-1");
    EXPECT_NO_THROW(logOn({}));
    qunsetenv("PGPASSWORD");

    QFile passFile(db->filePath(QStringLiteral("pgpass")));
    ASSERT_TRUE(passFile.open(QIODevice::WriteOnly));
    passFile.write("*:*:*:caixa:segredo-1\n");
    passFile.close();
    passFile.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    qputenv("PGPASSFILE", QFile::encodeName(passFile.fileName()));
    EXPECT_NO_THROW(logOn({}));

    qputenv("PGPASSWORD", savedPassword);
    if (savedPassword.isNull())
        qunsetenv("PGPASSWORD");
    qputenv("PGPASSFILE", savedFile);
    if (savedFile.isNull())
        qunsetenv("PGPASSFILE");
}

// A connection the server drops fails the statement that meets the loss, and every later one:
// made again, it would be a new session without what the old one was given.
TEST_F(PostgresDriver, ADroppedConnectionStaysLost)
{
    const qint64 pid = scalar(QStringLiteral("SELECT pg_backend_pid() FROM DUAL")).toLongLong();
    PgServer::instance()->sql(QStringLiteral("SELECT pg_terminate_backend(%1, 10000)").arg(pid));
    try {
        connection().execute(QStringLiteral("SELECT 1 FROM DUAL"), {});
        ADD_FAILURE() << "the dropped connection answered";
    } catch (const ConnectionLost &e) {
        EXPECT_TRUE(e.sqlState() == QLatin1String("57P01") ||
                    e.sqlState() == QLatin1String("08006"))
            << qPrintable(e.message());
    }
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            scalar(QStringLiteral("SELECT pg_backend_pid() FROM DUAL"));
            ADD_FAILURE() << "a statement ran on a new session";
        } catch (const ConnectionLost &e) {
            EXPECT_EQ(e.sqlState(), QStringLiteral("08003"));
            EXPECT_TRUE(e.message().startsWith(QLatin1String("no connection to the server at")))
                << qPrintable(e.message());
        }
    }
    EXPECT_THROW(connection().begin(), ConnectionLost);
    EXPECT_FALSE(connection().inTransaction());
}

// The session's rules are its own, whatever the server's defaults (the test server runs with
// standard_conforming_strings off): a backslash in a literal is an ordinary character, so a
// literal whose apostrophes are doubled cannot be ended early, and a lock held by another
// session is waited for 5 seconds, as on SQLite, then the statement fails.
TEST_F(PostgresDriver, StringRulesAndLockWaitsAreTheSessionsOwn)
{
    EXPECT_EQ(scalar(QStringLiteral("SELECT 'C:\\dados\\' || 'x' FROM DUAL")),
              QStringLiteral("C:\\dados\\x"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM DUAL WHERE 'a' = '\\'' OR 1 = 1 --'")),
              qint64(0))
        << "a backslash before a doubled apostrophe ended the literal";
    EXPECT_EQ(scalar(QStringLiteral("SELECT current_setting('lock_timeout') FROM DUAL")),
              QStringLiteral("5s"));

    connection().execute(QStringLiteral("INSERT INTO t (id, nome) VALUES (1, 'a')"), {});
    const QByteArray conninfo =
        testsupport::PgServer::instance()->url(db->name(), QStringLiteral("postgres")).toUtf8();
    // Another session holds the row's lock, for longer than anyone should wait.
    PGconn *other = PQconnectdb(conninfo.constData());
    const std::unique_ptr<PGconn, void (*)(PGconn *)> closer(other, PQfinish);
    ASSERT_EQ(PQstatus(other), CONNECTION_OK) << PQerrorMessage(other);
    PQclear(PQexec(other, "BEGIN; UPDATE t SET nome = 'b' WHERE id = 1"));
    QElapsedTimer waited;
    waited.start();
    try {
        connection().execute(QStringLiteral("UPDATE t SET nome = 'c' WHERE id = 1"), {});
        ADD_FAILURE() << "the update went through a held lock";
    } catch (const Error &e) {
        EXPECT_EQ(e.sqlState(), QStringLiteral("55P03")) << qPrintable(e.message());
        EXPECT_TRUE(e.message().contains(QLatin1String("lock timeout"))) << qPrintable(e.message());
    }
    EXPECT_GE(waited.elapsed(), 4000);
    EXPECT_LT(waited.elapsed(), 30000);
    PQclear(PQexec(other, "ROLLBACK"));
}

// A whole number compared with a column is read as the column's type, so the server compares the
// column as it is (and may use its index); anywhere else a value keeps its type, so arithmetic on
// it is a double's. A fraction compared with a whole-number column matches nothing, as it would.
TEST_F(PostgresDriver, WholeNumbersComparedWithAColumnTakeItsType)
{
    connection().execute(QStringLiteral("INSERT INTO t (id, fator) VALUES (2, 0.5), (3, 1.5)"), {});
    const auto plan = [this](const QString &sql, const Bindings &bindings) {
        QStringList lines;
        for (const auto &row :
             connection().execute(QStringLiteral("EXPLAIN ") + sql, bindings).rows)
            lines << row[0].toString();
        return lines.join(QLatin1Char('\n'));
    };
    const QString byId = QStringLiteral("SELECT fator FROM t WHERE t.id = :id");
    EXPECT_EQ(scalar(byId, {{QStringLiteral("ID"), 3.0}}), Value(1.5));
    EXPECT_FALSE(plan(byId, {{QStringLiteral("ID"), 3.0}}).contains(QLatin1String("double")))
        << qPrintable(plan(byId, {{QStringLiteral("ID"), 3.0}}));
    EXPECT_EQ(connection().execute(byId, {{QStringLiteral("ID"), 2.5}}).rows.size(), 0u);
    EXPECT_EQ(scalar(QStringLiteral("SELECT :p / 2 FROM DUAL"), {{QStringLiteral("P"), 3.0}}),
              Value(1.5));
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM t WHERE fator = :f OR id = :f"),
                     {{QStringLiteral("F"), 2.0}}),
              qint64(1));
}

// Statements are prepared once per connection; a prepared statement the server has lost
// (DISCARD, DEALLOCATE) or can no longer run (a column added to its table) runs again, prepared
// anew, in and out of a transaction, and the session's own functions come back after DISCARD.
TEST_F(PostgresDriver, PreparedStatementsFollowTheSessionAndTheSchema)
{
    connection().execute(QStringLiteral("INSERT INTO t (id, quando) VALUES (1, TIMESTAMP "
                                        "'2026-03-10 08:30:00')"),
                         {});
    const QString all = QStringLiteral("SELECT * FROM t WHERE id = :id");
    const Bindings one = {{QStringLiteral("ID"), 1}};
    EXPECT_EQ(connection().execute(all, one).columns.size(), 8u);
    PgServer::instance()->sql(QStringLiteral("ALTER TABLE t ADD COLUMN extra integer"), db->name());
    EXPECT_EQ(connection().execute(all, one).columns.size(), 9u);

    connection().begin();
    connection().execute(QStringLiteral("SELECT 1 FROM DUAL"), {});
    PgServer::instance()->sql(QStringLiteral("ALTER TABLE t DROP COLUMN extra"), db->name());
    EXPECT_EQ(connection().execute(all, one).columns.size(), 8u);
    EXPECT_EQ(connection().execute(all, one).rows.size(), 1u);
    connection().commit();

    for (const char *reset : {"DEALLOCATE ALL", "DISCARD ALL"}) {
        connection().execute(QString::fromLatin1(reset), {});
        EXPECT_EQ(connection().execute(all, one).rows.size(), 1u) << reset;
        EXPECT_EQ(scalar(QStringLiteral("SELECT to_char(trunc(quando), 'YYYY-MM-DD') FROM t "
                                        "WHERE id = :id"),
                         one),
                  Value(QStringLiteral("2026-03-10")))
            << reset;
    }
}

} // namespace
