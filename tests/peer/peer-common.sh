# What the CUPS peer tests share, sourced by them.
#   begin_peer_test        makes the work folder $work; at exit the test's cupsd and printer
#                          end and the folder goes (KEEP_IPP_WORK=1 keeps it)
#   start_test_printer LAUNCHER WORK_DIR PORT
#                          the loopback printer with a recording processor (WORK_DIR/record);
#                          sets printer_pid, waits until it listens
#   start_private_cupsd WORK_DIR
#                          a cupsd of the test's own: configuration, spool, cache, state and
#                          log folders under WORK_DIR, a free loopback port; sets cupsd_pid
#                          and exports CUPS_SERVER for CUPS's client tools; waits until it answers
#   stop_pid PID           ends a process started by the test (TERM, then KILL)
#   free_port              prints a free loopback port

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }

stop_pid() {
  local pid=$1
  [ -n "$pid" ] || return 0
  kill "$pid" 2>/dev/null || true
  for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -9 "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}

begin_peer_test() {
  work=$(mktemp -d)
  printer_pid=""
  cupsd_pid=""
  trap end_peer_test EXIT
}

end_peer_test() {
  stop_pid "$cupsd_pid"
  stop_pid "$printer_pid"
  if [ -n "${KEEP_IPP_WORK:-}" ]; then echo "kept $work"; else rm -rf "$work"; fi
}

start_test_printer() {
  local launcher=$1 work=$2 port=$3
  "$launcher" --addr "127.0.0.1:$port" --spool "$work/printer-spool" --record "$work/record" \
    >"$work/printer.out" 2>"$work/printer.err" &
  printer_pid=$!
  for _ in $(seq 100); do grep -q ready "$work/printer.out" 2>/dev/null && return 0; sleep 0.1; done
  echo "printer did not start"
  cat "$work/printer.err"
  return 1
}

start_private_cupsd() {
  local work=$1 port
  port=$(free_port)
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
Listen 127.0.0.1:$port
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
  export CUPS_SERVER=127.0.0.1:$port
  for _ in $(seq 100); do lpstat -r >/dev/null 2>&1 && return 0; sleep 0.1; done
  echo "private cupsd did not answer on $CUPS_SERVER"
  cat "$work/cupsd.out"
  return 1
}
