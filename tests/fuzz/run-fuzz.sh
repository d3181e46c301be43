#!/usr/bin/env bash
# Builds the IPP fuzz targets with clang and sanitizers, then fuzzes each for a bounded time
# starting from the seed corpus (the seeds stay unchanged; new inputs go to a scratch copy),
# and prints each target's executions, speed and coverage.
#   run-fuzz.sh SOURCE_DIR BUILD_DIR SECONDS_PER_TARGET [TARGET...]
# The targets are ipp_decode_fuzz (the decoder alone), ipp_fuzz (decoding, spooling and
# dispatch) and http_fuzz (the HTTP request path on a listening printer, seeded from
# http-corpus); all three by default.
set -euo pipefail
src=$1
build=$2
seconds=${3:-20}
shift $(( $# < 3 ? $# : 3 ))
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(ipp_decode_fuzz ipp_fuzz http_fuzz)
launcher=()
if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
cmake -S "$src/tests/fuzz" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  "${launcher[@]}" >/dev/null
cmake --build "$build" -j 2 >"$build.log" 2>&1 || { tail -40 "$build.log"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export TMPDIR=$work
for target in "${targets[@]}"; do
  mkdir "$work/$target"
  seeds=$src/tests/fuzz/corpus
  [ "$target" = http_fuzz ] && seeds=$src/tests/fuzz/http-corpus
  "$build/$target" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 -print_final_stats=1 \
    -artifact_prefix="$build/$target-" "$work/$target" "$seeds" 2>"$work/$target.log" || {
    tail -60 "$work/$target.log"
    exit 1
  }
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/$target.log")
  speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$work/$target.log")
  cov=$(grep -oE 'cov: [0-9]+ ft: [0-9]+' "$work/$target.log" | tail -1)
  echo "$target: $runs runs in ${seconds}s, $speed/s, $cov, corpus $(ls "$work/$target" | wc -l) new inputs"
done
