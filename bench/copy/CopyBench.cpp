// copy-db's speed: a desk's SQLite file of demo data (one year at 40 lots a day, and ten years
// when asked) copied to a new database on PostgreSQL, and the year back into a new SQLite file;
// rows per second of each whole copy (counting the source's rows first, as on a terminal, and
// the server's VACUUM ANALYZE at the end).
//
//   bench_copy [--days 365,3650] [--data DIR] [--runs N]
//
// DIR keeps the SQLite files between runs (default: a temporary folder; ten years take minutes
// to make). PostgreSQL runs on the benchmark's own throwaway server (fsync off).
#include "server/Server.h"
#include "support/PgServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>

namespace {

const QDate kStart(2024, 1, 1);

struct Figures
{
    qint64 rows = 0;
    double seconds = 0;
};

// One copy into a database init-db has just made.
Figures copy(const QString &from, const QString &to)
{
    server::initDatabase(to);
    server::CopyOptions options;
    options.progress = [](const server::CopyProgress &) {};
    QElapsedTimer timer;
    timer.start();
    const server::CopySummary summary = server::copyDatabase(from, to, options);
    return {summary.rows, double(timer.nsecsElapsed()) / 1e9};
}

void print(const char *what, const Figures &f)
{
    std::printf("  %-34s %9lld rows %8.1f s %10.0f rows/s\n", what, f.rows, f.seconds,
                double(f.rows) / f.seconds);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    QList<int> sizes = {365};
    QString folder;
    int runs = 1;
    const QStringList args = application.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--days")) {
            sizes.clear();
            for (const QString &days : args[i + 1].split(QLatin1Char(',')))
                sizes << days.toInt();
        } else if (args[i] == QLatin1String("--data")) {
            folder = args[i + 1];
        } else if (args[i] == QLatin1String("--runs")) {
            runs = qMax(1, args[i + 1].toInt());
        }
    }
    QTemporaryDir temporary;
    if (folder.isEmpty())
        folder = temporary.path();
    QDir().mkpath(folder);
    testsupport::PgServer *server = testsupport::PgServer::instance();
    if (!server) {
        std::printf("PostgreSQL: %s\n", qPrintable(testsupport::PgServer::reason()));
        return 1;
    }
    server::registerRoutines();

    for (const int days : sizes) {
        const QString file = QDir(folder).filePath(QStringLiteral("copy_%1.db").arg(days));
        if (!QFileInfo::exists(file)) {
            QElapsedTimer made;
            made.start();
            server::writeDemoData(file,
                                  {.days = days, .lotsPerDay = 40, .start = kStart, .seed = 1});
            std::printf("%d days: demo data made in %.0f s\n", days, made.elapsed() / 1000.0);
        }
        std::printf("\n%d days of demo data (%.0f MB on SQLite):\n", days,
                    QFileInfo(file).size() / 1e6);
        for (int run = 0; run < runs; ++run) {
            const QString name = server->createDatabase();
            const QString url = server->url(name, QStringLiteral("postgres"));
            print("SQLite -> PostgreSQL", copy(QStringLiteral("sqlite:") + file, url));
            if (days <= 366) {
                const QString back = QDir(folder).filePath(QStringLiteral("back.db"));
                QFile::remove(back);
                print("PostgreSQL -> SQLite", copy(url, QStringLiteral("sqlite:") + back));
                QFile::remove(back);
            }
            server->dropDatabase(name);
        }
    }
    return 0;
}
