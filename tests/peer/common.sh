# Shared by the peer test scripts (sourced): free ports, the printer launcher, and waits that
# follow progress with a generous bound, so a loaded machine is slow but never fails a test.

# A loopback port that was free a moment ago.
free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }

# hold_closed_port WORK_FOLDER: a loopback port (in closed_port) that refuses every
# connection while the test runs: a socket is bound to it and never listens, and as it
# allows no address reuse, no other process can take the port meanwhile (its pid in
# closed_port_pid; the holder ends with the test).
hold_closed_port() {
  python3 -c 'import signal, socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1], flush=True); signal.pause()' \
    >"$1/closed_port" &
  closed_port_pid=$!
  wait_for 60 test -s "$1/closed_port" || return 1
  closed_port=$(cat "$1/closed_port")
}

# wait_for SECONDS COMMAND...: runs COMMAND every tenth of a second until it succeeds; fails
# once SECONDS have passed without success.
wait_for() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.1
  done
}

# gone PID: the process has ended.
gone() { ! kill -0 "$1" 2>/dev/null; }
# printer_up_or_gone WORK_FOLDER: the launcher has said it listens, or has ended.
printer_up_or_gone() { grep -q ready "$1/printer.out" 2>/dev/null || gone "$printer_pid"; }

# start_printer LAUNCHER WORK_FOLDER: starts the printer launcher with a recording processor
# on a free loopback port (in printer_port) in the background (its pid in printer_pid) and
# waits until it says it listens. Another test may take the port between its choice and
# the start; the launcher then ends, and another port is tried. Fails with its error output
# when it ends every time or stays silent.
start_printer() {
  local launcher=$1 work=$2 attempt
  for attempt in 1 2 3 4 5; do
    printer_port=$(free_port)
    "$launcher" --addr "127.0.0.1:$printer_port" --spool "$work/printer-spool" --record "$work/record" \
      >"$work/printer.out" 2>"$work/printer.err" &
    printer_pid=$!
    wait_for 120 printer_up_or_gone "$work" || break
    grep -q ready "$work/printer.out" && return 0
    wait "$printer_pid" 2>/dev/null || true
  done
  echo "printer did not start"
  cat "$work/printer.err"
  return 1
}

# stop_pid PID: ends a process started by the test (TERM, then KILL).
stop_pid() {
  local pid=$1
  [ -n "$pid" ] || return 0
  kill "$pid" 2>/dev/null || true
  wait_for 10 gone "$pid" || kill -9 "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}

# begin_peer_test: makes the work folder $work; at exit the test's cupsd and printer end and
# the folder goes (KEEP_IPP_WORK=1 keeps it).
begin_peer_test() {
  work=$(mktemp -d)
  printer_pid=""
  cupsd_pid=""
  closed_port_pid=""
  trap end_peer_test EXIT
}
end_peer_test() {
  stop_pid "$cupsd_pid"
  stop_pid "$printer_pid"
  stop_pid "$closed_port_pid"
  if [ -n "${KEEP_IPP_WORK:-}" ]; then echo "kept $work"; else rm -rf "$work"; fi
}

# start_private_cupsd WORK_FOLDER: a cupsd of the test's own (configuration, spool, cache,
# state and log folders under WORK_FOLDER); sets cupsd_pid, exports CUPS_SERVER for CUPS's
# client tools and waits until the scheduler answers.
# It listens on a socket in WORK_FOLDER, never on a port: a cupsd whose port another
# process took meanwhile keeps running without a listener, and the client tools then talk
# to whichever scheduler holds that port (a parallel test's), adding queues there.
start_private_cupsd() {
  local work=$1
  chmod 755 "$work"  # filters run as the lp user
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
Listen $work/cups.sock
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
  export CUPS_SERVER=$work/cups.sock
  if ! wait_for 120 cupsd_up_or_gone || gone "$cupsd_pid"; then
    echo "private cupsd did not answer on $CUPS_SERVER"
    cat "$work/cupsd.out"
    tail -20 "$work/log/error_log" 2>/dev/null || true
    return 1
  fi
}
# lpstat -r exits 0 whether or not the scheduler answers: read what it says.
cupsd_up_or_gone() { lpstat -r 2>/dev/null | grep -qx "scheduler is running" || gone "$cupsd_pid"; }
