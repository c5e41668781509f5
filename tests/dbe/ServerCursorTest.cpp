// Rows read on demand from PostgreSQL through a cursor of the server: the first rows at once, the
// rest as asked; statements beside an open cursor keep their own transactions; a failure in a
// later row, a closed cursor and a dropped connection leave the session usable.

#include "DbeFixture.h"
#include "dbe/Connection.h"
#include "support/TestDatabase.h"

using namespace dbe;
using testsupport::Backend;
using testsupport::PgServer;
using testsupport::TestDatabase;

namespace {

constexpr int kRows = 5000;

class ServerCursor : public ::testing::Test
{
protected:
    void SetUp() override
    {
        db = std::make_unique<TestDatabase>(Backend::Postgres);
        if (!db->available())
            GTEST_SKIP() << qPrintable(db->reason());
        PgServer::instance()->sql(
            QStringLiteral("CREATE TABLE n (i integer PRIMARY KEY, nome varchar(20));"
                           "INSERT INTO n SELECT g, 'n' || g FROM generate_series(1, %1) g;"
                           "CREATE TABLE marca (x integer);")
                .arg(kRows),
            db->name());
        handle = session.open({QStringLiteral("SERVER NAME=") + db->serverName()});
        observer = session.open({QStringLiteral("SERVER NAME=") + db->serverName()});
        pid = connection()
                  .execute(QStringLiteral("SELECT pg_backend_pid() p FROM DUAL"), {})
                  .rows[0][0]
                  .toLongLong();
    }
    void TearDown() override
    {
        session.close(handle);
        session.close(observer);
        db.reset();
    }

    Connection &connection() { return session.connection(handle); }

    // What another connection sees of the session: "idle", "idle in transaction", ...
    QString state()
    {
        return session.connection(observer)
            .execute(QStringLiteral("SELECT state FROM pg_stat_activity WHERE pid = :p"),
                     {{QStringLiteral("P"), pid}})
            .rows[0][0]
            .toString();
    }
    // The marks another connection sees (what the session committed).
    qint64 marks()
    {
        return session.connection(observer)
            .execute(QStringLiteral("SELECT count(*) c FROM marca"), {})
            .rows[0][0]
            .toLongLong();
    }
    // Whether another connection may take the table n for itself right now.
    static bool tableIsFree(const QString &database)
    {
        try {
            PgServer::instance()->sql(
                QStringLiteral("BEGIN; LOCK TABLE n IN ACCESS EXCLUSIVE MODE NOWAIT; COMMIT"),
                database);
            return true;
        } catch (const std::exception &) {
            return false;
        }
    }

    static std::vector<std::vector<Value>> readAll(Cursor &cursor)
    {
        std::vector<std::vector<Value>> rows;
        while (cursor.fetch(700, rows)) {
        }
        return rows;
    }

