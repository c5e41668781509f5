// Many desks at once on one PostgreSQL server over loopback: each client runs the origin map
// (both of its queries, as the module runs them) of a month of its own of 2026, over and over, on
// a history of demo data that ends with that year, while another client keeps inserting lots.
// Every report must equal the one the same client produced alone before the load began (the same
// rows, the days and lots in the same order); no client may fail. Prints reports per minute and the
// latency's median and 95th percentile.
//
//   bench_desks [--clients 16] [--seconds 60] [--years 1] [--data DIR] [--url postgresql://...]
//
// Without --url a throwaway server of the benchmark's own is filled first with --years years of
// demo data (1 by default; 10 is a plant's decade) ending on 2026-12-31, the histories of
// `bench_origin_map --history`; DIR keeps them as dumps between runs, and takes theirs. The
// inserted lots belong to company 3, which no report covers, so the reports stay the same while
// the tables they read grow.
#include "host/Csv.h"
#include "platform/dbe/Connection.h"
#include "platform/dbe/Session.h"
#include "reports/origin_map/OriginMapQueries.h"
#include "server/Server.h"
#include "support/PgServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTextStream>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

namespace {

const QDate kYear(2026, 1, 1); // the desks' months
const QDate kLastDay(2026, 12, 31);

struct Desk
{
    int company;
    QDate from, to;
};

// A query's rows as CSV, in a form that does not depend on the order of rows that tie on every
// ordering key (which another plan of the same statement may give in another order): the keys
// (the columns `keys`) of every row in order, then the rows sorted.
QString rowsOf(const dbe::Result &result, const std::vector<int> &keys)
{
    QString text;
    QTextStream out(&text);
    host::writeCsv(result, out);
    out.flush();
    QStringList rows = text.split(QLatin1Char('\n'));
    QStringList order;
    for (const QString &row : rows) {
        QStringList key;
        for (int k : keys)
            key << row.section(QLatin1Char(','), k, k);
        order << key.join(QLatin1Char(','));
    }
    std::sort(rows.begin(), rows.end());
    return order.join(QLatin1Char('\n')) + QLatin1Char('\n') + rows.join(QLatin1Char('\n'));
}

// One report as the module runs it: both queries with the desk's choices.
QString report(dbe::Connection &connection, const Desk &desk)
{
    const dbe::Bindings bindings = {{QStringLiteral("CODIGO_EMPRESA"), double(desk.company)},
                                    {QStringLiteral("DATA_INICIO"), desk.from},
                                    {QStringLiteral("DATA_FIM"), desk.to},
                                    {QStringLiteral("ORDENACAO"), 0.0}};
    // The day and the lot of every line, and of every row of the rendering summary.
    return rowsOf(connection.execute(origin_map::originMapSql().join(QLatin1Char('\n')), bindings),
                  {2, 3}) +
           rowsOf(connection.execute(origin_map::renderingSummarySql().join(QLatin1Char('\n')),
                                     bindings),
                  {2, 0});
}

dbe::Connection &open(dbe::Session &session, const QString &url, const QString &user)
{
    return session.connection(
        session.open({QStringLiteral("SERVER NAME=") + url, QStringLiteral("USER NAME=") + user}));
}

// Keeps inserting settled lots of company 3, one transaction each, until told to stop.
int insertLots(const QString &url, const std::atomic<bool> &stop, std::atomic<int> &failures)
{
    dbe::Session session;
    dbe::Connection &c = open(session, url, QStringLiteral("postgres"));
    qint64 id = c.execute(QStringLiteral("SELECT max(ID_CARCACA_PESAGEM) + 1000 N FROM "
                                         "ZORVA_PEC.CARCACA_PESAGEM"),
                          {})
                    .rows[0][0]
                    .toLongLong();
    int lots = 0;
    while (!stop) {
        const QDate day = kYear.addDays(lots % 365);
        const qint64 order = ++id, lot = ++id, settlement = ++id;
        try {
            c.begin();
            c.execute(
                QStringLiteral("INSERT INTO ZORVA_PEC.ORDEM_COMPRA_GADO (ID_ORDEM_COMPRA_GADO, "
                               "CODIGO_EMPRESA, DATA) VALUES (:o, 3, :d)"),
                {{QStringLiteral("O"), order}, {QStringLiteral("D"), day}});
            c.execute(QStringLiteral("INSERT INTO ZORVA_PEC.NOTA_FISCAL_PRODUTOR "
                                     "(ID_NOTA_FISCAL_PRODUTOR, ID_ORDEM_COMPRA_GADO, "
                                     "ID_PROPRIEDADE_RURAL) VALUES (:n, :o, 1)"),
                      {{QStringLiteral("N"), ++id}, {QStringLiteral("O"), order}});
            c.execute(QStringLiteral("INSERT INTO ZORVA_PEC.LOTE_ABATE (ID_LOTE_ABATE, "
                                     "ID_ORDEM_COMPRA_GADO, DATA, DATA_INICIO, NUMERO_LOTE, "
                                     "SEQUENCIA, SITUACAO_LOTE) VALUES (:l, :o, :d, :i, 900, 900, "
                                     "'C')"),
                      {{QStringLiteral("L"), lot},
                       {QStringLiteral("O"), order},
                       {QStringLiteral("D"), day},
                       {QStringLiteral("I"), QDateTime(day, QTime(14, 0))}});
            for (int head = 0; head < 20; ++head)
                c.execute(QStringLiteral("INSERT INTO ZORVA_PEC.CARCACA_PESAGEM "
                                         "(ID_CARCACA_PESAGEM, ID_LOTE_ABATE, ID_ESPECIE_GADO, "
                                         "PESO1, PESO2) VALUES (:c, :l, 1, 140.5, 139.5)"),
                          {{QStringLiteral("C"), ++id}, {QStringLiteral("L"), lot}});
            c.execute(
                QStringLiteral("INSERT INTO ZORVA_PEC.ACERTO (ID_ACERTO, "
                               "ID_ORDEM_COMPRA_GADO, DATA, CANCELADO) VALUES (:a, :o, :d, 0)"),
                {{QStringLiteral("A"), settlement},
                 {QStringLiteral("O"), order},
                 {QStringLiteral("D"), day}});
            c.execute(QStringLiteral("INSERT INTO ZORVA_PEC.ACERTO_LOTE (ID_ACERTO, ID_LOTE_ABATE) "
                                     "VALUES (:a, :l)"),
                      {{QStringLiteral("A"), settlement}, {QStringLiteral("L"), lot}});
            c.commit();
            ++lots;
        } catch (const std::exception &e) {
            std::fprintf(stderr, "writer: %s\n", e.what());
            ++failures;
            if (c.inTransaction())
                c.rollback();
        }
    }
    return lots;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int clients = 16, seconds = 60, years = 1;
    QString url, folder;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--clients"))
            clients = std::max(1, args[i + 1].toInt());
        else if (args[i] == QLatin1String("--seconds"))
            seconds = std::max(1, args[i + 1].toInt());
        else if (args[i] == QLatin1String("--url"))
            url = args[i + 1];
        else if (args[i] == QLatin1String("--years"))
            years = std::clamp(args[i + 1].toInt(), 1, 10);
        else if (args[i] == QLatin1String("--data"))
            folder = args[i + 1];
    }
    server::registerRoutines();
    if (url.isEmpty()) {
        testsupport::PgServer *server = testsupport::PgServer::instance();
        if (!server) {
            std::printf("PostgreSQL: %s\n", qPrintable(testsupport::PgServer::reason()));
            return 1;
        }
        QElapsedTimer timer;
        timer.start();
        const int days = years * 365;
        const auto fill = [&](const QString &database) {
            server::writeDemoData(
                server->url(database, QStringLiteral("postgres")),
                {.days = days, .lotsPerDay = 40, .start = kLastDay.addDays(1 - days), .seed = 1});
        };
        QString name;
        if (folder.isEmpty()) {
            name = server->createDatabase();
            fill(name);
        } else {
            QDir().mkpath(folder);
            name = server->cachedDatabase(
                QDir(folder).filePath(QStringLiteral("history_%1y.pgdump").arg(years)), fill);
        }
        std::printf("%d year(s) of demo data ready in %.1f s\n", years,
                    double(timer.elapsed()) / 1000);
        url = server->loopbackUrl(name);
    }

