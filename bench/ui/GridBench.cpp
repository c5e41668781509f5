// How long a data grid takes to show the first rows of a large query result: the query's own
// open (rows fetched to the client copy), then model reset plus first paint, with rows handed
// to the view in pages and, for comparison, all at once. Prints median times in milliseconds.
//
//   bench_ui [--rows N]   (offscreen platform unless QT_QPA_PLATFORM says otherwise)

#include "dbe/Database.h"
#include "dbe/Query.h"
#include "ui/DataGrid.h"
#include "ui/QueryTableModel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kRuns = 5;

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void exec(const QString &sql)
{
    dbe::Query query;
    query.setDatabaseName(QStringLiteral("Data_Base"));
    query.setSql(sql);
    query.exec();
}

// Model reset and first paint of a shown grid, in milliseconds.
double showRows(dbe::Query &query, int pageSize)
{
    ui::QueryTableModel model;
    model.setPageSize(pageSize);
    ui::DataGrid grid;
    grid.resize(900, 600);
    grid.setModel(&model);
    grid.show();
    QApplication::processEvents();
    QElapsedTimer timer;
    timer.start();
    model.setQuery(&query);
    grid.viewport()->repaint();
    return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int rows = 100000;
    const QStringList args = app.arguments();
    const qsizetype at = args.indexOf(QStringLiteral("--rows"));
    if (at >= 0 && at + 1 < args.size())
        rows = std::max(1, args[at + 1].toInt());

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("grid.db"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return 1;
    file.close();
    dbe::Database database;
    database.setDatabaseName(QStringLiteral("Data_Base"));
    database.setParams({QStringLiteral("SERVER NAME=") + path, QStringLiteral("USER NAME=bench")});
    database.open();
    exec(QStringLiteral("CREATE TABLE GADO (CODIGO INTEGER, NOME VARCHAR(40), PESO FLOAT, "
                        "DATA DATE)"));
    exec(QStringLiteral("WITH RECURSIVE N(I) AS (SELECT 1 UNION ALL SELECT I + 1 FROM N WHERE I "
                        "< %1) INSERT INTO GADO SELECT I, 'ANIMAL ' || I, I * 1.5, "
                        "'2026-03-10 08:00:00' FROM N")
             .arg(rows));

    dbe::Query query;
    query.setDatabaseName(QStringLiteral("Data_Base"));
    query.setSql(QStringLiteral("SELECT CODIGO, NOME, PESO, DATA FROM GADO"));
    std::vector<double> open, paged, whole;
    for (int run = 0; run < kRuns; ++run) {
        QElapsedTimer timer;
        timer.start();
        query.open();
        open.push_back(double(timer.nsecsElapsed()) / 1e6);
        paged.push_back(showRows(query, ui::QueryTableModel::kDefaultPageSize));
        whole.push_back(showRows(query, rows));
    }
    std::printf("rows: %d (median of %d runs)\n", query.recordCount(), kRuns);
    std::printf("query open (fetch to client copy): %8.1f ms\n", median(open));
    std::printf("grid first paint, pages of %d:     %8.1f ms\n",
                ui::QueryTableModel::kDefaultPageSize, median(paged));
    std::printf("grid first paint, all rows at once: %8.1f ms\n", median(whole));
    return 0;
}
