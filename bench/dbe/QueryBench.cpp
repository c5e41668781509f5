// Carcass count and weight per lot and sex over a year of demo data, through the database engine
// and through the bare sqlite3 C API, in one run. Prints both median times and their ratio.
//
//   bench_dbe [--days N] [--keep PATH]

#include "dbe/Database.h"
#include "dbe/Query.h"
#include "server/Server.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <sqlite3.h>
#include <vector>

namespace {

const char *kStatement = "SELECT L.ID_LOTE_ABATE, E.SEXO, COUNT(C.ID_CARCACA_PESAGEM) QUANTIDADE,\n"
                         "       SUM(C.PESO1 + C.PESO2) PESO\n"
                         "FROM ZORVA_PEC__LOTE_ABATE L\n"
                         "JOIN ZORVA_PEC__CARCACA_PESAGEM C ON C.ID_LOTE_ABATE = L.ID_LOTE_ABATE\n"
                         "JOIN ZORVA_PEC__ESPECIE_GADO E ON E.ID_ESPECIE_GADO = C.ID_ESPECIE_GADO\n"
                         "WHERE L.DATA_INICIO BETWEEN :DATA_INICIO AND :DATA_FIM\n"
                         "GROUP BY L.ID_LOTE_ABATE, E.SEXO";

constexpr int kRuns = 7;

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The same statement on the bare C API: prepare, bind, step, read every column, finalize.
long long bareRun(sqlite3 *db, const QByteArray &from, const QByteArray &to)
{
    sqlite3_stmt *stmt = nullptr;
    QByteArray sql(kStatement);
    sql.replace(":DATA_INICIO", "?1").replace(":DATA_FIM", "?2");
    sqlite3_prepare_v2(db, sql.constData(), -1, &stmt, nullptr);
    sqlite3_bind_text(stmt, 1, from.constData(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(stmt, 2, to.constData(), -1, SQLITE_TRANSIENT);
    long long rows = 0;
    double check = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        check += double(sqlite3_column_int64(stmt, 0));
        check += double(sqlite3_column_bytes(stmt, 1));
        check += double(sqlite3_column_int64(stmt, 2)) + sqlite3_column_double(stmt, 3);
        ++rows;
    }
    sqlite3_finalize(stmt);
    return check > 0 ? rows : -rows;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    int days = 365;
    QString keep;
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--days"))
            days = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--keep"))
            keep = args[i + 1];
    }
    QTemporaryDir dir;
    const QString path = keep.isEmpty() ? dir.filePath(QStringLiteral("bench.db")) : keep;
    server::DemoOptions options;
    options.days = days;
    options.lotsPerDay = 40;
    options.start = QDate(2025, 1, 1);
    QElapsedTimer timer;
    timer.start();
    const server::DemoSummary summary = server::writeDemoData(path, options);
    std::printf("demo data: %d days, %d lots, %lld heads in %.1f s\n", days, summary.lots,
                summary.heads, double(timer.elapsed()) / 1000);

    const QDate from = options.start;
    const QDate to = from.addDays(days - 1);

    dbe::Database database;
    database.setDatabaseName(QStringLiteral("Bench"));
    database.setParams({QStringLiteral("SERVER NAME=") + path});
    dbe::Query query;
    query.setDatabaseName(QStringLiteral("Bench"));
    query.setSql(QString::fromLatin1(kStatement));
    query.paramByName(QStringLiteral("DATA_INICIO")).setAsDate(from);
    query.paramByName(QStringLiteral("DATA_FIM")).setAsDateTime(to.endOfDay());

    sqlite3 *db = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    const QByteArray fromText = (from.toString(Qt::ISODate) + QStringLiteral(" 00:00:00")).toUtf8();
    const QByteArray toText = (to.toString(Qt::ISODate) + QStringLiteral(" 23:59:59")).toUtf8();

    // Warm both paths (page cache, statement cache) before measuring.
    query.open();
    const long long bareRows = bareRun(db, fromText, toText);

    std::vector<double> engine, bare;
    for (int run = 0; run < kRuns; ++run) {
        timer.restart();
        query.open();
        engine.push_back(double(timer.nsecsElapsed()) / 1e6);
        timer.restart();
        bareRun(db, fromText, toText);
        bare.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    sqlite3_close(db);

    const double e = median(engine), b = median(bare);
    std::printf("rows: engine %d, bare %lld\n", query.recordCount(),
                bareRows < 0 ? -bareRows : bareRows);
    std::printf("engine (dbe::Query): %.1f ms  bare sqlite3: %.1f ms  ratio: %.2fx  (target 1.30x, "
                "median of %d runs)\n",
                e, b, e / b, kRuns);
    return 0;
}
