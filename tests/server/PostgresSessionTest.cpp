// A PostgreSQL session of the database engine on the application database opens without writing
// anything: the engine's functions are the database's own (schema dbe, made by init-db), the
// session's settings (JIT off, the cost of a random read among them) are no writes, and the
// session tables are made with the first statement that names them, also again after a
// transaction that made them rolled back.
#include "ServerFixture.h"

namespace server::test {
namespace {

class PostgresSession : public BackendTest
{
};

TEST_P(PostgresSession, OpensWithoutWritingAnything)
{
    dbe::Connection &connection = connect(QStringLiteral("ana"));
    // The functions the dialect calls, from the database: no temporary schema was ever used.
    EXPECT_EQ(scalar(connection, QStringLiteral("SELECT trunc(SYSDATE) - trunc(SYSDATE) D, "
                                                "to_char(5, '09') C, substr(USER, 0, 3) U "
                                                "FROM DUAL"))
                  .toString(),
              QStringLiteral("00:00:00"));
    EXPECT_EQ(scalar(connection, QStringLiteral("SELECT pg_my_temp_schema()::oid::bigint N")),
              QVariant(qint64(0)));
    EXPECT_EQ(scalar(connection, QStringLiteral("SELECT current_setting('jit') J")).toString(),
              QStringLiteral("off"));
    // The routines that read the session's pending findings have none to read.
    connection.execute(QStringLiteral("BEGIN ZORVA_FIS.PKG_INCONSISTENCIA_CONTABIL."
                                      "zera_inconsistencia; END;"),
                       {});
    connection.execute(QStringLiteral("BEGIN ZORVA_FIS.PKG_INCONSISTENCIA_CONTABIL."
                                      "grava_inconsistencia; END;"),
                       {});
    EXPECT_EQ(scalar(connection, QStringLiteral("SELECT pg_my_temp_schema()::oid::bigint N")),
              QVariant(qint64(0)));
}

// The engine's functions are declared with the volatility of what they call: a timestamp's day
// is IMMUTABLE and may back an index; what reads the session's settings is STABLE.
TEST_P(PostgresSession, TheEnginesFunctionsHaveTheirVolatility)
{
    dbe::Connection &connection = admin();
    const struct
    {
        const char *function;
        const char *volatility;
    } cases[] = {
        {"dbe.dbe_trunc(timestamp)", "i"},
        {"dbe.dbe_trunc(date)", "i"},
        {"dbe.dbe_trunc(text)", "s"},
        {"dbe.dbe_trunc(timestamptz)", "s"},
        {"dbe.dbe_to_char(numeric, text)", "s"},
        {"dbe.dbe_to_char(numeric)", "i"},
        {"dbe.dbe_to_char(double precision)", "s"},
        {"dbe.dbe_sysdate()", "s"},
        {"dbe.dbe_substr(text, double precision)", "i"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(scalar(connection,
                         QStringLiteral("SELECT provolatile V FROM pg_proc WHERE oid = "
                                        "to_regprocedure(:f)"),
                         {{QStringLiteral("F"), QString::fromLatin1(c.function)}})
                      .toString(),
                  QLatin1String(c.volatility))
            << c.function;
    EXPECT_EQ(
        failure(connection, QStringLiteral("CREATE INDEX lote_abate_dia ON "
                                           "zorva_pec.lote_abate (dbe.dbe_trunc(data_inicio))")),
        QString());
}

// A random page read costs what a sequential one does when the server keeps PostgreSQL's
// default (a spinning disk's); a cost an administrator set stays.
TEST_P(PostgresSession, RandomReadsCostWhatTheAdministratorSays)
{
    EXPECT_EQ(scalar(connect(QStringLiteral("ana")),
                     QStringLiteral("SELECT current_setting('random_page_cost') C"))
                  .toString(),
              QStringLiteral("1.1"));
    testsupport::PgServer::instance()->sql(
        QStringLiteral("ALTER DATABASE %1 SET random_page_cost = 2").arg(database().name()));
    EXPECT_EQ(scalar(connect(QStringLiteral("ana")),
                     QStringLiteral("SELECT current_setting('random_page_cost') C"))
                  .toString(),
              QStringLiteral("2"));
}

TEST_P(PostgresSession, SessionTablesComeWithTheFirstStatementThatNamesThem)
{
    dbe::Connection &connection = connect(QStringLiteral("ana"));
    const QString insert =
        QStringLiteral("INSERT INTO ZORVA.ZORVA_SESSION (NAME, N_VALUE) VALUES (:n, 1)");
    const QString count = QStringLiteral("SELECT count(*) N FROM ZORVA.ZORVA_SESSION");
    // Made in a transaction that rolls back: gone with it, and made again.
    connection.begin();
    connection.execute(insert, {{QStringLiteral("N"), QStringLiteral("a")}});
    connection.rollback();
    EXPECT_EQ(scalar(connection, count), QVariant(qint64(0)));
    connection.execute(insert, {{QStringLiteral("N"), QStringLiteral("b")}});
    connection.begin();
    connection.execute(insert, {{QStringLiteral("N"), QStringLiteral("c")}});
    connection.commit();
    EXPECT_EQ(scalar(connection, count), QVariant(qint64(2)));
    // Another session sees none of them.
    EXPECT_EQ(scalar(connect(QStringLiteral("ana")), count), QVariant(qint64(0)));
}

INSTANTIATE_TEST_SUITE_P(Backends, PostgresSession, ::testing::Values(Backend::Postgres),
                         backendTestName);

} // namespace
} // namespace server::test
