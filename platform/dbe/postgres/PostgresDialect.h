#pragma once

#include "../SqlRewrite.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace dbe::postgres {

// Rewrites a statement or an anonymous block of the module's dialect into the PostgreSQL
// statements that do the same, in the order they run; placeholders are "$N". Dotted routine
// names and session tables are those registered (PostgresExtension.h). Throws dbe::Error for
// text that cannot mean anything (an impossible date literal, a call of an unknown routine).
std::vector<RewrittenStatement> rewrite(const QString &text);

// The names of the rules, in the order they apply (for documentation and tests).
QStringList rewriteRuleNames();

// The functions every connection gets in its temporary schema, which the rules call
// (pg_temp.dbe_sysdate(), pg_temp.dbe_trunc(...), ...): SQL run once per connection.
QString supportFunctionsSql();

} // namespace dbe::postgres
