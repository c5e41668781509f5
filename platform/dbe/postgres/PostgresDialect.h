#pragma once

#include "../SqlRewrite.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace dbe::postgres {

// The schema of the database engine's functions on a server (dbe.dbe_trunc(...), ...), which
// the application's installer makes (PostgresExtension.h, supportSchemaSql). A connection to a
// database without them makes them in its own temporary schema, "pg_temp", instead.
inline constexpr const char *kFunctionSchema = "dbe";

// Rewrites a statement or an anonymous block of the module's dialect into the PostgreSQL
// statements that do the same, in the order they run; placeholders are "$N". Dotted routine
// names and session tables are those registered (PostgresExtension.h); the engine's functions
// are called in `functionSchema`. Throws dbe::Error for text that cannot mean anything (an
// impossible date literal, a call of an unknown routine).
std::vector<RewrittenStatement> rewrite(const QString &text,
                                        const QString &functionSchema = kFunctionSchema);

// The names of the rules, in the order they apply (for documentation and tests).
QStringList rewriteRuleNames();

// The functions the rules call (dbe_sysdate(), dbe_trunc(...), ...), made in `schema`: SQL of
// the server's own, run by the installer for the schema dbe, or by a connection for its pg_temp.
QString supportFunctionsSql(const QString &schema);

} // namespace dbe::postgres
