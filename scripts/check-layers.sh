#!/usr/bin/env bash
# Checks that every folder includes only folders below it. The layers are listed bottom to top;
# a file belongs to the layer with the longest matching prefix, and so does the file an
# `#include "…"` names (resolved against the including file's folder, the repository's top and
# platform/, as the build's include paths do). Tests, benchmarks and fuzz targets sit above
# everything and are not checked. Prints each include that points upward and exits 1 if any.
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"

layers=(
  platform/io platform/dbe platform/ui platform/report platform/xlsx
  server
  data
  forms
  lookup
  reports
  errors
  module
  host
)

# Sets `layer` to the index of the path's layer, or -1 when the path is in no layer.
layer_of() {
  local path=$1 best_len=0 i
  layer=-1
  for i in "${!layers[@]}"; do
    local l=${layers[$i]}
    if [[ $path == "$l"/* && ${#l} -gt $best_len ]]; then
      layer=$i
      best_len=${#l}
    fi
  done
}

bad=0
checked=0
while IFS= read -r file; do
  layer_of "$file"
  from=$layer
  ((from >= 0)) || continue
  dir=$(dirname "$file")
  while IFS= read -r inc; do
    target=
    for candidate in "$dir/$inc" "$inc" "platform/$inc"; do
      if [[ -f $candidate ]]; then
        target=${candidate#./}
        break
      fi
    done
    [[ -n $target ]] || continue # a system or generated header
    layer_of "$target"
    to=$layer
    checked=$((checked + 1))
    if ((to > from)); then
      echo "$file includes $target: ${layers[$from]} is below ${layers[$to]}"
      bad=1
    fi
  done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
done < <(git ls-files -- '*.h' '*.cpp' '*.c' 2>/dev/null ||
  find . -path ./build -prune -o \( -name '*.h' -o -name '*.cpp' -o -name '*.c' \) -print | sed 's|^\./||')

if ((bad)); then
  echo "check-layers: includes point upward (layers, bottom to top: ${layers[*]})"
  exit 1
fi
echo "check-layers: $checked includes point down or stay in their folder"
