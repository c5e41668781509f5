// The host window's lookup statements.
#include "host/LookupStatements.h"

namespace host {

// Builds the SQL of two lookups; the owners' search word stays a named parameter, so the text is
// the same for every search.
QString ownersLookupStatement()
{
    return QStringLiteral("SELECT ID_ENTIDADE, NOME, FANTASIA FROM ZORVA_VEN.ENTIDADE\n"
                          "WHERE Upper(ZORVA.SEM_ACENTO(NOME)) LIKE "
                          "Upper(ZORVA.SEM_ACENTO(:WordSearch))\nORDER BY NOME");
}

QString townsLookupStatement(bool postgres)
{
    // The alias gives PostgreSQL's ctid the name ROWID.
    return QStringLiteral("SELECT %1, ID_CIDADE, DESCRICAO, UF FROM ZORVA_FIN.CIDADE")
        .arg(postgres ? QStringLiteral("CAST(ctid AS text) AS ROWID") : QStringLiteral("ROWID"));
}

} // namespace host
