#!/usr/bin/env bash
# CUPS as a real IPP Everywhere client of the printer: a private cupsd (its own
# configuration, spool and log folders under a temporary folder, a free loopback port)
# adds the printer with "lpadmin -m everywhere" and prints a PDF to it with lp.
#   cups-peer.sh PRINTER_LAUNCHER SOURCE_DIR
# Checks: the queue is created from the printer's attributes; a PDF printed as-is arrives
# as application/pdf and still holds the page's text (CUPS's pdftopdf filter rewrites PDF
# bytes on the way); a PDF printed with "-o raw" arrives byte for byte (same SHA-256).
set -euo pipefail
launcher=$1
src=$2
. "$src/tests/peer/common.sh"
pdf=$src/tests/peer/data/one-page.pdf

work=$(mktemp -d)
chmod 755 "$work"  # filters run as the lp user
printer_pid=""
cupsd_pid=""
stop() {
  local pid=$1
  [ -n "$pid" ] || return 0
  kill "$pid" 2>/dev/null || true
  wait_for 10 gone "$pid" || kill -9 "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}
cleanup() {
  stop "$cupsd_pid"
  stop "$printer_pid"
  if [ -n "${KEEP_IPP_WORK:-}" ]; then echo "kept $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT

printer_port=$(free_port)
cups_port=$(free_port)
start_printer "$launcher" "$printer_port" "$work"

mkdir -p "$work/etc/ppd" "$work/spool/tmp" "$work/cache" "$work/state" "$work/log"
chmod 755 "$work/etc" "$work/spool" "$work/cache" "$work/state" "$work/log"
chmod 1777 "$work/spool/tmp"
cat >"$work/etc/cups-files.conf" <<CONF
ServerRoot $work/etc
RequestRoot $work/spool
TempDir $work/spool/tmp
CacheDir $work/cache
StateDir $work/state
AccessLog $work/log/access_log
ErrorLog $work/log/error_log
PageLog $work/log/page_log
ServerBin /usr/lib/cups
DataDir /usr/share/cups
SystemGroup root
User lp
Group lp
Sandboxing relaxed
FileDevice No
CONF
cat >"$work/etc/cupsd.conf" <<CONF
Listen 127.0.0.1:$cups_port
LogLevel debug
Browsing No
DefaultShared No
WebInterface No
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
CONF
cupsd -f -c "$work/etc/cupsd.conf" -s "$work/etc/cups-files.conf" >"$work/cupsd.out" 2>&1 &
cupsd_pid=$!
export CUPS_SERVER=127.0.0.1:$cups_port
# lpstat -r exits 0 whether or not the scheduler answers: read what it says.
cupsd_up_or_gone() { lpstat -r 2>/dev/null | grep -qx "scheduler is running" || gone "$cupsd_pid"; }
if ! wait_for 120 cupsd_up_or_gone || gone "$cupsd_pid"; then
  echo "cupsd did not start"; cat "$work/cupsd.out"; tail -20 "$work/log/error_log" 2>/dev/null || true
  exit 1
fi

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
