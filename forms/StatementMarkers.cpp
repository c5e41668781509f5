// Statement markers and column names in statements.
#include "StatementMarkers.h"

namespace lookup {

QString quotedIdentifier(const QString &name)
{
    // Doubling must come before the outer quotes are added: A"B becomes "A""B".
    QString quoted = name;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

int lastLineContaining(const QStringList &lines, const char *marker)
{
    const QLatin1String text(marker);
    // contains() accepts the marker inside a longer line but is case-sensitive.
    for (int i = int(lines.size()) - 1; i >= 0; --i) {
        if (lines[i].contains(text))
            return i;
    }
    return -1;
}

} // namespace lookup
