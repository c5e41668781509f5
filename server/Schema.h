#pragma once

// The schema of the application database. Schema-qualified names live in the one SQLite file
// under the name the SQLite dialect maps them to: parts upper case joined with "__"
// (ZORVA_FIS.EMPRESA is ZORVA_FIS__EMPRESA).
namespace server::schema {

inline constexpr int kVersion = 1;

// Tables, indexes and fixed rows of the database file; every statement is idempotent.
extern const char *const kDatabase;

// Tables that belong to one session (connection): created as TEMP tables on every connection.
extern const char *const kSession;

} // namespace server::schema
