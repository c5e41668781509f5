#pragma once

#include <QString>
#include <QStringList>
#include <vector>

namespace dbe {

// The tokens of an SQL text. Joining every token's text gives the input back unchanged.
struct Token
{
    enum Kind {
        Space,            // blanks and line breaks
        Comment,          // -- to end of line, or /* ... */
        String,           // '...' with '' inside
        QuotedIdentifier, // "..." with "" inside
        Word,             // identifier or keyword
        Number,
        BindVariable, // :name or :1 (text keeps the colon)
        Operator      // punctuation and operators: ( ) , ; . || :: := <= >= <> != ...
    };
    Kind kind;
    QString text;

    bool isWord(const char *upper) const
    {
        return kind == Word && text.compare(QLatin1String(upper), Qt::CaseInsensitive) == 0;
    }
    bool isOp(const char *op) const { return kind == Operator && text == QLatin1String(op); }
    bool isSignificant() const { return kind != Space && kind != Comment; }
    // The bind variable's name without the colon.
    QString bindName() const { return text.mid(1); }
};

std::vector<Token> tokenize(const QString &sql);
QString joinTokens(const std::vector<Token> &tokens);

// Names of the bind variables in order of first use; a name used again (compared without regard
// to case) is not repeated.
QStringList bindVariableNames(const QString &sql);

} // namespace dbe
