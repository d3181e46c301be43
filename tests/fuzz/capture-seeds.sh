#!/usr/bin/env bash
# Refreshes the real-client seeds of the fuzz corpus: runs the ipptool and CUPS peer
# scripts with capture-launcher.py in front of the printer, which writes every distinct
# request they send to tests/fuzz/corpus (ipptool-*.ipp, cups-*.ipp).
#   capture-seeds.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
src=$(cd "$2" && pwd)
wrapper=$(mktemp)
trap 'rm -f "$wrapper"' EXIT
printf '#!/bin/sh\nexec python3 "%s" "%s" "$@"\n' "$src/tests/fuzz/capture-launcher.py" "$build/ipp_test_printer" >"$wrapper"
chmod +x "$wrapper"
export SEED_DIR=$src/tests/fuzz/corpus
SEED_CLIENT=ipptool "$src/tests/peer/ipptool-peer.sh" "$wrapper" "$src" || echo "ipptool peer run reported failures"
SEED_CLIENT=cups "$src/tests/peer/cups-peer.sh" "$wrapper" "$src" || echo "cups peer run reported failures"
ls "$SEED_DIR" | sed 's/-[^-]*$//' | sort | uniq -c
