// Rows written by bulk loading (PostgreSQL's COPY, SQLite's prepared INSERT) arrive as they were
// given, escapes and bytes included; a row the table refuses is named by its place in the load;
// a read transaction sees one moment while another connection writes; and a transaction SQLite
// ended by itself on a full disk lets nothing run, and commit, outside it.

#include "DbeFixture.h"
#include "dbe/Connection.h"
#include "dbe/Session.h"
#include "support/TestDatabase.h"
#include "support/Tmpfs.h"

#include <functional>

using namespace dbe;
using testsupport::Backend;
using testsupport::PgServer;
using testsupport::TestDatabase;

namespace {

const QStringList kColumns = {QStringLiteral("ID"), QStringLiteral("NOME"), QStringLiteral("VALOR"),
                              QStringLiteral("DIA"), QStringLiteral("DADOS")};

// A fresh database of the backend with the table CARGA, the file of SQLite in write-ahead-log
// mode, as init-db makes a desk's file.
class BulkLoad : public ::testing::TestWithParam<Backend>
{
protected:
    void SetUp() override
    {
        db = std::make_unique<TestDatabase>(GetParam());
        if (!db->available())
            GTEST_SKIP() << qPrintable(db->reason());
        if (GetParam() == Backend::Postgres) {
            PgServer::instance()->sql(QStringLiteral("CREATE TABLE carga (id integer PRIMARY KEY, "
                                                     "nome varchar(60), valor numeric(12,3), dia "
                                                     "timestamp(0), dados bytea)"),
                                      db->name());
        } else {
            dbetest::runSql(db->name(), "PRAGMA journal_mode = WAL; CREATE TABLE CARGA (ID "
                                        "INTEGER PRIMARY KEY, NOME VARCHAR(60), VALOR "
                                        "NUMBER(12,3), DIA DATE, DADOS BLOB)");
        }
    }
    void TearDown() override
    {
        session.reset();
        db.reset();
    }

    Connection &connect()
    {
        return session->connection(
            session->open({QStringLiteral("SERVER NAME=") + db->serverName()}));
    }
    qint64 count(Connection &connection)
    {
        return connection.execute(QStringLiteral("SELECT count(*) FROM CARGA"), {})
            .rows[0][0]
            .toLongLong();
    }

