# Shared by the peer test scripts (sourced): free ports, the printer launcher, and waits that
# follow progress with a generous bound, so a loaded machine is slow but never fails a test.

# A loopback port that was free a moment ago.
free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }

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

# start_printer LAUNCHER PORT WORK_FOLDER: starts the printer launcher with a recording
# processor in the background (its pid in printer_pid) and waits until it says it listens;
# fails with its error output when it ends or stays silent.
start_printer() {
  local launcher=$1 port=$2 work=$3
  "$launcher" --addr "127.0.0.1:$port" --spool "$work/printer-spool" --record "$work/record" \
    >"$work/printer.out" 2>"$work/printer.err" &
  printer_pid=$!
  if ! wait_for 120 printer_up_or_gone "$work" || ! grep -q ready "$work/printer.out"; then
    echo "printer did not start"
    cat "$work/printer.err"
    return 1
  fi
}
