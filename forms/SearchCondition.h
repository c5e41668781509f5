#pragma once

// The search conditions and statement edits of the lookup dialogs: the comparison text of an
// operator and a typed value, the letter-case wrapping of the searched column, quoting of column
// names and values, the edits between the "/* Clausula WHERE */" and "/* Clausula ORDER BY */"
// marker lines, and the title-click reordering of a free-form statement.
//
// Typed text enters a statement only as a string literal with every apostrophe doubled, and a
// column name only as a double-quoted identifier with every double quote doubled, so no typed
// text can change the structure of a statement.

#include "forms/StatementMarkers.h"

#include <QString>
#include <QStringList>

namespace lookup {

// The operators the dialogs offer. The pattern operators are matched exactly, in their case.
inline constexpr const char *kContendo = "Contendo";
inline constexpr const char *kIniciado = "Iniciado";
inline constexpr const char *kFinalizado = "Finalizado";

// Letters a to z made upper case (asciiUpper) or A to Z lower case (asciiLower); every other
// character, accented letters included, stays as it is.
QString asciiUpper(const QString &text);
QString asciiLower(const QString &text);

// Leading and trailing blanks and control characters (every character up to U+0020) removed.
QString trimBlanks(const QString &text);

// 'value' with every apostrophe inside doubled (names: quotedIdentifier).
QString quoteLiteral(const QString &value);

// The comparison of a column with a typed value, ending with one blank:
//   "Contendo"   -> LIKE '%value%'
//   "Iniciado"   -> LIKE 'value%'
//   "Finalizado" -> LIKE '%value'
//   anything else (=, <, <=, >, >=, <>) -> the operator, a blank and 'value'
// The value is trimmed (trimBlanks); percent signs and underscores in it stay wildcards.
QString predicate(const QString &operador, const QString &valor);

enum class LetterCase {
    Upper,  // Upper(ZORVA.SEM_ACENTO("COLUMN")) and the text's a-z upper-cased
    Lower,  // Lower(ZORVA.SEM_ACENTO("COLUMN")) and the text's A-Z lower-cased
    AsTyped // the column and the text as they are
};

// "WHERE <column expression> <predicate>": the line a search puts between the markers. With
// Upper and Lower the literal of the predicate is wrapped as the column is
// ("Upper(ZORVA.SEM_ACENTO("DESCRICAO")) LIKE Upper(ZORVA.SEM_ACENTO('%AGUA%')) "), so the
// comparison ignores accents and letter case on both sides; AsTyped compares exactly.
QString searchCondition(const QString &column, const QString &operador, const QString &text,
                        LetterCase letterCase);

// Replaces what lies between the last line containing the WHERE marker and the last line
// containing the ORDER BY marker with `condition` (nothing when empty). Lines after the ORDER BY
// marker stay. Without both markers in that order the lines are left as they are and false is
// returned.
bool setSearchCondition(QStringList &lines, const QString &condition);

// Drops the last line containing the ORDER BY marker and every line after it, then adds the
// marker again followed by `ordering` (when not empty). Without the marker the lines are left as
// they are and false is returned.
bool setOrdering(QStringList &lines, const QString &ordering);

// The title-click reordering of a free-form statement (lines as the query holds them) by
// `column`: the statement's own WHERE condition is kept, its ORDER BY replaced. A click on the
// column the rows are ascending by sorts descending; any other click sorts ascending. The
// statement's own top-level WHERE and ORDER BY are the ones outside strings, comments, quoted
// names and parentheses.
QStringList reorderByColumn(const QStringList &lines, const QString &column);

} // namespace lookup
