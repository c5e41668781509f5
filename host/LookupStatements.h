#pragma once

// The statements of the host window's lookups ("Pesquisas"), as a form of the module would
// write them for the dialogs.
#include <QString>

namespace host {

// The owners for the plain dialog: its pattern (":WordSearch", a-z in capitals) compared with
// each name without the accents of either and in capitals, so that "agua" finds
// "AGROPECUÁRIA ÁGUA LIMPA". Columns ID_ENTIDADE, NOME, FANTASIA, by name.
QString ownersLookupStatement();

// The towns for the operator dialogs: the row's own id (SQLite's ROWID, or on PostgreSQL the
// row's place, ctid, read as text), ID_CIDADE, DESCRICAO, UF. The dialogs' searches compare
// without accents themselves.
QString townsLookupStatement(bool postgres);

} // namespace host
