/*
 * Gives each test a fresh SQLite file holding a three-row table, and the queries and mouse clicks
 * to work on it. SetUp opens the database before any SQL runs, because the queries made here reach
 * it by the alias they are given, not by a pointer. Exceptions reported to the application object
 * are collected as texts in a list the tests can inspect.
 */
#include "TemplatesFixture.h"

#include <QFile>
#include <QHeaderView>
#include <QTest>

namespace templatestest {

void TemplatesTest::SetUp()
{
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("t.db"));
    QFile file(path); // an empty file is an empty SQLite database
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    database = std::make_unique<dbe::Database>();
    database->setDatabaseName(QStringLiteral("Data_Base"));
    database->setParams(
        {QStringLiteral("SERVER NAME=") + path, QStringLiteral("USER NAME=tester")});
    database->open();
    exec(QStringLiteral("CREATE TABLE GADO (CODIGO INTEGER, NOME VARCHAR(20), PESO FLOAT, "
                        "\"LOTE\"\"A\" INTEGER, DATA DATE)"));
    exec(QStringLiteral("INSERT INTO GADO VALUES (1, 'VACA', 380.25, 3, '2026-03-10'), "
                        "(2, 'BOI', 450.5, 1, '2026-03-11'), (3, 'NOVILHO', 300, 2, NULL)"));
    app.setExceptionHandler(
        [this](QObject *, const std::exception &e) { failures << QString::fromUtf8(e.what()); });
}

void TemplatesTest::TearDown()
{
    database.reset();
}

std::unique_ptr<dbe::Query> TemplatesTest::makeQuery(const QStringList &lines)
{
    auto query = std::make_unique<dbe::Query>();
    query->setDatabaseName(QStringLiteral("Data_Base"));
    query->setSql(lines);
    return query;
}

void TemplatesTest::exec(const QString &sql)
{
    makeQuery({sql})->exec();
}

void TemplatesTest::addRows(int count)
{
    // The recursion starts at 100 and stops at 100 + count - 1, so 1000 rows end at 1099. The
    // starting row is inserted whatever the limit, so count must be at least 1.
    exec(QStringLiteral("WITH RECURSIVE N(I) AS (SELECT 100 UNION ALL SELECT I + 1 FROM N "
                        "WHERE I < %1) INSERT INTO GADO SELECT I, 'R' || I, I, I, NULL FROM N")
             .arg(100 + count - 1));
}

void clickTitle(QTableView *grid, int column)
{
    QHeaderView *header = grid->horizontalHeader();
    // Aims at the middle of the section, away from the edges where a drag resizes it.
    const int x = header->sectionViewportPosition(column) + header->sectionSize(column) / 2;
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
}

} // namespace templatestest
