// The origin map's plans start from the period asked, whatever the history held and whatever
// statistics the planner has: on SQLite the dialect's range on TRUNC(DATA_INICIO) reaches the
// lots' index of their start and no index leads from a company to its orders; on PostgreSQL the
// company is bound as its column's type, so the server reads no order's code as a double. And no
// row changes: on two years of demo data, with and without the planner's statistics, for a day,
// a month across a year's end, a year, the whole history and a period before it, both queries
// give the rows of the same statements run without those plans (the TRUNC comparison in
// brackets, out of the rule's reach; the company bound as a double through arithmetic).
#include "host/Csv.h"
#include "platform/dbe/Connection.h"
#include "platform/dbe/Session.h"
#include "reports/origin_map/OriginMapQueries.h"
#include "server/Server.h"
#include "support/TestDatabase.h"

#include <QTextStream>
#include <gtest/gtest.h>

namespace {

using testsupport::Backend;
using testsupport::TestDatabase;

struct PlanCase
{
    Backend backend;
    bool statistics;
};

void PrintTo(const PlanCase &c, std::ostream *os)
{
    *os << testsupport::backendName(c.backend) << (c.statistics ? " analyzed" : " bare");
}

// The statements as written, and as they run without the plans under test.
QString written(const QStringList &sql)
{
    return sql.join(QLatin1Char('\n'));
}
QString withoutPlans(const QStringList &sql)
{
    return written(sql)
        .replace(QLatin1String("trunc(L.DATA_INICIO) BETWEEN"),
                 QLatin1String("(trunc(L.DATA_INICIO)) BETWEEN"))
        .replace(QLatin1String("OC.CODIGO_EMPRESA = :CODIGO_EMPRESA"),
                 QLatin1String("OC.CODIGO_EMPRESA = :CODIGO_EMPRESA + 0"));
}

class PeriodPlans : public ::testing::TestWithParam<PlanCase>
{
protected:
    void SetUp() override
    {
        server::registerRoutines();
        db = std::make_unique<TestDatabase>(
            GetParam().backend, QStringLiteral("demo, two years"), [](const QString &name) {
                server::writeDemoData(
                    name, {.days = 730, .lotsPerDay = 4, .start = QDate(2025, 1, 1), .seed = 7});
            });
        if (!db->available())
            GTEST_SKIP() << qPrintable(db->reason());
        const bool sqlite = GetParam().backend == Backend::Sqlite;
        if (sqlite == GetParam().statistics) {
            // SQLite's file has none until ANALYZE; PostgreSQL's demo ends with VACUUM ANALYZE.
            dbe::Session admin;
            dbe::Connection &c =
                admin.connection(admin.open({QStringLiteral("SERVER NAME=") + db->serverName()}));
            if (sqlite) {
                c.execute(QStringLiteral("ANALYZE"), {});
            } else {
                const QString tables = QStringLiteral(
                    "(SELECT c.oid FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
                    "WHERE n.nspname LIKE 'zorva%')");
                c.execute(QStringLiteral("DELETE FROM pg_statistic WHERE starelid IN ") + tables,
                          {});
                c.execute(QStringLiteral("UPDATE pg_class SET reltuples = -1, relpages = 0 "
                                         "WHERE oid IN ") +
                              tables,
                          {});
            }
        }
        handle =
            session.open({QStringLiteral("SERVER NAME=") + db->serverName(QStringLiteral("zorva")),
                          QStringLiteral("USER NAME=ZORVA")});
    }
    void TearDown() override
    {
        if (handle)
            session.close(handle);
    }
    dbe::Connection &connection() { return session.connection(handle); }

    // The rows as CSV: the ordering keys (the columns `keys`) of every line in order, then the
    // lines sorted (lines that tie on every key may come in either order).
    QStringList rows(const QString &sql, const dbe::Bindings &bindings, std::vector<int> keys)
    {
        QString text;
        QTextStream out(&text);
        host::writeCsv(connection().execute(sql, bindings), out);
        out.flush();
        QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QStringList order;
        for (const QString &line : lines) {
            QStringList key;
            for (int k : keys)
                key << line.section(QLatin1Char(','), k, k);
            order << key.join(QLatin1Char(','));
        }
        std::sort(lines.begin(), lines.end());
        return order + lines;
    }

