#pragma once

// The application database we supply on SQLite: one schema, the server routines registered on
// every connection, and a deterministic demo data set.
#include <QDate>
#include <QString>
#include <QStringList>

struct sqlite3;

namespace server {

// Name of the demo data set's database user; it may see companies 1 and 2.
inline constexpr const char *kDemoUser = "ZORVA";
// Environment variable that initDatabase reads the password of the role ZORVA_USER from.
inline constexpr const char *kRolePasswordVariable = "ZORVA_ROLE_PASSWORD";

struct DemoOptions
{
    int days = 30;
    int lotsPerDay = 40;
    QDate start = QDate(2026, 1, 1);
    quint32 seed = 1;
};

// What writeDemoData wrote, for the command's summary line.
struct DemoSummary
{
    int companies = 0;
    int lots = 0;
    qint64 heads = 0;
};

// Creates the file if missing, then the schema and its fixed rows (message translations, the
// role). Running it again changes nothing but the role password, which is set anew whenever
// ZORVA_ROLE_PASSWORD is set. Throws std::runtime_error with a clear message.
void initDatabase(const QString &path);

// initDatabase, then replaces the demo data set (companies, towns, producers, lots, ...).
DemoSummary writeDemoData(const QString &path, const DemoOptions &options);

// Installs, once per process, the connection hook that registers the server routines and the
// per-session tables on every SQLite connection the database engine opens.
void registerRoutines();

// Registers the server routines and the per-session tables on one connection. `params` is the
// connection's NAME=value list; its `USER NAME` is the session user. Throws std::runtime_error.
void registerRoutines(sqlite3 *db, const QStringList &params);

} // namespace server
