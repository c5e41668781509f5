#!/usr/bin/env bash
# The main job on the embedded demo database: create it, then show what it holds.
set -euo pipefail
build=$1
db=$2
host="$build/bin/zorva-host"
mkdir -p "$(dirname "$db")"
rm -f "$db"
"$host" demo-db --db "$db" --days 60 --lots-per-day 40
echo "Demo database: $db"
"$host" sql --db "$db" --execute "SELECT e.CODIGO_EMPRESA, e.RAZAO_SOCIAL,
  COUNT(DISTINCT l.ID_LOTE_ABATE) AS LOTES, COUNT(c.ID_CARCACA_PESAGEM) AS CABECAS,
  ROUND(SUM(c.PESO1 + c.PESO2), 1) AS PESO_MORTO
FROM ZORVA_FIS.EMPRESA e
JOIN ZORVA_PEC.ORDEM_COMPRA_GADO o ON o.CODIGO_EMPRESA = e.CODIGO_EMPRESA
JOIN ZORVA_PEC.LOTE_ABATE l ON l.ID_ORDEM_COMPRA_GADO = o.ID_ORDEM_COMPRA_GADO
JOIN ZORVA_PEC.CARCACA_PESAGEM c ON c.ID_LOTE_ABATE = l.ID_LOTE_ABATE
GROUP BY e.CODIGO_EMPRESA, e.RAZAO_SOCIAL
ORDER BY e.CODIGO_EMPRESA;"