    QStringList plan(const QString &sql, const dbe::Bindings &bindings)
    {
        const bool sqlite = GetParam().backend == Backend::Sqlite;
        const dbe::Result result = connection().execute(
            (sqlite ? QStringLiteral("EXPLAIN QUERY PLAN ") : QStringLiteral("EXPLAIN ")) + sql,
            bindings);
        QStringList lines;
        for (const auto &row : result.rows)
            lines << row[sqlite ? 3 : 0].toString();
        return lines;
    }

    std::unique_ptr<TestDatabase> db;
    dbe::Session session;
    dbe::Handle handle = nullptr;
};

dbe::Bindings choice(QDate from, QDate to, double company = 1, double order = 0)
{
    return {{QStringLiteral("CODIGO_EMPRESA"), company},
            {QStringLiteral("DATA_INICIO"), from},
            {QStringLiteral("DATA_FIM"), to},
            {QStringLiteral("ORDENACAO"), order}};
}

TEST_P(PeriodPlans, StartFromThePeriod)
{
    const dbe::Bindings month = choice(QDate(2026, 3, 1), QDate(2026, 3, 31));
    const QStringList lines = plan(written(origin_map::originMapSql()), month);
    const QStringList summary = plan(written(origin_map::renderingSummarySql()), month);
    if (GetParam().backend == Backend::Sqlite) {
        EXPECT_EQ(lines
                      .filter(QLatin1String("SEARCH L USING INDEX ZORVA_PEC__LOTE_ABATE_INICIO "
                                            "(DATA_INICIO>? AND DATA_INICIO<?)"))
                      .size(),
                  1)
            << qPrintable(lines.join(QLatin1Char('\n')));
        EXPECT_EQ(
            summary.filter(QLatin1String("SEARCH L USING INDEX ZORVA_PEC__LOTE_ABATE_INICIO "))
                .size(),
            3)
            << qPrintable(summary.join(QLatin1Char('\n')));
        EXPECT_EQ((lines + summary).filter(QLatin1String("SCAN L")).size(), 0);
    } else {
        // The server compares the orders' codes as they are, so it may use their index.
        const QStringList company = (lines + summary).filter(QLatin1String("codigo_empresa"));
        EXPECT_FALSE(company.isEmpty());
        EXPECT_EQ(company.filter(QLatin1String("double precision")), QStringList())
            << qPrintable(company.join(QLatin1Char('\n')));
    }
}

TEST_P(PeriodPlans, ChangeNoRow)
{
    const struct
    {
        dbe::Bindings bindings;
        bool lines; // the period has lines
    } periods[] = {
        {choice(QDate(2025, 1, 1), QDate(2025, 1, 1)), true},
        {choice(QDate(2025, 12, 15), QDate(2026, 1, 14), 1, 1), true},
        {choice(QDate(2026, 1, 1), QDate(2026, 12, 31), 2), true},
        {choice(QDate(2024, 1, 1), QDate(2027, 12, 31)), true},
        {choice(QDate(2024, 6, 1), QDate(2024, 6, 30)), false},
    };
    for (const auto &p : periods) {
        const QString period = p.bindings.value(QStringLiteral("DATA_INICIO")).toString();
        const std::vector<int> lineKeys = {2, 3}, summaryKeys = {0, 2}; // day and lot
        const QStringList lines = rows(written(origin_map::originMapSql()), p.bindings, lineKeys);
        EXPECT_EQ(lines, rows(withoutPlans(origin_map::originMapSql()), p.bindings, lineKeys))
            << qPrintable(period);
        EXPECT_EQ(lines.size() > 2, p.lines) << qPrintable(period);
        EXPECT_EQ(rows(written(origin_map::renderingSummarySql()), p.bindings, summaryKeys),
                  rows(withoutPlans(origin_map::renderingSummarySql()), p.bindings, summaryKeys))
            << qPrintable(period);
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, PeriodPlans,
                         ::testing::Values(PlanCase{Backend::Sqlite, false},
                                           PlanCase{Backend::Sqlite, true},
                                           PlanCase{Backend::Postgres, false},
                                           PlanCase{Backend::Postgres, true}),
                         [](const auto &info) {
                             return std::string(testsupport::backendName(info.param.backend)) +
                                    (info.param.statistics ? "_analyzed" : "_bare");
                         });

} // namespace
