#!/usr/bin/env python3
"""Runs a program against a fresh kavi-sim on a free loopback port.

  run_with_sim.py --sim PATH [--sim-arg ARG]... [--timeout S] -- PROGRAM ARGS...

Every "{port}" in PROGRAM's arguments becomes the simulator's port. The
program runs in the current folder (the repository root, so that the
library finds ./config/). Exits with the program's status; 1 when the
simulator does not report ready within 20 s or the program outruns the
time-out.
"""
import argparse
import re
import subprocess
import sys
import threading


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--sim", required=True)
    parser.add_argument("--sim-arg", action="append", default=[])
    parser.add_argument("--timeout", type=float, default=120.0)
    parser.add_argument("command", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    command = args.command[1:] if args.command[:1] == ["--"] else args.command
    sim = subprocess.Popen([args.sim, "--host", "127.0.0.1", "--port", "0"] + args.sim_arg,
                           stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    port = []
    ready = threading.Event()

    def read_sim():
        for line in sim.stdout:
            m = re.search(r"listening on [\d.]+:(\d+)", line)
            if m and not port:
                port.append(m.group(1))
                ready.set()
        ready.set()  # the simulator ended before it was ready

    reader = threading.Thread(target=read_sim, daemon=True)
    reader.start()
    try:
        if not ready.wait(20.0) or not port:
            print("run_with_sim: kavi-sim did not report ready", file=sys.stderr)
            return 1
        argv = [a.replace("{port}", port[0]) for a in command]
        try:
            return subprocess.run(argv, timeout=args.timeout).returncode
        except subprocess.TimeoutExpired:
            print("run_with_sim: %s ran longer than %.0f s" % (argv[0], args.timeout),
                  file=sys.stderr)
            return 1
    finally:
        sim.terminate()
        try:
            sim.wait(10.0)
        except subprocess.TimeoutExpired:
            sim.kill()
            sim.wait()


if __name__ == "__main__":
    sys.exit(main())
