#!/usr/bin/env bash
# Builds and runs the benchmark of the signature step of an upgrade:
#   tools/bench/signature_bench.sh [build dir] [ROM KiB] [FLASH KiB] [rounds]
set -euo pipefail
cd "$(dirname "$0")/../.."
dir=${1:-build}
cmake -S . -B "$dir" -G Ninja >/dev/null
cmake --build "$dir" --target signature_bench >/dev/null
"$dir/tools/bench/signature_bench" "${2:-1024}" "${3:-512}" "${4:-20}"
