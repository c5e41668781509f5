// Splitting SQL scripts into statements on the SQL lexer's tokens.
#include "host/SqlScript.h"

#include "platform/dbe/SqlLexer.h"

namespace host {

namespace {

using dbe::Token;
using Tokens = std::vector<Token>;

int lineBreaks(const QString &text)
{
    return int(text.count(QLatin1Char('\n')));
}

// The next significant token after `i`, or -1.
int nextSignificant(const Tokens &t, int i)
{
    for (int k = i + 1; k < int(t.size()); ++k)
        if (t[size_t(k)].isSignificant())
            return k;
    return -1;
}

bool isWordAt(const Tokens &t, int i, const char *upper)
{
    return i >= 0 && t[size_t(i)].isWord(upper);
}

// BEGIN at `i` opens a transaction, not a block: nothing, ';' or a transaction word follows.
bool beginsTransaction(const Tokens &t, int i)
{
    const int next = nextSignificant(t, i);
    return next < 0 || t[size_t(next)].isOp(";") || isWordAt(t, next, "TRANSACTION") ||
           isWordAt(t, next, "DEFERRED") || isWordAt(t, next, "IMMEDIATE") ||
           isWordAt(t, next, "EXCLUSIVE");
}

// The words of a transaction statement starting at `i`: the keyword and the one qualifying
// word that may follow it.
QString transactionWords(const Tokens &t, int i)
{
    QString words = t[size_t(i)].text.toUpper();
    const int next = nextSignificant(t, i);
    for (const char *qualifier : {"TRANSACTION", "WORK", "DEFERRED", "IMMEDIATE", "EXCLUSIVE"})
        if (isWordAt(t, next, qualifier))
            return words + QLatin1Char(' ') + t[size_t(next)].text.toUpper();
    return words;
}

} // namespace

QList<ScriptStatement> splitScript(const QString &script)
{
    const Tokens t = dbe::tokenize(script);
    QList<ScriptStatement> statements;
    int line = 1;

    // The statement being collected.
    bool started = false;
    ScriptStatement current;
    bool block = false;    // starts with BEGIN (not a transaction) or DECLARE
    bool declares = false; // DECLARE ...: its ';' before the BEGIN do not end it
    bool sawBegin = false; // a block's BEGIN has come
    int depth = 0;         // open BEGIN and CASE
    int brackets = 0;      // open '('
    int closingWord = -1;  // the IF, LOOP or CASE of "END IF", "END LOOP", "END CASE"
    int first = -1;        // index of the statement's first token

    const auto finish = [&](bool keepSemicolon) {
        current.text = current.text.trimmed();
        if (keepSemicolon)
            current.text += QLatin1Char(';');
        if (!current.text.isEmpty())
            statements.append(current);
        started = false;
    };

    for (int k = 0; k < int(t.size()); ++k) {
        const Token &x = t[size_t(k)];
        if (!started) {
            // Between statements: blanks, comments, empty statements and SQL*Plus "/" lines.
            if (!x.isSignificant() || x.isOp(";") || x.isOp("/")) {
                line += lineBreaks(x.text);
                continue;
            }
            started = true;
            current = {QString(), line};
            first = k;
            block = (x.isWord("BEGIN") && !beginsTransaction(t, k)) || x.isWord("DECLARE");
            declares = x.isWord("DECLARE");
            sawBegin = false;
            depth = brackets = 0;
            closingWord = -1;
        }
        line += lineBreaks(x.text);

        if (x.isOp(";") && brackets == 0 && depth == 0 && (!declares || sawBegin)) {
            finish(block);
            continue;
        }
        current.text += x.text;
        if (!x.isSignificant() || k == closingWord)
            continue;
        if (x.isOp("(")) {
            ++brackets;
        } else if (x.isOp(")")) {
            brackets = std::max(0, brackets - 1);
        } else if (x.isWord("BEGIN")) {
            if (k != first || !beginsTransaction(t, k)) {
                ++depth;
                sawBegin = true;
            }
        } else if (x.isWord("CASE")) {
            ++depth;
        } else if (x.isWord("END")) {
            const int next = nextSignificant(t, k);
            if (isWordAt(t, next, "IF") || isWordAt(t, next, "LOOP")) {
                closingWord = next; // IF and LOOP open nothing counted here
            } else {
                if (isWordAt(t, next, "CASE"))
                    closingWord = next;
                depth = std::max(0, depth - 1);
            }
        }
    }
    if (started)
        finish(false);
    return statements;
}

std::optional<TransactionStatement> transactionStatement(const ScriptStatement &statement)
{
    const Tokens t = dbe::tokenize(statement.text);
    int line = statement.line;
    bool atStart = true; // the next significant token starts a statement
    bool first = true;   // ... and it is the script statement's first
    int brackets = 0;
    for (int k = 0; k < int(t.size()); ++k) {
        const Token &x = t[size_t(k)];
        if (!x.isSignificant()) {
            line += lineBreaks(x.text);
            continue;
        }
        if (atStart) {
            const bool ends = x.isWord("COMMIT") ||
                              (x.isWord("ROLLBACK") && !isWordAt(t, nextSignificant(t, k), "TO")) ||
                              (first && x.isWord("END")) ||
                              (first && x.isWord("BEGIN") && beginsTransaction(t, k));
            if (ends)
                return TransactionStatement{transactionWords(t, k), line};
        }
        atStart = (x.isOp(";") && brackets == 0) || x.isWord("BEGIN") || x.isWord("THEN") ||
                  x.isWord("ELSE") || x.isWord("LOOP");
        first = false;
        if (x.isOp("("))
            ++brackets;
        else if (x.isOp(")"))
            brackets = std::max(0, brackets - 1);
        line += lineBreaks(x.text);
    }
    return std::nullopt;
}

bool readsOnly(const ScriptStatement &statement)
{
    const Tokens t = dbe::tokenize(statement.text);
    const int first = nextSignificant(t, -1);
    if (isWordAt(t, first, "SELECT"))
        return true;
    if (!isWordAt(t, first, "WITH"))
        return false;
    for (const Token &x : t)
        if (x.isWord("INSERT") || x.isWord("UPDATE") || x.isWord("DELETE") || x.isWord("REPLACE"))
            return false;
    return true;
}

} // namespace host
