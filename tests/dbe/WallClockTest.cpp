// Dates and times as wall-clock values: on the days a clock change skipped or repeated an hour,
// literals, bound dates and date-times, stored values read back, comparisons, TRUNC, TO_CHAR and
// the fields' texts are what was written, under the process's time zone whatever it is, on both
// backends (PostgreSQL's sessions in that zone too). The zone table runs these tests again in a
// process of their own under each zone of the table: a process reads its TZ when it starts.

#include "DbeFixture.h"
#include "dbe/DateText.h"
#include "dbe/ValueConvert.h"
#include "support/ChangedDays.h"
#include "support/TestDatabase.h"

#include <QCoreApplication>
#include <QProcess>

using namespace dbe;
using testsupport::Backend;
using testsupport::backendName;
using testsupport::ChangedDay;
using testsupport::kChangedDays;
using testsupport::PgServer;
using testsupport::TestDatabase;

namespace {

// The process's zone as TZ names it; UTC without one.
QString processZone()
{
    const QString zone = qEnvironmentVariable("TZ");
    return zone.isEmpty() || zone.startsWith(QLatin1Char(':')) ? QStringLiteral("UTC") : zone;
}

// A table T (ID, D a date, TS a date and time) as the application's schema declares dates, in a
// fresh database whose sessions run in the process's zone.
class WallClockValues : public ::testing::TestWithParam<Backend>
{
protected:
    void SetUp() override
    {
        db = std::make_unique<TestDatabase>(GetParam());
        if (!db->available())
            GTEST_SKIP() << qPrintable(db->reason());
        if (GetParam() == Backend::Postgres)
            PgServer::instance()->sql(QStringLiteral("ALTER DATABASE \"%1\" SET timezone TO '%2'")
                                          .arg(db->name(), processZone()));
        database = std::make_unique<Database>();
        database->setDatabaseName(QStringLiteral("Wall_Clock"));
        database->setParams({QStringLiteral("SERVER NAME=") + db->serverName()});
        query(GetParam() == Backend::Postgres
                  ? QStringLiteral("CREATE TABLE t (id integer, d timestamp(0), ts timestamp(0))")
                  : QStringLiteral("CREATE TABLE T (ID INTEGER, D DATE, TS TIMESTAMP)"))
            ->exec();
    }

    std::unique_ptr<Query> query(const QString &sql)
    {
        auto q = std::make_unique<Query>();
        q->setDatabaseName(QStringLiteral("Wall_Clock"));
        q->setSql(sql);
        return q;
    }

    qint64 count(const QString &condition, const QDate &day = {})
    {
        auto q = query(QStringLiteral("SELECT COUNT(*) FROM T WHERE ") + condition);
        if (day.isValid())
            q->paramByName(QStringLiteral("d")).setAsDate(day);
        q->open();
        return q->field(0).asInteger();
    }

