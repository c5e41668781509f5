// "zorva-host origin-map" of the same demo data on SQLite and on PostgreSQL: the same CSV and the
// same rendering summary, byte for byte, also where lines tie on the day, the lot and the origin.
#include "HostProcess.h"

#include "support/TestDatabase.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

using namespace hosttest;
using testsupport::Backend;
using testsupport::TestDatabase;

QByteArray contents(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened reads as empty, so two missing outputs would compare equal; the
    // newline count at the end of the test catches that.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Lines of an origin map CSV that tie with the line before on DATA, LOTE and PROCEDENCIA.
int tiedLines(const QByteArray &csv)
{
    int ties = 0;
    QList<QByteArray> previous;
    for (const QByteArray &line : csv.split('\n')) {
        const QList<QByteArray> fields = line.split(',');
        // Both lines need at least seven fields before index 6 is read; this also passes over the
        // first line, which has no predecessor, and the empty piece after a final newline. Three
        // successive lines alike in these fields count as 2.
        if (fields.size() > 6 && previous.size() > 6 && fields[2] == previous[2] &&
            fields[3] == previous[3] && fields[6] == previous[6])
            ++ties;
        previous = fields;
    }
    return ties;
}

TEST(OriginMapBackends, TheSameCsvAndSummaryOnBothBackends)
{
    // Indexed by int(backend), so the two backends' values must be 0 and 1.
    QList<QByteArray> outputs[2];
    int ties = 0;
    for (const Backend backend : {Backend::Sqlite, Backend::Postgres}) {
        SCOPED_TRACE(testsupport::backendName(backend));
        TestDatabase db(backend);
        if (!db.available())
            GTEST_SKIP() << qPrintable(db.reason());
        const Outcome made = zorvaHost({"demo-db", "--db", db.serverName(), "--start", "2026-01-01",
                                        "--days", "31", "--lots-per-day", "40"});
        ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
        // Granted before the runs below, which connect to PostgreSQL as zorva rather than as the
        // database's default user.
        if (backend == Backend::Postgres)
            testsupport::PgServer::instance()->sql(QStringLiteral("GRANT zorva_user TO zorva"),
                                                   db.name());
        const QString reader =
            backend == Backend::Postgres ? db.serverName(QStringLiteral("zorva")) : db.serverName();
        const QString csv = db.filePath(QStringLiteral("mapa.csv"));
        const QString summary = db.filePath(QStringLiteral("resumo.csv"));
        for (const char *company : {"1", "2"}) {
            for (const char *order : {"lot", "sequence"}) {
                const Outcome run =
                    zorvaHost({"origin-map", "--db", reader, "--user", "ZORVA", "--company",
                               company, "--from", "2026-01-01", "--to", "2026-01-31", "--order",
                               order, "--output", csv, "--summary-csv", summary});
                ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
                // Read at once, because the next run writes to the same two paths. Each backend
                // collects 2 companies x 2 orders x 2 files = 8 entries; index 5 is company 2,
                // order lot, the summary.
                outputs[int(backend)] << contents(csv) << contents(summary);
                if (backend == Backend::Sqlite && QByteArray(order) == "lot")
                    ties += tiedLines(contents(csv));
            }
        }
    }
    // Without ties in the data, equal outputs would prove nothing about how tied lines are
    // ordered.
    EXPECT_GT(ties, 0) << "no lines that only the final keys order";
    ASSERT_EQ(outputs[0].size(), outputs[1].size());
    for (qsizetype i = 0; i < outputs[0].size(); ++i) {
        // More than one newline is required, so empty or single-line outputs fail even when they
        // match.
        EXPECT_GT(outputs[0][i].count('\n'), 1) << "output " << i;
        EXPECT_EQ(outputs[0][i].toStdString(), outputs[1][i].toStdString()) << "output " << i;
    }
}

} // namespace
