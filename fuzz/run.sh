#!/usr/bin/env bash
# Runs every fuzz target for a bounded time: fuzz/run.sh BUILD_DIR [SECONDS] [TARGET...]
# Each target starts from its corpus in the repository (fuzz/corpus/<target>, read only) and its
# dictionary (fuzz/dict/<target>.dict); new inputs go to BUILD_DIR/fuzz-work/<target>/corpus,
# findings to BUILD_DIR/fuzz-work/<target>/findings. Crashes do not stop a run. At the end a table
# gives each target's executions and what it found; a finding that fails as a known fault's input
# does (fuzz/known-faults.txt) is that fault again, any other makes the script exit 1. Copy a finding into the target's corpus once
# its fault is fixed, so that the test suite replays it from then on.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:?usage: fuzz/run.sh BUILD_DIR [SECONDS] [TARGET...]}" && pwd)
seconds=${2:-60}
shift 2 2>/dev/null || shift $#
targets=("$@")
if ((${#targets[@]} == 0)); then
  targets=(sql_rewrite sql_execute display_format control_text num_edit date_edit secrets bitmap)
fi

env_run() {
  QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0:allocator_may_return_null=1 \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 "$@"
}

# What an input fails with, without addresses: the failed check, the sanitizer's summary or the
# place of the undefined behaviour.
signature() { # TARGET FILE
  (cd "$build/fuzz-work/$1/scratch" && env_run timeout 120 "$build/bin/fuzz_$1" "$2" 2>&1) |
    grep -m1 -E 'fuzz check failed|SUMMARY: |runtime error:|ERROR: libFuzzer' |
    sed -E 's/^.*(fuzz check failed: .*)$/\1/; s/^.*SUMMARY: //; s/ \(BuildId: [0-9a-f]+\)//;
            s/0x[0-9a-f]+//g; s/\/lib\/[^ )]*//g; s/^(.*:[0-9]+:[0-9]+): runtime error.*$/\1/'
}

summary=()
newFindings=()
status=0
for target in "${targets[@]}"; do
  work="$build/fuzz-work/$target"
  mkdir -p "$work/corpus" "$work/findings" "$work/scratch"
  rm -f "$work"/findings/* # the table tells this run's findings
  dict=()
  [[ -e "$here/dict/$target.dict" ]] && dict=(-dict="$here/dict/$target.dict")
  log="$work/run.log"
  echo "== $target: $seconds s"
  # The scratch folder is the working directory: whatever a fuzzed statement creates lands there.
  (cd "$work/scratch" && env_run "$build/bin/fuzz_$target" -fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
      -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=4096 \
      "${dict[@]}" -artifact_prefix="$work/findings/" "$work/corpus" "$here/corpus/$target") \
    >"$log" 2>&1
  executions=$(grep -oE '^#[0-9]+' "$log" | tail -1 | tr -d '#')

  # Findings with the failure of a known fault's input are that fault again.
  declare -A known=()
  while read -r entry reason; do
    [[ "$entry" == "$target"/* && -f "$here/corpus/$entry" ]] || continue
    known[$(signature "$target" "$here/corpus/$entry")]=${entry#*/}
  done < <(grep -v '^#' "$here/known-faults.txt")
  declare -A seen=()
  total=0
  newOnes=()
  for finding in "$work"/findings/*; do
    [[ -f "$finding" ]] || continue
    total=$((total + 1))
    sig=$(signature "$target" "$finding")
    if [[ -n "${known[$sig]:-}" ]]; then
      seen[${known[$sig]}]=1
    else
      newOnes+=("$finding: $sig")
    fi
  done
  unset known
  line=$(printf '%-16s %12s executions  %3d findings' "$target" "${executions:-?}" "$total")
  ((${#seen[@]})) && line+="; known faults: ${!seen[*]}"
  ((${#newOnes[@]})) && line+="; NEW: ${#newOnes[@]}" && status=1
  summary+=("$line")
  newFindings+=("${newOnes[@]}")
  unset seen
done
echo
printf '%s\n' "${summary[@]}"
if ((${#newFindings[@]})); then
  echo
  echo "New findings (input: failure):"
  printf '  %s\n' "${newFindings[@]}"
fi
exit $status