    std::unique_ptr<TestDatabase> db;
    std::unique_ptr<Database> database;
};

TEST_P(WallClockValues, ChangedDaysReadBackAsWritten)
{
    setShortDateFormat(QStringLiteral("dd/MM/yyyy"));
    int id = 0;
    for (const ChangedDay &c : kChangedDays) {
        SCOPED_TRACE(testing::PrintToString(c));
        const QString day = c.day.toString(Qt::ISODate);
        const QString time = c.time.toString(QStringLiteral("hh:mm:ss"));
        const QString shown = c.day.toString(QStringLiteral("dd/MM/yyyy"));
        const QDateTime wallTime = wallClock(c.day, c.time);
        ASSERT_TRUE(wallTime.isValid());
        const int first = id + 1; // two rows a day: as literals, and bound
        id += 2;

        auto literal = query(QStringLiteral("INSERT INTO T (ID, D, TS) VALUES (:id, DATE '%1', "
                                            "TIMESTAMP '%1 %2')")
                                 .arg(day, time));
        literal->paramByName(QStringLiteral("id")).setAsInteger(first);
        ASSERT_NO_THROW(literal->exec());
        auto bound = query(QStringLiteral("INSERT INTO T (ID, D, TS) VALUES (:id, :d, :ts)"));
        bound->paramByName(QStringLiteral("id")).setAsInteger(first + 1);
        bound->paramByName(QStringLiteral("d")).setAsDate(c.day);
        bound->paramByName(QStringLiteral("ts")).setAsDateTime(wallTime);
        ASSERT_NO_THROW(bound->exec());
        // An UPDATE stores what it is given: the day's midnight as a date-time too.
        auto update = query(QStringLiteral("UPDATE T SET D = :d, TS = :ts WHERE ID = :id"));
        update->paramByName(QStringLiteral("id")).setAsInteger(first);
        update->paramByName(QStringLiteral("d")).setAsDateTime(wallClock(c.day));
        update->paramByName(QStringLiteral("ts")).setAsDateTime(wallTime);
        ASSERT_NO_THROW(update->exec());

        auto read = query(QStringLiteral(
            "SELECT D, TS, TO_CHAR(D, 'DD/MM/YYYY HH24:MI:SS') DT, "
            "TO_CHAR(TS, 'DD/MM/YYYY HH24:MI:SS') TST, TRUNC(TS) DIA FROM T WHERE ID >= :id "
            "ORDER BY ID"));
        read->paramByName(QStringLiteral("id")).setAsInteger(first);
        read->open();
        ASSERT_EQ(read->recordCount(), 2);
        for (read->first(); !read->eof(); read->next()) {
            const Field &d = read->fieldByName(QStringLiteral("D"));
            const Field &ts = read->fieldByName(QStringLiteral("TS"));
            EXPECT_EQ(d.asDateTime().date(), c.day);
            EXPECT_EQ(d.asDateTime().time(), QTime(0, 0));
            EXPECT_EQ(d.asString(), day);
            EXPECT_EQ(d.displayText(), shown);
            EXPECT_EQ(ts.asDateTime(), wallTime);
            EXPECT_EQ(ts.asString(), day + QLatin1Char(' ') + time);
            EXPECT_EQ(read->fieldByName(QStringLiteral("DT")).asString(), shown + " 00:00:00");
            EXPECT_EQ(read->fieldByName(QStringLiteral("TST")).asString(),
                      shown + QLatin1Char(' ') + time);
            EXPECT_EQ(read->fieldByName(QStringLiteral("DIA")).asDateTime(), wallClock(c.day));
        }

        // Compared with literals and bound dates: both rows of the day, and no row the next day.
        const QString rows = QStringLiteral("ID >= %1 AND ").arg(first);
        EXPECT_EQ(count(rows + QStringLiteral("D = DATE '%1'").arg(day)), 2);
        EXPECT_EQ(count(rows + QStringLiteral("D = :d"), c.day), 2);
        EXPECT_EQ(count(rows + QStringLiteral("trunc(TS) = :d"), c.day), 2);
        EXPECT_EQ(count(rows + QStringLiteral("trunc(TS) BETWEEN :d AND :d"), c.day), 2);
        EXPECT_EQ(count(rows + QStringLiteral("TS = TIMESTAMP '%1 %2'").arg(day, time)), 2);
        EXPECT_EQ(count(rows + QStringLiteral("D = :d"), c.day.addDays(1)), 0);
    }
}

// SYSDATE is the server's local clock: here the process's own clock (SQLite) or a server session
// in the same zone, so it reads what the local wall clock reads, through no conversion.
TEST_P(WallClockValues, SysdateIsTheLocalWallClock)
{
    const QDateTime before = wallClockNow().addSecs(-2);
    auto q = query(QStringLiteral("SELECT SYSDATE FROM DUAL"));
    q->open();
    const QDateTime after = wallClockNow().addSecs(2);
    const QDateTime now = q->field(0).asDateTime();
    EXPECT_TRUE(now >= before && now <= after)
        << qPrintable(now.toString(Qt::ISODate)) << " read, local clock "
        << qPrintable(before.toString(Qt::ISODate));
}

INSTANTIATE_TEST_SUITE_P(Backends, WallClockValues,
                         ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const auto &info) { return std::string(backendName(info.param)); });

// The engine's own conversions make wall-clock values that read as they were made, whatever the
// zone: a time a clock change skipped is no time of the local zone, and stays valid here.
TEST(WallClock, ValuesKeepTheirDateAndTime)
{
    for (const ChangedDay &c : kChangedDays) {
        SCOPED_TRACE(testing::PrintToString(c));
        const QString text = c.day.toString(Qt::ISODate) + c.time.toString(" hh:mm:ss");
        for (const QDateTime &value :
             {wallClock(c.day, c.time), parseDateTimeText(text), valueToDateTime(text),
              wallClock(QDateTime(c.day, c.time, Qt::OffsetFromUTC, -3 * 3600))}) {
            EXPECT_TRUE(value.isValid());
            EXPECT_EQ(value.date(), c.day);
            EXPECT_EQ(value.time(), c.time);
            EXPECT_EQ(dateTimeText(value), text);
        }
        EXPECT_EQ(valueToDateTime(c.day).time(), QTime(0, 0));
        EXPECT_EQ(valueToString(valueToDateTime(c.day)), c.day.toString(Qt::ISODate));
        EXPECT_EQ(valueToDateTime(c.day).addSecs(86400), wallClock(c.day.addDays(1)));
        EXPECT_EQ(wallClock(c.day).secsTo(wallClock(c.day, c.time)),
                  QTime(0, 0).secsTo(c.time)); // no hour gained or lost
    }
}

// Each zone of the table, in a process of its own started under that zone: the tests above.
TEST(WallClock, TheSameUnderEveryZone)
{
    if (!qEnvironmentVariableIsEmpty("ZORVA_TEST_ZONE_RUN"))
        GTEST_SKIP() << "inside a zone's run";
    for (const QString &zone : testsupport::changedDayZones()) {
        SCOPED_TRACE(zone.toStdString());
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TZ"), zone);
        environment.insert(QStringLiteral("ZORVA_TEST_ZONE_RUN"), QStringLiteral("1"));
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=*WallClockValues*:WallClock.Values*")});
        ASSERT_TRUE(child.waitForFinished(300000));
        const QString output = QString::fromUtf8(child.readAll());
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(child.exitCode(), 0) << qPrintable(output.right(6000));
        EXPECT_TRUE(output.contains(QLatin1String("[  PASSED  ]")))
            << qPrintable(output.right(2000));
    }
}

} // namespace
