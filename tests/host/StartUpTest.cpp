// zorva-host starts a batch run of the origin map without loading what the run does not use:
// Qt's GUI and the module's windows, the PostgreSQL client and the spreadsheet writer come only
// with the commands and databases that need them.
#include "HostProcess.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using namespace hosttest;

// What a run of zorva-host loaded, as the dynamic loader tells it (LD_DEBUG=files).
QSet<QString> loadedBy(const Outcome &run)
{
    static const QRegularExpression file(
        QStringLiteral("file=(\\S+) +\\[0\\]; +(needed|dynamically)"));
    QSet<QString> names;
    for (const QString &line : run.err.split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch m = file.match(line);
        if (m.hasMatch())
            names.insert(m.captured(1).section(QLatin1Char('/'), -1));
    }
    return names;
}

const char *const kNotForABatchRun[] = {
    "libQt6Gui",     "libQt6Widgets",     "libQt6PrintSupport",  "libzorva_platform",     "libpq",
    "libxlsxwriter", "libzorva_postgres", "libRMapaProcedencia", "libzorva_host_commands"};

} // namespace

TEST(HostStartUp, AnOriginMapRunToPdfLoadsNothingOfTheGuiTheServerClientOrTheWorkbook)
{
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("plant.db"));
    const Outcome made = zorvaHost({"demo-db", "--db", db, "--days", "2", "--lots-per-day", "3"});
    ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();

    const QString pdf = dir.filePath(QStringLiteral("map.pdf"));
    const QStringList run = {"origin-map", "--db",       db,     "--company",  "1",
                             "--from",     "2026-01-01", "--to", "2026-01-02", "--output"};
    const Outcome toPdf = zorvaHost(run + QStringList{pdf}, {"LD_DEBUG=files"});
    ASSERT_EQ(toPdf.exitCode, 0) << toPdf.err.toStdString();
    EXPECT_GT(QFile(pdf).size(), 1000);
    const QSet<QString> loaded = loadedBy(toPdf);
    ASSERT_TRUE(loaded.contains(QStringLiteral("libzorva_core.so"))) << "the loader said nothing";
    for (const char *library : kNotForABatchRun) {
        for (const QString &name : loaded)
            EXPECT_FALSE(name.startsWith(QLatin1String(library))) << name.toStdString();
    }

    // The workbook brings the commands module and the spreadsheet writer with it, and works.
    const QString xlsx = dir.filePath(QStringLiteral("map.xlsx"));
    const Outcome toXlsx = zorvaHost(run + QStringList{xlsx}, {"LD_DEBUG=files"});
    ASSERT_EQ(toXlsx.exitCode, 0) << toXlsx.err.toStdString();
    EXPECT_TRUE(loadedBy(toXlsx).contains(QStringLiteral("libzorva_host_commands.so")));
    EXPECT_GT(QFile(xlsx).size(), 1000);
}
