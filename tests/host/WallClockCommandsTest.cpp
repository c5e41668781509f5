// zorva-host under the time zones of days a clock change skipped or repeated an hour: demo-db
// writes the same data over the day as under UTC, sql finds the day's lots with DATE literals,
// and the origin map of those days (CSV, rendering summary, workbook, PDF text) is the one UTC
// gives, byte for byte, the print time aside. On PostgreSQL the server's sessions run in the
// same zone.
#include "HostProcess.h"

#include "support/ChangedDays.h"
#include "support/TestDatabase.h"

#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

using namespace hosttest;
using testsupport::Backend;
using testsupport::ChangedDay;
using testsupport::PgServer;
using testsupport::TestDatabase;

constexpr int kLotsPerDay = 10;

QString utc()
{
    return QStringLiteral("UTC");
}

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A program's output, for the comparisons: its text, or what went wrong.
QString ran(const Outcome &outcome, const QStringList &args)
{
    if (outcome.exitCode != 0)
        return QStringLiteral("%1 failed (%2): %3")
            .arg(args.first())
            .arg(outcome.exitCode)
            .arg(outcome.err);
    return outcome.out;
}

// The text of a PDF as pdftotext lays it out, the print time ("dd/mm/yyyy hh:mm") masked.
QString pdfText(const QString &path)
{
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    text.waitForFinished(60000);
    return QString::fromUtf8(text.readAllStandardOutput())
        .replace(QRegularExpression(QStringLiteral("\\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d")),
                 QStringLiteral("<print time>"));
}

// Every part of a workbook but its creation time (docProps/core.xml), as text.
QString workbookParts(const QString &path)
{
    QProcess python;
    python.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import sys, zipfile\n"
                                 "z = zipfile.ZipFile(sys.argv[1])\n"
                                 "for n in sorted(z.namelist()):\n"
                                 "    if n != 'docProps/core.xml':\n"
                                 "        print(n); print(z.read(n).decode())\n"),
                  path});
    python.waitForFinished(60000);
    return QString::fromUtf8(python.readAllStandardOutput() + python.readAllStandardError());
}

class WallClockCommands : public ::testing::TestWithParam<std::tuple<Backend, ChangedDay>>
{
protected:
    Backend backend() const { return std::get<0>(GetParam()); }
    const ChangedDay &changed() const { return std::get<1>(GetParam()); }
    QString zone() const { return QLatin1String(changed().zone); }
    QString day() const { return changed().day.toString(Qt::ISODate); }

    // A demo database over the day before, the day and the day after, written under `tz` (and,
    // on PostgreSQL, by sessions in that zone). Empty when it cannot be made (the test fails).
    std::unique_ptr<TestDatabase> demoDatabase(const QString &tz)
    {
        auto db = std::make_unique<TestDatabase>(backend());
        if (!db->available())
            return db;
        setServerZone(*db, tz);
        const QStringList args{"demo-db",
                               "--db",
                               db->serverName(),
                               "--start",
                               changed().day.addDays(-1).toString(Qt::ISODate),
                               "--days",
                               "3",
                               "--lots-per-day",
                               QString::number(kLotsPerDay)};
        const Outcome made = zorvaHost(args, {QStringLiteral("TZ=") + tz});
        EXPECT_EQ(made.exitCode, 0) << made.err.toStdString();
        if (backend() == Backend::Postgres && made.exitCode == 0)
            PgServer::instance()->sql(QStringLiteral("GRANT zorva_user TO zorva"), db->name());
        return db;
    }

    // On PostgreSQL, the time zone of the database's sessions from now on.
    void setServerZone(const TestDatabase &db, const QString &tz) const
    {
        if (backend() == Backend::Postgres)
            PgServer::instance()->sql(
                QStringLiteral("ALTER DATABASE \"%1\" SET timezone TO '%2'").arg(db.name(), tz));
    }

    // The demo user's connection to a demo database.
    QString reader(const TestDatabase &db) const
    {
        return backend() == Backend::Postgres ? db.serverName(QStringLiteral("zorva"))
                                              : db.serverName();
    }

    QString sql(const TestDatabase &db, const QString &statement, const QString &tz) const
    {
        const QStringList args{"sql", "--db", reader(db), "--execute", statement};
        return ran(zorvaHost(args, {QStringLiteral("TZ=") + tz}), args);
    }

    // The origin map of the three days written under `tz` to `output` (and the rendering
    // summary to `summary`); the run's failure, if any.
    QString originMap(const TestDatabase &db, const QString &tz, const QString &output,
                      const QString &summary = {}) const
    {
        QStringList args{"origin-map",
                         "--db",
                         reader(db),
                         "--user",
                         "ZORVA",
                         "--company",
                         "1",
                         "--from",
                         changed().day.addDays(-1).toString(Qt::ISODate),
                         "--to",
                         changed().day.addDays(1).toString(Qt::ISODate),
                         "--output",
                         output};
        if (!summary.isEmpty())
            args << "--summary-csv" << summary;
        const Outcome run = zorvaHost(args, {QStringLiteral("TZ=") + tz});
        return run.exitCode == 0 ? QString() : ran(run, args);
    }
};

