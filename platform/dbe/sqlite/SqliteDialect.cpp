// The module's dialect on SQLite: a table of rules, each rewriting one statement's tokens.
#include "SqliteDialect.h"

#include "../DateText.h"
#include "../Error.h"
#include "SqliteExtension.h"

#include <QSet>

namespace dbe::sqlite {

namespace {

struct Statement
{
    Tokens tokens;
    RewrittenStatement out;
    const RoutineLookup &isRoutine;
    const QSet<QString> &schemas;
    const QString &textOrder;
};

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
    if (!st.isRoutine(objectName(dotted)))
        throw Error(QStringLiteral("unknown routine: %1").arg(dotted));
    t.insert(t.begin() + sig[0], {word(QStringLiteral("SELECT")), space()});
    st.out.discardRows = true;
}

// SET ROLE role [IDENTIFIED BY password] calls the server's routine SYS.SET_ROLE(role, password).
// The password travels as a bound value, never in statement text or messages.
void setRole(Statement &st)
{
    Tokens &t = st.tokens;
    const std::vector<int> sig = significantIndexes(t);
    if (sig.size() < 3 || !t[size_t(sig[0])].isWord("SET") || !t[size_t(sig[1])].isWord("ROLE"))
        return;
    const Token &roleToken = t[size_t(sig[2])];
    const QString role =
        roleToken.kind == Token::Word ? roleToken.text.toUpper() : unquote(roleToken);
    Value password;
    if (sig.size() == 6 && t[size_t(sig[3])].isWord("IDENTIFIED") && t[size_t(sig[4])].isWord("BY"))
        password = unquote(t[size_t(sig[5])]);
    else if (sig.size() != 3)
        throw Error(QStringLiteral("SET ROLE: expected SET ROLE role [IDENTIFIED BY password], "
                                   "the password one word or one quoted text"));
    const QString routine = objectName(QStringLiteral("SYS.SET_ROLE"));
    if (!st.isRoutine(routine))
        throw Error(QStringLiteral("cannot enable role %1: routine SYS.SET_ROLE is not available")
                        .arg(role));
    st.out.binds = {BindSlot{QString(), role}, BindSlot{QString(), password}};
    t = tokenize(QStringLiteral("SELECT %1(?1, ?2)").arg(routine));
    st.out.discardRows = true;
}

// DELETE table ... -> DELETE FROM table ...
void deleteWithoutFrom(Statement &st)
{
    Tokens &t = st.tokens;
    const std::vector<int> sig = significantIndexes(t);
    if (sig.size() >= 2 && t[size_t(sig[0])].isWord("DELETE") && !t[size_t(sig[1])].isWord("FROM"))
        t.insert(t.begin() + sig[0] + 1, {space(), word(QStringLiteral("FROM"))});
}

// DATE 'YYYY-MM-DD' and TIMESTAMP 'YYYY-MM-DD HH:MM:SS[.fff]' -> the canonical date text.
void dateLiterals(Statement &st)
{
    rewriteDateLiterals(
        st.tokens, [](const QDateTime &value) { return Tokens{sqlString(dateTimeText(value))}; });
}

// Dotted names: a registered routine (2 or 3 parts, with or without arguments) becomes a call of
// its SQLite function; SCHEMA.TABLE of a registered schema becomes the table's name in the file,
// aliased by its bare name in a FROM list so that "TABLE.COLUMN" still resolves;
// SCHEMA.TABLE.COLUMN becomes TABLE.COLUMN.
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
        if (parts < 2) {
            out.push_back(t[size_t(i)]);
            continue;
        }
        const QString dotted = chainText(t, i, end);
        const QString function = objectName(dotted);
        const int after = nextSignificant(t, end);
        const bool call = after >= 0 && t[size_t(after)].isOp("(");
        Tokens with;
        if (parts <= 3 && (call || !isTablePosition(t, i)) && st.isRoutine(function)) {
            with = {word(function)};
            if (!call)
                with.push_back(op(QStringLiteral("()")));
            st.out.renames.emplace_back(
                function + (with.size() > 1 ? QStringLiteral("()") : QString()), dotted);
        } else if (!st.schemas.contains(unquote(t[size_t(i)]).toUpper()) || parts > 3) {
            with.assign(t.begin() + i, t.begin() + end + 1);
        } else if (parts == 3) {
            with = {word(unquote(t[size_t(i + 2)]).toUpper()), op(QStringLiteral(".")),
                    t[size_t(i + 4)]};
        } else {
            const QString table = unquote(t[size_t(i + 2)]).toUpper();
            with = {word(function)};
            const int before = previousSignificant(t, i);
            const bool inFromList =
                before >= 0 &&
                (t[size_t(before)].isWord("FROM") || t[size_t(before)].isWord("JOIN") ||
                 t[size_t(before)].isWord("UPDATE") || t[size_t(before)].isOp(","));
            const bool hasAlias =
                after >= 0 &&
                (t[size_t(after)].kind == Token::QuotedIdentifier ||
                 (t[size_t(after)].kind == Token::Word && !isClauseKeyword(t[size_t(after)])));
            if (inFromList && !hasAlias)
                with.insert(with.end(),
                            {space(), word(QStringLiteral("AS")), space(), word(table)});
        }
        out.insert(out.end(), with.begin(), with.end());
        i = end;
    }
    st.tokens = std::move(out);
}

