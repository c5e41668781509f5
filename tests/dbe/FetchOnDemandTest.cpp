// Queries that fetch on demand: the same rows and types as a whole fetch, counting without
// reading everything, the rest read in the background until the database is free again, and a
// failure in a later row that reaches the next reader.
#include "DbeFixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSignalSpy>

using dbetest::DbeTest;

namespace {

constexpr int kRows = 3000;

// Whether another connection to the file can write right now (no waiting for locks).
bool otherConnectionCanWrite(const QString &path)
{
    sqlite3 *db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    const int rc =
        sqlite3_exec(db, "CREATE TABLE IF NOT EXISTS OUTRA (X); INSERT INTO OUTRA VALUES (1)",
                     nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return rc == SQLITE_OK;
}

} // namespace

class FetchOnDemand : public DbeTest
{
protected:
    void SetUp() override
    {
        DbeTest::SetUp();
        dbetest::runSql(path, "CREATE TABLE N (I INTEGER, NOME VARCHAR(20));"
                              "WITH RECURSIVE C(I) AS (SELECT 1 UNION ALL SELECT I + 1 FROM C "
                              "WHERE I < 3000) INSERT INTO N SELECT I, 'n' || I FROM C;");
    }
    std::unique_ptr<dbe::Query> onDemand(const QString &sql)
    {
        auto q = query(sql);
        q->setFetchOnDemand(true);
        return q;
    }
};

TEST_F(FetchOnDemand, SameRowsAndTypesAsAWholeFetch)
{
    const QString sql =
        QStringLiteral("SELECT I, NOME, I * 1.5 AS F, 'x' || I AS S, NULL AS Z FROM N ORDER BY I");
    auto whole = query(sql);
    whole->open();
    auto paged = onDemand(sql);
    paged->open();
    EXPECT_LT(paged->fetchedCount(), kRows);
    EXPECT_FALSE(paged->isFetchedAll());
    for (int i = 0; i < whole->fieldCount(); ++i)
        EXPECT_EQ(paged->field(i).dataType(), whole->field(i).dataType()) << i;

    // Navigation and raw reads pull rows in as they go; the counts come out the same.
    paged->moveTo(2000);
    EXPECT_EQ(paged->field(0).asInteger(), 2001);
    EXPECT_EQ(paged->value(2999, 1), QVariant(QStringLiteral("n3000")));
    EXPECT_EQ(paged->recordCount(), kRows);
    EXPECT_TRUE(paged->isFetchedAll());
    int rows = 0;
    for (paged->first(); !paged->eof(); paged->next(), ++rows) {
        for (int column = 0; column < whole->fieldCount(); ++column)
            ASSERT_EQ(paged->value(rows, column), whole->value(rows, column)) << rows;
    }
    EXPECT_EQ(rows, kRows);
}

// Texts that repeat from row to row are made once and shared by the rows; each row still reads
// its own value, also past the number of distinct texts a column shares, and an edit of one row
// changes that row only.
TEST_F(FetchOnDemand, RepeatedTextsReadAsTheyAreAndEditApart)
{
    const QString sql = QStringLiteral(
        "SELECT I, NOME, 'same' AS S, substr('xyz', I % 3 + 1, 1) AS P FROM N ORDER BY I");
    for (const bool paged : {false, true}) {
        SCOPED_TRACE(paged ? "fetched on demand" : "fetched whole");
        auto q = paged ? onDemand(sql) : query(sql);
        q->open();
        int rows = 0;
        for (q->first(); !q->eof(); q->next(), ++rows) {
            const int i = rows + 1;
            ASSERT_EQ(q->field(1).asString(), QStringLiteral("n%1").arg(i)) << i;
            ASSERT_EQ(q->field(2).asString(), QStringLiteral("same")) << i;
            ASSERT_EQ(q->field(3).asString(), QString(QChar(u"xyz"[i % 3]))) << i;
        }
        EXPECT_EQ(rows, kRows);
        q->first();
        q->edit();
        q->field(2).setValue(QStringLiteral("changed"));
        q->post();
        EXPECT_EQ(q->value(0, 2), QVariant(QStringLiteral("changed")));
        EXPECT_EQ(q->value(1, 2), QVariant(QStringLiteral("same")));
    }
}

TEST_F(FetchOnDemand, CountingStopsAtTheLimit)
{
    struct Case
    {
        const char *where;
        int upToTwo;
    } cases[] = {{"I < 0", 0}, {"I = 7", 1}, {"I > 10", 2}};
    for (const Case &c : cases) {
        auto q = onDemand(QStringLiteral("SELECT I FROM N WHERE %1").arg(QLatin1String(c.where)));
        q->open();
        EXPECT_EQ(q->recordCountUpTo(2), c.upToTwo) << c.where;
        EXPECT_EQ(q->isEmpty(), c.upToTwo == 0);
        EXPECT_LE(q->fetchedCount(), 256) << c.where;
    }
}

TEST_F(FetchOnDemand, TheRestIsReadInTheBackgroundAndTheDatabaseFreed)
{
    auto q = onDemand(QStringLiteral("SELECT I, NOME FROM N"));
    q->open();
    ASSERT_FALSE(q->isFetchedAll());
    EXPECT_FALSE(otherConnectionCanWrite(path)); // the statement holds the database
    QElapsedTimer timer;
    timer.start();
    while (!q->isFetchedAll() && timer.elapsed() < 10000)
        QCoreApplication::processEvents();
    EXPECT_TRUE(q->isFetchedAll());
    EXPECT_EQ(q->fetchedCount(), kRows);
    EXPECT_TRUE(otherConnectionCanWrite(path));

    // Closing with rows left frees the database at once.
    q->open();
    ASSERT_FALSE(q->isFetchedAll());
    q->close();
    EXPECT_TRUE(otherConnectionCanWrite(path));
}

TEST_F(FetchOnDemand, AFailureInALaterRowReachesTheNextReader)
{
    // abs() of the smallest integer fails with an overflow, here on row 1000.
    const QString sql = QStringLiteral(
        "SELECT CASE WHEN I = 1000 THEN abs(-9223372036854775807 - 1) ELSE I END AS V FROM N");
    auto q = onDemand(sql);
    q->open();
    EXPECT_EQ(q->recordCountUpTo(2), 2);
    EXPECT_THROW(q->recordCount(), dbe::Error);
    EXPECT_THROW(q->moveTo(1500), dbe::Error); // not a silent end of the rows

    // The same failure met by the background reading is told at once and kept for the next
    // reader.
    q->open();
    QSignalSpy told(q.get(), &dbe::Query::readFailed);
    QElapsedTimer timer;
    timer.start();
    while (!q->isFetchedAll() && timer.elapsed() < 10000)
        QCoreApplication::processEvents();
    ASSERT_EQ(told.count(), 1);
    EXPECT_TRUE(told.first().first().toString().contains(QLatin1String("overflow")));
    EXPECT_THROW(q->recordCount(), dbe::Error);
    try {
        q->recordCount();
    } catch (const dbe::Error &error) {
        EXPECT_TRUE(error.message().contains(QLatin1String("overflow"))) << error.what();
    }
}
