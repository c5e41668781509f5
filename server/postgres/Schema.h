#pragma once

// The SQL of the application database on PostgreSQL (Schema.cpp): run as scripts by
// initDatabase, in this order.
#include <QString>

namespace server::postgres {

// The schemas, the collation of the text columns, the tables of Tables.h, the role table, the
// indexes and the fixed rows.
QString tables();
extern const char *const kRoutines;
// The password check of SET ROLE; "%1" is the schema pgcrypto lives in.
extern const char *const kSetRole;
extern const char *const kGrants;

} // namespace server::postgres
