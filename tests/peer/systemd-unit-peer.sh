#!/usr/bin/env bash
# The shipped systemd user unit, read by systemd's own checker and then run as systemd
# would run it: its command and variables in a home folder of the test's own.
#   systemd-unit-peer.sh PROGRAM SOURCE_DIR
# Checks: `systemd-analyze verify --user` accepts the unit with the program where the unit
# expects it; the helper it starts makes the unit's drop folder and logs no error.
set -euo pipefail
program=$(realpath "$1")
src=$2
unit=$src/platform/linux/dezoz-idava-helper.service

# shellcheck source=common.sh
. "$src/tests/peer/common.sh"

begin_peer_test
helper_pid=""
trap 'stop_pid "$helper_pid"; end_peer_test' EXIT

fail() {
  echo "FAIL: $*"
  cat "$work/verify.out" "$work/helper.err" 2>/dev/null || true
  exit 1
}

home=$work/home
mkdir -p "$home/.config/systemd/user" "$home/.local/bin" "$work/run" "$work/programdata"
chmod 700 "$work/run"
install -m644 "$unit" "$home/.config/systemd/user/"
ln -s "$program" "$home/.local/bin/dezoz-idava"

HOME=$home XDG_RUNTIME_DIR=$work/run systemd-analyze verify --user \
  "$home/.config/systemd/user/dezoz-idava-helper.service" >"$work/verify.out" 2>&1 ||
  fail "systemd-analyze verify refused the unit"
[ ! -s "$work/verify.out" ] || fail "systemd-analyze verify had remarks"

# The unit's variables and command, with %h as systemd expands it.
drop=$(sed -n 's/^Environment="QUIRA_FALLBACK_DIR=\(.*\)"$/\1/p' "$unit")
drop=${drop//%h/$home}
exec_start=$(sed -n 's/^ExecStart=//p' "$unit")
exec_start=${exec_start//%h/$home}
[ -n "$drop" ] && [ -n "$exec_start" ] || fail "the unit has no drop folder or command"
[ ! -e "$drop" ] || fail "the drop folder exists before the helper starts"

# The printer is left out: the test must not need the unit's fixed port.
env -i HOME="$home" PATH=/usr/bin:/bin ProgramData="$work/programdata" TMPDIR="$work" \
  QUIRA_FALLBACK_DIR="$drop" QUIRA_NO_NOTIFY=1 $exec_start --no-ipp >"$work/helper.out" 2>"$work/helper.err" &
helper_pid=$!
wait_for 60 test -d "$drop" || fail "the helper did not make the drop folder $drop"
helper_logged() { grep -rqs --include='helper-*.log' "$1" "$work"; }
wait_for 60 helper_logged "watch: polling" || fail "the watcher did not start"
if helper_logged ERROR; then fail "the helper logged an error"; fi
echo "PASS: the systemd user unit verifies and its helper makes the drop folder"
