#pragma once

// The statements of the origin map, in the module's SQL. Each driver rewrites what its backend
// does not speak; the texts stay as written here.

#include <QStringList>

namespace origin_map {

// Companies the connected user may see: CODIGO_EMPRESA, RAZAO_SOCIAL ("NN - name"), ordered by
// that display text.
const QStringList &companyListSql();

// One line per owner, lot and origin of the period, with per-day, per-period and overall totals
// on every line. Parameters: DATA_INICIO, DATA_FIM (dates), CODIGO_EMPRESA, ORDENACAO (numbers).
const QStringList &originMapSql();

// Heads sent to rendering per lot and species: NUMERO_LOTE, DESCRICAO, DATA, QTDE_CABECAS.
// Parameters: CODIGO_EMPRESA, DATA_INICIO, DATA_FIM.
const QStringList &renderingSummarySql();

} // namespace origin_map
