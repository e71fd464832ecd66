#!/usr/bin/env python3
"""The demo recorded and replayed: kavi_demo runs against kavi-sim with
RSKAVI_RECORD set; Debian's tshark must read the recording as it is and count
exactly the frames kavi-sim reports it received and sent; then kavi-sim
--replay plays the recording to a second run of the demo, which must get the
same result code at every step, with no request missing from the recording.

  record_replay_demo.py SIM DEMO WORKDIR

Run from the repository root (the demo reads ./config/). Exits 0 on success,
77 when tshark is not installed (./dev test installs it), 1 on failure.
"""
import os
import re
import shutil
import signal
import subprocess
import sys
import threading

STEP = re.compile(r"^(ok|FAIL)\s+(.+?)\s+\d+\.\d+ s\s+(\d+) ")


def start_sim(sim, *args):
    proc = subprocess.Popen([sim, "--host", "127.0.0.1", "--port", "0", *args],
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    line = proc.stdout.readline()
    m = re.search(r"listening on [\d.]+:(\d+)", line)
    if not m:
        proc.kill()
        raise RuntimeError("kavi-sim did not start: %r %s" % (line, proc.stderr.read()))
    # Standard error is read all along, so that the simulator never blocks on it.
    err = []
    threading.Thread(target=lambda: err.extend(proc.stderr), daemon=True).start()
    return proc, int(m.group(1)), err


def stop_sim(proc):
    proc.send_signal(signal.SIGINT)
    out, _ = proc.communicate(timeout=20)
    return out


def run_demo(demo, port, env=None):
    done = subprocess.run([demo, "127.0.0.1", str(port)], capture_output=True, text=True,
                          timeout=150, env=env)
    steps = [(m.group(2), int(m.group(3))) for m in map(STEP.match, done.stdout.splitlines()) if m]
    return done.returncode, steps, done.stdout


def main():
    sim, demo, workdir = sys.argv[1:4]
    if shutil.which("tshark") is None:
        print("tshark is not installed: skipped")
        return 77
    os.makedirs(workdir, exist_ok=True)
    recording = os.path.join(workdir, "demo.pcapng")
    if os.path.exists(recording):
        os.remove(recording)

    proc, port, _ = start_sim(sim)
    try:
        rc, recorded, transcript = run_demo(demo, port, dict(os.environ, RSKAVI_RECORD=recording))
    finally:
        sim_out = stop_sim(proc)
    m = re.search(r"stopped \((\d+) frames in, (\d+) out\)", sim_out)
    if rc != 0 or not recorded or not m:
        print("recording run failed (%d):\n%s\n%s" % (rc, transcript, sim_out))
        return 1
    frames = int(m.group(1)) + int(m.group(2))

    listed = subprocess.run(["tshark", "-r", recording, "-T", "fields", "-e", "frame.number"],
                            capture_output=True, text=True, timeout=120)
    packets = len(listed.stdout.split())
    if listed.returncode != 0 or packets != frames:
        print("tshark read %d packets (status %d), kavi-sim counted %d frames\n%s" %
              (packets, listed.returncode, frames, listed.stderr))
        return 1
    print("recording: %d frames, read by tshark" % packets)

    proc, port, errors = start_sim(sim, "--replay", recording)
    try:
        rc, replayed, transcript = run_demo(demo, port)
    finally:
        stop_sim(proc)
    missing = [line for line in errors if "not in the recording" in line]
    if replayed != recorded or missing:
        print("replay differs:\n recorded %s\n replayed %s\n%s%s" %
              (recorded, replayed, transcript, "".join(missing)))
        return 1
    print("replay: the same %d result codes" % len(replayed))
    return 0


if __name__ == "__main__":
    sys.exit(main())
