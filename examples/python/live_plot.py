#!/usr/bin/python3
"""Plots the six joint angles live, from the controller's pushes, while the
arm moves through a few poses (rskavi package, matplotlib).

    PYTHONPATH=build/lib /usr/bin/python3 examples/python/live_plot.py --port 8899
    ... --output docs/images/live_plot.png   # no window: one still picture at the end

Start a controller first (or kavi-sim: build/bin/kavi-sim --port 8899 --push-hz 500).
"""
import argparse
import sys
from typing import List

import rskavi

POSES = [
    (0.0, -0.3, 1.2, 0.0, 1.2, 0.0),
    (0.8, 0.2, 0.6, -0.5, 0.9, 1.0),
    (-0.6, -0.1, 1.0, 0.4, 1.4, -0.8),
    (0.0, 0.0, 0.0, 0.0, 0.0, 0.0),
]


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--port", type=int, default=8899)
    parser.add_argument("--output", help="write a PNG at the end instead of showing a window")
    args = parser.parse_args()

    import matplotlib  # type: ignore[import]
    if args.output:
        matplotlib.use("Agg")  # no display needed
    import matplotlib.pyplot as plt  # type: ignore[import]

    times: List[float] = []
    angles: List[List[float]] = [[] for _ in range(6)]
    fig, ax = plt.subplots(figsize=(9, 4.5))
    lines = [ax.plot([], [], label="q%d" % (j + 1))[0] for j in range(6)]
    ax.set_xlabel("time [s]")
    ax.set_ylabel("joint angle [rad]")
    ax.set_title("Joint angles pushed by the controller during the moves")
    ax.legend(loc="upper right", ncol=6, fontsize="small")
    ax.grid(True, alpha=0.3)

    def redraw() -> None:
        for j, line in enumerate(lines):
            line.set_data(times, angles[j])
        ax.relim()
        ax.autoscale_view()

    try:
        with rskavi.Robot(args.host, args.port) as robot:
            robot.startup()
            robot.set_joint_limits(speed=(1.0,) * 6, acceleration=(3.0,) * 6)
            with robot.stream(["waypoint"]) as stream:
                t0 = None
                for pose in POSES:
                    motion = robot.move_joint(pose, wait=False)
                    assert motion is not None
                    while not motion.done():
                        for s in stream.take(512, 0.05):
                            if isinstance(s, rskavi.WaypointSample):
                                t0 = s.t if t0 is None else t0
                                times.append(s.t - t0)
                                for j in range(6):
                                    angles[j].append(s.joints[j])
                        if not args.output:
                            redraw()
                            plt.pause(0.03)
                    motion.wait()
                print("%d samples, %d dropped" % (len(times), stream.dropped))
    except rskavi.RobotError as e:
        print("robot error:", e, file=sys.stderr)
        return 1
    redraw()
    if args.output:
        fig.savefig(args.output, dpi=100, bbox_inches="tight")
    else:
        plt.show()
    return 0


if __name__ == "__main__":
    sys.exit(main())
