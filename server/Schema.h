#pragma once

#include <QString>

// The schema of the application database. Schema-qualified names live in the one SQLite file
// under the name the SQLite dialect maps them to: parts upper case joined with "__"
// (ZORVA_FIS.EMPRESA is ZORVA_FIS__EMPRESA).
namespace server::schema {

// 1: the first; 2: text widths for real Brazilian data, the checks that make SQLite refuse what
// PostgreSQL refuses, dates kept in one form, text columns in ICU's Brazilian order on PostgreSQL;
// 3: the database engine's functions (schema dbe) are objects of the PostgreSQL database instead
// of each session's; SQLite has no index from a company to its orders, so the report's plans
// start from the period; PostgreSQL's index of the weighings holds their key;
// 4: ZORVA.SEM_ACENTO, the comparison of searches that ignores accents, as a function of the
// PostgreSQL database (on SQLite the program registers it on every connection).
inline constexpr int kVersion = 4;
// The version that last changed the definition of SQLite's tables: a file of an older one has
// every table rebuilt by the upgrade; later versions change indexes and objects only, and indexes
// a plant added to its tables stay.
inline constexpr int kSqliteTablesVersion = 2;

// The schemas of the application's objects, as statements name them.
inline constexpr const char *kSchemas[] = {"ZORVA", "ZORVA_FIS", "ZORVA_PEC", "ZORVA_VEN",
                                           "ZORVA_FIN"};

// The language whose order ORDER BY gives texts (ICU's locale), on both backends.
inline constexpr const char *kTextOrder = "pt-BR";

// The refusal of a database made by a newer version of the schema than this program knows, the
// same text on every backend and for every command. `database` is named as the user gave it
// (a password in it left out).
QString newerVersionMessage(const QString &database, qint64 found);

// Tables, triggers, indexes and fixed rows of the database file (from tables() of Tables.h and
// the role table); every statement is idempotent.
QString sqliteDatabase();

// Tables that belong to one session (connection): created as TEMP tables on every connection.
extern const char *const kSession;

} // namespace server::schema
