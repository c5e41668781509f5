#!/usr/bin/env bash
# The main job on the embedded demo database: create it, then show the origin map — in the host
# window when a display is available, otherwise as a PDF written by the batch command.
set -euo pipefail
build=$1
db=$2
host="$build/bin/zorva-host"
out=$(dirname "$db")
mkdir -p "$out"
rm -f "$db"
"$host" demo-db --db "$db" --days 60 --lots-per-day 40 --start 2026-01-01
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

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "Opening the host window: Relatórios > Mapa de Procedência"
  exec "$host" gui --db "$db" --company 1
fi
pdf="$out/mapa-procedencia.pdf"
QT_QPA_PLATFORM=offscreen "$host" origin-map --db "$db" --company 1 \
  --from 2026-01-01 --to 2026-01-31 --output "$pdf"
echo "Origin map (company 1, January 2026): $(realpath "$pdf")"
