#pragma once

#include "../Value.h"

#include <QString>
#include <functional>
#include <utility>
#include <vector>

namespace dbe::sqlite {

// What fills one "?N" of a rewritten statement: a parameter of the query, or a value the rewrite
// took out of the text (so that it never appears in statement text, e.g. a role password).
struct BindSlot
{
    QString param; // upper case; empty for a constant
    Value constant;
};

struct RewrittenStatement
{
    QString sql;
    std::vector<BindSlot> binds; // binds[k] fills ?k+1
    bool discardRows = false;    // a routine call run as SELECT: its row is not a result
    // Rewritten text -> the text the statement was written with, to name result columns.
    std::vector<std::pair<QString, QString>> renames;
};

// Whether a SQLite function of that name (an objectName of a dotted routine) exists.
using RoutineLookup = std::function<bool(const QString &functionName)>;

// Rewrites a statement or an anonymous block of the module's dialect into the SQLite statements
// that do the same, in the order they run. Throws dbe::Error for text that cannot mean anything
// (an impossible date literal, a call of an unknown routine).
std::vector<RewrittenStatement> rewrite(const QString &text, const RoutineLookup &isRoutine);

// The names of the rules, in the order they apply (for documentation and tests).
QStringList rewriteRuleNames();

} // namespace dbe::sqlite
