#!/usr/bin/env bash
# A long fuzzing campaign (not CI): each named libFuzzer target (default: all) runs under
# AddressSanitizer and UndefinedBehaviorSanitizer for MINUTES minutes or RUNS executions,
# whichever comes first, starting from its committed corpus (tests/fuzz/corpus/<target>/, or the
# hand-made seeds before the first campaign).  Afterwards the corpus is minimised back into
# tests/fuzz/corpus/<target>/ and one line per target goes to build-fuzz-campaign/report.tsv:
# target, executions, executions per second, seconds, crash files.
#
#   tools/fuzz_campaign.sh [--minutes 30] [--runs 10000000] [--jobs 1] [target ...]
#
# It runs at the lowest priority, so it can share the machine with builds.  Crash reproducers
# land in build-fuzz-campaign/artifacts/; a crash does not stop the other targets.
set -euo pipefail
cd "$(dirname "$0")/.."
minutes=30
runs=10000000
jobs=1
targets=()
while [ $# -gt 0 ]; do
  case "$1" in
    --minutes) minutes=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --jobs) jobs=$2; shift 2 ;;
    *) targets+=("${1#fuzz_}"); shift ;;
  esac
done

dir=build-fuzz-campaign
CC=clang CXX=clang++ nice -n 19 tools/build.sh "$dir" -DQUILLON_FUZZ=ON -DQUILLON_WERROR=ON \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo
mkdir -p "$dir/artifacts" "$dir/work"
if [ ${#targets[@]} -eq 0 ]; then
  for t in "$dir"/tests/fuzz/fuzz_*; do [ -x "$t" ] && targets+=("$(basename "$t" | sed 's/^fuzz_//')"); done
fi

report=$dir/report.tsv
[ -f "$report" ] || printf 'target\texecutions\texec_per_sec\tseconds\tcrashes\n' >"$report"

run_one() {
  local name=$1 exe=$dir/tests/fuzz/fuzz_$1
  local corpus=tests/fuzz/corpus/$name seeds=tests/fuzz/seeds/$name work=$dir/work/$name
  local log=$dir/$name.log
  mkdir -p "$work"
  local from=()
  [ -d "$corpus" ] && from+=("$corpus")
  [ -d "$seeds" ] && from+=("$seeds")
  echo "== $name: up to $minutes min or $runs runs (log $log)"
  local start=$SECONDS
  nice -n 19 "$exe" -max_total_time=$((minutes * 60)) -runs="$runs" -print_final_stats=1 \
    -malloc_limit_mb=256 -timeout=25 -artifact_prefix="$dir/artifacts/$name-" \
    "$work" "${from[@]}" >"$log" 2>&1 || true
  local seconds=$((SECONDS - start))
  local execs rate
  execs=$(grep -E '^stat::number_of_executed_units' "$log" | tail -1 | awk '{print $2}')
  rate=$(grep -E '^stat::average_exec_per_sec' "$log" | tail -1 | awk '{print $2}')
  local crashes
  crashes=$(find "$dir/artifacts" -name "$name-*" | wc -l)
  # Minimise: what the work corpus, the old corpus and the seeds cover, in as few files as it takes.
  local merged=$dir/work/$name.merged
  rm -rf "$merged" && mkdir -p "$merged"
  nice -n 19 "$exe" -merge=1 -malloc_limit_mb=256 -timeout=25 "$merged" "$work" "${from[@]}" \
    >>"$log" 2>&1 || true
  if [ -n "$(ls -A "$merged")" ]; then
    rm -rf "$corpus" && mkdir -p "$corpus" && cp "$merged"/* "$corpus"/
  fi
  printf '%s\t%s\t%s\t%s\t%s\n' "$name" "${execs:-?}" "${rate:-?}" "$seconds" "$crashes" >>"$report"
  echo "   $name: ${execs:-?} executions, ${rate:-?}/s, $(ls "$corpus" | wc -l) corpus files, $crashes crash files"
}

export -f run_one
export dir minutes runs report
printf '%s\n' "${targets[@]}" | xargs -P "$jobs" -I{} bash -c 'run_one {}'
column -t -s $'\t' "$report"
