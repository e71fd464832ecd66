#!/bin/sh
# Runs a program against kavi-sim on a free loopback port:
#   run_with_sim.sh <kavi-sim> <program>   (the program gets host and port)
# The simulator is stopped afterwards; the program's status is the result.
sim=$1
program=$2
port=$(/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
log=$(mktemp)
"$sim" --host 127.0.0.1 --port "$port" >"$log" 2>&1 &
sim_pid=$!
trap 'kill "$sim_pid" 2>/dev/null; wait "$sim_pid" 2>/dev/null; rm -f "$log"' EXIT
ready=0
for _ in $(seq 1 100); do
  if grep -q "listening on" "$log"; then ready=1; break; fi
  kill -0 "$sim_pid" 2>/dev/null || break
  sleep 0.1
done
if [ "$ready" -ne 1 ]; then
  cat "$log"
  echo "run_with_sim: kavi-sim did not start" >&2
  exit 1
fi
timeout 90 "$program" 127.0.0.1 "$port"
