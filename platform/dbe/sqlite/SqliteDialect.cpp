#include "SqliteDialect.h"

#include "../DateText.h"
#include "../Error.h"
#include "../SqlLexer.h"
#include "SqliteExtension.h"

#include <QSet>

namespace dbe::sqlite {

namespace {

using Tokens = std::vector<Token>;

struct Statement
{
    Tokens tokens;
    RewrittenStatement out;
};

const QSet<QString> kSchemas = {QStringLiteral("ZORVA"), QStringLiteral("ZORVA_FIS"),
                                QStringLiteral("ZORVA_PEC"), QStringLiteral("ZORVA_VEN"),
                                QStringLiteral("ZORVA_FIN")};

// Words after which an expression starts: a pseudo-column right after one of them is a value,
// right after any other word (or a value) it is a column alias.
const QSet<QString> kExpressionKeywords = {
    QStringLiteral("SELECT"),  QStringLiteral("DISTINCT"), QStringLiteral("ALL"),
    QStringLiteral("WHERE"),   QStringLiteral("AND"),      QStringLiteral("OR"),
    QStringLiteral("NOT"),     QStringLiteral("ON"),       QStringLiteral("BY"),
    QStringLiteral("WHEN"),    QStringLiteral("THEN"),     QStringLiteral("ELSE"),
    QStringLiteral("CASE"),    QStringLiteral("IN"),       QStringLiteral("IS"),
    QStringLiteral("BETWEEN"), QStringLiteral("LIKE"),     QStringLiteral("SET"),
    QStringLiteral("VALUES"),  QStringLiteral("HAVING"),   QStringLiteral("RETURN"),
    QStringLiteral("ESCAPE"),  QStringLiteral("EXISTS"),   QStringLiteral("PRIOR")};

// Words that follow a table name in a FROM list when the table has no alias.
const QSet<QString> kClauseKeywords = {
    QStringLiteral("WHERE"),     QStringLiteral("ON"),      QStringLiteral("USING"),
    QStringLiteral("JOIN"),      QStringLiteral("INNER"),   QStringLiteral("LEFT"),
    QStringLiteral("RIGHT"),     QStringLiteral("FULL"),    QStringLiteral("OUTER"),
    QStringLiteral("CROSS"),     QStringLiteral("NATURAL"), QStringLiteral("GROUP"),
    QStringLiteral("ORDER"),     QStringLiteral("HAVING"),  QStringLiteral("UNION"),
    QStringLiteral("INTERSECT"), QStringLiteral("EXCEPT"),  QStringLiteral("MINUS"),
    QStringLiteral("SET"),       QStringLiteral("WINDOW"),  QStringLiteral("LIMIT"),
    QStringLiteral("CONNECT"),   QStringLiteral("START"),   QStringLiteral("FOR"),
    QStringLiteral("RETURNING"), QStringLiteral("VALUES")};

bool isName(const Token &t)
{
    return t.kind == Token::Word || t.kind == Token::QuotedIdentifier;
}

int nextSig(const Tokens &t, int i)
{
    for (int k = i + 1; k < int(t.size()); ++k) {
        if (t[size_t(k)].isSignificant())
            return k;
    }
    return -1;
}

int prevSig(const Tokens &t, int i)
{
    for (int k = i - 1; k >= 0; --k) {
        if (t[size_t(k)].isSignificant())
            return k;
    }
    return -1;
}

std::vector<int> significant(const Tokens &t)
{
    std::vector<int> out;
    for (int k = 0; k < int(t.size()); ++k) {
        if (t[size_t(k)].isSignificant())
            out.push_back(k);
    }
    return out;
}

// Index of the token that closes the bracket or CASE opened at `open`; -1 when unbalanced.
int matchForward(const Tokens &t, int open)
{
    const bool isCase = t[size_t(open)].isWord("CASE");
    int depth = 0;
    for (int k = open; k < int(t.size()); ++k) {
        const Token &x = t[size_t(k)];
        if (isCase ? x.isWord("CASE") : x.isOp("("))
            ++depth;
        else if ((isCase ? x.isWord("END") : x.isOp(")")) && --depth == 0)
            return k;
    }
    return -1;
}

int matchBackward(const Tokens &t, int close)
{
    const bool isEnd = t[size_t(close)].isWord("END");
    int depth = 0;
    for (int k = close; k >= 0; --k) {
        const Token &x = t[size_t(k)];
        if (isEnd ? x.isWord("END") : x.isOp(")"))
            ++depth;
        else if ((isEnd ? x.isWord("CASE") : x.isOp("(")) && --depth == 0)
            return k;
    }
    return -1;
}

// A dotted chain of names starting at `i`: the index of its last name token.
int chainEnd(const Tokens &t, int i)
{
    int end = i;
    while (end + 2 < int(t.size()) && t[size_t(end + 1)].isOp(".") && isName(t[size_t(end + 2)]))
        end += 2;
    return end;
}

QString chainText(const Tokens &t, int from, int to)
{
    QString s;
    for (int k = from; k <= to; ++k)
        s += t[size_t(k)].text;
    return s;
}

void replace(Tokens &t, int from, int to, const Tokens &with)
{
    t.erase(t.begin() + from, t.begin() + to + 1);
    t.insert(t.begin() + from, with.begin(), with.end());
}

Token word(const QString &s)
{
    return {Token::Word, s};
}
Token op(const QString &s)
{
    return {Token::Operator, s};
}
Token space()
{
    return {Token::Space, QStringLiteral(" ")};
}
Token sqlString(const QString &s)
{
    return {Token::String, QLatin1Char('\'') +
                               QString(s).replace(QLatin1Char('\''), QLatin1String("''")) +
                               QLatin1Char('\'')};
}

QString unquote(const Token &t)
{
    if (t.kind != Token::QuotedIdentifier && t.kind != Token::String)
        return t.text;
    const QChar q = t.text[0];
    QString inner = t.text.mid(1, t.text.size() - 2);
    return inner.replace(QString(2, q), QString(q));
}

// ---- rules -------------------------------------------------------------------------------------

// A block statement that is only a routine call, "X.Y.Z(args)" or "X.Y", runs the routine.
void routineCallStatement(Statement &st, const RoutineLookup &isRoutine)
{
    Tokens &t = st.tokens;
    const std::vector<int> sig = significant(t);
    if (sig.size() < 3 || !isName(t[size_t(sig[0])]))
        return;
    const int end = chainEnd(t, sig[0]);
    if (end == sig[0])
        return;
    int last = end;
    const int after = nextSig(t, end);
    if (after >= 0 && t[size_t(after)].isOp("("))
        last = matchForward(t, after);
    if (last < 0 || nextSig(t, last) >= 0)
        return;
    const QString dotted = chainText(t, sig[0], end);
    if (!isRoutine(objectName(dotted)))
        throw Error(QStringLiteral("unknown routine: %1").arg(dotted));
    t.insert(t.begin() + sig[0], {word(QStringLiteral("SELECT")), space()});
    st.out.discardRows = true;
}

// SET ROLE role [IDENTIFIED BY password] calls the server's routine SYS.SET_ROLE(role, password).
// The password travels as a bound value, never in statement text or messages.
void setRole(Statement &st, const RoutineLookup &isRoutine)
{
    Tokens &t = st.tokens;
    const std::vector<int> sig = significant(t);
    if (sig.size() < 3 || !t[size_t(sig[0])].isWord("SET") || !t[size_t(sig[1])].isWord("ROLE"))
        return;
    const Token &roleToken = t[size_t(sig[2])];
    const QString role =
        roleToken.kind == Token::Word ? roleToken.text.toUpper() : unquote(roleToken);
    Value password;
    if (sig.size() == 6 && t[size_t(sig[3])].isWord("IDENTIFIED") && t[size_t(sig[4])].isWord("BY"))
        password = unquote(t[size_t(sig[5])]);
    else if (sig.size() != 3)
        throw Error(QStringLiteral("SET ROLE: expected SET ROLE role [IDENTIFIED BY password]"));
    const QString routine = objectName(QStringLiteral("SYS.SET_ROLE"));
    if (!isRoutine(routine))
        throw Error(QStringLiteral("cannot enable role %1: routine SYS.SET_ROLE is not available")
                        .arg(role));
    st.out.binds = {BindSlot{QString(), role}, BindSlot{QString(), password}};
    t = tokenize(QStringLiteral("SELECT %1(?1, ?2)").arg(routine));
    st.out.discardRows = true;
}

// DELETE table ... -> DELETE FROM table ...
void deleteWithoutFrom(Statement &st, const RoutineLookup &)
{
    Tokens &t = st.tokens;
    const std::vector<int> sig = significant(t);
    if (sig.size() >= 2 && t[size_t(sig[0])].isWord("DELETE") && !t[size_t(sig[1])].isWord("FROM"))
        t.insert(t.begin() + sig[0] + 1, {space(), word(QStringLiteral("FROM"))});
}

// DATE 'YYYY-MM-DD' and TIMESTAMP 'YYYY-MM-DD HH:MM:SS[.fff]' -> the canonical date text.
void dateLiterals(Statement &st, const RoutineLookup &)
{
    Tokens &t = st.tokens;
    for (int i = 0; i < int(t.size()); ++i) {
        const bool isDate = t[size_t(i)].isWord("DATE");
        if (!isDate && !t[size_t(i)].isWord("TIMESTAMP"))
            continue;
        const int lit = nextSig(t, i);
        if (lit < 0 || t[size_t(lit)].kind != Token::String)
            continue;
        if (i > 0 && t[size_t(i - 1)].isOp("."))
            continue;
        QString text = unquote(t[size_t(lit)]);
        if (!isDate && text.size() > 19 && text[19] == QLatin1Char('.'))
            text.truncate(19); // the server's clock counts whole seconds
        const QDateTime value = parseDateTimeText(text);
        if (!value.isValid() || (isDate && text.size() != 10))
            throw Error(QStringLiteral("invalid date literal: %1 %2")
                            .arg(t[size_t(i)].text.toUpper(), t[size_t(lit)].text));
        replace(t, i, lit, {sqlString(dateTimeText(value))});
    }
}

// Dotted names: a registered routine (2 or 3 parts, with or without arguments) becomes a call of
// its SQLite function; SCHEMA.TABLE of the application's schemas becomes the table's name in the
// file, aliased by its bare name in a FROM list so that "TABLE.COLUMN" still resolves;
// SCHEMA.TABLE.COLUMN becomes TABLE.COLUMN.
void dottedNames(Statement &st, const RoutineLookup &isRoutine)
{
    Tokens &t = st.tokens;
    for (int i = 0; i < int(t.size()); ++i) {
        if (!isName(t[size_t(i)]) || (i > 0 && t[size_t(i - 1)].isOp(".")))
            continue;
        const int end = chainEnd(t, i);
        const int parts = (end - i) / 2 + 1;
        if (parts < 2)
            continue;
        const QString dotted = chainText(t, i, end);
        const QString function = objectName(dotted);
        if (parts <= 3 && isRoutine(function)) {
            Tokens with = {word(function)};
            const int after = nextSig(t, end);
            if (after < 0 || !t[size_t(after)].isOp("("))
                with.push_back(op(QStringLiteral("()")));
            st.out.renames.emplace_back(
                function + (with.size() > 1 ? QStringLiteral("()") : QString()), dotted);
            replace(t, i, end, with);
            continue;
        }
        if (!kSchemas.contains(unquote(t[size_t(i)]).toUpper()))
            continue;
        if (parts == 3) {
            replace(t, i, end,
                    {word(unquote(t[size_t(i + 2)]).toUpper()), op(QStringLiteral(".")),
                     t[size_t(i + 4)]});
            continue;
        }
        if (parts != 2)
            continue;
        const QString table = unquote(t[size_t(i + 2)]).toUpper();
        Tokens with = {word(function)};
        const int before = prevSig(t, i);
        const int after = nextSig(t, end);
        const bool inFromList =
            before >= 0 && (t[size_t(before)].isWord("FROM") || t[size_t(before)].isWord("JOIN") ||
                            t[size_t(before)].isWord("UPDATE") || t[size_t(before)].isOp(","));
        const bool hasAlias =
            after >= 0 && (t[size_t(after)].kind == Token::QuotedIdentifier ||
                           (t[size_t(after)].kind == Token::Word &&
                            !kClauseKeywords.contains(t[size_t(after)].text.toUpper())));
        if (inFromList && !hasAlias)
            with.insert(with.end(), {space(), word(QStringLiteral("AS")), space(), word(table)});
        replace(t, i, end, with);
    }
}

// SYSDATE and USER as values (not as column aliases or qualified names) read the server clock and
// the connection's user.
void pseudoColumns(Statement &st, const RoutineLookup &)
{
    Tokens &t = st.tokens;
    for (int i = 0; i < int(t.size()); ++i) {
        const Token &x = t[size_t(i)];
        const char *function =
            x.isWord("SYSDATE") ? "dbe_sysdate()" : (x.isWord("USER") ? "dbe_user()" : nullptr);
        if (!function)
            continue;
        if ((i > 0 && t[size_t(i - 1)].isOp(".")) ||
            (i + 1 < int(t.size()) && t[size_t(i + 1)].isOp(".")))
            continue;
        const int before = prevSig(t, i);
        const int after = nextSig(t, i);
        if (after >= 0 && t[size_t(after)].isOp("("))
            continue;
        if (before >= 0) {
            const Token &b = t[size_t(before)];
            const bool valueEnds =
                b.kind == Token::QuotedIdentifier || b.kind == Token::Number ||
                b.kind == Token::String || b.kind == Token::BindVariable || b.isOp(")") ||
                b.isOp("()") || b.isWord("AS") ||
                (b.kind == Token::Word && !kExpressionKeywords.contains(b.text.toUpper()));
            if (valueEnds)
                continue; // a column alias
        }
        st.out.renames.emplace_back(QString::fromLatin1(function), x.text.toUpper());
        replace(t, i, i, {word(QString::fromLatin1(function))});
    }
}

// The extent [first, last] of the operand that ends at `last`.
int operandStart(const Tokens &t, int last)
{
    const Token &x = t[size_t(last)];
    if (x.isOp(")")) {
        const int open = matchBackward(t, last);
        if (open < 0)
            return last;
        const int before = prevSig(t, open);
        if (before >= 0 && t[size_t(before)].kind == Token::Word &&
            !kExpressionKeywords.contains(t[size_t(before)].text.toUpper())) {
            int start = before;
            while (start >= 2 && t[size_t(start - 1)].isOp(".") && isName(t[size_t(start - 2)]))
                start -= 2;
            return start;
        }
        return open;
    }
    if (x.isWord("END")) {
        const int open = matchBackward(t, last);
        return open < 0 ? last : open;
    }
    int start = last;
    while (start >= 2 && t[size_t(start - 1)].isOp(".") && isName(t[size_t(start - 2)]))
        start -= 2;
    return start;
}

int operandEnd(const Tokens &t, int first)
{
    const Token &x = t[size_t(first)];
    if (x.isOp("(") || x.isWord("CASE")) {
        const int close = matchForward(t, first);
        return close < 0 ? first : close;
    }
    if (isName(x)) {
        const int end = chainEnd(t, first);
        const int after = nextSig(t, end);
        if (after >= 0 && t[size_t(after)].isOp("(")) {
            const int close = matchForward(t, after);
            return close < 0 ? end : close;
        }
        if (after >= 0 && t[size_t(after)].isOp("()"))
            return after;
        return end;
    }
    return first;
}

// a || b: an operand that is NULL contributes nothing, as on the server the module was written
// for (SQLite's || gives NULL).
void concatenation(Statement &st, const RoutineLookup &)
{
    Tokens &t = st.tokens;
    std::vector<std::pair<int, int>> operands;
    auto add = [&](int first, int last) {
        if (first == last &&
            (t[size_t(first)].kind == Token::String || t[size_t(first)].kind == Token::Number))
            return; // never NULL
        const std::pair<int, int> range{first, last};
        if (std::find(operands.begin(), operands.end(), range) == operands.end())
            operands.push_back(range);
    };
    for (int i = 0; i < int(t.size()); ++i) {
        if (!t[size_t(i)].isOp("||"))
            continue;
        const int leftLast = prevSig(t, i);
        const int rightFirst = nextSig(t, i);
        if (leftLast < 0 || rightFirst < 0)
            continue;
        add(operandStart(t, leftLast), leftLast);
        add(rightFirst, operandEnd(t, rightFirst));
    }
    std::sort(operands.begin(), operands.end(), [](auto a, auto b) { return a.first > b.first; });
    for (const auto &[first, last] : operands) {
        t.insert(t.begin() + last + 1,
                 {op(QStringLiteral(",")), sqlString(QString()), op(QStringLiteral(")"))});
        t.insert(t.begin() + first, {word(QStringLiteral("IFNULL")), op(QStringLiteral("("))});
    }
}

// :name and :1 -> ?N, one slot per distinct name.
void bindVariables(Statement &st, const RoutineLookup &)
{
    for (Token &x : st.tokens) {
        if (x.kind != Token::BindVariable)
            continue;
        const QString name = x.bindName().toUpper();
        size_t slot = 0;
        while (slot < st.out.binds.size() && st.out.binds[slot].param != name)
            ++slot;
        if (slot == st.out.binds.size())
            st.out.binds.push_back(BindSlot{name, Value()});
        x = {Token::BindVariable, QLatin1Char('?') + QString::number(slot + 1)};
    }
}

struct Rule
{
    const char *name;
    void (*apply)(Statement &, const RoutineLookup &);
};

// Applied in this order to every statement (anonymous blocks are split first).
const Rule kRules[] = {
    {"routine call statement", routineCallStatement},
    {"SET ROLE ... IDENTIFIED BY ...", setRole},
    {"DELETE without FROM", deleteWithoutFrom},
    {"DATE and TIMESTAMP literals", dateLiterals},
    {"dotted routine and schema names", dottedNames},
    {"SYSDATE and USER", pseudoColumns},
    {"|| ignores NULL", concatenation},
    {"bind variables", bindVariables},
};

// BEGIN ... END; (not BEGIN TRANSACTION) -> the statements between, split at top-level ';'.
// Any other text is split at top-level ';' too.
std::vector<Tokens> splitStatements(const Tokens &t)
{
    int from = 0;
    int to = int(t.size()) - 1;
    const std::vector<int> sig = significant(t);
    if (sig.size() >= 2 && t[size_t(sig[0])].isWord("BEGIN")) {
        const Token &second = t[size_t(sig[1])];
        const bool transaction = second.isWord("TRANSACTION") || second.isWord("DEFERRED") ||
                                 second.isWord("IMMEDIATE") || second.isWord("EXCLUSIVE") ||
                                 second.isOp(";");
        if (!transaction) {
            int last = sig.back();
            if (t[size_t(last)].isOp(";"))
                last = prevSig(t, last);
            if (last < 0 || !t[size_t(last)].isWord("END"))
                throw Error(QStringLiteral("anonymous block without END"));
            from = sig[0] + 1;
            to = last - 1;
        }
    }
    std::vector<Tokens> statements;
    Tokens current;
    int depth = 0;
    auto flush = [&] {
        const std::vector<int> s = significant(current);
        const bool nullStatement = s.size() == 1 && current[size_t(s[0])].isWord("NULL");
        if (!s.empty() && !nullStatement)
            statements.push_back(current);
        current.clear();
    };
    for (int k = from; k <= to; ++k) {
        const Token &x = t[size_t(k)];
        if (x.isOp("("))
            ++depth;
        else if (x.isOp(")"))
            --depth;
        if (x.isOp(";") && depth == 0)
            flush();
        else
            current.push_back(x);
    }
    flush();
    return statements;
}

} // namespace

std::vector<RewrittenStatement> rewrite(const QString &text, const RoutineLookup &isRoutine)
{
    std::vector<RewrittenStatement> out;
    for (Tokens &tokens : splitStatements(tokenize(text))) {
        Statement st{std::move(tokens), {}};
        for (const Rule &rule : kRules)
            rule.apply(st, isRoutine);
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
