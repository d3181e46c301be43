#!/usr/bin/env bash
# Runs ipptool's shipped get-printer-attributes, ipp-2.0 and ipp-everywhere tests against the
# printer (started here with a recording processor on a free loopback port) with a one-page
# PDF, then the request of Windows' add-printer wizard (data/windows-wizard.test) at IPP/1.1
# and 2.0. Passes when every failing ipptool test is a known, explained one, the wizard's
# attributes all have values, the printer keeps answering, and the PDF reached the processor
# unchanged.
#   ipptool-peer.sh PRINTER_LAUNCHER SOURCE_DIR
set -euo pipefail
launcher=$1
src=$2
. "$src/tests/peer/common.sh"
known=$src/tests/peer/ipptool-known-failures.txt
pdf=$src/tests/peer/data/one-page.pdf

work=$(mktemp -d)
printer_pid=""
cleanup() {
  if [ -n "$printer_pid" ]; then kill "$printer_pid" 2>/dev/null || true; wait "$printer_pid" 2>/dev/null || true; fi
  if [ -n "${KEEP_IPP_WORK:-}" ]; then echo "kept $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT

start_printer "$launcher" "$work"
port=$printer_port

# The test files look for their sample documents beside themselves: give them copies of the PDF.
cp /usr/share/cups/ipptool/*.test "$work/"
for size in a4 letter; do
  cp "$pdf" "$work/document-$size.pdf"
  printf '%%!PS-Adobe-3.0\nshowpage\n' >"$work/document-$size.ps"
done
pdftoppm -jpeg -r 20 -singlefile "$pdf" "$work/color"
pdftoppm -jpeg -gray -r 20 -singlefile "$pdf" "$work/gray"
uri="ipp://127.0.0.1:$port/ipp/print"
status=0
(cd "$work" && timeout 240 ipptool -tI -T 10 -f "$pdf" "$uri" get-printer-attributes.test ipp-2.0.test ipp-everywhere.test) \
  >"$work/ipptool.out" 2>&1 || true

python3 - "$work/ipptool.out" "$known" <<'PY' || status=1
import re, sys
out = open(sys.argv[1], encoding="utf-8", errors="replace").read().splitlines()
known = []
for line in open(sys.argv[2], encoding="utf-8"):
    if line.strip() and not line.startswith("#"):
        f, name, why = line.rstrip("\n").split("\t")
        known.append((f, name, why))
current = None
passed = failed = 0
unexpected, seen = [], set()
for line in out:
    m = re.match(r'^"(.+\.test)":$', line)
    if m:
        current = m.group(1)
        continue
    m = re.match(r"^\s{4}(\S.*?)\s+\[(PASS|FAIL|SKIP)\]$", line)
    if not m:
        continue
    name, result = m.group(1), m.group(2)
    if result == "PASS":
        passed += 1
    elif result == "FAIL":
        failed += 1
        hit = [k for k in known if name.startswith(k[1])]
        if hit:
            seen.add(hit[0][1])
        else:
            unexpected.append(f"{current}: {name}")
print(f"ipptool: {passed} passed, {failed} failed")
for f, name, why in known:
    if name in seen:
        print(f"known failure: {name} — {why}")
for u in unexpected:
    print(f"UNEXPECTED failure: {u}")
if unexpected or passed < 30:
    print("\n".join(out))
    sys.exit(1)
PY

# What Windows' add-printer wizard asks for, at both IPP versions it speaks.
for version in 1.1 2.0; do
  if ! ipptool -t -V "$version" -T 10 "$uri" "$src/tests/peer/data/windows-wizard.test" >"$work/wizard-$version.out" 2>&1; then
    echo "the add-printer wizard's request at IPP/$version:"; cat "$work/wizard-$version.out"; status=1
  fi
done

# The printer still answers, and the PDF arrived intact.
if ! ipptool -q "$uri" get-printer-attributes.test; then echo "printer stopped answering"; status=1; fi
want=$(sha256sum "$pdf" | cut -d' ' -f1)
if ! awk -F'\t' -v w="$want" '$2 == w { found = 1 } END { exit !found }' "$work/record/jobs.txt"; then
  echo "no job carried the PDF unchanged"; cat "$work/record/jobs.txt" || true; status=1
fi
exit $status
