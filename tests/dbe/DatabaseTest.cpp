// Sessions and database components: log-on, adoption, release, close and transactions.

#include "DbeFixture.h"
#include "dbe/Connection.h"
#include "dbe/Secrets.h"

#include <QFile>

using namespace dbe;
using namespace dbetest;

namespace {

class DatabaseTest : public DbeTest
{
protected:
    QStringList params() const { return {QStringLiteral("SERVER NAME=sqlite:") + path}; }
};

TEST_F(DatabaseTest, LogsOnWhenAQueryOpensAndRunsAfterConnectOnce)
{
    int calls = 0;
    database->afterConnect = [&](Database &db) {
        ++calls;
        EXPECT_TRUE(db.isConnected());
        auto q = query(QStringLiteral("SELECT 1 FROM dual")); // runs on the new connection
        q->open();
    };
    EXPECT_FALSE(database->isConnected());
    scalar(QStringLiteral("SELECT 1 FROM dual"));
    scalar(QStringLiteral("SELECT 2 FROM dual"));
    EXPECT_TRUE(database->isConnected());
    EXPECT_EQ(calls, 1);
}

TEST_F(DatabaseTest, AdoptionRunsNoAfterConnectAndReleaseKeepsTheConnection)
{
    Session &session = Session::defaultSession();
    const Handle host = session.open(params());
    bool afterConnectRan = false;
    database->afterConnect = [&](Database &) { afterConnectRan = true; };

    database->adoptHandle(host);
    EXPECT_EQ(database->handle(), host);
    auto q = query(QStringLiteral("SELECT 1 FROM dual"));
    q->open();
    EXPECT_EQ(database->datasets(), QList<Query *>{q.get()});

    database->close(); // closes the datasets, forgets the host's handle
    EXPECT_FALSE(q->isOpen());
    EXPECT_TRUE(database->datasets().isEmpty());
    EXPECT_TRUE(session.owns(host));

    database->adoptHandle(host);
    database->releaseHandle();
    EXPECT_FALSE(database->isConnected());
    EXPECT_TRUE(session.owns(host));
    EXPECT_FALSE(afterConnectRan);
    session.close(host);
}

TEST_F(DatabaseTest, ReleaseNeverClosesItsOwnConnectionAndCloseDoes)
{
    database->open();
    const Handle own = database->handle();
    database->releaseHandle();
    EXPECT_EQ(database->handle(), own);
    database->close();
    EXPECT_FALSE(database->session().owns(own));
}

TEST_F(DatabaseTest, ForeignHandleIsRefusedAndNothingChanges)
{
    Session other;
    const Handle foreign = other.open(params());
    int notAHandle = 0;
    for (Handle h : {foreign, static_cast<Handle>(&notAHandle)}) {
        EXPECT_THROW(database->adoptHandle(h), Error);
        EXPECT_FALSE(database->isConnected());
    }
    database->adoptHandle(nullptr); // adopts nothing
    EXPECT_FALSE(database->isConnected());
    EXPECT_THROW(Session::defaultSession().connection(foreign), Error);
}

TEST_F(DatabaseTest, ParameterListIsReadByNameAndReplacedWhole)
{
    database->setParams({QStringLiteral("SERVER NAME=x"), QStringLiteral(" language =2"),
                         QStringLiteral("EMPTY=")});
    EXPECT_EQ(database->param(QStringLiteral("LANGUAGE")), QStringLiteral("2"));
    EXPECT_TRUE(database->param(QStringLiteral("missing")).isNull());
    EXPECT_FALSE(database->param(QStringLiteral("empty")).isNull());
    database->setParams({});
    EXPECT_TRUE(database->param(QStringLiteral("SERVER NAME")).isNull());
}

TEST_F(DatabaseTest, LogOnFailuresAreClear)
{
    const struct
    {
        const char *why;
        QString server;
        QString message;
    } cases[] = {
        {"missing file", dir.filePath(QStringLiteral("nada.db")),
         QStringLiteral("database file not found: ") + dir.filePath(QStringLiteral("nada.db"))},
        {"no server", QString(), QStringLiteral("no database file given (SERVER NAME is empty)")},
        {"PostgreSQL server not there, password never shown",
         QStringLiteral("postgresql://ana:s3cr3t@/db?host=/nonexistent&password=s3cr3t"),
         QStringLiteral(
             "cannot connect to postgresql://ana:***@/db?host=/nonexistent&password=***: "
             "connection to "
             "server on socket \"/nonexistent/.s.PGSQL.5432\" failed: No such file or "
             "directory Is the server running locally and accepting connections on that "
             "socket? (SQLSTATE 08001)")},
    };
    for (const auto &c : cases) {
        database->setParams({QStringLiteral("SERVER NAME=") + c.server});
        try {
            database->open();
            ADD_FAILURE() << c.why;
        } catch (const Error &e) {
            EXPECT_EQ(e.message(), c.message) << c.why;
        }
        EXPECT_FALSE(database->isConnected()) << c.why;
    }
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("nada.db"))));
}

