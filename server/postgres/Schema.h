#pragma once

// The SQL of the application database on PostgreSQL (Schema.cpp): run as scripts by
// initDatabase, in this order.
#include <QString>

namespace server::postgres {

// The schemas, the collation of the text columns, the tables of Tables.h, the role table, the
// indexes and the fixed rows.
QString tables();
extern const char *const kRoutines;
// Schema version 3: zorva.sem_acento, the comparison of searches that ignores accents, from
// the table of server/SearchText.h. New in a database of version 2 or older.
QString searchComparison();
// The password check of SET ROLE; "%1" is the schema pgcrypto lives in.
extern const char *const kSetRole;
extern const char *const kGrants;

} // namespace server::postgres
