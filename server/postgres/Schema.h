#pragma once

// The SQL of the application database on PostgreSQL (Schema.cpp): run as scripts by
// initDatabase, in this order.
namespace server::postgres {

extern const char *const kTables;
extern const char *const kRoutines;
// The password check of SET ROLE; "%1" is the schema pgcrypto lives in.
extern const char *const kSetRole;
extern const char *const kGrants;

} // namespace server::postgres