TEST_P(WallClockCommands, WriteAndReadTheDayAsUnderUtc)
{
    const auto inZone = demoDatabase(zone());
    if (!inZone->available())
        GTEST_SKIP() << qPrintable(inZone->reason());
    const auto inUtc = demoDatabase(utc());

    // The data written under UTC, read under the zone with the server in the zone.
    setServerZone(*inUtc, zone());

    // The data demo-db wrote under the zone is the data it writes under UTC.
    const QString dates = QStringLiteral("SELECT ID_LOTE_ABATE, DATA, DATA_INICIO FROM "
                                         "ZORVA_PEC.LOTE_ABATE ORDER BY ID_LOTE_ABATE");
    const QString written = sql(*inZone, dates, zone());
    EXPECT_EQ(written.count(QLatin1Char('\n')), 3 * kLotsPerDay + 1) << written.toStdString();
    EXPECT_EQ(written, sql(*inUtc, dates, utc()));
    EXPECT_TRUE(written.contains(QLatin1Char(',') + day() + QLatin1Char(',')))
        << written.toStdString();
    EXPECT_FALSE(written.contains(QLatin1String(" 00:00:00"))) << written.toStdString();

    // Literals and comparisons with them find the day's lots.
    const QString time = changed().time.toString(QStringLiteral("hh:mm:ss"));
    const QString values =
        QStringLiteral("SELECT DATE '%1' D, TIMESTAMP '%1 %2' T, COUNT(*) N FROM "
                       "ZORVA_PEC.LOTE_ABATE WHERE DATA = DATE '%1' AND trunc(DATA_INICIO) = "
                       "DATE '%1'")
            .arg(day(), time);
    EXPECT_EQ(sql(*inUtc, values, zone()),
              QStringLiteral("D,T,N\n%1,%1 %2,%3\n").arg(day(), time).arg(kLotsPerDay));

    // The origin map under the zone is the one under UTC: CSV and summary byte for byte, the
    // workbook but for its creation time, the PDF's text but for the print time.
    const QString csv = inUtc->filePath(QStringLiteral("mapa.csv"));
    const QString summary = inUtc->filePath(QStringLiteral("resumo.csv"));
    const QString pdf = inUtc->filePath(QStringLiteral("mapa.pdf"));
    const QString xlsx = inUtc->filePath(QStringLiteral("mapa.xlsx"));
    QByteArray csvs[2], summaries[2];
    QString pdfs[2], workbooks[2];
    for (int i = 0; i < 2; ++i) {
        const QString tz = i == 0 ? zone() : utc();
        SCOPED_TRACE(tz.toStdString());
        EXPECT_EQ(originMap(*inUtc, tz, csv, summary), QString());
        EXPECT_EQ(originMap(*inUtc, tz, pdf), QString());
        EXPECT_EQ(originMap(*inUtc, tz, xlsx), QString());
        csvs[i] = contents(csv);
        summaries[i] = contents(summary);
        pdfs[i] = pdfText(pdf);
        workbooks[i] = workbookParts(xlsx);
    }
    EXPECT_EQ(csvs[0].toStdString(), csvs[1].toStdString());
    EXPECT_EQ(summaries[0].toStdString(), summaries[1].toStdString());
    EXPECT_EQ(pdfs[0].toStdString(), pdfs[1].toStdString());
    EXPECT_EQ(workbooks[0].toStdString(), workbooks[1].toStdString());

    // And it reads as a report of those days: plain days, the period on one line, the day's
    // heading.
    const QString shown = changed().day.toString(QStringLiteral("dd/MM/yyyy"));
    EXPECT_TRUE(csvs[0].contains((QLatin1Char(',') + day() + QLatin1Char(',')).toUtf8()));
    EXPECT_FALSE(csvs[0].contains("00:00:00"));
    EXPECT_FALSE(summaries[0].contains("00:00:00"));
    EXPECT_TRUE(summaries[0].contains(day().toUtf8())) << summaries[0].toStdString();
    EXPECT_FALSE(pdfs[0].contains(QLatin1String("00:00:00")));
    EXPECT_TRUE(pdfs[0].contains(QRegularExpression(QStringLiteral("Data: +") + shown)))
        << pdfs[0].toStdString();
    EXPECT_TRUE(pdfs[0].contains(QRegularExpression(
        changed().day.addDays(-1).toString(QStringLiteral("dd/MM/yyyy")) + QStringLiteral(" +a +") +
        changed().day.addDays(1).toString(QStringLiteral("dd/MM/yyyy")))))
        << pdfs[0].toStdString();
    EXPECT_TRUE(workbooks[0].contains(QLatin1String("xl/worksheets/sheet1.xml")))
        << workbooks[0].toStdString();
}

INSTANTIATE_TEST_SUITE_P(ZonesAndBackends, WallClockCommands,
                         ::testing::Combine(::testing::Values(Backend::Sqlite, Backend::Postgres),
                                            ::testing::ValuesIn(testsupport::kChangedDays)),
                         [](const auto &info) {
                             return std::string(testsupport::backendName(std::get<0>(info.param))) +
                                    '_' + testsupport::changedDayName(std::get<1>(info.param));
                         });

} // namespace
