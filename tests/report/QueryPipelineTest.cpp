#include "ReportTestSupport.h"

#include "dbe/Database.h"
#include "dbe/Query.h"
#include "report/QueryPipeline.h"
#include "report/Report.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace report;

namespace {

// A SQLite file with a table LOTS (DAY, LOT, KG) holding `rows` ("(day, lot, kg), ..."), and a
// report over a query of it: day groups with the day in their header, lot and weight per line,
// the group's last lot in its footer and the query's last lot in the summary.
struct DayReport
{
    explicit DayReport(const char *rows)
    {
        const QString path = dir.filePath(QStringLiteral("lots.db"));
        sqlite3 *db = nullptr;
        EXPECT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
        const QByteArray sql =
            QByteArray("CREATE TABLE LOTS (DAY DATE, LOT INTEGER, KG NUMBER); INSERT INTO LOTS "
                       "VALUES ") +
            rows;
        EXPECT_EQ(sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
        database.setDatabaseName(QStringLiteral("Lots"));
        database.setParams({QStringLiteral("SERVER NAME=") + path});
        query.setDatabaseName(QStringLiteral("Lots"));

        report.paperSize = {100, 100};
        report.margins = {0, 0, 0, 0};
        report.locale = QLocale(QLocale::Portuguese, QLocale::Brazil);
        report.pipeline = &pipeline;
        Group &day = report.addGroup(QStringLiteral("DAY"));
        day.header.height = 5;
        day.header.add<DataText>({0, 0, 30, 4}).field = QStringLiteral("DAY");
        report.detail().height = 5;
        report.detail().add<DataText>({0, 0, 10, 4}).field = QStringLiteral("LOT");
        auto &kg = report.detail().add<DataText>({20, 0, 20, 4});
        kg.field = QStringLiteral("KG");
        kg.displayFormat = QStringLiteral("#,0.0;-#,0.0");
        day.footer.height = 5;
        day.footer.add<DataText>({0, 0, 10, 4}).field = QStringLiteral("LOT");
        report.summary().height = 5;
        report.summary().add<DataText>({0, 0, 10, 4}).field = QStringLiteral("LOT");
    }

    // The texts of page 1 of a new production over `sql`.
    QString print(const char *sql)
    {
        query.setSql(QString::fromLatin1(sql));
        query.open();
        report.resetProduction();
        QStringList texts;
        for (const TextItem &t : reporttest::texts(*report.page(1)))
            texts << t.text;
        return texts.join(' ');
    }

    QTemporaryDir dir;
    dbe::Database database;
    dbe::Query query;
    QueryPipeline pipeline{&query};
    Report report;
};

} // namespace

// A grouped report over a real query: day groups, the group footer reading the group's last
// row, the summary reading the query's last row.
TEST(QueryPipeline, FeedsAGroupedReportFromAnOpenQuery)
{
    DayReport lots("('2024-05-01 00:00:00', 1, 10.5), ('2024-05-01 00:00:00', 2, 20.25), "
                   "('2024-05-02 00:00:00', 3, 7)");
    EXPECT_EQ(lots.print("SELECT DAY, LOT, KG FROM LOTS ORDER BY DAY, LOT"),
              "01/05/2024 1 10,5 2 20,3 2 02/05/2024 3 7,0 3 3");
    EXPECT_EQ(lots.pipeline.fieldType(QStringLiteral("LOT")), QMetaType::LongLong);
    EXPECT_EQ(lots.report.pageCount(), 1);

    // Fields are read by position within a production; a query opened again with its fields in
    // another order is read by their new positions.
    EXPECT_EQ(lots.print("SELECT KG, LOT, DAY FROM LOTS ORDER BY DAY, LOT"),
              "01/05/2024 1 10,5 2 20,3 2 02/05/2024 3 7,0 3 3");
}

// A group breaks when its field changes, the time of day included.
TEST(QueryPipeline, BreaksGroupsOnTheTimeOfDayToo)
{
    DayReport lots("('2024-05-01 08:00:00', 1, 1), ('2024-05-01 08:00:00', 2, 2), "
                   "('2024-05-01 09:30:00', 3, 3), ('2024-05-02 08:00:00', 4, 4)");
    EXPECT_EQ(lots.print("SELECT DAY, LOT, KG FROM LOTS ORDER BY DAY, LOT"),
              "01/05/2024 08:00:00 1 1,0 2 2,0 2 01/05/2024 09:30:00 3 3,0 3 "
              "02/05/2024 08:00:00 4 4,0 4 4");
}
