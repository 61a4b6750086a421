#!/usr/bin/env bash
# Builds the editor's fuzz target (the CMake option SYSOP_FUZZ: clang,
# libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer) in a build
# directory of its own and runs it for a bounded time from a copy of the
# checked-in seed corpus, so the corpus in the tree does not grow.
#   tests/fuzz/build_and_run.sh [seconds]      (default 60)
# FUZZ_BUILD_DIR picks the build directory (default build-fuzz).
set -euo pipefail

seconds=${1:-60}
root=$(cd "$(dirname "$0")/../.." && pwd)
out=${FUZZ_BUILD_DIR:-$root/build-fuzz}
mkdir -p "$out"
cd "$root"

# A directory left by the old hand-written build holds a bare binary and no
# cache; a cache made with another compiler cannot be switched to clang.
if [ -f "$out/CMakeCache.txt" ] && ! grep -q '^CMAKE_CXX_COMPILER:.*clang' "$out/CMakeCache.txt"; then
    echo "$out was configured with another compiler; remove it or set FUZZ_BUILD_DIR" >&2
    exit 1
fi
buildlog=$out/build.log
if ! { cmake -S "$root" -B "$out" -DCMAKE_CXX_COMPILER=clang++ -DSYSOP_FUZZ=ON &&
       cmake --build "$out" -j "$(nproc)" --target fuzz_editor; } >"$buildlog" 2>&1; then
    tail -n 40 "$buildlog"
    echo "fuzz target did not build (log: $buildlog)" >&2
    exit 1
fi
fuzzer=$out/tests/fuzz/fuzz_editor

corpus=$(mktemp -d /tmp/sysop-fuzz-corpus.XXXXXX)
trap 'rm -rf "$corpus"' EXIT
cp tests/fuzz/corpus/* "$corpus"/

# The fuzzer's running log is long; keep it in a file and show its end.
log=$out/fuzz.log
if ! "$fuzzer" -max_total_time="$seconds" -timeout=5 -rss_limit_mb=2048 \
    -max_len=8192 -print_final_stats=1 -artifact_prefix="$out/" "$corpus" >"$log" 2>&1; then
    tail -n 80 "$log"
    echo "fuzzer found a fault; its input is in $out/ (log: $log)" >&2
    exit 1
fi
grep -E '^(Done|stat::)' "$log"