// SYSDATE and USER as values (not as column aliases or qualified names) read the server clock and
// the connection's user.
void pseudoColumns(Statement &st)
{
    Tokens &t = st.tokens;
    for (int i = 0; i < int(t.size()); ++i) {
        const Token &x = t[size_t(i)];
        const char *function =
            x.isWord("SYSDATE") ? "dbe_sysdate()" : (x.isWord("USER") ? "dbe_user()" : nullptr);
        if (!function || !isPseudoColumnValue(t, i))
            continue;
        st.out.renames.emplace_back(QString::fromLatin1(function), x.text.toUpper());
        t[size_t(i)] = word(QString::fromLatin1(function));
    }
}

// a || b: an operand that is NULL contributes nothing, as on the server the module was written
// for (SQLite's || gives NULL).
void concatenation(Statement &st)
{
    const std::vector<std::pair<int, int>> operands = concatenationOperands(st.tokens);
    if (operands.empty())
        return;
    st.tokens =
        wrapRanges(st.tokens, operands, {word(QStringLiteral("IFNULL")), op(QStringLiteral("("))},
                   {op(QStringLiteral(",")), sqlString(QString()), op(QStringLiteral(")"))});
}

// Tokens added behind the given indexes of a statement's tokens.
void insertAfter(Statement &st, std::vector<std::pair<int, Tokens>> inserts)
{
    if (inserts.empty())
        return;
    std::stable_sort(inserts.begin(), inserts.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    Tokens out;
    out.reserve(st.tokens.size() + inserts.size() * 4);
    size_t next = 0;
    for (int i = 0; i < int(st.tokens.size()); ++i) {
        out.push_back(st.tokens[size_t(i)]);
        for (; next < inserts.size() && inserts[next].first == i; ++next)
            out.insert(out.end(), inserts[next].second.begin(), inserts[next].second.end());
    }
    st.tokens = std::move(out);
}

// ---- a day's range on a truncated date ----------------------------------------------------

// Where a condition only filters rows: a WHERE, ON or HAVING clause, its conditions joined by
// AND and OR and brackets, and no NOT, CASE or value list around them. There a condition may
// take on terms that its truth implies: the rows it keeps stay the same. (Elsewhere a NOT would
// turn a narrowing into a widening, and a value would tell false from NULL.)
class FilterPositions
{
public:
    explicit FilterPositions(const Tokens &t)
        : m_t(t), m_partner(matchBrackets(t)), m_betweenAnd(betweenAnds(t)), m_known(t.size(), -1)
    {}

    // The condition starting at `first` and ending at `last` stands where it only filters.
    bool filters(int first, int last) const
    {
        return endsCondition(nextSignificant(m_t, last)) && startsCondition(first);
    }

    const std::vector<int> &partner() const { return m_partner; }

private:
    bool isConjunction(int k) const
    {
        const Token &x = m_t[size_t(k)];
        return x.isWord("OR") || (x.isWord("AND") && !m_betweenAnd[size_t(k)]);
    }
    static bool isClauseStart(const Token &x)
    {
        return x.isWord("WHERE") || x.isWord("ON") || x.isWord("HAVING");
    }
    bool endsCondition(int k) const
    {
        if (k < 0)
            return true;
        const Token &x = m_t[size_t(k)];
        return x.isOp(")") || x.isOp(";") || isConjunction(k) ||
               (isClauseKeyword(x) && !x.isWord("ON") && !x.isWord("USING"));
    }
    // What stands before the condition at `first`: a clause's start, a conjunction of such
    // conditions, or a bracket that is itself such a condition.
    bool startsCondition(int first) const
    {
        const int before = previousSignificant(m_t, first);
        if (before < 0)
            return false;
        if (isClauseStart(m_t[size_t(before)]))
            return true;
        if (isConjunction(before))
            return conjunctionFilters(before);
        if (m_t[size_t(before)].isOp("("))
            return bracketFilters(before);
        return false;
    }
    // The conditions joined at `conjunction`'s level go back to a clause's start, or to a
    // bracket that filters.
    // Every conjunction of one chain leads back to the same start: the answer found is kept for
    // each conjunction passed, so a chain of any length is walked once.
    bool conjunctionFilters(int conjunction) const
    {
        std::vector<int> passed = {conjunction};
        bool result = false;
        for (int k = previousSignificant(m_t, conjunction); k >= 0;
             k = previousSignificant(m_t, k)) {
            const Token &x = m_t[size_t(k)];
            if ((x.isOp(")") || x.isWord("END")) && m_partner[size_t(k)] >= 0 &&
                m_partner[size_t(k)] < k) {
                k = m_partner[size_t(k)]; // a bracket or CASE inside an earlier condition
                continue;
            }
            if (isConjunction(k)) {
                if (m_known[size_t(k)] >= 0) {
                    result = m_known[size_t(k)] > 0;
                    break;
                }
                passed.push_back(k);
                continue;
            }
            if (x.isOp("(")) {
                result = bracketFilters(k);
                break;
            }
            if (isClauseStart(x)) {
                result = true;
                break;
            }
            if (x.isWord("CASE") || x.isWord("SELECT") || x.isWord("WHEN") || x.isWord("THEN") ||
                x.isWord("ELSE") || x.isWord("SET") || x.isWord("VALUES") || x.isWord("BY") ||
                x.isWord("RETURNING") || x.isOp(",") || x.isOp(";"))
                break;
        }
        for (int k : passed)
            m_known[size_t(k)] = result ? 1 : 0;
        return result;
    }
    bool bracketFilters(int open) const
    {
        const int close = m_partner[size_t(open)];
        return close > open && endsCondition(nextSignificant(m_t, close)) && startsCondition(open);
    }

    const Tokens &m_t;
    std::vector<int> m_partner;
    std::vector<bool> m_betweenAnd;
    mutable std::vector<signed char> m_known; // per conjunction: -1 not known yet, 0 or 1
};

// TRUNC(column) compared with a period, where the comparison only filters (FilterPositions):
// "TRUNC(L.DATA_INICIO) BETWEEN :DE AND :ATE" runs as "L.DATA_INICIO >= dbe_day_floor(:DE) AND
// L.DATA_INICIO < dbe_day_ceiling(:ATE) AND TRUNC(L.DATA_INICIO) BETWEEN :DE AND :ATE". No
// index serves TRUNC of a column; the range on the bare column lets the planner start from the
// column's index, so that the cost follows the period asked rather than the rows held. The
// range only narrows what the TRUNC condition keeps (SqliteFunctions.cpp says why), which stays
// and decides. Comparisons =, >=, >, <=, < and BETWEEN with a bind variable, a string or a number.
void truncatedDateRange(Statement &st)
{
    const Tokens &t = st.tokens;
    bool any = false;
    for (int i = 0; i < int(t.size()) && !any; ++i)
        any = t[size_t(i)].isWord("TRUNC");
    if (!any)
        return;
    const FilterPositions positions(t);
    const auto isValue = [&](int k) {
        return k >= 0 && (t[size_t(k)].kind == Token::BindVariable ||
                          t[size_t(k)].kind == Token::String || t[size_t(k)].kind == Token::Number);
    };
    std::vector<std::pair<int, Tokens>> inserts;
    for (int i = 0; i < int(t.size()); ++i) {
        if (!t[size_t(i)].isWord("TRUNC") || (i > 0 && t[size_t(i - 1)].isOp(".")))
            continue;
        const int open = nextSignificant(t, i);
        if (open < 0 || !t[size_t(open)].isOp("("))
            continue;
        const int close = positions.partner()[size_t(open)];
        const int column = nextSignificant(t, open);
        if (close < 0 || column < 0 || !isName(t[size_t(column)]))
            continue;
        const int columnEnd = chainEnd(t, column);
        if (nextSignificant(t, columnEnd) != close)
            continue; // one argument, a column
        const int comparison = nextSignificant(t, close);
        if (comparison < 0)
            continue;
        const Token &c = t[size_t(comparison)];
        int lower = -1, upper = -1, last = -1;
        if (c.isWord("BETWEEN")) {
            lower = nextSignificant(t, comparison);
            const int conjunction = lower >= 0 ? nextSignificant(t, lower) : -1;
            if (conjunction < 0 || !t[size_t(conjunction)].isWord("AND"))
                continue;
            upper = last = nextSignificant(t, conjunction);
        } else if (c.isOp("=")) {
            lower = upper = last = nextSignificant(t, comparison);
        } else if (c.isOp(">=") || c.isOp(">")) {
            lower = last = nextSignificant(t, comparison);
        } else if (c.isOp("<=") || c.isOp("<")) {
            upper = last = nextSignificant(t, comparison);
        } else {
            continue;
        }
        if ((lower >= 0 && !isValue(lower)) || (upper >= 0 && !isValue(upper)) ||
            !positions.filters(i, last))
            continue;
        const Tokens columnTokens(t.begin() + column, t.begin() + columnEnd + 1);
        Tokens range;
        const auto bound = [&](const char *comparisonOp, const char *function, int value) {
            range.insert(range.end(), columnTokens.begin(), columnTokens.end());
            range.insert(range.end(),
                         {space(), op(QLatin1String(comparisonOp)), space(),
                          word(QLatin1String(function)), op(QStringLiteral("(")), t[size_t(value)],
                          op(QStringLiteral(")")), space(), word(QStringLiteral("AND")), space()});
        };
        if (lower >= 0)
            bound(">=", "dbe_day_floor", lower);
        if (upper >= 0)
            bound("<", "dbe_day_ceiling", upper);
        inserts.push_back({i - 1, std::move(range)}); // before TRUNC
    }
    insertAfter(st, std::move(inserts));
}

// With a language for the order of texts (setTextOrder), every ORDER BY key that names no
// collation of its own sorts texts in that language's order, through the connection's collation
// dbe_text_order; numbers and other values sort as before. Comparisons, LIKE, GROUP BY and
// DISTINCT stay exact: only the order of the rows changes.
void textOrderOfKeys(Statement &st)
{
    if (st.textOrder.isEmpty())
        return;
    std::vector<std::pair<int, Tokens>> inserts;
    for (const OrderByKey &key : orderByKeys(st.tokens)) {
        if (!key.collation)
            inserts.push_back({key.expressionLast,
                               {space(), word(QStringLiteral("COLLATE")), space(),
                                word(QLatin1String(kTextOrderCollation))}});
    }
    insertAfter(st, std::move(inserts));
}

// ORDER BY keys sort NULL after every value ascending and before them descending, as on the
// server the module was written for (SQLite does the opposite), unless the key says otherwise.
void nullsOrder(Statement &st)
{
    std::vector<std::pair<int, Tokens>> inserts;
    for (const OrderByKey &key : orderByKeys(st.tokens)) {
        if (!key.nullsOrder)
            inserts.push_back(
                {key.last,
                 {space(), word(QStringLiteral("NULLS")), space(),
                  word(key.descending ? QStringLiteral("FIRST") : QStringLiteral("LAST"))}});
    }
    insertAfter(st, std::move(inserts));
}

// :name and :1 -> ?N, one slot per distinct name.
void bindVariables(Statement &st)
{
    numberBindVariables(st.tokens, st.out.binds,
                        [](int n) { return QLatin1Char('?') + QString::number(n); });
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
    {"dotted routine and schema names", dottedNames},
    {"SYSDATE and USER", pseudoColumns},
    {"a day's range on a truncated date", truncatedDateRange},
    {"concatenation ignores NULL operands", concatenation},
    {"ORDER BY keys: texts in the language's order", textOrderOfKeys},
    {"ORDER BY keys: NULLs last ascending, first descending", nullsOrder},
    {"bind variables", bindVariables},
};

} // namespace

std::vector<RewrittenStatement> rewrite(const QString &text, const RoutineLookup &isRoutine)
{
    checkStatementText(text);
    const QSet<QString> schemas = registeredSchemas();
    const QString order = textOrder();
    std::vector<RewrittenStatement> out;
    for (Tokens &tokens : splitStatements(tokenize(text))) {
        Statement st{std::move(tokens), {}, isRoutine, schemas, order};
        for (const Rule &rule : kRules)
            rule.apply(st);
        st.out.sql = joinTokens(st.tokens).trimmed();
        out.push_back(std::move(st.out));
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

} // namespace dbe::sqlite
