/*
 * Cuts an SQL text into tokens whose texts, joined in order, give the text back, so that callers
 * can change single tokens and leave the rest as written. tokenize() decides on a token's kind
 * from its first one or two characters, then finds its end; each pass takes at least one
 * character, so the loop ends on odd input too. bindVariableNames() builds on it, which keeps
 * marks inside strings, quoted names and comments out of its result.
 */
#include "SqlLexer.h"

namespace dbe {

namespace {

bool isWordStart(QChar c)
{
    return c.isLetter() || c == QLatin1Char('_');
}

bool isWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$') ||
           c == QLatin1Char('#');
}

// End of a quoted run starting at `from` (the opening quote); a doubled quote stays inside.
qsizetype quotedEnd(const QString &s, qsizetype from, QChar quote)
{
    // Starts past the opening quote, which would otherwise pair with a quote right after it: '' is
    // an empty literal of length 2.
    qsizetype i = from + 1;
    while (i < s.size()) {
        if (s[i] == quote) {
            if (i + 1 < s.size() && s[i + 1] == quote) {
                i += 2;
                continue;
            }
            return i + 1;
        }
        ++i;
    }
    return s.size(); // unterminated: the backend reports it
}

} // namespace

std::vector<Token> tokenize(const QString &s)
{
    std::vector<Token> tokens;
    const qsizetype n = s.size();
    qsizetype i = 0;
    // Gives a null character past the end, which matches none of the tests below, so looking ahead
    // needs no bound check.
    auto at = [&](qsizetype k) { return k < n ? s[k] : QChar(); };
    while (i < n) {
        const QChar c = s[i];
        qsizetype end = i + 1;
        Token::Kind kind = Token::Operator;
        if (c.isSpace()) {
            kind = Token::Space;
            while (end < n && s[end].isSpace())
                ++end;
        } else if (c == QLatin1Char('-') && at(i + 1) == QLatin1Char('-')) {
            kind = Token::Comment;
            // The line break is left out of the comment and becomes part of a Space token, so
            // dropping the comment still keeps the lines apart.
            end = s.indexOf(QLatin1Char('\n'), i);
            end = end < 0 ? n : end;
        } else if (c == QLatin1Char('/') && at(i + 1) == QLatin1Char('*')) {
            kind = Token::Comment;
            end = s.indexOf(QLatin1String("*/"), i + 2);
            end = end < 0 ? n : end + 2;
        } else if (c == QLatin1Char('\'')) {
            kind = Token::String;
            end = quotedEnd(s, i, c);
        } else if (c == QLatin1Char('"')) {
            kind = Token::QuotedIdentifier;
            end = quotedEnd(s, i, c);
        } else if (isWordStart(c)) {
            kind = Token::Word;
            while (end < n && isWordChar(s[end]))
                ++end;
        } else if (c.isDigit() || (c == QLatin1Char('.') && at(i + 1).isDigit())) {
            kind = Token::Number;
            while (end < n && (s[end].isDigit() || s[end] == QLatin1Char('.')))
                ++end;
            if (end < n && (s[end] == QLatin1Char('e') || s[end] == QLatin1Char('E'))) {
                // The exponent counts only with a digit after it: 1e-5 is one Number, while 1em
                // gives the Number 1 and the Word em.
                qsizetype k = end + 1;
                if (at(k) == QLatin1Char('+') || at(k) == QLatin1Char('-'))
                    ++k;
                if (at(k).isDigit()) {
                    end = k;
                    while (end < n && s[end].isDigit())
                        ++end;
                }
            }
        } else if (c == QLatin1Char(':') &&
                   (isWordChar(at(i + 1)) && at(i + 1) != QLatin1Char('$') &&
                    at(i + 1) != QLatin1Char('#'))) {
            kind = Token::BindVariable;
            while (end < n && isWordChar(s[end]))
                ++end;
        } else {
            // Two-character operators are taken whole; otherwise the second colon of a::int would
            // start a bind variable named int.
            static const char *const pairs[] = {"||", "::", ":=", "<=", ">=", "<>", "!=", "=>"};
            for (const char *p : pairs) {
                if (c == QLatin1Char(p[0]) && at(i + 1) == QLatin1Char(p[1])) {
                    end = i + 2;
                    break;
                }
            }
        }
        tokens.push_back({kind, s.mid(i, end - i)});
        i = end;
    }
    return tokens;
}

QString joinTokens(const std::vector<Token> &tokens)
{
    QString out;
    for (const Token &t : tokens)
        out += t.text;
    return out;
}

QStringList bindVariableNames(const QString &sql)
{
    QStringList names;
    for (const Token &t : tokenize(sql)) {
        if (t.kind == Token::BindVariable && !names.contains(t.bindName(), Qt::CaseInsensitive))
            names << t.bindName();
    }
    return names;
}

} // namespace dbe
