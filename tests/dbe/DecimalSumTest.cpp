// Sums of decimal numbers carried as doubles: the decimal sum itself, and SUM in SQL on both
// backends, which must give the figures a server adding decimals gives, to the last digit.
#include "dbe/DecimalSum.h"
#include "DbeFixture.h"
#include "support/TestDatabase.h"

#include <cmath>
#include <limits>
#include <vector>

using namespace dbe;
using namespace testsupport;

namespace {

// Half-carcass weights in tenths of a kilogram (100.0 to 300.0 kg), scattered as weighings
// are; the second scale of each carcass is the other half.
qint64 firstHalf(qint64 i)
{
    return (i * i * 7919 + i * 31) % 20001 + 1000;
}
qint64 secondHalf(qint64 i)
{
    return (i * i * 104729 + i * 17) % 19999 + 900;
}
std::vector<qint64> tenths(int count)
{
    std::vector<qint64> values;
    for (int i = 1; i <= count; ++i)
        values.push_back(firstHalf(i));
    return values;
}

TEST(DecimalSum, AddsTheDecimalsTheDoublesStandFor)
{
    const auto sumOf = [](const std::vector<double> &terms) {
        DecimalSum sum;
        for (double term : terms)
            sum.add(term);
        return sum.value();
    };
    double plain = 0;
    std::vector<double> weights;
    qint64 exactTenths = 0;
    for (qint64 t : tenths(15000)) {
        weights.push_back(double(t) / 10);
        plain += weights.back();
        exactTenths += t;
    }
    const double exact = double(exactTenths) / 10;
    ASSERT_NE(plain, exact) << "the fixture must show the noise of adding doubles";

    const struct
    {
        const char *name;
        std::vector<double> terms;
        double expected;
    } cases[] = {
        {"15,000 weights in tenths", weights, exact},
        {"terms with noise of their own", {0.1 + 0.2, 249.10000000000002, 0.6}, 250.0},
        {"whole numbers", {1, 2, 3e15}, 3e15 + 3},
        {"cancelling out", {0.1, 0.2, -0.3}, 0.0},
        {"negative", {-12.3, -0.05}, -12.35},
        {"tiny and huge", {1e-20, 1e20}, 1e20},
        {"many places", {1.234567890123e-10, 1}, 1.0000000001234568},
        {"no terms", {}, 0.0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(sumOf(c.terms), c.expected) << c.name;

    // The same terms in another order, and terms taken away again, give the same sum.
    std::vector<double> reversed(weights.rbegin(), weights.rend());
    EXPECT_EQ(sumOf(reversed), exact);
    DecimalSum window;
    for (double w : weights)
        window.add(w);
    window.add(qint64(7));
    for (size_t i = 0; i < 10000; ++i)
        window.subtract(weights[i]);
    window.subtract(qint64(7));
    qint64 restTenths = 0;
    const std::vector<qint64> all = tenths(15000);
    for (size_t i = 10000; i < all.size(); ++i)
        restTenths += all[i];
    EXPECT_EQ(window.value(), double(restTenths) / 10);
}

TEST(DecimalSum, BeyondExactArithmeticItSumsAsDoublesDo)
{
    const double infinity = std::numeric_limits<double>::infinity();
    DecimalSum huge;
    huge.add(1e200);
    huge.add(1.5);
    EXPECT_EQ(huge.value(), 1e200);
    DecimalSum endless;
    endless.add(1.5);
    endless.add(infinity);
    EXPECT_EQ(endless.value(), infinity);
    DecimalSum undefined;
    undefined.add(infinity);
    undefined.subtract(infinity);
    EXPECT_TRUE(std::isnan(undefined.value()));
}

// ---- SUM in SQL -------------------------------------------------------------------------------

class SumOnBothBackends : public ::testing::TestWithParam<Backend>
{
protected:
    void SetUp() override
    {
        db = std::make_unique<TestDatabase>(GetParam());
        if (!db->available())
            GTEST_SKIP() << qPrintable(db->reason());
        database.setDatabaseName(QStringLiteral("Sum_Test"));
        database.setParams({QStringLiteral("SERVER NAME=") + db->serverName(),
                            QStringLiteral("USER NAME=tester")});
    }
    std::unique_ptr<Query> query(const QString &sql)
    {
        auto q = std::make_unique<Query>();
        q->setDatabaseName(QStringLiteral("Sum_Test"));
        q->setSql(sql);
        return q;
    }

    std::unique_ptr<TestDatabase> db;
    Database database;
};

// The weights of 15,000 carcasses, as numbers with one decimal in a NUMBER column: every sum,
// plain or over a window, is the sum of the decimals (the server's figure), and integers still
// sum to integers.
TEST_P(SumOnBothBackends, WeightsSumToTheDecimalFigure)
{
    const int count = 15000;
    query(QStringLiteral("CREATE TABLE PESAGEM (I INTEGER, DIA INTEGER, PESO1 NUMERIC, "
                         "PESO2 NUMERIC)"))
        ->exec();
    query(QStringLiteral(
              "INSERT INTO PESAGEM (I, DIA, PESO1, PESO2) "
              "WITH RECURSIVE N(I) AS (SELECT 1 FROM DUAL UNION ALL "
              "SELECT I + 1 FROM N WHERE I < %1) "
              "SELECT I, I / 100, ((CAST(I AS BIGINT) * I * 7919 + I * 31) %% 20001 + 1000) "
              "/ 10.0, ((CAST(I AS BIGINT) * I * 104729 + I * 17) %% 19999 + 900) / 10.0 "
              "FROM N")
              .arg(count)
              .replace(QLatin1String("%%"), QLatin1String("%")))
        ->exec();
    qint64 first = 0, both = 0, lastDay = 0;
    for (int i = 1; i <= count; ++i) {
        const qint64 a = firstHalf(i);
        const qint64 b = secondHalf(i);
        first += a;
        both += a + b;
        if (i / 100 == count / 100)
            lastDay += a + b;
    }
    const struct
    {
        const char *name;
        const char *select;
        Value expected;
    } cases[] = {
        {"plain", "SELECT SUM(PESO1) FROM PESAGEM", double(first) / 10},
        {"of a sum per row", "SELECT SUM(PESO1 + PESO2) FROM PESAGEM", double(both) / 10},
        {"over the whole result", "SELECT SUM(PESO1 + PESO2) OVER () FROM PESAGEM ORDER BY I",
         double(both) / 10},
        {"over a partition",
         "SELECT SUM(PESO1 + PESO2) OVER (PARTITION BY DIA) FROM PESAGEM ORDER BY I DESC",
         double(lastDay) / 10},
        {"of sums",
         "SELECT SUM(S) FROM (SELECT DIA, SUM(PESO1 + PESO2) S FROM PESAGEM "
         "GROUP BY DIA) T",
         double(both) / 10},
        {"integers", "SELECT SUM(I) FROM PESAGEM", qint64(count) * (count + 1) / 2},
        {"no rows", "SELECT SUM(PESO1) FROM PESAGEM WHERE I < 0", Value()},
    };
    for (const auto &c : cases) {
        auto q = query(QString::fromUtf8(c.select));
        q->open();
        const Value seen = q->field(0).value();
        if (c.expected.typeId() == QMetaType::Double)
            EXPECT_EQ(seen.toDouble(), c.expected.toDouble()) << c.name;
        else
            EXPECT_EQ(seen, c.expected) << c.name;
    }
    // A frame that slides: each row's sum with the row before, taken away again as it moves.
    auto sliding = query(QStringLiteral(
        "SELECT PESO1, SUM(PESO1) OVER (ORDER BY I ROWS BETWEEN 1 PRECEDING AND CURRENT ROW) "
        "FROM PESAGEM ORDER BY I"));
    sliding->open();
    double previous = 0;
    int mismatches = 0;
    for (sliding->first(); !sliding->eof(); sliding->next()) {
        const double weight = sliding->field(0).asFloat();
        const double expected =
            double(std::llround(previous * 10) + std::llround(weight * 10)) / 10;
        mismatches += sliding->field(1).asFloat() != expected;
        previous = weight;
    }
    EXPECT_EQ(mismatches, 0);
}

INSTANTIATE_TEST_SUITE_P(Backends, SumOnBothBackends,
                         ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const auto &info) { return std::string(backendName(info.param)); });

class SqliteSum : public dbetest::DbeTest
{
};

// SQLite's own rules stay: integers alone give an integer and their overflow an error, a text
// counts as the number it reads as, NULLs are skipped.
TEST_F(SqliteSum, KeepsSqlitesRulesForOtherValues)
{
    EXPECT_EQ(scalar(QStringLiteral("SELECT SUM(V) FROM (SELECT 2 V UNION ALL SELECT NULL "
                                    "UNION ALL SELECT 3)")),
              Value(qint64(5)));
    EXPECT_EQ(scalar(QStringLiteral("SELECT SUM(V) FROM (SELECT 2 V UNION ALL SELECT '0.5' "
                                    "UNION ALL SELECT 'x')")),
              Value(2.5));
    auto overflow = query(QStringLiteral("SELECT SUM(V) FROM (SELECT 9223372036854775807 V "
                                         "UNION ALL SELECT 1)"));
    try {
        overflow->open();
        ADD_FAILURE() << "no overflow";
    } catch (const Error &e) {
        EXPECT_EQ(e.message(), QStringLiteral("integer overflow"));
    }
}

} // namespace
