#include "ReportTestSupport.h"

#include "dbe/Database.h"
#include "dbe/Query.h"
#include "report/QueryPipeline.h"
#include "report/Report.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace report;

// A grouped report over a real query: day groups, the group footer reading the group's last
// row, the summary reading the query's last row.
TEST(QueryPipeline, FeedsAGroupedReportFromAnOpenQuery)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("lots.db"));
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "CREATE TABLE LOTS (DAY DATE, LOT INTEGER, KG NUMBER);"
                           "INSERT INTO LOTS VALUES ('2024-05-01 00:00:00', 1, 10.5),"
                           " ('2024-05-01 00:00:00', 2, 20.25), ('2024-05-02 00:00:00', 3, 7);",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);

    dbe::Database database;
    database.setDatabaseName(QStringLiteral("Lots"));
    database.setParams({QStringLiteral("SERVER NAME=") + path});
    dbe::Query query;
    query.setDatabaseName(QStringLiteral("Lots"));
    query.setSql(QStringLiteral("SELECT DAY, LOT, KG FROM LOTS ORDER BY DAY, LOT"));
    query.open();
    QueryPipeline pipeline(&query);
    EXPECT_EQ(pipeline.fieldType(QStringLiteral("LOT")), QMetaType::LongLong);

    Report report;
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

    QStringList printed;
    for (const TextItem &t : reporttest::texts(*report.page(1)))
        printed << t.text;
    EXPECT_EQ(printed.join(' '), "01/05/2024 1 10,5 2 20,3 2 02/05/2024 3 7,0 3 3");
    EXPECT_EQ(report.pageCount(), 1);
}
