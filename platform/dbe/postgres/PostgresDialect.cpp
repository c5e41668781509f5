// The module's dialect on PostgreSQL: a table of rules, each rewriting one statement's tokens,
// and the helper functions the rules call.
#include "PostgresDialect.h"

#include "../DateText.h"
#include "../Error.h"
#include "PostgresExtension.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <functional>

namespace dbe::postgres {

namespace {

struct Statement
{
    Tokens tokens;
    RewrittenStatement out;
    std::vector<RewrittenStatement> after; // statements that run right after this one
    const QString &functions;              // the schema of the engine's functions
};

QString quotedIdentifier(const QString &name)
{
    return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QLatin1String("\"\"")) +
           QLatin1Char('"');
}

// The next token is the call's "(" (not a qualified name's part, not a column).
bool isCallOf(const Tokens &t, int i, const char *name)
{
    if (!t[size_t(i)].isWord(name) || (i > 0 && t[size_t(i - 1)].isOp(".")))
        return false;
    const int after = nextSignificant(t, i);
    return after >= 0 && t[size_t(after)].isOp("(");
}

// ---- rules -------------------------------------------------------------------------------------

// A block statement that is only a routine call, "X.Y.Z(args)" or "X.Y", runs the routine.
void routineCallStatement(Statement &st)
{
    Tokens &t = st.tokens;
    const std::vector<int> sig = significantIndexes(t);
    if (sig.size() < 3 || !isName(t[size_t(sig[0])]))
        return;
    const int end = chainEnd(t, sig[0]);
    if (end == sig[0])
        return;
    int last = end;
    const int after = nextSignificant(t, end);
    if (after >= 0 && t[size_t(after)].isOp("("))
        last = matchBrackets(t)[size_t(after)];
    if (last < 0 || nextSignificant(t, last) >= 0)
        return;
    const QString dotted = chainText(t, sig[0], end);
    if (!isRegisteredRoutine(dotted))
        throw Error(QStringLiteral("unknown routine: %1").arg(dotted));
    t.insert(t.begin() + sig[0], {word(QStringLiteral("SELECT")), space()});
    st.out.discardRows = true;
}

// SET ROLE role IDENTIFIED BY password: the server's routine SYS.SET_ROLE(role, password) checks
// the password, with both bound as values, then the session takes the role. PostgreSQL's own
// SET ROLE knows no passwords.
void setRole(Statement &st)
{
    Tokens &t = st.tokens;
    const std::vector<int> sig = significantIndexes(t);
    if (sig.size() < 3 || !t[size_t(sig[0])].isWord("SET") || !t[size_t(sig[1])].isWord("ROLE"))
        return;
    const Token &roleToken = t[size_t(sig[2])];
    const QString role =
        roleToken.kind == Token::Word ? roleToken.text.toUpper() : unquote(roleToken);
    const QString roleName =
        roleToken.kind == Token::Word ? roleToken.text.toLower() : unquote(roleToken);
    const bool withPassword =
        sig.size() == 6 && t[size_t(sig[3])].isWord("IDENTIFIED") && t[size_t(sig[4])].isWord("BY");
    if (!withPassword && sig.size() != 3)
        throw Error(QStringLiteral("SET ROLE: expected SET ROLE role [IDENTIFIED BY password], "
                                   "the password one word or one quoted text"));
    const QString setRoleStatement = QStringLiteral("SET ROLE ") + quotedIdentifier(roleName);
    if (!withPassword) {
        t = tokenize(setRoleStatement);
        return;
    }
    const QString routine = QStringLiteral("SYS.SET_ROLE");
    if (!isRegisteredRoutine(routine))
        throw Error(QStringLiteral("cannot enable role %1: routine SYS.SET_ROLE is not available")
                        .arg(role));
    st.out.binds = {BindSlot{QString(), role}, BindSlot{QString(), unquote(t[size_t(sig[5])])}};
    t = tokenize(QStringLiteral("SELECT %1($1, $2)").arg(functionName(routine)));
    st.out.discardRows = true;
    RewrittenStatement take;
    take.sql = setRoleStatement;
    st.after.push_back(take);
}

// DELETE table ... -> DELETE FROM table ...
void deleteWithoutFrom(Statement &st)
{
    Tokens &t = st.tokens;
    const std::vector<int> sig = significantIndexes(t);
    if (sig.size() >= 2 && t[size_t(sig[0])].isWord("DELETE") && !t[size_t(sig[1])].isWord("FROM"))
        t.insert(t.begin() + sig[0] + 1, {space(), word(QStringLiteral("FROM"))});
}

// DATE 'YYYY-MM-DD' and TIMESTAMP '...' -> a timestamp to the second: the server's DATE carries
// the time of day, so both are the same type.
void dateLiterals(Statement &st)
{
    rewriteDateLiterals(st.tokens, [](const QDateTime &value) {
        return Tokens{word(QStringLiteral("TIMESTAMP")), space(), sqlString(dateTimeText(value))};
    });
}

// Dotted names: a registered routine becomes a call of its function (with "()" when written
// without arguments); a session table becomes the session's temporary table.
void dottedNames(Statement &st)
{
    const Tokens &t = st.tokens;
    Tokens out;
    out.reserve(t.size());
    for (int i = 0; i < int(t.size()); ++i) {
        if (!isName(t[size_t(i)]) || (i > 0 && t[size_t(i - 1)].isOp("."))) {
            out.push_back(t[size_t(i)]);
            continue;
        }
        const int end = chainEnd(t, i);
        const int parts = (end - i) / 2 + 1;
        if (parts < 2 || parts > 3) {
            out.insert(out.end(), t.begin() + i, t.begin() + end + 1);
            i = end;
            continue;
        }
        const QString dotted = chainText(t, i, end);
        const int after = nextSignificant(t, end);
        const bool call = after >= 0 && t[size_t(after)].isOp("(");
        const QString table = parts == 2 ? sessionTable(dotted) : QString();
        if ((call || !isTablePosition(t, i)) && isRegisteredRoutine(dotted)) {
            const QString function = functionName(dotted);
            out.push_back(word(function));
            if (!call)
                out.push_back(op(QStringLiteral("()")));
            st.out.renames.emplace_back(function.section(QLatin1Char('.'), -1), dotted);
        } else if (!table.isEmpty()) {
            out.push_back(word(table));
            st.out.sessionTables = true;
        } else {
            out.insert(out.end(), t.begin() + i, t.begin() + end + 1);
        }
        i = end;
    }
    st.tokens = std::move(out);
}

// SYSDATE (the server's local time to the second) and USER (the session user in capitals) as
// values; as column aliases or qualified names they stay names.
void pseudoColumns(Statement &st)
{
    Tokens &t = st.tokens;
    for (int i = 0; i < int(t.size()); ++i) {
        const Token &x = t[size_t(i)];
        const char *function =
            x.isWord("SYSDATE") ? "dbe_sysdate" : (x.isWord("USER") ? "dbe_user" : nullptr);
        if (!function || !isPseudoColumnValue(t, i))
            continue;
        st.out.renames.emplace_back(QString::fromLatin1(function), x.text.toUpper());
        t[size_t(i)] = word(QStringLiteral("%1.%2()").arg(st.functions, QLatin1String(function)));
    }
}

// FROM DUAL: the one-row table is a subquery of one row.
void dual(Statement &st)
{
    const Tokens &t = st.tokens;
    Tokens out;
    out.reserve(t.size() + 8);
    for (int i = 0; i < int(t.size()); ++i) {
        const Token &x = t[size_t(i)];
        const bool isDual = x.isWord("DUAL") && !(i > 0 && t[size_t(i - 1)].isOp(".")) &&
                            !(i + 1 < int(t.size()) && t[size_t(i + 1)].isOp(".")) &&
                            isTablePosition(t, i);
        if (!isDual) {
            out.push_back(x);
            continue;
        }
        const int after = nextSignificant(t, i);
        const bool hasAlias =
            after >= 0 && isName(t[size_t(after)]) && !isClauseKeyword(t[size_t(after)]);
        const Tokens with = tokenize(hasAlias ? QStringLiteral("(SELECT 'X' AS dummy)")
                                              : QStringLiteral("(SELECT 'X' AS dummy) dual"));
        out.insert(out.end(), with.begin(), with.end());
    }
    st.tokens = std::move(out);
}

// NVL, TRUNC, TO_CHAR and SUBSTR with the server's semantics: NVL is COALESCE; the others are
// the engine's functions (TRUNC of dates, '#' over the whole width of a number that does not
// fit, SUBSTR counting from 0 or from the end and giving NULL for nothing).
void functions(Statement &st)
{
    static const std::pair<const char *, const char *> renamed[] = {
        {"NVL", "COALESCE"},
        {"TRUNC", "dbe_trunc"},
        {"TO_CHAR", "dbe_to_char"},
        {"SUBSTR", "dbe_substr"},
    };
    Tokens &t = st.tokens;
    for (int i = 0; i < int(t.size()); ++i) {
        for (const auto &[name, function] : renamed) {
            if (isCallOf(t, i, name)) {
                const QString bare = QString::fromLatin1(function);
                t[size_t(i)] = word(bare.startsWith(QLatin1String("dbe_"))
                                        ? st.functions + QLatin1Char('.') + bare
                                        : bare);
                st.out.renames.emplace_back(bare, QString::fromLatin1(name));
                break;
            }
        }
    }
}

// UPPER(x) and LOWER(x) change the letters a-z only, as on SQLite: PostgreSQL changes accented
// letters too when x has a linguistic collation, which a column of a schema that declares one
// for the order of its texts has. The argument is read in the collation "C" (after the rule for
// quoted names, which would read "C" as the name c).
void asciiCaseChanges(Statement &st)
{
    const Tokens &t = st.tokens;
    std::vector<int> opens, closes;
    std::vector<int> partner;
    for (int i = 0; i < int(t.size()); ++i) {
        if (!isCallOf(t, i, "UPPER") && !isCallOf(t, i, "LOWER"))
            continue;
        if (partner.empty())
            partner = matchBrackets(t);
        const int open = nextSignificant(t, i);
        const int close = partner[size_t(open)];
        if (close < 0 || nextSignificant(t, open) == close)
            continue;
        opens.push_back(open);
        closes.push_back(close);
    }
    if (opens.empty())
        return;
    std::sort(closes.begin(), closes.end());
    Tokens out;
    out.reserve(t.size() + opens.size() * 6);
    size_t nextOpen = 0, nextClose = 0;
    for (int i = 0; i < int(t.size()); ++i) {
        for (; nextClose < closes.size() && closes[nextClose] == i; ++nextClose)
            out.insert(out.end(),
                       {op(QStringLiteral(")")), space(), word(QStringLiteral("COLLATE")), space(),
                        Token{Token::QuotedIdentifier, QStringLiteral("\"C\"")}});
        out.push_back(t[size_t(i)]);
        for (; nextOpen < opens.size() && opens[nextOpen] == i; ++nextOpen)
            out.push_back(op(QStringLiteral("(")));
    }
    st.tokens = std::move(out);
}

// x IN (SELECT c FROM CODE.TABLE ...) -> x = ANY(ARRAY(SELECT c FROM CODE.TABLE ...)) for a
// registered code table (registerCodeTable): the same truth, NULLs included; the codes are read
// once per statement (an InitPlan) and an index on x seeks each, where a semi-join would run
// again for every row of a correlated subquery around it. NOT IN and subqueries that join or
// read other tables stay as written.
void inCodeTable(Statement &st)
{
    const Tokens &t = st.tokens;
    std::vector<std::pair<int, int>> brackets; // the "(" after IN and its ")"
    std::vector<int> partner;
    for (int i = 0; i < int(t.size()); ++i) {
        if (!t[size_t(i)].isWord("IN"))
            continue;
        const int before = previousSignificant(t, i);
        const int open = nextSignificant(t, i);
        if ((before >= 0 && t[size_t(before)].isWord("NOT")) || open < 0 ||
            !t[size_t(open)].isOp("("))
            continue;
        const int select = nextSignificant(t, open);
        if (select < 0 || !t[size_t(select)].isWord("SELECT"))
            continue;
        if (partner.empty())
            partner = matchBrackets(t);
        const int close = partner[size_t(open)];
        if (close < 0)
            continue;
        // SELECT column FROM table [alias] [WHERE ...]: one table, a registered code table.
        int k = nextSignificant(t, select);
        if (k < 0 || !isName(t[size_t(k)]))
            continue;
        k = nextSignificant(t, chainEnd(t, k));
        if (k < 0 || !t[size_t(k)].isWord("FROM"))
            continue;
        const int table = nextSignificant(t, k);
        if (table < 0 || !isName(t[size_t(table)]) ||
            !isCodeTable(chainText(t, table, chainEnd(t, table))))
            continue;
        bool single = true;
        for (int j = chainEnd(t, table) + 1; j < close && single; ++j) {
            const Token &x = t[size_t(j)];
            if (x.isOp("(") && partner[size_t(j)] > j)
                j = partner[size_t(j)];
            else
                single = !(x.isOp(",") || x.isWord("JOIN") || x.isWord("UNION") ||
                           x.isWord("INTERSECT") || x.isWord("EXCEPT") || x.isWord("MINUS"));
        }
        if (single)
            brackets.emplace_back(open, close);
    }
    if (brackets.empty())
        return;
    Tokens out;
    out.reserve(t.size() + brackets.size() * 6);
    size_t next = 0;
    std::vector<int> closes;
    for (int i = 0; i < int(t.size()); ++i) {
        if (next < brackets.size() && brackets[next].first == i) {
            // "IN" was written already: it becomes "= ANY".
            int in = int(out.size()) - 1;
            while (in >= 0 && !out[size_t(in)].isWord("IN"))
                --in;
            out[size_t(in)] = op(QStringLiteral("="));
            out.insert(out.end(), {word(QStringLiteral("ANY")), op(QStringLiteral("(")),
                                   word(QStringLiteral("ARRAY")), op(QStringLiteral("("))});
            closes.push_back(brackets[next].second);
            ++next;
            continue;
        }
        out.push_back(t[size_t(i)]);
        if (!closes.empty() && std::find(closes.begin(), closes.end(), i) != closes.end())
            out.push_back(op(QStringLiteral(")")));
    }
    st.tokens = std::move(out);
}

// DECODE(e, s1, r1, ..., [default]) -> CASE WHEN e IS NOT DISTINCT FROM s1 THEN r1 ... END:
// NULL matches NULL, as DECODE does. Nested calls are rewritten inside out, in one pass.
void decode(Statement &st)
{
    const Tokens &t = st.tokens;
    bool any = false;
    for (int i = 0; i < int(t.size()) && !any; ++i)
        any = isCallOf(t, i, "DECODE");
    if (!any)
        return;
    const std::vector<int> partner = matchBrackets(t);
    Tokens out;
    out.reserve(t.size() * 2);
    std::function<void(int, int)> writeRange = [&](int from, int to) {
        for (int i = from; i <= to; ++i) {
            const int open = isCallOf(t, i, "DECODE") ? nextSignificant(t, i) : -1;
            const int close = open >= 0 ? partner[size_t(open)] : -1;
            if (close < 0 || close > to) {
                out.push_back(t[size_t(i)]);
                continue;
            }
            // The arguments: ranges between the commas at the call's own level.
            std::vector<std::pair<int, int>> args;
            int start = open + 1;
            for (int k = open + 1; k < close; ++k) {
                if (t[size_t(k)].isOp("(") && partner[size_t(k)] > 0) {
                    k = partner[size_t(k)];
                } else if (t[size_t(k)].isOp(",")) {
                    args.emplace_back(start, k - 1);
                    start = k + 1;
                }
            }
            args.emplace_back(start, close - 1);
            if (args.size() < 3)
                throw Error(QStringLiteral("DECODE needs at least three arguments"));
            auto bracketed = [&](std::pair<int, int> arg) {
                while (arg.first < arg.second && !t[size_t(arg.first)].isSignificant())
                    ++arg.first;
                while (arg.second > arg.first && !t[size_t(arg.second)].isSignificant())
                    --arg.second;
                out.push_back(op(QStringLiteral("(")));
                writeRange(arg.first, arg.second);
                out.push_back(op(QStringLiteral(")")));
            };
            out.push_back(op(QStringLiteral("(")));
            out.push_back(word(QStringLiteral("CASE")));
            size_t k = 1;
            for (; k + 1 < args.size(); k += 2) {
                out.insert(out.end(), {space(), word(QStringLiteral("WHEN")), space()});
                bracketed(args[0]);
                out.insert(out.end(),
                           {space(), word(QStringLiteral("IS NOT DISTINCT FROM")), space()});
                bracketed(args[k]);
                out.insert(out.end(), {space(), word(QStringLiteral("THEN")), space()});
                bracketed(args[k + 1]);
            }
            if (k < args.size()) {
                out.insert(out.end(), {space(), word(QStringLiteral("ELSE")), space()});
                bracketed(args[k]);
            }
            out.insert(out.end(), {space(), word(QStringLiteral("END")), op(QStringLiteral(")"))});
            i = close;
        }
    };
    writeRange(0, int(t.size()) - 1);
    st.tokens = std::move(out);
}

// a || b: an operand that is NULL contributes nothing, as on the server the module was written
// for (PostgreSQL's || gives NULL). Every operand reads as text.
void concatenation(Statement &st)
{
    const std::vector<std::pair<int, int>> operands = concatenationOperands(st.tokens);
    if (operands.empty())
        return;
    st.tokens =
        wrapRanges(st.tokens, operands,
                   {word(QStringLiteral("COALESCE")), op(QStringLiteral("(")),
                    word(QStringLiteral("CAST")), op(QStringLiteral("("))},
                   {space(), word(QStringLiteral("AS")), space(), word(QStringLiteral("text")),
                    op(QStringLiteral(")")), op(QStringLiteral(",")), sqlString(QString()),
                    op(QStringLiteral(")"))});
}

// "NAME" in capitals reaches the column NAME, as on the server the module was written for:
// PostgreSQL keeps unquoted names in small letters.
void quotedNames(Statement &st)
{
    for (Token &x : st.tokens) {
        if (x.kind != Token::QuotedIdentifier)
            continue;
        const QString name = unquote(x);
        if (name != name.toLower() && name == name.toUpper())
            x = {Token::QuotedIdentifier, quotedIdentifier(name.toLower())};
    }
}

// A subquery in a FROM list needs an alias on PostgreSQL: one without gets dbe_subquery_N.
void subqueryAliases(Statement &st)
{
    const Tokens &t = st.tokens;
    const std::vector<int> partner = matchBrackets(t);
    static const QSet<QString> fromEnds = {
        QStringLiteral("WHERE"),  QStringLiteral("GROUP"),     QStringLiteral("ORDER"),
        QStringLiteral("HAVING"), QStringLiteral("UNION"),     QStringLiteral("INTERSECT"),
        QStringLiteral("EXCEPT"), QStringLiteral("MINUS"),     QStringLiteral("LIMIT"),
        QStringLiteral("OFFSET"), QStringLiteral("FETCH"),     QStringLiteral("FOR"),
        QStringLiteral("WINDOW"), QStringLiteral("RETURNING"), QStringLiteral("CONNECT"),
        QStringLiteral("START")};
    std::vector<bool> inFrom(1, false); // per bracket level
    std::vector<int> aliasAfter;
    int previous = -1;
    for (int i = 0; i < int(t.size()); ++i) {
        const Token &x = t[size_t(i)];
        if (!x.isSignificant())
            continue;
        if (x.isOp("(")) {
            const bool tablePlace =
                previous >= 0 &&
                (t[size_t(previous)].isWord("FROM") || t[size_t(previous)].isWord("JOIN") ||
                 t[size_t(previous)].isWord("LATERAL") ||
                 (t[size_t(previous)].isOp(",") && inFrom.back()));
            const int first = nextSignificant(t, i);
            const bool subquery = first >= 0 && (t[size_t(first)].isWord("SELECT") ||
                                                 t[size_t(first)].isWord("WITH") ||
                                                 t[size_t(first)].isWord("VALUES"));
            const int close = partner[size_t(i)];
            if (tablePlace && subquery && close > 0) {
                const int after = nextSignificant(t, close);
                const bool hasAlias =
                    after >= 0 &&
                    (t[size_t(after)].isWord("AS") ||
                     t[size_t(after)].kind == Token::QuotedIdentifier ||
                     (t[size_t(after)].kind == Token::Word && !isClauseKeyword(t[size_t(after)]) &&
                      !t[size_t(after)].isWord("LIMIT")));
                if (!hasAlias)
                    aliasAfter.push_back(close);
            }
            inFrom.push_back(false);
        } else if (x.isOp(")")) {
            if (inFrom.size() > 1)
                inFrom.pop_back();
        } else if (x.isWord("FROM")) {
            inFrom.back() = true;
        } else if (x.isOp(";") || (x.kind == Token::Word && fromEnds.contains(x.text.toUpper()))) {
            inFrom.back() = false;
        }
        previous = i;
    }
    if (aliasAfter.empty())
        return;
    std::sort(aliasAfter.begin(), aliasAfter.end());
    Tokens out;
    out.reserve(t.size() + aliasAfter.size() * 2);
    size_t next = 0;
    for (int i = 0; i < int(t.size()); ++i) {
        out.push_back(t[size_t(i)]);
        if (next < aliasAfter.size() && aliasAfter[next] == i) {
            out.insert(out.end(), {space(), word(QStringLiteral("dbe_subquery_%1").arg(next + 1))});
            ++next;
        }
    }
    st.tokens = std::move(out);
}

// LIKE's escape character: PostgreSQL reads a backslash in a pattern as one, SQLite knows none,
// and the module's patterns are written without one (a search text ending in a backslash would
// fail, "\_" would match an underscore only). So every LIKE and ILIKE without an ESCAPE clause of
// its own gets ESCAPE '' after its pattern. The pattern is the operand up to the next word or
// operator that binds less tightly than LIKE, at the same bracket level (CASE ... END counted as
// a bracket).
void likeWithoutEscape(Statement &st)
{
    static const QSet<QString> endWords = {
        QStringLiteral("AND"),       QStringLiteral("OR"),       QStringLiteral("NOT"),
        QStringLiteral("IS"),        QStringLiteral("ISNULL"),   QStringLiteral("NOTNULL"),
        QStringLiteral("THEN"),      QStringLiteral("ELSE"),     QStringLiteral("END"),
        QStringLiteral("WHEN"),      QStringLiteral("FROM"),     QStringLiteral("AS"),
        QStringLiteral("ASC"),       QStringLiteral("DESC"),     QStringLiteral("NULLS"),
        QStringLiteral("INTO"),      QStringLiteral("BETWEEN"),  QStringLiteral("IN"),
        QStringLiteral("LIKE"),      QStringLiteral("ILIKE"),    QStringLiteral("SIMILAR"),
        QStringLiteral("ESCAPE"),    QStringLiteral("OFFSET"),   QStringLiteral("FETCH"),
        QStringLiteral("ROWS"),      QStringLiteral("RANGE"),    QStringLiteral("GROUPS"),
        QStringLiteral("PRECEDING"), QStringLiteral("FOLLOWING")};
    static const QSet<QString> endOperators = {
        QStringLiteral(","),  QStringLiteral(")"),  QStringLiteral(";"),  QStringLiteral("="),
        QStringLiteral("<"),  QStringLiteral(">"),  QStringLiteral("<="), QStringLiteral(">="),
        QStringLiteral("<>"), QStringLiteral("!="), QStringLiteral("]")};
    const Tokens &t = st.tokens;
    const std::vector<int> partner = matchBrackets(t);
    std::vector<std::pair<int, int>> patternEnds;
    for (int i = 0; i < int(t.size()); ++i) {
        if (!t[size_t(i)].isWord("LIKE") && !t[size_t(i)].isWord("ILIKE"))
            continue;
        int last = -1; // the pattern's last significant token
        bool ownEscape = false;
        for (int k = nextSignificant(t, i); k >= 0; k = nextSignificant(t, k)) {
            const Token &x = t[size_t(k)];
            if ((x.kind == Token::Word &&
                 (endWords.contains(x.text.toUpper()) || isClauseKeyword(x))) ||
                (x.kind == Token::Operator && endOperators.contains(x.text))) {
                ownEscape = x.isWord("ESCAPE");
                break;
            }
            if ((x.isOp("(") || x.isWord("CASE")) && partner[size_t(k)] > k)
                k = partner[size_t(k)]; // a bracket or CASE ... END is part of the operand
            last = k;
        }
        if (!ownEscape && last >= 0)
            patternEnds.emplace_back(last, last);
    }
    if (!patternEnds.empty())
        st.tokens = wrapRanges(t, std::move(patternEnds), {},
                               {space(), word(QStringLiteral("ESCAPE")), space(), sqlString({})});
}

// ---- bind variables ----------------------------------------------------------------------------

// Words that stand where a column could but are no column.
bool isValueKeyword(const Token &x)
{
    static const QSet<QString> words = {
        QStringLiteral("NULL"),         QStringLiteral("TRUE"),
        QStringLiteral("FALSE"),        QStringLiteral("END"),
        QStringLiteral("DEFAULT"),      QStringLiteral("CURRENT_DATE"),
        QStringLiteral("CURRENT_TIME"), QStringLiteral("CURRENT_TIMESTAMP"),
        QStringLiteral("LOCALTIME"),    QStringLiteral("LOCALTIMESTAMP"),
        QStringLiteral("CURRENT_USER"), QStringLiteral("SESSION_USER"),
        QStringLiteral("USER"),         QStringLiteral("SYSDATE")};
    return x.kind == Token::Word && words.contains(x.text.toUpper());
}

bool isComparison(const Token &x)
{
    return x.isOp("=") || x.isOp("<>") || x.isOp("!=") || x.isOp("<") || x.isOp("<=") ||
           x.isOp(">") || x.isOp(">=");
}

// A column (a dotted chain of names, no call, no keyword, no type after ::) ends at `last`.
bool columnEndsAt(const Tokens &t, int last)
{
    if (last < 0 || !isName(t[size_t(last)]) || isValueKeyword(t[size_t(last)]))
        return false;
    int first = last;
    while (first >= 2 && t[size_t(first - 1)].isOp(".") && isName(t[size_t(first - 2)]))
        first -= 2;
    const int before = previousSignificant(t, first);
    return before < 0 || !t[size_t(before)].isOp("::");
}

// A column starts at `first`.
bool columnStartsAt(const Tokens &t, int first)
{
    if (first < 0 || !isName(t[size_t(first)]) || isValueKeyword(t[size_t(first)]) ||
        (first > 0 && t[size_t(first - 1)].isOp(".")))
        return false;
    const int after = nextSignificant(t, chainEnd(t, first));
    return after < 0 || !t[size_t(after)].isOp("(");
}

// Whether the bind variable at `k` is a whole operand of a comparison whose other side is a
// column: "C.X = :p", ":p <> T.Y", "X BETWEEN :a AND :b". Nothing binds tighter around it.
bool comparedWithColumn(const Tokens &t, const std::vector<bool> &betweenAnd, int k)
{
    const int before = previousSignificant(t, k);
    const int after = nextSignificant(t, k);
    if (before < 0)
        return false;
    const auto endsOperand = [&](int i) {
        if (i < 0)
            return true;
        const Token &x = t[size_t(i)];
        return x.isOp(")") || x.isOp(";") || x.isOp(",") || x.isWord("AND") || x.isWord("OR") ||
               x.isWord("THEN") || x.isWord("WHEN") || x.isWord("ELSE") || x.isWord("END") ||
               isClauseKeyword(x);
    };
    const Token &b = t[size_t(before)];
    if (isComparison(b))
        return endsOperand(after) && columnEndsAt(t, previousSignificant(t, before));
    if (b.isWord("BETWEEN"))
        return after >= 0 && betweenAnd[size_t(after)] &&
               columnEndsAt(t, previousSignificant(t, before));
    if (b.isWord("AND") && betweenAnd[size_t(before)]) {
        const int lower = previousSignificant(t, before);
        const int between = lower >= 0 ? previousSignificant(t, lower) : -1;
        return between >= 0 && t[size_t(between)].isWord("BETWEEN") && endsOperand(after) &&
               columnEndsAt(t, previousSignificant(t, between));
    }
    if (after >= 0 && isComparison(t[size_t(after)])) {
        const bool startsOperand = b.isOp("(") || b.isOp(",") || b.isWord("WHERE") ||
                                   b.isWord("AND") || b.isWord("OR") || b.isWord("ON") ||
                                   b.isWord("WHEN") || b.isWord("HAVING") || b.isWord("NOT");
        const int other = nextSignificant(t, after);
        return startsOperand && !betweenAnd[size_t(before)] && columnStartsAt(t, other);
    }
    return false;
}

// :name and :1 -> $N, one slot per distinct name. A name whose every use compares it with a
// column is bound as that column's type (BindSlot::comparedWithColumn): a company code bound as
// a double would have the server compare every row's code as a double, past the column's index.
void bindVariables(Statement &st)
{
    const Tokens &t = st.tokens;
    QHash<QString, bool> withColumn; // upper-case name -> every use so far compares with a column
    std::vector<bool> betweenAnd;
    for (int k = 0; k < int(t.size()); ++k) {
        if (t[size_t(k)].kind != Token::BindVariable)
            continue;
        if (betweenAnd.empty())
            betweenAnd = betweenAnds(t);
        const QString name = t[size_t(k)].bindName().toUpper();
        const bool compared = comparedWithColumn(t, betweenAnd, k);
        withColumn[name] = withColumn.value(name, true) && compared;
    }
    const size_t first = st.out.binds.size();
    numberBindVariables(st.tokens, st.out.binds,
                        [](int n) { return QLatin1Char('$') + QString::number(n); });
    for (size_t k = first; k < st.out.binds.size(); ++k)
        st.out.binds[k].comparedWithColumn = withColumn.value(st.out.binds[k].param, false);
}

struct Rule
{
    const char *name;
    void (*apply)(Statement &);
};

// Applied in this order to every statement (anonymous blocks are split first).
const Rule kRules[] = {
    {"routine call statement", routineCallStatement},
    {"SET ROLE ... IDENTIFIED BY ...", setRole},
    {"DELETE without FROM", deleteWithoutFrom},
    {"DATE and TIMESTAMP literals", dateLiterals},
    {"dotted routine names and session tables", dottedNames},
    {"SYSDATE and USER", pseudoColumns},
    {"DUAL", dual},
    {"IN over a code table", inCodeTable},
    {"NVL, TRUNC, TO_CHAR, SUBSTR", functions},
    {"DECODE", decode},
    {"concatenation ignores NULL operands", concatenation},
    {"\"NAME\" in capitals", quotedNames},
    {"UPPER and LOWER change a-z only", asciiCaseChanges},
    {"subqueries in FROM get an alias", subqueryAliases},
    {"LIKE without ESCAPE", likeWithoutEscape},
    {"bind variables", bindVariables},
};

} // namespace

