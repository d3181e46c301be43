#!/usr/bin/env bash
# CUPS printing to the real print helper: a private cupsd adds `dezoz-idava serve` as an IPP
# Everywhere queue and prints a PDF to it with lp; the helper stamps it against the sandbox.
#   serve-cups-peer.sh DEZOZ_IDAVA SANDBOX SOURCE_DIR
# Checks: the certificate, the copy and the receipt land in the output folder, the receipt's
# digest is the one of the bytes the helper received, and the job ends completed both in
# the helper (Get-Jobs) and in CUPS.
set -euo pipefail
bin=$1
sandbox=$2
src=$3
. "$src/tests/peer/common.sh"
pdf=$src/tests/peer/data/one-page.pdf

begin_peer_test
sandbox_pid=""
serve_pid=""
trap 'stop_pid "$serve_pid"; stop_pid "$sandbox_pid"; end_peer_test' EXIT

fail() {
  echo "FAIL: $*"
  echo "--- helper log"; cat "$work"/programdata/Quira/logs/helper-*.log 2>/dev/null | tail -30 || true
  echo "--- helper stderr"; tail -20 "$work/serve.err" || true
  echo "--- cupsd error_log"; grep -E '^[EW] |\[Job' "$work/log/error_log" | tail -40 || true
  # Which formats the queue lpadmin made from the helper's answer can take (a queue without
  # the PDF line cannot convert a PDF).
  echo "--- queue filters"; grep -h 'cupsFilter' "$work"/etc/ppd/*.ppd 2>/dev/null || echo "(no queue PPD)"
  exit 1
}

# The user's folders live in the work folder; no desktop, so no balloons or Save As dialog.
export HOME="$work/home" ProgramData="$work/programdata" TMPDIR="$work/tmp"
export XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache-user"
export QUIRA_PENDING_DIR="$work/pending" QUIRA_FALLBACK_DIR="$work/drop"
export QUIRA_NO_NOTIFY=1 QUIRA_PROMPT_FOR_FILENAME=0
mkdir -p "$HOME/.quira" "$ProgramData" "$TMPDIR" && chmod 700 "$HOME/.quira"

"$sandbox" -port 0 >"$work/sandbox.out" 2>"$work/sandbox.err" &
sandbox_pid=$!
sandbox_up() { [ -s "$work/sandbox.out" ] || gone "$sandbox_pid"; }
wait_for 120 sandbox_up && [ -s "$work/sandbox.out" ] || fail "the sandbox did not start: $(cat "$work/sandbox.err")"
url=$(head -n 1 "$work/sandbox.out")
export QUIRA_ZAPIER_BASE="$url" QUIRA_API_BASE="$url" QUIRA_EXPLORER_BASE="$url"
printf '%s\n' "rArezu-peer-0123456789abcdef" >"$HOME/.quira/rarezu-token"

out=$work/results
serve_up() { curl -sf -o /dev/null "http://$addr/" || gone "$serve_pid"; }
# The helper on a free port. Another test may take the port between its choice and the
# start: when something answers there already, or the helper ends, another port is tried.
start_serve() {
  local attempt
  for attempt in 1 2 3 4 5; do
    addr=127.0.0.1:$(free_port)
    curl -s -m 10 -o /dev/null "http://$addr/" && continue
    "$bin" serve --addr "$addr" --out-dir "$out" >"$work/serve.out" 2>"$work/serve.err" &
    serve_pid=$!
    wait_for 120 serve_up || return 1
    gone "$serve_pid" || return 0
    wait "$serve_pid" 2>/dev/null || true
  done
  return 1
}
start_serve || fail "serve did not start"

start_private_cupsd "$work"
lpadmin -p Quira -E -v "ipp://$addr/ipp/print" -m everywhere || fail "lpadmin -m everywhere"
lp -d Quira -t "Peer minutes" "$pdf" >/dev/null || fail "lp"

certificate_written() { compgen -G "$out/*-quira-timestamp-*.pdf" >/dev/null; }
wait_for 300 certificate_written || fail "no certificate in $out: $(ls "$out" 2>&1)"
cert=$(compgen -G "$out/*-quira-timestamp-*.pdf" | head -n 1)
receipt=$(compgen -G "$out/*.quira.json" | head -n 1)
[ -n "$receipt" ] || fail "no receipt beside the certificate"
qpdf --check "$cert" >/dev/null || fail "the certificate is not a valid PDF"
copy=$(find "$out" -name '*.pdf' ! -name '*-quira-timestamp-*' | head -n 1)
[ -f "$copy" ] || fail "no copy of the document beside the certificate: $(ls "$out")"
want=$(sha256sum "$copy" | cut -d' ' -f1)
grep -q "\"$want\"" "$receipt" || fail "the receipt does not carry the copy's SHA-256 $want: $(cat "$receipt")"
pdftotext "$copy" - | grep -q "Quira peer test page" || fail "the copy lost the page's text"

# The helper reports the job completed; CUPS's queue empties and lists it as completed.
cat >"$work/completed.test" <<'TEST'
{
  OPERATION Get-Jobs
  GROUP operation-attributes-tag
  ATTR charset attributes-charset utf-8
  ATTR naturalLanguage attributes-natural-language en
  ATTR uri printer-uri $uri
  ATTR keyword which-jobs completed
  ATTR keyword requested-attributes job-id,job-state
  STATUS successful-ok
  EXPECT job-state OF-TYPE enum WITH-ALL-VALUES 9
}
TEST
ipptool -q "ipp://$addr/ipp/print" "$work/completed.test" || fail "the helper does not list the job as completed"
cups_done() { [ -z "$(lpstat -o Quira 2>/dev/null)" ] && lpstat -W completed -o Quira | grep -q Quira; }
wait_for 300 cups_done || fail "CUPS did not see the job complete: $(lpstat -W all -o Quira)"
echo "serve + cups: lp reached the helper, stamped $(basename "$cert"), job completed on both sides"
