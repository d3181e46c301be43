#!/usr/bin/env bash
# CUPS as a real IPP Everywhere client of the printer: a private cupsd (its own
# configuration, spool and log folders and its socket under a temporary folder) adds the
# printer with "lpadmin -m everywhere" and prints a PDF to it with lp.
#   cups-peer.sh PRINTER_LAUNCHER SOURCE_DIR
# Checks: the queue is created from the printer's attributes; a PDF printed as-is arrives
# as application/pdf and still holds the page's text (CUPS's pdftopdf filter rewrites PDF
# bytes on the way); a PDF printed with "-o raw" arrives byte for byte (same SHA-256).
set -euo pipefail
launcher=$1
src=$2
. "$src/tests/peer/common.sh"
pdf=$src/tests/peer/data/one-page.pdf

begin_peer_test
start_printer "$launcher" "$work"
start_private_cupsd "$work"

fail() {
  echo "FAIL: $*"
  echo "--- printer log"; tail -20 "$work/printer.err" || true
  echo "--- cupsd error_log"; grep -E '^[EW] |\[Job' "$work/log/error_log" | tail -40 || true
  exit 1
}

lpadmin -p QuiraTest -E -v "ipp://127.0.0.1:$printer_port/ipp/print" -m everywhere || fail "lpadmin -m everywhere"
lp -d QuiraTest "$pdf" >/dev/null || fail "lp"
lp -d QuiraTest -o raw "$pdf" >/dev/null || fail "lp -o raw"

two_jobs_recorded() { [ "$(wc -l <"$work/record/jobs.txt" 2>/dev/null || echo 0)" -ge 2 ]; }
wait_for 300 two_jobs_recorded || fail "two jobs did not reach the processor"

want=$(sha256sum "$pdf" | cut -d' ' -f1)
filtered=$(awk -F'\t' '$4 == "application/pdf" { print $1; exit }' "$work/record/jobs.txt")
[ -n "$filtered" ] || fail "no job arrived as application/pdf: $(cat "$work/record/jobs.txt")"
qpdf --check "$work/record/$filtered.bin" >/dev/null || fail "the filtered job is not a valid PDF"
pdftotext "$work/record/$filtered.bin" - | grep -q "Quira peer test page" || fail "the filtered PDF lost its text"
awk -F'\t' -v w="$want" '$2 == w { found = 1 } END { exit !found }' "$work/record/jobs.txt" ||
  fail "the raw job's SHA-256 differs: $(cat "$work/record/jobs.txt")"
grep -q "one-page.pdf" "$work/record/jobs.txt" || fail "the job title did not come through"

# CUPS sees the jobs finish.
cups_queue_empty() { [ -z "$(lpstat -o QuiraTest 2>/dev/null)" ]; }
wait_for 300 cups_queue_empty || fail "jobs still queued in CUPS: $(lpstat -o QuiraTest)"
echo "cups: lpadmin -m everywhere, lp and lp -o raw reached the printer; raw SHA-256 $want"
