// The dialect toolkit shared by the drivers: statements of a text, token helpers, and rewrites
// that work on a token list in one pass.
#include "SqlRewrite.h"

#include "DateText.h"
#include "Error.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <array>

namespace dbe {

namespace {

// Words after which an expression may begin. They tell a group from a call, as in WHERE (a)
// against f(a), and a value from an alias. wordIn() upper-cases only the token, so entries here
// must be in upper case.
const QSet<QString> kExpressionKeywords = {
    QStringLiteral("SELECT"),  QStringLiteral("DISTINCT"), QStringLiteral("ALL"),
    QStringLiteral("WHERE"),   QStringLiteral("AND"),      QStringLiteral("OR"),
    QStringLiteral("NOT"),     QStringLiteral("ON"),       QStringLiteral("BY"),
    QStringLiteral("WHEN"),    QStringLiteral("THEN"),     QStringLiteral("ELSE"),
    QStringLiteral("CASE"),    QStringLiteral("IN"),       QStringLiteral("IS"),
    QStringLiteral("BETWEEN"), QStringLiteral("LIKE"),     QStringLiteral("SET"),
    QStringLiteral("VALUES"),  QStringLiteral("HAVING"),   QStringLiteral("RETURN"),
    QStringLiteral("ESCAPE"),  QStringLiteral("EXISTS"),   QStringLiteral("PRIOR")};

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

// Words that end an ORDER BY list at its own bracket level.
const QSet<QString> kOrderByEnds = {
    QStringLiteral("LIMIT"),  QStringLiteral("OFFSET"), QStringLiteral("FETCH"),
    QStringLiteral("FOR"),    QStringLiteral("UNION"),  QStringLiteral("INTERSECT"),
    QStringLiteral("EXCEPT"), QStringLiteral("MINUS"),  QStringLiteral("ROWS"),
    QStringLiteral("RANGE"),  QStringLiteral("GROUPS"), QStringLiteral("WINDOW")};

bool wordIn(const Token &t, const QSet<QString> &words)
{
    return t.kind == Token::Word && words.contains(t.text.toUpper());
}

// Previous and next significant token of every token, computed once.
struct Neighbours
{
    std::vector<int> previous, next;
    explicit Neighbours(const Tokens &t) : previous(t.size(), -1), next(t.size(), -1)
    {
        int last = -1;
        for (int k = 0; k < int(t.size()); ++k) {
            // Stored before the token itself is looked at, so no token is its own neighbour; -1
            // stands where nothing significant precedes it. Blanks and comments get entries too.
            previous[size_t(k)] = last;
            if (t[size_t(k)].isSignificant())
                last = k;
        }
        last = -1;
        for (int k = int(t.size()) - 1; k >= 0; --k) {
            next[size_t(k)] = last;
            if (t[size_t(k)].isSignificant())
                last = k;
        }
    }
};

} // namespace

void checkStatementText(const QString &text)
{
    if (text.contains(QChar(0)))
        throw Error(
            QStringLiteral("the statement holds a NUL character, which would end it early"));
}

Token word(const QString &text)
{
    return {Token::Word, text};
}

Token op(const QString &text)
{
    return {Token::Operator, text};
}

Token space()
{
    return {Token::Space, QStringLiteral(" ")};
}

// Doubles each quote inside the value, so O'Neil becomes 'O''Neil'; unquote() turns it back.
Token sqlString(const QString &value)
{
    return {Token::String, QLatin1Char('\'') +
                               QString(value).replace(QLatin1Char('\''), QLatin1String("''")) +
                               QLatin1Char('\'')};
}

bool isName(const Token &t)
{
    return t.kind == Token::Word || t.kind == Token::QuotedIdentifier;
}

QString unquote(const Token &t)
{
    if (t.kind != Token::QuotedIdentifier && t.kind != Token::String)
        return t.text;
    const QChar q = t.text[0];
    // A quoted token has at least its opening quote. The size test keeps a lone quote from
    // counting as its own closing one, and an unterminated token loses only its first character.
    const bool closed = t.text.size() >= 2 && t.text.endsWith(q);
    QString inner = t.text.mid(1, t.text.size() - (closed ? 2 : 1));
    return inner.replace(QString(2, q), QString(q));
}

std::vector<int> significantIndexes(const Tokens &t)
{
    std::vector<int> out;
    for (int k = 0; k < int(t.size()); ++k) {
        if (t[size_t(k)].isSignificant())
            out.push_back(k);
    }
    return out;
}

int nextSignificant(const Tokens &t, int i)
{
    for (int k = i + 1; k < int(t.size()); ++k) {
        if (t[size_t(k)].isSignificant())
            return k;
    }
    return -1;
}

int previousSignificant(const Tokens &t, int i)
{
    for (int k = i - 1; k >= 0; --k) {
        if (t[size_t(k)].isSignificant())
            return k;
    }
    return -1;
}

// Follows dots only where the tokens touch: from a in a.b.c the result is c, 4 tokens later, while
// in a . b it stays at a. With no dot the result is i itself.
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

// For the tokens of (a) the result is 2, -1, 0: partners point at each other and everything else
// is -1.
std::vector<int> matchBrackets(const Tokens &t)
{
    std::vector<int> partner(t.size(), -1);
    // Two stacks, so a bracket left open inside a CASE does not disturb the pairing of CASE with
    // END. An END that closes no open CASE, such as that of a block, finds its stack empty and
    // keeps -1.
    std::vector<int> brackets, cases;
    for (int k = 0; k < int(t.size()); ++k) {
        const Token &x = t[size_t(k)];
        std::vector<int> *stack = nullptr;
        bool opens = false;
        if (x.isOp("("))
            stack = &brackets, opens = true;
        else if (x.isOp(")"))
            stack = &brackets;
        else if (x.isWord("CASE"))
            stack = &cases, opens = true;
        else if (x.isWord("END"))
            stack = &cases;
        if (!stack)
            continue;
        if (opens) {
            stack->push_back(k);
        } else if (!stack->empty()) {
            partner[size_t(k)] = stack->back();
            partner[size_t(stack->back())] = k;
            stack->pop_back();
        }
    }
    return partner;
}

// Marks the AND that belongs to a BETWEEN. In x BETWEEN 1 AND 2 AND y = 3 the first AND is marked,
// which clears the pending flag, so the second reads as the logical one.
std::vector<bool> betweenAnds(const Tokens &t)
{
    std::vector<bool> own(t.size(), false);
    std::vector<bool> pending(1, false); // per bracket (and CASE) level
    for (size_t k = 0; k < t.size(); ++k) {
        const Token &x = t[k];
        if (x.isOp("(") || x.isWord("CASE")) {
            // A new level hides the outer BETWEEN: in a BETWEEN (b AND c) AND d the inner AND is
            // left unmarked and the last one is marked.
            pending.push_back(false);
        } else if ((x.isOp(")") || x.isWord("END")) && pending.size() > 1) {
            pending.pop_back();
        } else if (x.isWord("BETWEEN")) {
            pending.back() = true;
        } else if (x.isWord("AND") && pending.back()) {
            own[k] = true;
            pending.back() = false;
        }
    }
    return own;
}

bool isExpressionKeyword(const Token &t)
{
    return wordIn(t, kExpressionKeywords);
}

bool isClauseKeyword(const Token &t)
{
    return wordIn(t, kClauseKeywords);
}

bool isTablePosition(const Tokens &t, int i)
{
    // Looks one significant token back only, so for FROM a, b the answer is true for a and false
    // for b.
    const int before = previousSignificant(t, i);
    if (before < 0)
        return false;
    const Token &b = t[size_t(before)];
    return b.isWord("FROM") || b.isWord("JOIN") || b.isWord("INTO") || b.isWord("UPDATE") ||
           b.isWord("DELETE") || b.isWord("TABLE");
}

std::vector<Tokens> splitStatements(const Tokens &t)
{
    int from = 0;
    int to = int(t.size()) - 1;
    const std::vector<int> sig = significantIndexes(t);
    if (sig.size() >= 2 && t[size_t(sig[0])].isWord("BEGIN")) {
        const Token &second = t[size_t(sig[1])];
        // A block and a transaction both start with BEGIN; the second token decides. BEGIN alone
        // has fewer than two significant tokens and is left as a plain statement.
        const bool transaction = second.isWord("TRANSACTION") || second.isWord("DEFERRED") ||
                                 second.isWord("IMMEDIATE") || second.isWord("EXCLUSIVE") ||
                                 second.isOp(";");
        if (!transaction) {
            int last = sig.back();
            if (t[size_t(last)].isOp(";"))
                last = previousSignificant(t, last);
            if (last < 0 || !t[size_t(last)].isWord("END"))
                throw Error(QStringLiteral("anonymous block without END"));
            // The outer BEGIN and END are cut off, so BEGIN a; b; END; yields the statements a and
            // b.
            from = sig[0] + 1;
            to = last - 1;
        }
    }
    std::vector<Tokens> statements;
    Tokens current;
    // The first significant tokens of the current statement, to recognise SET ROLE ... BY.
    std::array<const Token *, 5> head{};
    size_t headCount = 0;
    auto flush = [&] {
        const std::vector<int> s = significantIndexes(current);
        // A lone NULL is the block statement that does nothing, so it is dropped along with the
        // empty ones between semicolons.
        const bool nullStatement = s.size() == 1 && current[size_t(s[0])].isWord("NULL");
        if (!s.empty() && !nullStatement)
            statements.push_back(std::move(current));
        current.clear();
        headCount = 0;
    };
    auto isRoleWithPassword = [&] {
        return headCount == 5 && head[0]->isWord("SET") && head[1]->isWord("ROLE") &&
               head[3]->isWord("IDENTIFIED") && head[4]->isWord("BY");
    };
    int depth = 0;
    for (int k = from; k <= to; ++k) {
        const Token &x = t[size_t(k)];
        // Tested before the token can split the text, so a semicolon or bracket in the password
        // does not end the statement: SET ROLE r IDENTIFIED BY a;b; gives one statement that ends
        // in a;b.
        if (isRoleWithPassword()) {
            // The password and anything after it stay in this statement.
            current.insert(current.end(), t.begin() + k, t.begin() + to + 1);
            while (!current.empty() &&
                   (!current.back().isSignificant() || current.back().isOp(";")))
                current.pop_back();
            break;
        }
        if (x.isOp("("))
            ++depth;
        else if (x.isOp(")"))
            --depth;
        if (x.isOp(";") && depth == 0) {
            flush();
            continue;
        }
        current.push_back(x);
        // The pointers go into t, whose tokens stay put, and not into current, which reallocates
        // as it grows and is moved from in flush().
        if (x.isSignificant() && headCount < head.size())
            head[headCount++] = &t[size_t(k)];
    }
    flush();
    return statements;
}

Tokens wrapRanges(const Tokens &t, std::vector<std::pair<int, int>> ranges, const Tokens &before,
                  const Tokens &after)
{
    // Ranges include both ends and have to lie within t. Equal ranges are wrapped once:
    // concatenationOperands() gives b twice for a || b || c, as a right operand and then as a left
    // one.
    std::sort(ranges.begin(), ranges.end());
    ranges.erase(std::unique(ranges.begin(), ranges.end()), ranges.end());
    std::vector<int> opens(t.size(), 0), closes(t.size(), 0);
    for (const auto &[first, last] : ranges) {
        // Counts suffice for nested ranges, since each one gets the same texts: with ranges 0-0
        // and 0-2 over three tokens, two openings precede token 0, one closing follows it and one
        // follows token 2.
        ++opens[size_t(first)];
        ++closes[size_t(last)];
    }
    Tokens out;
    out.reserve(t.size() + ranges.size() * (before.size() + after.size()));
    for (size_t k = 0; k < t.size(); ++k) {
        for (int n = 0; n < opens[k]; ++n)
            out.insert(out.end(), before.begin(), before.end());
        out.push_back(t[k]);
        for (int n = 0; n < closes[k]; ++n)
            out.insert(out.end(), after.begin(), after.end());
    }
    return out;
}

// Gives the token range on either side of each ||, reaching back and forward over dotted names,
// calls, brackets, CASE ... END and window calls. Ranges may repeat, and lone string and number
// literals are left out.
std::vector<std::pair<int, int>> concatenationOperands(const Tokens &t)
{
    const std::vector<int> partner = matchBrackets(t);
    const Neighbours around(t);
    auto chainStart = [&](int last) {
        int start = last;
        while (start >= 2 && t[size_t(start - 1)].isOp(".") && isName(t[size_t(start - 2)]))
            start -= 2;
        return start;
    };
    // The first token of the operand that ends at `last`.
    std::function<int(int)> operandStart = [&](int last) -> int {
        const Token &x = t[size_t(last)];
        if (x.isOp(")")) {
            const int open = partner[size_t(last)];
            if (open < 0)
                return last;
            const int before = around.previous[size_t(open)];
            if (before >= 0 && t[size_t(before)].isWord("OVER")) {
                // f(...) OVER (...): the call before the window belongs to the operand.
                const int call = around.previous[size_t(before)];
                // Recurses to take in the call: for sum(x) OVER (...), call is the bracket that
                // closes sum(x), and the result is the index of sum.
                return call >= 0 ? operandStart(call) : open;
            }
            // A word before the bracket is a function name unless an expression can follow it:
            // f(a) starts at f, but in SELECT (a) the operand starts at the bracket.
            if (before >= 0 && t[size_t(before)].kind == Token::Word &&
                !isExpressionKeyword(t[size_t(before)]))
                return chainStart(before);
            return open;
        }
        if (x.isWord("END")) {
            const int open = partner[size_t(last)];
            return open < 0 ? last : open;
        }
        return chainStart(last);
    };
    // The last token of the operand that starts at `first`.
    auto operandEnd = [&](int first) {
        const Token &x = t[size_t(first)];
        // CASE is a word too, so it is tested before isName() would read it as a column.
        if (x.isOp("(") || x.isWord("CASE")) {
            const int close = partner[size_t(first)];
            return close < 0 ? first : close;
        }
        if (!isName(x))
            return first;
        int end = chainEnd(t, first);
        const int after = around.next[size_t(end)];
        if (after >= 0 && t[size_t(after)].isOp("()"))
            return after;
        if (after < 0 || !t[size_t(after)].isOp("(") || partner[size_t(after)] < 0)
            return end;
        end = partner[size_t(after)];
        const int over = around.next[size_t(end)];
        if (over >= 0 && t[size_t(over)].isWord("OVER")) {
            const int window = around.next[size_t(over)];
            if (window >= 0 && t[size_t(window)].isOp("(") && partner[size_t(window)] >= 0)
                end = partner[size_t(window)];
        }
        return end;
    };
    auto literal = [&](int first, int last) {
        return first == last &&
               (t[size_t(first)].kind == Token::String || t[size_t(first)].kind == Token::Number);
    };

    std::vector<std::pair<int, int>> operands;
    for (int i = 0; i < int(t.size()); ++i) {
        if (!t[size_t(i)].isOp("||"))
            continue;
        const int leftLast = around.previous[size_t(i)];
        const int rightFirst = around.next[size_t(i)];
        if (leftLast < 0 || rightFirst < 0)
            continue;
        const int leftFirst = operandStart(leftLast);
        const int rightLast = operandEnd(rightFirst);
        if (!literal(leftFirst, leftLast))
            operands.emplace_back(leftFirst, leftLast);
        if (!literal(rightFirst, rightLast))
            operands.emplace_back(rightFirst, rightLast);
    }
    return operands;
}

// Keeps one clause state per bracket level, so that an ORDER BY inside a window or subquery does
// not mix with the outer one. ORDER BY sum(x) OVER (ORDER BY y), z gives y, then the sum with its
// window, then z.
std::vector<OrderByKey> orderByKeys(const Tokens &t)
{
    struct Clause
    {
        bool active = false;
        OrderByKey key{-1, false};
        bool modifiers = false; // past the key's expression: COLLATE, ASC, DESC, NULLS
        bool collationName = false;
    };
    std::vector<OrderByKey> keys;
    std::vector<Clause> levels(1);
    auto finishKey = [&](Clause &c) {
        // last is -1 while a key has no token, so ORDER BY directly followed by a closing bracket
        // or comma adds nothing.
        if (c.active && c.key.last >= 0)
            keys.push_back(c.key);
        c.key = OrderByKey{-1, false};
        c.modifiers = false;
        c.collationName = false;
    };
    auto endClause = [&](Clause &c) {
        finishKey(c);
        c.active = false;
    };
    auto extend = [](Clause &c, int i) {
        c.key.last = i;
        // Modifiers move last but not expressionLast: in a + 1 DESC the first stops at DESC and
        // the second at 1.
        if (!c.modifiers)
            c.key.expressionLast = i;
    };
    const Neighbours around(t);
    for (int i = 0; i < int(t.size()); ++i) {
        const Token &x = t[size_t(i)];
        if (!x.isSignificant())
            continue;
        if (x.isOp("(")) {
            if (levels.back().active)
                extend(levels.back(), i);
            levels.emplace_back();
            continue;
        }
        if (x.isOp(")")) {
            endClause(levels.back());
            if (levels.size() > 1)
                levels.pop_back();
            if (levels.back().active)
                extend(levels.back(), i);
            continue;
        }
        Clause &c = levels.back();
        if (x.isOp(";")) {
            endClause(c);
            continue;
        }
        const int next = around.next[size_t(i)];
        if (x.isWord("ORDER") && next >= 0 && t[size_t(next)].isWord("BY")) {
            endClause(c);
            c.active = true;
            i = next;
            continue;
        }
        if (!c.active)
            continue;
        if (x.isOp(",")) {
            finishKey(c);
            continue;
        }
        if (wordIn(x, kOrderByEnds)) {
            endClause(c);
            continue;
        }
        // A key needs a token before a modifier counts, so a column named desc standing first is
        // read as the expression. The word after COLLATE is passed over as the collation's name,
        // whatever it says.
        if (c.key.last >= 0 && !c.collationName &&
            (x.isWord("COLLATE") || x.isWord("ASC") || x.isWord("DESC") || x.isWord("NULLS"))) {
            c.modifiers = true;
            c.collationName = x.isWord("COLLATE");
            c.key.collation = c.key.collation || c.collationName;
            c.key.nullsOrder = c.key.nullsOrder || x.isWord("NULLS");
            if (x.isWord("ASC") || x.isWord("DESC"))
                c.key.descending = x.isWord("DESC");
        } else {
            c.collationName = false;
        }
        extend(c, i);
    }
    // Closes the clauses the text leaves open, which includes the usual ORDER BY at the end of a
    // statement.
    for (Clause &c : levels)
        endClause(c);
    std::sort(keys.begin(), keys.end(),
              [](const OrderByKey &a, const OrderByKey &b) { return a.last < b.last; });
    return keys;
}

void rewriteDateLiterals(Tokens &t, const std::function<Tokens(const QDateTime &)> &replace)
{
    // Built apart from t, so a literal that fails leaves the caller's tokens as they were.
    Tokens out;
    out.reserve(t.size());
    for (int i = 0; i < int(t.size()); ++i) {
        const Token &x = t[size_t(i)];
        const bool isDate = x.isWord("DATE");
        // DATE and TIMESTAMP count only when a string is the next significant token; as a column,
        // a type or after a dot, as in t.date, they pass through.
        const int lit = isDate || x.isWord("TIMESTAMP") ? nextSignificant(t, i) : -1;
        if (lit < 0 || t[size_t(lit)].kind != Token::String ||
            (i > 0 && t[size_t(i - 1)].isOp("."))) {
            out.push_back(x);
            continue;
        }
        QString text = unquote(t[size_t(lit)]);
        // Position 19 follows the seconds: 2024-05-01 10:20:30.125 is cut to 2024-05-01 10:20:30.
        if (!isDate && text.size() > 19 && text[19] == QLatin1Char('.'))
            text.truncate(19); // the server's clock counts whole seconds
        const QDateTime value = parseDateTimeText(text);
        if (!value.isValid() || (isDate && text.size() != 10))
            throw Error(QStringLiteral("invalid date literal: %1 %2")
                            .arg(x.text.toUpper(), t[size_t(lit)].text));
        const Tokens with = replace(value);
        out.insert(out.end(), with.begin(), with.end());
        i = lit;
    }
    t = std::move(out);
}

void numberBindVariables(Tokens &t, std::vector<BindSlot> &binds,
                         const std::function<QString(int)> &placeholder)
{
    // Slots already in binds keep their numbers and new names are added after them. Names are
    // looked up in upper case, so a named slot passed in must have its param in upper case to be
    // found.
    QHash<QString, int> slotOf;
    for (size_t k = 0; k < binds.size(); ++k) {
        if (!binds[k].param.isEmpty())
            slotOf.insert(binds[k].param, int(k));
    }
    for (Token &x : t) {
        if (x.kind != Token::BindVariable)
            continue;
        const QString name = x.bindName().toUpper();
        auto it = slotOf.constFind(name);
        if (it == slotOf.constEnd()) {
            it = slotOf.insert(name, int(binds.size()));
            binds.push_back(BindSlot{name, Value()});
        }
        // Placeholders count from 1: with binds empty, :id, :name, :ID get the numbers 1, 2, 1 and
        // binds ends up with two slots.
        x = {Token::BindVariable, placeholder(*it + 1)};
    }
}

// Tells whether the word at i stands where a value is expected, judged from its neighbours. SELECT
// x, WORD gives true; t.WORD, WORD(1) and the alias in SELECT x WORD give false.
bool isPseudoColumnValue(const Tokens &t, int i)
{
    if ((i > 0 && t[size_t(i - 1)].isOp(".")) ||
        (i + 1 < int(t.size()) && t[size_t(i + 1)].isOp(".")))
        return false;
    const int after = nextSignificant(t, i);
    if (after >= 0 && t[size_t(after)].isOp("("))
        return false;
    const int before = previousSignificant(t, i);
    if (before < 0)
        return true;
    const Token &b = t[size_t(before)];
    // After something that ends a value, or a word outside the expression keywords, such as FROM,
    // a name is an alias or a table.
    const bool valueEnds = b.kind == Token::QuotedIdentifier || b.kind == Token::Number ||
                           b.kind == Token::String || b.kind == Token::BindVariable ||
                           b.isOp(")") || b.isOp("()") || b.isWord("AS") ||
                           (b.kind == Token::Word && !isExpressionKeyword(b));
    return !valueEnds;
}

QStringList namePartsOf(const QString &dottedName)
{
    QStringList parts = dottedName.split(QLatin1Char('.'));
    for (QString &part : parts) {
        part = part.trimmed();
        if (part.size() >= 2 && part.startsWith(QLatin1Char('"')) &&
            part.endsWith(QLatin1Char('"')))
            part = part.mid(1, part.size() - 2);
        // Quoted parts are upper-cased too, so "Ana".t gives ANA and T.
        part = part.toUpper();
    }
    return parts;
}

bool arePlainNames(const QStringList &names)
{
    // ASCII only, unlike QChar::isLetter(), so an accented letter makes a name fail.
    const auto isLetter = [](QChar c) {
        return (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
               (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || c == QLatin1Char('_');
    };
    for (const QString &name : names) {
        for (const QString &part : name.split(QLatin1Char('.'))) {
            // Splitting keeps empty parts, so an empty name, a..b and a trailing dot fail, as does
            // a part that begins with a digit. An empty list passes.
            if (part.isEmpty() || !isLetter(part[0]))
                return false;
            for (const QChar c : part)
                if (!isLetter(c) && !(c >= QLatin1Char('0') && c <= QLatin1Char('9')))
                    return false;
        }
    }
    return true;
}

} // namespace dbe
