#pragma once

// What the drivers' SQL dialects share: a rewritten statement, the statements of a text, token
// helpers and the rewrites that more than one backend needs. Every function here is linear in the
// number of tokens (brackets are matched once per call, not searched for per operand), so a long
// generated statement costs time in proportion to its length.

#include "SqlLexer.h"
#include "Value.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <utility>
#include <vector>

namespace dbe {

using Tokens = std::vector<Token>;

// What fills one placeholder of a rewritten statement: a parameter of the query, or a value the
// rewrite took out of the text (so that it never appears in statement text, e.g. a role password).
struct BindSlot
{
    QString param; // upper case; empty for a constant
    Value constant;
    // Every use compares the value with a column (PostgreSQL's dialect): a whole number may be
    // sent without a type, so that the server reads it as the column's type, as a literal.
    bool comparedWithColumn = false;
};

struct RewrittenStatement
{
    QString sql;
    std::vector<BindSlot> binds; // binds[k] fills placeholder k+1
    bool discardRows = false;    // a routine call run as SELECT: its row is not a result
    // The name the backend gives a result column -> the name the statement was written with
    // (each driver says how it matches: SQLite names a column after its rewritten text).
    std::vector<std::pair<QString, QString>> renames;
    bool sessionTables = false; // names a session table (PostgreSQL's dialect)
};

// Refuses a text that the backends would read shorter than it is: a NUL character ends the text
// for them, so whatever follows it would be dropped without a word. Throws dbe::Error.
void checkStatementText(const QString &text);

// The statements of a text, in order: an anonymous block BEGIN ... END; (not BEGIN TRANSACTION)
// gives the statements between, split at ';' outside brackets, NULL; skipped; any other text is
// split the same way. A SET ROLE ... IDENTIFIED BY statement takes the rest of the text (a
// trailing ';' aside) as its own, so that no part of a password becomes a statement of its own.
// Throws dbe::Error for a block without END.
std::vector<Tokens> splitStatements(const Tokens &tokens);

// The parts of a dotted name ("zorva_fis.\"empresa\"") in capitals, the blanks and the quotes
// around each part removed: how both drivers key schemas, routines and tables.
QStringList namePartsOf(const QString &dottedName);

// Whether every name is plain: one or more parts joined by '.', each a letter or '_' and then
// letters, digits and '_' (names a statement may carry unquoted, and nothing else).
bool arePlainNames(const QStringList &names);

// Token helpers.
Token word(const QString &text);
Token op(const QString &text);
Token space();
Token sqlString(const QString &value); // a quoted literal, quotes doubled
bool isName(const Token &t);           // word or quoted identifier
QString unquote(const Token &t);       // a quoted identifier's or string's content
std::vector<int> significantIndexes(const Tokens &t);
int nextSignificant(const Tokens &t, int i); // -1 when none
int previousSignificant(const Tokens &t, int i);
// A dotted chain of names starting at `i`: the index of its last name token.
int chainEnd(const Tokens &t, int i);
QString chainText(const Tokens &t, int from, int to);
// For every '(' and ')', and every CASE and END of a CASE, the index of its partner; -1 for
// everything else and for unbalanced ones.
std::vector<int> matchBrackets(const Tokens &t);
// Words after which an expression starts: a pseudo-column right after one of them is a value,
// right after any other word (or after a value) it is a column alias.
bool isExpressionKeyword(const Token &t);
// Whether the pseudo-column (SYSDATE, USER) at `i` stands where a value does: not a column
// alias, not part of a qualified name, not a call.
bool isPseudoColumnValue(const Tokens &t, int i);
// For every token, whether it is the AND of a BETWEEN (BETWEEN a AND b) rather than a conjunction.
std::vector<bool> betweenAnds(const Tokens &t);
// Words that follow a table name in a FROM list when the table has no alias.
bool isClauseKeyword(const Token &t);
// Whether the name at `i` stands where only a table can: right after FROM, JOIN, INTO, UPDATE,
// DELETE or TABLE. (A table and a routine may share a dotted name; without arguments there,
// the name is the table.)
bool isTablePosition(const Tokens &t, int i);

// Builds a new token list from `t` where each [first, last] range gets `before` in front and
// `after` behind. Ranges must nest or be apart (as syntactic ranges do); equal ranges count once.
Tokens wrapRanges(const Tokens &t, std::vector<std::pair<int, int>> ranges, const Tokens &before,
                  const Tokens &after);

// The operands of every `||`: a name or dotted name, a call, a bracket, a CASE ... END, a bind
// variable. Literal strings and numbers, which are never NULL, are left out.
std::vector<std::pair<int, int>> concatenationOperands(const Tokens &t);

// The keys of every ORDER BY list (window and aggregate ones included), in the order of the
// text: the index of the key's last significant token and of the last one of its expression
// (before COLLATE, ASC, DESC and NULLS), whether it is descending, says NULLS FIRST or NULLS
// LAST, or names a collation of its own.
struct OrderByKey
{
    int last;
    bool descending;
    int expressionLast = -1;
    bool nullsOrder = false;
    bool collation = false;
};
std::vector<OrderByKey> orderByKeys(const Tokens &t);

// DATE 'YYYY-MM-DD' and TIMESTAMP 'YYYY-MM-DD HH:MM:SS[.fff]': each literal's value (to the
// second) and the extent of its two tokens, handed to `replace`, which returns the tokens that
// stand for it. Throws dbe::Error "invalid date literal: ..." for an impossible date.
void rewriteDateLiterals(Tokens &t, const std::function<Tokens(const QDateTime &)> &replace);

// :name and :1 -> placeholders made by `placeholder(n)` (n from 1), one per distinct name in
// any letter case, appended to `binds` after the slots already there.
void numberBindVariables(Tokens &t, std::vector<BindSlot> &binds,
                         const std::function<QString(int)> &placeholder);

} // namespace dbe
