#pragma once

// The application database we supply on SQLite: one schema, the server routines registered on
// every connection, and a deterministic demo data set.
#include <QDate>
#include <QString>
#include <QStringList>
#include <functional>
#include <stdexcept>
#include <vector>

struct sqlite3;

namespace server {

// Name of the demo data set's database user; it may see companies 1 and 2.
inline constexpr const char *kDemoUser = "ZORVA";
// Environment variable that initDatabase reads the password of the role ZORVA_USER from.
inline constexpr const char *kRolePasswordVariable = "ZORVA_ROLE_PASSWORD";

// The most the demo data set covers: ten years of days, and lots a day of a very large plant.
inline constexpr int kMaxDemoDays = 3660;
inline constexpr int kMaxDemoLotsPerDay = 1000;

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

// `database` is a SQLite file (a path, "sqlite:" prefix optional) or a PostgreSQL URL
// ("postgresql://..."; the password comes from ZORVA_PASSWORD, PGPASSWORD or PGPASSFILE, never
// from the URL).

// The engine's parameter list for a connection of the server's own tools to `database`:
// SERVER NAME, and PASSWORD from ZORVA_PASSWORD when it is set.
QStringList connectionParams(const QString &database);

// What initDatabase did: the schema version the database had (0 for a new one) and, after an
// upgrade from an older version, the rows that break a rule of the new one (a text longer than
// its column, a text in a number column, a date that is none), which it keeps as they were: one
// line each, naming the table, the row's key, the column, the value and the rule.
struct InitSummary
{
    int previousVersion = 0;
    QStringList rowsBreakingRules;
};

// Creates the database if missing (a SQLite file; a PostgreSQL database must exist), then the
// schema and its fixed rows (message translations, the role), or upgrades the schema of an
// older version keeping every row. Running it again changes nothing but the role password,
// which is set anew whenever ZORVA_ROLE_PASSWORD is set. Throws std::runtime_error with a clear
// message; a failed upgrade changes nothing.
InitSummary initDatabase(const QString &database);

// What is wrong with the options (an empty text when nothing is): counts beyond kMaxDemoDays or
// kMaxDemoLotsPerDay, or days outside the dates a database keeps.
QString demoOptionsProblem(const DemoOptions &options);

// initDatabase, then replaces the demo data set (companies, towns, producers, lots, ...),
// written through the database engine in one transaction. Throws std::invalid_argument for
// options demoOptionsProblem refuses.
DemoSummary writeDemoData(const QString &database, const DemoOptions &options);

// The rows copy-db wrote to a table.
struct CopiedTable
{
    QString table; // ZORVA_FIN.CEP
    qint64 rows = 0;
};

// How far a copy has come, for a progress line.
struct CopyProgress
{
    QString table;       // the table being written
    int tableNumber = 0; // from 1
    int tables = 0;
    qint64 rows = 0;      // rows written so far, of every table
    qint64 totalRows = 0; // rows the copy writes, of every table
    // After the rows: what the copy does now ("committing", "VACUUM ANALYZE"); empty before.
    QString step;
};

// The moments of a copy where a test steps in (to make it fail, or to write to the source):
// before the first row, after each page of a table's rows, after each table, before the commit
// and after it (before the maintenance of the target).
enum class CopyMoment { BeforeRows, InTable, BetweenTables, BeforeCommit, AfterCommit };

struct CopyOptions
{
    // Each table once its rows are written.
    std::function<void(const CopiedTable &)> copied;
    // Every page of rows (a few thousand); when set, the copy counts the source's rows first.
    std::function<void(const CopyProgress &)> progress;
    // What the user should know before the copy runs: a SQLite source in rollback-journal mode
    // keeps desks from saving until the copy ends.
    std::function<void(const QString &)> notice;
    // For tests: called at each moment, with the table at hand (empty where there is none).
    std::function<void(CopyMoment, const QString &table)> moment;
};

// A user of the company permissions who has no login on a PostgreSQL target that lets them use
// the module (no role of that name, one that may not log on, or one outside zorva_user), and
// the statement an administrator runs to give them one.
struct MissingLogin
{
    QString user;      // ANA, as the permissions name it
    QString statement; // CREATE ROLE ana LOGIN IN ROLE zorva_user;
};

struct CopySummary
{
    std::vector<CopiedTable> tables;
    qint64 rows = 0;
    std::vector<MissingLogin> missingLogins;
    // Why the maintenance after the commit (VACUUM ANALYZE on PostgreSQL) did not run; empty
    // when it ran. The rows are in all the same.
    QString maintenanceFailure;
};

// A copy that failed, and what its target holds after it.
class CopyFailed : public std::runtime_error
{
public:
    enum class Target {
        AsItWas, // nothing of the copy is in the target
        Unknown, // the commit was under way when the target was lost: whether it holds the rows
                 // cannot be told until it is reached again
    };
    CopyFailed(const QString &message, Target target)
        : std::runtime_error(message.toStdString()), m_target(target)
    {}
    Target target() const { return m_target; }

private:
    Target m_target;
};

// Copies a plant's data (every table of schema::tables() that holds it, in an order where a table
// comes after those its rows refer to) from the database `from` to `to`, which init-db made and
// which holds none of it yet. The source is read in one read transaction, so the target gets it
// as it was at one moment while desks go on saving to it; the rows go in by the backend's bulk
// loading in one transaction of `to`: either every row arrives or none does. A row `to` refuses
// stops the copy, which then throws CopyFailed naming the table, the row's key and the reason;
// so does any other failure (a database of another schema version, a `to` that holds rows
// already, a full disk, a lost connection), saying what the target holds after it. On
// PostgreSQL the copy ends with VACUUM ANALYZE, whose failure leaves the rows in (the summary
// tells it).
CopySummary copyDatabase(const QString &from, const QString &to, const CopyOptions &options = {});

// Installs, once per process, the connection hook that registers the server routines and the
// per-session tables on every SQLite connection the database engine opens.
void registerRoutines();

// Registers the server routines and the per-session tables on one connection. `params` is the
// connection's NAME=value list; its `USER NAME` is the session user. Throws std::runtime_error.
void registerRoutines(sqlite3 *db, const QStringList &params);

} // namespace server
