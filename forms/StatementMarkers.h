#pragma once

// The comment lines that mark, in a statement held as a list of lines, where a search condition
// and an ordering go: a search replaces what lies between the two markers, a title click what
// follows the second. Shared by the lookup dialogs and the consultation template.

#include <QString>
#include <QStringList>

namespace lookup {

inline constexpr const char *kWhereMarker = "/* Clausula WHERE */";
inline constexpr const char *kOrderByMarker = "/* Clausula ORDER BY */";

// A column name as an SQL identifier: between double quotes, each double quote doubled.
QString quotedIdentifier(const QString &name);

// Index of the last line that contains `marker`; -1 when none does.
int lastLineContaining(const QStringList &lines, const char *marker);

} // namespace lookup
