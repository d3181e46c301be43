#!/usr/bin/env bash
# install-printer against a real CUPS: a private cupsd and the loopback printer (the same
# IPP server the print helper runs, with a recording processor).
#   install-printer-peer.sh PROGRAM PRINTER_LAUNCHER SOURCE_DIR
# Checks: the address follows --addr over QUIRA_IPP_ADDR; the queue Quira-Timestamp is made
# by CUPS from the printer's own attributes (IPP Everywhere) and a PDF printed to it reaches
# the printer; a helper that is down, a missing CUPS and a CUPS that does not answer each
# end in one line that says what to run, with exit code 1.
set -euo pipefail
program=$1
launcher=$2
src=$3
pdf=$src/tests/peer/data/one-page.pdf

# shellcheck source=common.sh
. "$src/tests/peer/common.sh"

begin_peer_test

fail() {
  echo "FAIL: $*"
  echo "--- install-printer said"; cat "$work/out" "$work/err" 2>/dev/null || true
  echo "--- cupsd error_log"; grep -E '^[EW] ' "$work/log/error_log" 2>/dev/null | tail -20 || true
  exit 1
}

# Runs the program in an environment of its own; its code, and its output in out and err.
install_printer() {
  local code=0
  env -i HOME="$work/home" PATH="${RUN_PATH:-/usr/sbin:/usr/bin:/sbin:/bin}" CUPS_SERVER="$CUPS_SERVER" \
    ${QUIRA_IPP_ADDR:+QUIRA_IPP_ADDR="$QUIRA_IPP_ADDR"} \
    "$program" install-printer "$@" >"$work/out" 2>"$work/err" || code=$?
  echo "$code"
}

mkdir -p "$work/home"
start_printer "$launcher" "$work"
hold_closed_port "$work"
live=127.0.0.1:$printer_port
down=127.0.0.1:$closed_port
start_private_cupsd "$work"

# The helper is not up at the address QUIRA_IPP_ADDR names.
[ "$(QUIRA_IPP_ADDR=$down install_printer)" = 1 ] || fail "exit code with the helper down"
[ "$(wc -l <"$work/err")" = 1 ] || fail "one line expected"
grep -q "no print helper answers at $down; start it (dezoz-idava serve --addr $down)" "$work/err" ||
  fail "helper-down line"
lpstat -v Quira-Timestamp >/dev/null 2>&1 && fail "a queue was added although the helper is down"

# --addr wins over QUIRA_IPP_ADDR.
[ "$(QUIRA_IPP_ADDR=$down install_printer --addr "$live")" = 0 ] || fail "install-printer --addr"
grep -q "Added the CUPS printer Quira-Timestamp (IPP Everywhere) for the print helper at ipp://$live/ipp/print" \
  "$work/out" || fail "the success line"
lpstat -v Quira-Timestamp | grep -q "ipp://$live/ipp/print" || fail "device URI: $(lpstat -v Quira-Timestamp)"
grep -q '^*Manufacturer: "Quira"' "$work/etc/ppd/Quira-Timestamp.ppd" ||
  fail "the queue was not made from the printer's attributes"
lpstat -p Quira-Timestamp | grep -q enabled || fail "the queue is not enabled: $(lpstat -p Quira-Timestamp)"
lp -d Quira-Timestamp -o raw "$pdf" >/dev/null || fail "lp"
wait_for 300 test -s "$work/record/jobs.txt" || fail "the printed PDF did not reach the printer"

# QUIRA_IPP_ADDR alone is followed; running again keeps one queue.
[ "$(QUIRA_IPP_ADDR=$live install_printer)" = 0 ] || fail "install-printer with QUIRA_IPP_ADDR"
[ "$(lpstat -v | grep -c Quira-Timestamp)" = 1 ] || fail "queues: $(lpstat -v)"

# No CUPS tools on the search path.
[ "$(RUN_PATH=$work/empty install_printer --addr "$live")" = 1 ] || fail "exit code without CUPS"
grep -q "CUPS is not installed (no lpadmin); install CUPS" "$work/err" || fail "no-CUPS line"

# CUPS installed but not answering.
stop_pid "$cupsd_pid"
cupsd_pid=""
[ "$(install_printer --addr "$live")" = 1 ] || fail "exit code with cupsd down"
[ "$(wc -l <"$work/err")" = 1 ] || fail "one line expected with cupsd down"
grep -q "install-printer: lpadmin failed: exit status 1: .*; is CUPS running (lpstat -r)?" "$work/err" ||
  fail "cupsd-down line"
echo "install-printer: IPP Everywhere queue added through a private cupsd and printed to; failures explained"
