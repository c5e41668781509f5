#pragma once

// SQL scripts for "zorva-host sql": split into statements on the dialect's own tokens, and
// looked at for what the command must know before running them (transaction statements of
// their own, whether they write).

#include <QList>
#include <QString>
#include <optional>

namespace host {

struct ScriptStatement
{
    QString text; // without the ';' that ends it, except after the END of a block
    int line = 0; // where it starts, from 1
};

// Splits a script at each ';' outside strings, quoted names, comments, brackets and blocks.
// A block (BEGIN ... END; or DECLARE ... BEGIN ... END;, a trigger body) stays whole, nested
// blocks and CASE ... END included, whatever its line breaks: "BEGIN X(7); END;" on one line is
// one statement. Blank lines, comments between statements and SQL*Plus "/" lines are skipped.
// A statement without a final ';' ends with the script.
QList<ScriptStatement> splitScript(const QString &script);

// A statement that would end or start the script's transaction: COMMIT, ROLLBACK (not ROLLBACK
// TO a savepoint), END, BEGIN [TRANSACTION|DEFERRED|IMMEDIATE|EXCLUSIVE], also inside a block.
struct TransactionStatement
{
    QString text; // the statement's words, upper case ("COMMIT", "BEGIN TRANSACTION")
    int line = 0; // the line it is on, from 1
};
std::optional<TransactionStatement> transactionStatement(const ScriptStatement &statement);

// True for a query that only reads: SELECT, or WITH ... SELECT.
bool readsOnly(const ScriptStatement &statement);

} // namespace host