    std::unique_ptr<TestDatabase> db;
    Session session;
    Handle handle = nullptr;
    Handle observer = nullptr;
    qint64 pid = 0;
};

TEST_F(ServerCursor, TheFirstRowsComeAtOnceAndTheRestAsAsked)
{
    const QString sql = QStringLiteral("SELECT i, nome, i * 1.5 AS f, NULL AS z FROM n ORDER BY i");
    const Result whole = connection().execute(sql, {});
    std::unique_ptr<Cursor> cursor = connection().openCursor(sql, {});
    EXPECT_EQ(state(), QStringLiteral("idle in transaction")); // the cursor is the server's
    ASSERT_EQ(cursor->columns().size(), whole.columns.size());
    for (size_t c = 0; c < whole.columns.size(); ++c) {
        EXPECT_EQ(cursor->columns()[c].name, whole.columns[c].name);
        EXPECT_EQ(cursor->columns()[c].type, whole.columns[c].type) << c;
    }
    EXPECT_EQ(readAll(*cursor), whole.rows);
    EXPECT_EQ(state(), QStringLiteral("idle")); // the last row closed it, and its transaction
}

// The statement fails in row 4000: the rows before come, the failure comes to the reader who
// asks for that row, and the session goes on.
TEST_F(ServerCursor, AFailureInALaterRowReachesTheReaderAndTheSessionGoesOn)
{
    std::unique_ptr<Cursor> cursor = connection().openCursor(
        QStringLiteral("SELECT CASE WHEN i = 4000 THEN CAST('x' || i AS INTEGER) ELSE i END v "
                       "FROM n ORDER BY i"),
        {});
    std::vector<std::vector<Value>> rows;
    EXPECT_TRUE(cursor->fetch(100, rows));
    try {
        cursor->fetch(-1, rows);
        ADD_FAILURE() << "no failure";
    } catch (const Error &e) {
        EXPECT_EQ(e.sqlState(), QStringLiteral("22P02")) << qPrintable(e.message());
    }
    EXPECT_GE(rows.size(), 256u);
    EXPECT_LT(rows.size(), 4000u);
    EXPECT_EQ(state(), QStringLiteral("idle"));
    connection().execute(QStringLiteral("INSERT INTO marca VALUES (1)"), {});
    EXPECT_EQ(marks(), 1);
}

// A statement beside an open cursor commits on its own, as it would without the cursor, whose
// rows all stay readable; in the caller's transaction the cursor lives until its end.
TEST_F(ServerCursor, StatementsBesideAnOpenCursorKeepTheirTransactions)
{
    const QString sql = QStringLiteral("SELECT i FROM n ORDER BY i");
    std::unique_ptr<Cursor> cursor = connection().openCursor(sql, {});
    connection().execute(QStringLiteral("INSERT INTO marca VALUES (1)"), {});
    EXPECT_EQ(marks(), 1);
    EXPECT_FALSE(connection().inTransaction());
    EXPECT_EQ(readAll(*cursor).size(), size_t(kRows));

    connection().begin();
    cursor = connection().openCursor(sql, {});
    EXPECT_TRUE(connection().inTransaction());
    EXPECT_THROW(connection().execute(QStringLiteral("INSERT INTO marca VALUES ('x')"), {}), Error);
    connection().execute(QStringLiteral("INSERT INTO marca VALUES (2)"), {});
    std::unique_ptr<Cursor> failing = connection().openCursor(
        QStringLiteral("SELECT CASE WHEN i = 4000 THEN 1 / (i - i) ELSE i END v FROM n"), {});
    std::vector<std::vector<Value>> rows;
    EXPECT_THROW(failing->fetch(-1, rows), Error); // the transaction goes on
    EXPECT_EQ(marks(), 1);
    connection().commit();
    EXPECT_EQ(marks(), 2);
    EXPECT_EQ(readAll(*cursor).size(), size_t(kRows));
    EXPECT_EQ(state(), QStringLiteral("idle"));
}

TEST_F(ServerCursor, ACursorClosedWithRowsLeftFreesTheSession)
{
    std::unique_ptr<Cursor> cursor =
        connection().openCursor(QStringLiteral("SELECT i FROM n ORDER BY i"), {});
    std::vector<std::vector<Value>> rows;
    cursor->fetch(10, rows);
    EXPECT_FALSE(tableIsFree(db->name()));
    cursor.reset();
    EXPECT_EQ(state(), QStringLiteral("idle"));
    EXPECT_TRUE(tableIsFree(db->name()));
}

// The server drops the connection while a cursor is open: the reader gets the loss, and so does
// every later statement on the connection, which is never made again behind its owner's back (a
// new session would lack what the owner gave the old one); the owner connects again.
TEST_F(ServerCursor, ADroppedConnectionEndsTheCursorAndStaysLost)
{
    std::unique_ptr<Cursor> cursor =
        connection().openCursor(QStringLiteral("SELECT i FROM n ORDER BY i"), {});
    PgServer::instance()->sql(QStringLiteral("SELECT pg_terminate_backend(%1)").arg(pid));
    std::vector<std::vector<Value>> rows;
    try {
        readAll(*cursor);
        ADD_FAILURE() << "the dropped connection answered";
    } catch (const Error &e) {
        EXPECT_TRUE(e.sqlState() == QLatin1String("57P01") ||
                    e.sqlState() == QLatin1String("08006") ||
                    e.sqlState() == QLatin1String("08003"))
            << qPrintable(e.message());
    }
    EXPECT_THROW(cursor->fetch(-1, rows), Error); // still the loss, not a silent end
    EXPECT_THROW(connection().execute(QStringLiteral("INSERT INTO marca VALUES (1)"), {}),
                 ConnectionLost);
    EXPECT_EQ(marks(), 0);
}

} // namespace
