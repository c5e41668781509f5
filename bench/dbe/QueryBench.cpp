// The database engine's own cost. Three figures:
//  - carcass count and weight per lot and sex over a year of demo data, through the engine and
//    through the bare sqlite3 C API, medians and ratio;
//  - the same grouped statement on PostgreSQL through the engine and through bare libpq;
//  - the dialects' rewrite of generated statements with 8,000 to 64,000 "||" operators, flat
//    and nested, which must grow in proportion to the length.
//
//   bench_dbe [--days N] [--keep PATH] [--url postgresql://...] [--no-postgres]
//
// Without --url the PostgreSQL figures come from a throwaway server of the benchmark's own.
#include "dbe/Database.h"
#include "dbe/Query.h"
#include "dbe/postgres/PostgresDialect.h"
#include "dbe/sqlite/SqliteDialect.h"
#include "server/Server.h"
#include "support/PgServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <vector>

namespace {

// In the module's dialect; each backend's bare run gets it with its own placeholders and names.
const char *kStatement = "SELECT L.ID_LOTE_ABATE, E.SEXO, COUNT(C.ID_CARCACA_PESAGEM) QUANTIDADE,\n"
                         "       SUM(C.PESO1 + C.PESO2) PESO\n"
                         "FROM ZORVA_PEC.LOTE_ABATE L\n"
                         "JOIN ZORVA_PEC.CARCACA_PESAGEM C ON C.ID_LOTE_ABATE = L.ID_LOTE_ABATE\n"
                         "JOIN ZORVA_PEC.ESPECIE_GADO E ON E.ID_ESPECIE_GADO = C.ID_ESPECIE_GADO\n"
                         "WHERE L.DATA_INICIO BETWEEN :DATA_INICIO AND :DATA_FIM\n"
                         "GROUP BY L.ID_LOTE_ABATE, E.SEXO";

constexpr int kRuns = 7;

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

template <typename F> double millis(F &&f)
{
    QElapsedTimer timer;
    timer.start();
    f();
    return double(timer.nsecsElapsed()) / 1e6;
}

QByteArray bareText(const char *placeholder1, const char *placeholder2, bool fileNames)
{
    QByteArray sql(kStatement);
    sql.replace(":DATA_INICIO", placeholder1).replace(":DATA_FIM", placeholder2);
    if (fileNames)
        sql.replace("ZORVA_PEC.", "ZORVA_PEC__");
    return sql;
}

// The statement on the bare C API: prepare, bind, step, read every column, finalize.
long long bareSqlite(sqlite3 *db, const QByteArray &from, const QByteArray &to)
{
    sqlite3_stmt *stmt = nullptr;
    const QByteArray sql = bareText("?1", "?2", true);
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

// The statement on bare libpq: typed parameters, every value read and converted.
long long barePostgres(PGconn *conn, const QByteArray &from, const QByteArray &to)
{
    const QByteArray sql = bareText("$1", "$2", false);
    const unsigned types[2] = {1114, 1114};
    const char *values[2] = {from.constData(), to.constData()};
    PGresult *result = PQexecParams(conn, sql.constData(), 2, types, values, nullptr, nullptr, 0);
    const int rows = PQntuples(result);
    double check = 0;
    for (int r = 0; r < rows; ++r) {
        check += std::strtod(PQgetvalue(result, r, 0), nullptr);
        check += double(PQgetlength(result, r, 1));
        check += std::strtod(PQgetvalue(result, r, 2), nullptr) +
                 std::strtod(PQgetvalue(result, r, 3), nullptr);
    }
    PQclear(result);
    return check > 0 ? rows : -rows;
}

// The engine against the bare API on the same statement, medians of kRuns after one warm-up.
void compare(const char *backend, const QString &alias, const QDate &from, const QDate &to,
             const std::function<long long()> &bare)
{
    dbe::Query query;
    query.setDatabaseName(alias);
    query.setSql(QString::fromLatin1(kStatement));
    query.paramByName(QStringLiteral("DATA_INICIO")).setAsDate(from);
    query.paramByName(QStringLiteral("DATA_FIM")).setAsDateTime(to.endOfDay());
    query.open();
    const long long bareRows = bare();
    std::vector<double> engine, direct;
    for (int run = 0; run < kRuns; ++run) {
        engine.push_back(millis([&] { query.open(); }));
        direct.push_back(millis(bare));
    }
    const double e = median(engine), b = median(direct);
    std::printf("%s: rows engine %d, bare %lld\n", backend, query.recordCount(),
                bareRows < 0 ? -bareRows : bareRows);
    std::printf("%s: engine (dbe::Query) %.1f ms  bare API %.1f ms  ratio %.2fx  (target 1.30x, "
                "median of %d runs)\n",
                backend, e, b, e / b, kRuns);
}

// The rewrite of generated statements: time per operator (or condition) must stay flat as they
// grow.
void rewriteFigures()
{
    std::printf("\nrewrite of generated statements (ms; per 1,000 operators in brackets):\n");
    std::printf("  %8s %22s %22s %22s %22s\n", "||", "SQLite flat", "SQLite nested",
                "PostgreSQL flat", "PostgreSQL nested");
    for (int n : {8000, 16000, 32000, 64000}) {
        QString flat = QStringLiteral("SELECT a");
        QString nested =
            QStringLiteral("SELECT ") + QString(n, QLatin1Char('(')) + QLatin1Char('a');
        for (int i = 0; i < n; ++i) {
            flat += QStringLiteral(" || a");
            nested += QStringLiteral("||'b')");
        }
        const auto never = [](const QString &) { return false; };
        double figures[4];
        figures[0] = millis([&] { dbe::sqlite::rewrite(flat, never); });
        figures[1] = millis([&] { dbe::sqlite::rewrite(nested, never); });
        figures[2] = millis([&] { dbe::postgres::rewrite(flat); });
        figures[3] = millis([&] { dbe::postgres::rewrite(nested); });
        std::printf("  %8d", n);
        for (double ms : figures)
            std::printf(" %12.1f (%7.3f)", ms, ms * 1000 / n);
        std::printf("\n");
    }
    // Conditions on a truncated date joined by AND, each compared with bind variables: SQLite's
    // range before each, PostgreSQL's typing of each bind variable.
    std::printf("  %8s %22s %22s\n", "TRUNC", "SQLite", "PostgreSQL");
    for (int n : {2000, 4000, 8000, 16000}) {
        QString where = QStringLiteral("SELECT 1 FROM T WHERE X = 1");
        for (int i = 0; i < n; ++i)
            where += QStringLiteral(" AND trunc(D) BETWEEN :a%1 AND :b%1").arg(i % 100);
        const auto never = [](const QString &) { return false; };
        const double figures[2] = {millis([&] { dbe::sqlite::rewrite(where, never); }),
                                   millis([&] { dbe::postgres::rewrite(where); })};
        std::printf("  %8d", n);
        for (double ms : figures)
            std::printf(" %12.1f (%7.3f)", ms, ms * 1000 / n);
        std::printf("\n");
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    int days = 365;
    QString keep, url;
    bool postgres = true;
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--no-postgres"))
            postgres = false;
        else if (i + 1 < args.size() && args[i] == QLatin1String("--days"))
            days = args[++i].toInt();
        else if (i + 1 < args.size() && args[i] == QLatin1String("--keep"))
            keep = args[++i];
        else if (i + 1 < args.size() && args[i] == QLatin1String("--url"))
            url = args[++i];
    }
    server::registerRoutines();
    const server::DemoOptions options{
        .days = days, .lotsPerDay = 40, .start = QDate(2025, 1, 1), .seed = 1};
    const QDate from = options.start;
    const QDate to = from.addDays(days - 1);
    const QByteArray fromText = (from.toString(Qt::ISODate) + QStringLiteral(" 00:00:00")).toUtf8();
    const QByteArray toText = (to.toString(Qt::ISODate) + QStringLiteral(" 23:59:59")).toUtf8();

    QTemporaryDir dir;
    const QString path = keep.isEmpty() ? dir.filePath(QStringLiteral("bench.db")) : keep;
    const double writeMs = millis([&] { server::writeDemoData(path, options); });
    std::printf("demo data on SQLite: %d days in %.1f s\n", days, writeMs / 1000);
    {
        dbe::Database database;
        database.setDatabaseName(QStringLiteral("Bench"));
        database.setParams({QStringLiteral("SERVER NAME=") + path});
        sqlite3 *db = nullptr;
        sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
        compare("SQLite", QStringLiteral("Bench"), from, to,
                [&] { return bareSqlite(db, fromText, toText); });
        sqlite3_close(db);
    }

    if (postgres) {
        if (url.isEmpty()) {
            testsupport::PgServer *server = testsupport::PgServer::instance();
            if (!server) {
                std::printf("PostgreSQL: %s\n", qPrintable(testsupport::PgServer::reason()));
                return 1;
            }
            url = server->url(server->createDatabase(), QStringLiteral("postgres"));
        }
        const double pgWriteMs = millis([&] { server::writeDemoData(url, options); });
        std::printf("\ndemo data on PostgreSQL: %d days in %.1f s\n", days, pgWriteMs / 1000);
        dbe::Database database;
        database.setDatabaseName(QStringLiteral("BenchPg"));
        database.setParams({QStringLiteral("SERVER NAME=") + url});
        PGconn *conn = PQconnectdb(url.toUtf8().constData());
        if (PQstatus(conn) != CONNECTION_OK) {
            std::printf("PostgreSQL: %s\n", PQerrorMessage(conn));
            return 1;
        }
        compare("PostgreSQL", QStringLiteral("BenchPg"), from, to,
                [&] { return barePostgres(conn, fromText, toText); });
        PQfinish(conn);
    }

    rewriteFigures();
    return 0;
}
