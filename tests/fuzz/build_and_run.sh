#!/usr/bin/env bash
# Builds the editor's fuzz target with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) and runs it for a bounded time from a copy of
# the checked-in seed corpus, so the corpus in the tree does not grow.
#   tests/fuzz/build_and_run.sh [seconds]      (default 60)
# FUZZ_BUILD_DIR picks the build directory (default build-fuzz).
set -euo pipefail

seconds=${1:-60}
root=$(cd "$(dirname "$0")/../.." && pwd)
out=${FUZZ_BUILD_DIR:-$root/build-fuzz}
mkdir -p "$out"
cd "$root"

sources=()
while IFS= read -r file; do sources+=("$file"); done < <(
    find core input screen userfile -name '*.cpp' ! -path core/main.cpp | sort)
sources+=(system/files.cpp system/switchchar.cpp tools/callerfile.cpp tests/support/*.cpp
          tests/harness/scratch_dir.cpp
          tests/fuzz/fuzz_editor.cpp)

clang++ -std=c++17 -g -O1 -Wall -Wextra -Werror \
    -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
    -fno-omit-frame-pointer -I"$root" "${sources[@]}" -o "$out/fuzz_editor"

corpus=$(mktemp -d /tmp/sysop-fuzz-corpus.XXXXXX)
trap 'rm -rf "$corpus"' EXIT
cp tests/fuzz/corpus/* "$corpus"/

# The fuzzer's running log is long; keep it in a file and show its end.
log=$out/fuzz.log
if ! "$out/fuzz_editor" -max_total_time="$seconds" -timeout=5 -rss_limit_mb=2048 \
    -max_len=8192 -print_final_stats=1 -artifact_prefix="$out/" "$corpus" >"$log" 2>&1; then
    tail -n 80 "$log"
    echo "fuzzer found a fault; its input is in $out/ (log: $log)" >&2
    exit 1
fi
grep -E '^(Done|stat::)' "$log"
