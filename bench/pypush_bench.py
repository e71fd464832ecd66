#!/usr/bin/python3
"""Pushes into Python through the rskavi package: kavi-sim pushes waypoints
at 1 kHz while the main thread runs blocking joint moves; a reader thread
iterates robot.stream(). Figures: pushes delivered to Python per second,
the reader thread's CPU time per push (Python-side: the wait in the
extension, the record and its named tuples, the loop), samples dropped by
the bounded queue, and gaps in the pushes' sequence numbers.
Goal: no push lost (no drop, no gap) at 1 kHz during blocking moves.

Usage: /usr/bin/python3 bench/pypush_bench.py [BUILD_DIR] [--json=FILE] [--seconds=S]
"""
import json
import os
import sys
import tempfile
import threading
import time

ARGS = [a for a in sys.argv[1:] if not a.startswith("--")]
OPTS = dict(a[2:].split("=", 1) for a in sys.argv[1:] if a.startswith("--") and "=" in a)
BUILD = os.path.abspath(ARGS[0] if ARGS else "build")
JSON_OUT = os.path.abspath(OPTS["json"]) if "json" in OPTS else None
SECONDS = float(OPTS.get("seconds", "10"))
RATE_HZ = 1000
sys.path.insert(0, os.path.join(BUILD, "lib"))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pycall_bench import start_sim  # noqa: E402  (same BUILD_DIR argument)


def main():
    # The library's trace log goes to a scratch folder, not the caller's.
    os.chdir(tempfile.mkdtemp(prefix="pypush-bench-"))
    import rskavi

    proc, port = start_sim("--push-hz", str(RATE_HZ))
    try:
        with rskavi.Robot("127.0.0.1", port) as robot:
            robot.startup()
            robot.set_joint_limits(speed=(1.0,) * 6, acceleration=(3.0,) * 6)
            seqs = []
            cpu = [0.0]
            with robot.stream(["waypoint"], timeout=5.0) as stream:
                def read():
                    start = time.thread_time()
                    for s in stream:
                        seqs.append(s.seq)
                    cpu[0] = time.thread_time() - start

                reader = threading.Thread(target=read)
                reader.start()
                poses = [(0.8, -0.3, 1.0, 0.3, 1.2, -0.6), (-0.8, 0.3, 0.4, -0.3, 0.6, 0.6)]
                t0 = time.monotonic()
                moves = 0
                while time.monotonic() - t0 < SECONDS:
                    robot.move_joint(poses[moves % 2])  # blocking, on the main thread
                    moves += 1
                elapsed = time.monotonic() - t0
            reader.join(10)
            stats = robot.stream_stats()
    finally:
        proc.terminate()
        proc.wait(10)
    gaps = sum(b - a - 1 for a, b in zip(seqs, seqs[1:]) if b != a + 1)
    fig = {
        "rate_hz": RATE_HZ,
        "seconds": round(elapsed, 2),
        "moves": moves,
        "delivered": len(seqs),
        "delivered_per_s": len(seqs) / elapsed,
        "python_cpu_us_per_push": cpu[0] / max(len(seqs), 1) * 1e6,
        "dropped": stats["dropped"],
        "seq_gaps": gaps,
        "received": stats["received"][1],
    }
    print("rskavi stream, waypoints pushed at %d Hz during %d blocking moves (%.1f s):"
          % (RATE_HZ, moves, elapsed))
    print("  delivered %d (%.0f per s), Python CPU %.2f us per push, dropped %d, gaps %d"
          % (fig["delivered"], fig["delivered_per_s"], fig["python_cpu_us_per_push"],
             fig["dropped"], gaps))
    if JSON_OUT:
        with open(JSON_OUT, "w") as f:
            json.dump(fig, f, indent=2)
    return 0


if __name__ == "__main__":
    sys.exit(main())