    // A month of its own for every desk: the twelve of company 1, then those of company 2.
    std::vector<Desk> desks;
    for (int i = 0; i < clients; ++i) {
        const QDate from = kYear.addMonths(i % 12);
        desks.push_back({1 + (i / 12) % 2, from, from.addMonths(1).addDays(-1)});
    }
    std::vector<QString> alone(static_cast<size_t>(clients));
    {
        dbe::Session session;
        dbe::Connection &c = open(session, url, QLatin1String(server::kDemoUser));
        for (int i = 0; i < clients; ++i)
            alone[size_t(i)] = report(c, desks[size_t(i)]);
    }
    std::printf("%d desks, %d s, reports alone made; inserting lots of company 3 meanwhile\n",
                clients, seconds);
    std::fflush(stdout);

    std::atomic<bool> stop = false;
    std::atomic<int> failures = 0, mismatches = 0;
    std::mutex mutex;
    std::vector<double> latencies;
    int inserted = 0;
    std::thread writer([&] { inserted = insertLots(url, stop, failures); });
    QElapsedTimer clock;
    clock.start();
    std::vector<std::thread> threads;
    for (int i = 0; i < clients; ++i) {
        threads.emplace_back([&, i] {
            dbe::Session session;
            try {
                dbe::Connection &c = open(session, url, QLatin1String(server::kDemoUser));
                while (clock.elapsed() < qint64(seconds) * 1000) {
                    QElapsedTimer one;
                    one.start();
                    const QString text = report(c, desks[size_t(i)]);
                    const double ms = double(one.nsecsElapsed()) / 1e6;
                    if (text != alone[size_t(i)])
                        ++mismatches;
                    std::lock_guard lock(mutex);
                    latencies.push_back(ms);
                }
            } catch (const std::exception &e) {
                std::fprintf(stderr, "desk %d: %s\n", i, e.what());
                ++failures;
            }
        });
    }
    for (std::thread &t : threads)
        t.join();
    const double elapsed = double(clock.elapsed()) / 1000;
    stop = true;
    writer.join();

    std::sort(latencies.begin(), latencies.end());
    auto percentile = [&](double p) {
        return latencies.empty() ? 0.0 : latencies[size_t(p * double(latencies.size() - 1))];
    };
    std::printf("reports: %zu in %.1f s = %.1f reports per minute\n", latencies.size(), elapsed,
                double(latencies.size()) * 60 / elapsed);
    std::printf("latency: p50 %.0f ms, p95 %.0f ms, max %.0f ms\n", percentile(0.5),
                percentile(0.95), latencies.empty() ? 0.0 : latencies.back());
    std::printf("lots inserted meanwhile: %d\n", inserted);
    std::printf("reports different from the one made alone: %d; failed clients or writes: %d\n",
                int(mismatches), int(failures));
    return mismatches || failures ? 1 : 0;
}