    std::unique_ptr<TestDatabase> db;
    std::unique_ptr<Session> session = std::make_unique<Session>();
};

TEST_P(BulkLoad, RowsArriveAsTheyWereGiven)
{
    const QDateTime day(QDate(2026, 3, 10), QTime(7, 30, 15));
    const std::vector<std::vector<Value>> rows = {
        {qint64(1), QStringLiteral("tab\there, line\nthere, return\r, back\\slash"), 150.125, day,
         QByteArray("BM\0\\\t\n", 6)},
        {qint64(2), QStringLiteral("FRIGORÍFICO 'SÃO JOÃO' \"Ltda\""), 0.5, QDate(2026, 1, 5),
         QByteArray()},
        {qint64(3), QString(), Value(), Value(), Value()},
        {qint64(4), QStringLiteral("\\N"), -12.75, day, QByteArray("\\x00")},
    };
    Connection &connection = connect();
    connection.beginWrite();
    const std::unique_ptr<dbe::BulkLoad> load = connection.openBulkLoad("CARGA", kColumns);
    for (const auto &row : rows)
        load->row(row);
    load->finish();
    connection.commit();

    const Result back = connection.execute(
        QStringLiteral("SELECT ID, NOME, VALOR, DIA, DADOS FROM CARGA ORDER BY ID"), {});
    ASSERT_EQ(back.rows.size(), rows.size());
    for (size_t r = 0; r < rows.size(); ++r) {
        SCOPED_TRACE(r + 1);
        EXPECT_EQ(back.rows[r][0].toLongLong(), rows[r][0].toLongLong());
        EXPECT_EQ(back.rows[r][1].toString(), rows[r][1].toString());
        EXPECT_EQ(back.rows[r][1].isNull(), rows[r][1].toString().isEmpty())
            << "an empty text is NULL";
        EXPECT_EQ(back.rows[r][2].isNull(), rows[r][2].isNull());
        EXPECT_DOUBLE_EQ(back.rows[r][2].toDouble(), rows[r][2].toDouble());
        EXPECT_EQ(back.rows[r][3].toDateTime(), rows[r][3].toDateTime());
        EXPECT_EQ(back.rows[r][4].toByteArray(), rows[r][4].toByteArray());
    }
}

// Refused at its place in the load, however many rows came before it; the transaction then
// goes back whole.
TEST_P(BulkLoad, ARowTheTableRefusesIsNamedByItsPlace)
{
    const struct
    {
        const char *why;
        qint64 place;
        std::vector<Value> row;
        const char *message;
    } cases[] = {
        {"a key given twice",
         3001,
         {qint64(7), QStringLiteral("outra"), Value(), Value(), Value()},
         GetParam() == Backend::Postgres ? "duplicate key value violates unique constraint"
                                         : "UNIQUE constraint failed: CARGA.ID"},
        {"a date no database keeps",
         12,
         {qint64(900), Value(), Value(), QDateTime(QDate(10000, 1, 1), QTime(0, 0)), Value()},
         "lies outside the dates a database keeps"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        Connection &connection = connect();
        connection.beginWrite();
        qint64 refused = -1;
        try {
            const std::unique_ptr<dbe::BulkLoad> load = connection.openBulkLoad("CARGA", kColumns);
            for (qint64 id = 1; id < c.place; ++id)
                load->row({id, QStringLiteral("linha %1").arg(id), Value(), Value(), Value()});
            load->row(c.row);
            for (qint64 id = 5000; id < 5100; ++id)
                load->row({id, Value(), Value(), Value(), Value()});
            load->finish();
        } catch (const BulkLoadError &e) {
            refused = e.row();
            EXPECT_TRUE(e.message().contains(QLatin1String(c.message))) << e.what();
        }
        EXPECT_EQ(refused, c.place);
        connection.rollback();
        EXPECT_EQ(count(connection), 0);
    }
}

// One moment of the database, however long the reading takes: another connection commits
// meanwhile without waiting (a desk saving while copy-db reads), and the reader sees its rows
// only after its read ends.
TEST_P(BulkLoad, AReadTransactionSeesOneMomentWhileAnotherConnectionWrites)
{
    Connection &reader = connect();
    Connection &writer = connect();
    if (GetParam() == Backend::Sqlite)
        writer.execute(QStringLiteral("PRAGMA busy_timeout = 0"), {});
    writer.execute(QStringLiteral("INSERT INTO CARGA (ID) VALUES (1)"), {});
    reader.beginRead();
    writer.beginWrite();
    writer.execute(QStringLiteral("INSERT INTO CARGA (ID) VALUES (2)"), {});
    writer.commit();
    EXPECT_EQ(count(reader), 1);
    EXPECT_EQ(count(writer), 2);
    reader.rollback();
    EXPECT_EQ(count(reader), 2);
}

INSTANTIATE_TEST_SUITE_P(Backends, BulkLoad, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const auto &info) {
                             return std::string(testsupport::backendName(info.param));
                         });

// On a full disk SQLite rolls the whole transaction back by itself. The connection still counts
// as in a transaction, refuses every statement and load until its owner rolls back, so that
// none runs, and commits, on its own; nothing of the transaction stays.
TEST(SqliteFullDisk, ATransactionSqliteEndedLetsNothingRunUntilRolledBack)
{
    Tmpfs small(QStringLiteral("size=256k"));
    if (!small.mounted())
        GTEST_SKIP() << "this machine does not let the test mount a file system";
    const QString path = small.path() + QStringLiteral("/full.db");
    dbetest::runSql(path, "CREATE TABLE CARGA (ID INTEGER PRIMARY KEY, NOME VARCHAR(60), VALOR "
                          "NUMBER(12,3), DIA DATE, DADOS BLOB)");
    Session session;
    Connection &connection =
        session.connection(session.open({QStringLiteral("SERVER NAME=") + path}));
    connection.beginWrite();
    QString failure;
    try {
        const std::unique_ptr<dbe::BulkLoad> load = connection.openBulkLoad("CARGA", kColumns);
        for (qint64 id = 1; id < 1000; ++id)
            load->row({id, Value(), Value(), Value(), QByteArray(4096, 'x')});
        load->finish();
    } catch (const BulkLoadError &e) {
        failure = e.message();
        EXPECT_EQ(e.row(), 0) << "a full disk is no row's fault";
    }
    EXPECT_TRUE(failure.startsWith(QLatin1String("database or disk is full")))
        << qPrintable(failure);
    EXPECT_TRUE(failure.contains(QLatin1String("SQLite rolled the transaction back")))
        << qPrintable(failure);
    EXPECT_TRUE(connection.inTransaction());
    for (const auto &attempt : std::vector<std::function<void()>>{
             [&] { connection.execute(QStringLiteral("INSERT INTO CARGA (ID) VALUES (1)"), {}); },
             [&] { connection.openBulkLoad("CARGA", kColumns); }, [&] { connection.commit(); }}) {
        try {
            attempt();
            ADD_FAILURE() << "ran outside the transaction";
        } catch (const Error &e) {
            EXPECT_TRUE(e.message().contains(QLatin1String("SQLite rolled the transaction back")))
                << e.what();
        }
    }
    EXPECT_FALSE(connection.inTransaction()) << "a refused commit ends it";
    EXPECT_EQ(connection.execute(QStringLiteral("SELECT count(*) FROM CARGA"), {})
                  .rows[0][0]
                  .toLongLong(),
              0);

    // Ended, the connection works again.
    connection.execute(QStringLiteral("INSERT INTO CARGA (ID) VALUES (3)"), {});
    EXPECT_EQ(connection.execute(QStringLiteral("SELECT ID FROM CARGA"), {}).rows.size(), 1u);
}

} // namespace