std::vector<RewrittenStatement> rewrite(const QString &text, const QString &functionSchema)
{
    checkStatementText(text);
    std::vector<RewrittenStatement> out;
    for (Tokens &tokens : splitStatements(tokenize(text))) {
        Statement st{std::move(tokens), {}, {}, functionSchema};
        for (const Rule &rule : kRules)
            rule.apply(st);
        st.out.sql = joinTokens(st.tokens).trimmed();
        out.push_back(std::move(st.out));
        for (RewrittenStatement &after : st.after)
            out.push_back(std::move(after));
    }
    return out;
}

QStringList rewriteRuleNames()
{
    QStringList names;
    for (const Rule &rule : kRules)
        names << QString::fromLatin1(rule.name);
    return names;
}

QString supportFunctionsSql(const QString &schema)
{
    // SQL functions of one expression are inlined by the planner, so TRUNC of a column costs
    // what date_trunc costs and an index on date_trunc('day', column) serves it. Each is marked
    // with the volatility of what it calls, which also lets the planner inline it: date_trunc of
    // a timestamp is IMMUTABLE (it may back an index); a text read as a date depends on
    // DateStyle, a timestamptz on TimeZone, to_char and a double's text on the session's
    // settings, so those are STABLE.
    return QString::fromUtf8(R"sql(
CREATE OR REPLACE FUNCTION @.dbe_sysdate() RETURNS timestamp(0) LANGUAGE sql STABLE
    AS $$SELECT date_trunc('second', statement_timestamp())::timestamp(0)$$;
CREATE OR REPLACE FUNCTION @.dbe_user() RETURNS text LANGUAGE sql STABLE
    AS $$SELECT upper(session_user::text)$$;

CREATE OR REPLACE FUNCTION @.dbe_trunc(timestamp) RETURNS timestamp LANGUAGE sql IMMUTABLE
    AS $$SELECT date_trunc('day', $1)$$;
CREATE OR REPLACE FUNCTION @.dbe_trunc(timestamptz) RETURNS timestamp LANGUAGE sql STABLE
    AS $$SELECT date_trunc('day', $1::timestamp)$$;
CREATE OR REPLACE FUNCTION @.dbe_trunc(date) RETURNS timestamp LANGUAGE sql IMMUTABLE
    AS $$SELECT $1::timestamp$$;
CREATE OR REPLACE FUNCTION @.dbe_trunc(text) RETURNS timestamp LANGUAGE sql STABLE
    AS $$SELECT date_trunc('day', $1::timestamp)$$;
CREATE OR REPLACE FUNCTION @.dbe_trunc(timestamp, text) RETURNS timestamp
    LANGUAGE plpgsql IMMUTABLE AS $$
BEGIN
    CASE upper($2)
    WHEN 'DD', 'DDD', 'J' THEN RETURN date_trunc('day', $1);
    WHEN 'MM', 'MON', 'MONTH' THEN RETURN date_trunc('month', $1);
    WHEN 'YYYY', 'YEAR' THEN RETURN date_trunc('year', $1);
    ELSE RAISE EXCEPTION 'TRUNC: unsupported date unit ''%''', $2 USING ERRCODE = '22023';
    END CASE;
END $$;
CREATE OR REPLACE FUNCTION @.dbe_trunc(integer) RETURNS integer LANGUAGE sql IMMUTABLE
    AS $$SELECT $1$$;
CREATE OR REPLACE FUNCTION @.dbe_trunc(bigint) RETURNS bigint LANGUAGE sql IMMUTABLE
    AS $$SELECT $1$$;
CREATE OR REPLACE FUNCTION @.dbe_trunc(numeric) RETURNS numeric LANGUAGE sql IMMUTABLE
    AS $$SELECT trunc($1)$$;
CREATE OR REPLACE FUNCTION @.dbe_trunc(numeric, integer) RETURNS numeric
    LANGUAGE sql IMMUTABLE AS $$SELECT trunc($1, $2)$$;
CREATE OR REPLACE FUNCTION @.dbe_trunc(double precision) RETURNS double precision
    LANGUAGE sql IMMUTABLE AS $$SELECT trunc($1)$$;
CREATE OR REPLACE FUNCTION @.dbe_trunc(double precision, integer) RETURNS double precision
    LANGUAGE sql IMMUTABLE AS $$SELECT trunc($1::numeric, $2)::double precision$$;

CREATE OR REPLACE FUNCTION @.dbe_to_char(numeric, text) RETURNS text LANGUAGE sql STABLE
    AS $$SELECT CASE WHEN strpos(r, '#') > 0 THEN repeat('#', length(r)) ELSE r END
           FROM to_char($1, $2) AS r$$;
CREATE OR REPLACE FUNCTION @.dbe_to_char(double precision, text) RETURNS text
    LANGUAGE sql STABLE
    AS $$SELECT CASE WHEN strpos(r, '#') > 0 THEN repeat('#', length(r)) ELSE r END
           FROM to_char($1, $2) AS r$$;
CREATE OR REPLACE FUNCTION @.dbe_to_char(timestamp, text) RETURNS text
    LANGUAGE sql STABLE AS $$SELECT to_char($1, $2)$$;
CREATE OR REPLACE FUNCTION @.dbe_to_char(text, text) RETURNS text
    LANGUAGE sql STABLE AS $$SELECT to_char($1::timestamp, $2)$$;
CREATE OR REPLACE FUNCTION @.dbe_to_char(numeric) RETURNS text LANGUAGE sql IMMUTABLE
    AS $$SELECT $1::text$$;
CREATE OR REPLACE FUNCTION @.dbe_to_char(double precision) RETURNS text
    LANGUAGE sql STABLE AS $$SELECT $1::text$$;
CREATE OR REPLACE FUNCTION @.dbe_to_char(timestamp) RETURNS text LANGUAGE sql STABLE
    AS $$SELECT to_char($1, 'YYYY-MM-DD HH24:MI:SS')$$;

CREATE OR REPLACE FUNCTION @.dbe_substr(s text, p double precision) RETURNS text
    LANGUAGE sql IMMUTABLE STRICT AS $$
    SELECT CASE WHEN b < 1 OR b > length(s) THEN NULL ELSE nullif(substr(s, b::integer), '') END
      FROM (SELECT CASE WHEN trunc(p) = 0 THEN 1 WHEN p > 0 THEN trunc(p)
                        ELSE length(s) + trunc(p) + 1 END AS b) AS start$$;
CREATE OR REPLACE FUNCTION @.dbe_substr(s text, p double precision, n double precision)
    RETURNS text LANGUAGE sql IMMUTABLE STRICT AS $$
    SELECT CASE WHEN b < 1 OR b > length(s) OR trunc(n) < 1 THEN NULL
                ELSE nullif(substr(s, b::integer, least(trunc(n), 2147483647)::integer), '') END
      FROM (SELECT CASE WHEN trunc(p) = 0 THEN 1 WHEN p > 0 THEN trunc(p)
                        ELSE length(s) + trunc(p) + 1 END AS b) AS start$$;
)sql")
        .replace(QLatin1String("@."), schema + QLatin1Char('.'));
}

} // namespace dbe::postgres
