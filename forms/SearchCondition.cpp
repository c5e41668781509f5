// The lookup dialogs' search conditions and statement edits (see SearchCondition.h).
#include "forms/SearchCondition.h"

#include "platform/dbe/SqlLexer.h"

#include <algorithm>

namespace lookup {

namespace {

// The statement's lines are joined with this, and one ends the text.
constexpr QChar kLineBreak = u'\n';

// Where the statement's own top-level WHERE and ORDER BY stand: outside strings, comments,
// quoted names and parentheses. Offsets into the text; -1 when missing.
struct Clauses
{
    qsizetype where = -1;        // start of the WHERE keyword
    qsizetype afterWhere = -1;   // right after it
    qsizetype orderBy = -1;      // start of the ORDER keyword
    qsizetype afterOrderBy = -1; // right after the BY keyword
};

Clauses findClauses(const QString &text)
{
    Clauses found;
    const std::vector<dbe::Token> tokens = dbe::tokenize(text);
    int depth = 0;
    qsizetype offset = 0;
    for (size_t i = 0; i < tokens.size(); offset += tokens[i].text.size(), ++i) {
        const dbe::Token &token = tokens[i];
        if (token.isOp("(")) {
            ++depth;
            continue;
        }
        if (token.isOp(")")) {
            depth = std::max(0, depth - 1);
            continue;
        }
        if (depth > 0)
            continue;
        if (found.where < 0 && found.orderBy < 0 && token.isWord("WHERE")) {
            found.where = offset;
            found.afterWhere = offset + token.text.size();
        } else if (found.orderBy < 0 && token.isWord("ORDER")) {
            qsizetype next = offset + token.text.size();
            size_t k = i + 1;
            for (; k < tokens.size() && !tokens[k].isSignificant(); ++k)
                next += tokens[k].text.size();
            if (k < tokens.size() && tokens[k].isWord("BY")) {
                found.orderBy = offset;
                found.afterOrderBy = next + tokens[k].text.size();
                break;
            }
        }
    }
    return found;
}

} // namespace

QString asciiUpper(const QString &text)
{
    QString out = text;
    for (QChar &c : out) {
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - (u'a' - u'A'));
    }
    return out;
}

QString asciiLower(const QString &text)
{
    QString out = text;
    for (QChar &c : out) {
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + (u'a' - u'A'));
    }
    return out;
}

QString trimBlanks(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text[begin].unicode() <= 0x20)
        ++begin;
    while (end > begin && text[end - 1].unicode() <= 0x20)
        --end;
    return text.mid(begin, end - begin);
}

QString quoteLiteral(const QString &value)
{
    QString quoted = value;
    quoted.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

namespace {

// The comparison of predicate(), its literal passed through `compared` ("%1" the literal).
QString comparison(const QString &operador, const QString &valor, const QString &compared)
{
    const QString value = trimBlanks(valor);
    const QString percent = QStringLiteral("%");
    QString pattern;
    QString operation = QStringLiteral("LIKE");
    if (operador == QLatin1String(kContendo)) {
        pattern = percent + value + percent;
    } else if (operador == QLatin1String(kIniciado)) {
        pattern = value + percent;
    } else if (operador == QLatin1String(kFinalizado)) {
        pattern = percent + value;
    } else {
        operation = operador;
        pattern = value;
    }
    return operation + u' ' + compared.arg(quoteLiteral(pattern)) + u' ';
}

} // namespace

QString predicate(const QString &operador, const QString &valor)
{
    return comparison(operador, valor, QStringLiteral("%1"));
}

QString searchCondition(const QString &column, const QString &operador, const QString &text,
                        LetterCase letterCase)
{
    // In capitals or in small letters, both sides are compared without their accents too
    // (ZORVA.SEM_ACENTO): "agua" finds "ÁGUA BOA". The typed text itself changes as before, only
    // its letters a-z or A-Z; the server takes the accents off both sides alike.
    QString compared = QStringLiteral("%1");
    QString value = text;
    switch (letterCase) {
    case LetterCase::Upper:
        compared = QStringLiteral("Upper(ZORVA.SEM_ACENTO(%1))");
        value = asciiUpper(value);
        break;
    case LetterCase::Lower:
        compared = QStringLiteral("Lower(ZORVA.SEM_ACENTO(%1))");
        value = asciiLower(value);
        break;
    case LetterCase::AsTyped:
        break;
    }
    return QStringLiteral("WHERE ") + compared.arg(quotedIdentifier(column)) + u' ' +
           comparison(operador, value, compared);
}

bool setSearchCondition(QStringList &lines, const QString &condition)
{
    const int where = lastLineContaining(lines, kWhereMarker);
    const int orderBy = lastLineContaining(lines, kOrderByMarker);
    if (where < 0 || orderBy < where)
        return false;
    lines.remove(where, orderBy - where);
    lines.insert(where, QLatin1String(kWhereMarker));
    if (!condition.isEmpty())
        lines.insert(where + 1, condition);
    return true;
}

bool setOrdering(QStringList &lines, const QString &ordering)
{
    const int orderBy = lastLineContaining(lines, kOrderByMarker);
    if (orderBy < 0)
        return false;
    lines.erase(lines.begin() + orderBy, lines.end());
    lines << QLatin1String(kOrderByMarker);
    if (!ordering.isEmpty())
        lines << ordering;
    return true;
}

QStringList reorderByColumn(const QStringList &lines, const QString &column)
{
    // The statement as one text with a line break after its last line.
    const QString text = lines.join(kLineBreak) + kLineBreak;
    const qsizetype end = text.size() - 1; // the final line break
    const Clauses clauses = findClauses(text);

    QString head = text;
    QString condition;
    QString ordering;
    if (clauses.where >= 0) {
        head = text.left(clauses.where);
        const qsizetype conditionEnd = clauses.orderBy >= 0 ? clauses.orderBy : end;
        condition = text.mid(clauses.afterWhere, conditionEnd - clauses.afterWhere);
    } else if (clauses.orderBy >= 0) {
        head = text.left(clauses.orderBy);
    }
    if (clauses.orderBy >= 0) {
        qsizetype from = clauses.afterOrderBy;
        if (from < end && text[from].isSpace()) // the blank after the keywords
            ++from;
        ordering = text.mid(from, end - from);
    }

    QString statement = head;
    condition = trimBlanks(condition);
    if (!condition.isEmpty())
        statement += QStringLiteral(" where ") + condition;

    const QString quoted = quotedIdentifier(column);
    const QString ascending = QStringLiteral(" ASC /* ORDER ASC */");
    const QString direction = text.contains(QStringLiteral(" order by ") + quoted + ascending)
                                  ? QStringLiteral(" DESC /* ORDER DESC */")
                                  : ascending;
    if (ordering != quoted)
        statement += QStringLiteral(" order by ") + quoted + direction;

    QStringList result = statement.split(kLineBreak);
    if (result.size() > 1 && result.last().isEmpty())
        result.removeLast();
    return result;
}

} // namespace lookup
