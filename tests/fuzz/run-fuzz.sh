#!/usr/bin/env bash
# Builds the IPP fuzz target with clang and sanitizers, then fuzzes for a bounded time
# starting from the seed corpus (the seeds stay unchanged; new inputs go to a scratch copy).
#   run-fuzz.sh SOURCE_DIR BUILD_DIR SECONDS
set -euo pipefail
src=$1
build=$2
seconds=${3:-20}
cmake -S "$src/tests/fuzz" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j 2 >"$build.log" 2>&1 || { tail -40 "$build.log"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/corpus"
export TMPDIR=$work
"$build/ipp_fuzz" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 -print_final_stats=1 \
  -artifact_prefix="$build/" "$work/corpus" "$src/tests/fuzz/corpus" 2>"$work/fuzz.log" || {
  tail -60 "$work/fuzz.log"
  exit 1
}
grep -E 'stat::number_of_executed_units|Done' "$work/fuzz.log" | tail -2
