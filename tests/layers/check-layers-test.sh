#!/usr/bin/env bash
# scripts/check-layers on a small planted tree: every kind of wrong include is reported on a
# line of its own, and a tree that keeps the order passes silently.
set -euo pipefail
check=$1
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree/src/high" "$tree/src/mid" "$tree/src/peer" "$tree/src/low/sub" "$tree/src/stray"
printf 'high\nmid peer  # two independent folders\nlow\n' >"$tree/layers.txt"
cat >"$tree/src/mid/a.cpp" <<'CPP'
#include "mid/a.h"
#include <vector>
#include "fmt/format.h"
#include "low/z.h"
#include "high/x.h"
  #  include "peer/y.h"
CPP
printf '#include "high/x.h"\n' >"$tree/src/low/sub/deep.h.in"
printf '#include "low/z.h"\n' >"$tree/src/high/ok.h"

failures=0
expect() {  # expect WANT_STATUS WANT_OUTPUT
  local out status=0
  out=$(cd "$tree" && "$check" --src src --layers layers.txt) || status=$?
  if [ "$status" != "$1" ] || [ "$out" != "$2" ]; then
    printf 'want status %s and:\n%s\ngot status %s and:\n%s\n' "$1" "$2" "$status" "$out"
    failures=$((failures + 1))
  fi
}

expect 1 "layers.txt: folder stray of src has no layer
src/low/sub/deep.h.in:1: folder low may not include folder high
src/mid/a.cpp:5: folder mid may not include folder high
src/mid/a.cpp:6: folder mid may not include folder peer"

rm -r "$tree/src/stray" "$tree/src/low/sub"
sed -i '/high\/x.h\|peer\/y.h/d' "$tree/src/mid/a.cpp"
expect 0 ""
[ "$failures" = 0 ]
