#!/usr/bin/env bash
# Line coverage of each fuzz target over its committed corpus (tests/fuzz/corpus/<target>/, or
# its seeds before the first campaign), with clang's source-based coverage, counted over the
# files the target is there to test.  Prints a table and writes build-fuzz-coverage/coverage.tsv:
# target, corpus files, lines covered, lines, percent, files.
#
#   tools/fuzz_coverage.sh [target ...]
set -euo pipefail
cd "$(dirname "$0")/.."
dir=build-fuzz-coverage
CC=clang CXX=clang++ nice -n 10 tools/build.sh "$dir" -DQUILLON_FUZZ=ON -DQUILLON_FUZZ_COVERAGE=ON \
  -DQUILLON_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >"$dir.log" 2>&1 || { tail -20 "$dir.log"; exit 1; }

# What each target reads outside bytes through.
declare -A covers=(
  [assemble_device_frames]="reception/frame_reassembler.cpp device/frame_codec.cpp"
  [dtc_database]="content/dtc_database.cpp"
  [http_head]="upgrade/http_parse.cpp"
  [http_request]="upgrade/http_client.cpp"
  [image_decoders]="graphics/bmp_decoder.cpp graphics/jpeg_decoder.cpp graphics/png_decoder.cpp graphics/read_stream.cpp"
  [ini_file]="platform/ini_file.cpp"
  [language_loader]="i18n/language_loader.cpp platform/ini_file.cpp"
  [manual_folder]="content/manual_library.cpp"
  [offer_split]="upgrade/update_server.cpp"
  [parse_url]="upgrade/http_parse.cpp"
  [process_print_chunk]="reception/print_text.cpp"
  [signature]="upgrade/minisign.cpp upgrade/firmware_signature.cpp"
  [upload_recorder]="reception/upload_recorder.cpp device/frame_codec.cpp"
  [validate_frame]="device/frame_codec.cpp"
  [cli_arguments]="cli/cli_main.cpp cli/session.cpp"
  [cli_json]="cli/output.cpp cli/cmd_devices.cpp cli/cmd_check.cpp cli/cmd_dtc.cpp"
)

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for t in "$dir"/tests/fuzz/fuzz_*; do [ -x "$t" ] && targets+=("$(basename "$t" | sed 's/^fuzz_//')"); done
fi
out=$dir/coverage.tsv
printf 'target\tcorpus_files\tlines_covered\tlines\tpercent\tfiles\n' >"$out"
for name in "${targets[@]}"; do
  exe=$dir/tests/fuzz/fuzz_$name
  corpus=tests/fuzz/corpus/$name
  [ -d "$corpus" ] || corpus=tests/fuzz/seeds/$name
  [ -d "$corpus" ] || { echo "$name: no corpus" >&2; continue; }
  files=()
  for f in ${covers[$name]:-}; do [ -f "$f" ] && files+=("$f"); done
  [ ${#files[@]} -gt 0 ] || { echo "$name: no files listed to cover" >&2; continue; }
  rm -f "$dir/$name".prof*
  # -runs=0 runs every corpus file once and stops.
  LLVM_PROFILE_FILE="$dir/$name.profraw" "$exe" -runs=0 -malloc_limit_mb=256 "$corpus" \
    >"$dir/$name.coverage.log" 2>&1 || true
  llvm-profdata merge -sparse "$dir/$name.profraw" -o "$dir/$name.profdata"
  # The coverage mapping names each file as the compiler was given it: through ccache's base_dir
  # relative to the build folder ("<build>/../cli/output.cpp"), and for an object that ccache
  # compiled in another worktree, under that worktree.  So llvm-cov's own file filter, which
  # compares names as they are, finds nothing and counts every file; the files are picked here
  # by their path in the repository instead.
  summary=$(llvm-cov export -summary-only -instr-profile="$dir/$name.profdata" "$exe" |
    python3 -c '
import json, os, sys
mapped = [(os.path.normpath(f["filename"]), f["summary"]["lines"])
          for f in json.load(sys.stdin)["data"][0]["files"]]
covered = total = 0
for rel in sys.argv[1:]:
    here = os.path.join(os.getcwd(), rel)
    found = [lines for path, lines in mapped if path == here]
    found = found or [lines for path, lines in mapped if path.endswith("/" + rel)]
    if len(found) != 1:
        sys.exit(f"{rel}: {len(found)} files of this name in the coverage mapping")
    covered += found[0]["covered"]
    total += found[0]["count"]
print(covered, total)' "${files[@]}") || { echo "$name: coverage not measured" >&2; continue; }
  read -r covered total <<<"$summary"
  percent=$(python3 -c "print(f'{100 * $covered / max($total, 1):.1f}')")
  printf '%s\t%s\t%s\t%s\t%s\t%s\n' "$name" "$(ls "$corpus" | wc -l)" "$covered" "$total" \
    "$percent" "${covers[$name]}" >>"$out"
done
column -t -s $'\t' "$out"
