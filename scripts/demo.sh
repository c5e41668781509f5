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

# Numbers are written with the separators of the system's number settings: the same overall
# totals of January under C.UTF-8 and under pt_BR.UTF-8, as the PDFs print them.
echo "Overall totals of January 2026 as the system's number settings write them:"
for locale in C.UTF-8 pt_BR.UTF-8; do
  pdf="$out/mapa-procedencia-$locale.pdf"
  LC_ALL=$locale LANG=$locale QT_QPA_PLATFORM=offscreen "$host" origin-map --db "$db" \
    --company 1 --from 2026-01-01 --to 2026-01-31 --output "$pdf"
  printf '  %-12s %s\n' "$locale" "$(pdftotext -layout "$pdf" - | grep -m1 'Total Geral' | tr -s ' ')"
done

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "Opening the host window: Relatórios > Mapa de Procedência"
  exec "$host" gui --db "$db" --company 1
fi
pdf="$out/mapa-procedencia.pdf"
QT_QPA_PLATFORM=offscreen "$host" origin-map --db "$db" --company 1 \
  --from 2026-01-01 --to 2026-01-31 --output "$pdf"
echo "Origin map (company 1, January 2026): $(realpath "$pdf")"