// A server name as messages and logs show it: a URL keeps its user and the server's address,
// never a password, whatever the spelling libpq reads as one; every other query value is masked.
TEST(ServerNames, PasswordsNeverShow)
{
    const struct
    {
        const char *given;
        const char *shown;
        bool carriesPassword;
    } cases[] = {
        {"postgresql://ana:s3cr3t@db.local:5433/zorva", "postgresql://ana:***@db.local:5433/zorva",
         true},
        {"postgres://ana@db/zorva?sslmode=require&password=s3cr3t&connect_timeout=5",
         "postgres://ana@db/zorva?sslmode=***&password=***&connect_timeout=***", true},
        {"postgresql://h/zorva?user=zorva&pass%77ord=s3cr3t",
         "postgresql://h/zorva?user=zorva&pass%77ord=***", true},
        {"postgresql://h/zorva?PASSWORD=s3cr3t", "postgresql://h/zorva?PASSWORD=***", true},
        {"postgresql://h/zorva?ssl%70assword=s3cr3t", "postgresql://h/zorva?ssl%70assword=***",
         true},
        {"postgresql://:s3cr3t@db/zorva", "postgresql://:***@db/zorva", true},
        {"postgresql://ana:s3?cr3t@db/zorva", "postgresql://ana:***@db/zorva", true},
        {"postgresql:///zorva?host=/run/postgresql&port=5433&user=ana",
         "postgresql:///zorva?host=/run/postgresql&port=5433&user=ana", false},
        {"postgresql://ana%3As3cr3t@db/zorva", "postgresql://ana%3As3cr3t@db/zorva", false},
        {"postgresql://db:5432/zorva?passfile=/home/ana/.pgpass",
         "postgresql://db:5432/zorva?passfile=***", false},
        {"/var/lib/zorva/a:b@c.db", "/var/lib/zorva/a:b@c.db", false},
    };
    for (const auto &c : cases) {
        const QString given = QString::fromUtf8(c.given);
        EXPECT_EQ(redactedServerName(given), QString::fromUtf8(c.shown)) << c.given;
        EXPECT_EQ(urlCarriesPassword(given), c.carriesPassword) << c.given;
    }
}

// The user a URL logs on, as libpq reads it: the user part, or a "user=" entry of the query,
// which wins; escapes decoded. None for a URL without one, or for a file.
TEST(ServerNames, TheUserAUrlLogsOn)
{
    const struct
    {
        const char *given;
        const char *user; // nullptr: none
    } cases[] = {
        {"postgresql://postgres@/zorva?host=/run/postgresql", "postgres"},
        {"postgres://ana:s3cr3t@db.local:5433/zorva", "ana"},
        {"postgresql:///zorva?host=/run/postgresql&user=ana", "ana"},
        {"postgresql://bia@db/zorva?sslmode=require&user=ana", "ana"},
        {"postgresql://db/zorva?us%65r=jo%C3%A3o", "joão"},
        {"postgresql://ana%3Ax@db/zorva", "ana:x"},
        {"  POSTGRESQL://Ana@db/zorva", "Ana"},
        {"postgresql://db/zorva?x=a@b", nullptr},
        {"postgresql://:pw@db/zorva", nullptr},
        {"postgresql://db:5432/zorva", nullptr},
        {"postgresql://db/zorva?user=", nullptr},
        {"sqlite:/var/lib/zorva/ana@x.db", nullptr},
        {"/var/lib/zorva/ana@x.db", nullptr},
    };
    for (const auto &c : cases)
        EXPECT_EQ(postgresUrlUser(QString::fromUtf8(c.given)),
                  c.user ? QString::fromUtf8(c.user) : QString())
            << c.given;
}

// A failure text keeps what helps whoever looks into it (the server's address) and loses every
// secret in it.
TEST(ServerNames, FailureTextsLoseTheirSecretsOnly)
{
    const struct
    {
        const char *raw;
        const char *masked;
    } cases[] = {
        {"cannot connect to postgresql://ana@db.local:5433/zorva: connection refused",
         "cannot connect to postgresql://ana@db.local:5433/zorva: connection refused"},
        {"cannot reach postgresql://ana:s3cr3t@db.local/zorva now",
         "cannot reach postgresql://ana:***@db.local/zorva now"},
        {"GET https://u:p@example.org/x?token=abc&host=h failed",
         "GET https://u:***@example.org/x?token=***&host=h failed"},
        {"SET ROLE ZORVA_USER IDENTIFIED BY \"pw d\"", "SET ROLE ZORVA_USER IDENTIFIED BY ***"},
        {"host=db user=ana password='s3 cr3t' senha: abc",
         "host=db user=ana password=*** senha: ***"},
        // A password that holds a key of its own is still the URL's password (found by fuzzing).
        {"cannot connect to postgresql://ana:x.pwd=1@db/zorva: refused",
         "cannot connect to postgresql://ana:***@db/zorva: refused"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(withoutSecrets(QString::fromUtf8(c.raw)), QString::fromUtf8(c.masked)) << c.raw;
}

TEST_F(DatabaseTest, TransactionsCommitAndRollBack)
{
    const QString insert = QStringLiteral("INSERT INTO ZORVA.ZORVA_SESSION (NAME) VALUES ('a')");
    const QString count = QStringLiteral("SELECT count(*) FROM ZORVA.ZORVA_SESSION");
    database->startTransaction();
    EXPECT_TRUE(database->inTransaction());
    query(insert)->exec();
    database->rollback();
    EXPECT_FALSE(database->inTransaction());
    EXPECT_EQ(scalar(count), Value(qint64(0)));
    database->startTransaction();
    query(insert)->exec();
    database->commit();
    EXPECT_EQ(scalar(count), Value(qint64(1)));
}

} // namespace
