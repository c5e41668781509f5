#pragma once

#include "../SqlRewrite.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace dbe::sqlite {

// Whether a SQLite function of that name (an objectName of a dotted routine) exists.
using RoutineLookup = std::function<bool(const QString &functionName)>;

// Rewrites a statement or an anonymous block of the module's dialect into the SQLite statements
// that do the same, in the order they run; placeholders are "?N". Schema-qualified names of the
// schemas registered with registerSchema map onto the one file. Throws dbe::Error for text that
// cannot mean anything (an impossible date literal, a call of an unknown routine).
std::vector<RewrittenStatement> rewrite(const QString &text, const RoutineLookup &isRoutine);

// The names of the rules, in the order they apply (for documentation and tests).
QStringList rewriteRuleNames();

} // namespace dbe::sqlite
