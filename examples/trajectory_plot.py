#!/usr/bin/python3
"""Plots a joint and a Cartesian trajectory of the rskavi quintic B-spline routines.

Runs the example program trajectory_samples (built with the library), which
samples both trajectories through the same five waypoints, and writes
trajectory.png: positions, velocities and accelerations against time, joint
space on the left, the flange position on the right, the waypoints marked.

    python3 examples/trajectory_plot.py [--samples build/bin/trajectory_samples]
                                        [--output trajectory.png]

Needs matplotlib (Debian: python3-matplotlib); `./dev plot` installs it, builds
and writes docs/images/trajectory.png.
"""
import argparse
import os
import subprocess
import sys
import tempfile

import matplotlib

matplotlib.use("Agg")  # files only, no display
import matplotlib.pyplot as plt  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def read_sections(path):
    """CSV sections of the sample program: {name: [[float, ...], ...]}."""
    sections, current = {}, None
    with open(path) as f:
        for line in f:
            line = line.strip()
            if not line:
                continue
            if line.startswith("# "):
                current = sections.setdefault(line[2:], [])
            else:
                current.append([float(v) for v in line.split(",")])
    return sections


def columns(rows, first, count):
    return [[r[first + i] for r in rows] for i in range(count)]


def plot(sections, output):
    joint, joint_wp = sections["joint"], sections["joint waypoints"]
    cart, cart_wp = sections["cartesian"], sections["cartesian waypoints"]
    fig, axes = plt.subplots(3, 2, figsize=(12, 10), sharex=True)
    rows = [("position", 1), ("velocity", 7), ("acceleration", 13)]
    units_j = ["rad", "rad/s", "rad/s²"]
    units_c = ["m", "m/s", "m/s²"]
    t_j = [r[0] for r in joint]
    t_c = [r[0] for r in cart]
    for row, (name, first) in enumerate(rows):
        ax = axes[row][0]
        for j, values in enumerate(columns(joint, first, 6)):
            line, = ax.plot(t_j, values, label=f"joint {j + 1}", linewidth=1.2)
            if row == 0:
                ax.plot([w[0] for w in joint_wp], [w[1 + j] for w in joint_wp], "o",
                        color=line.get_color(), markersize=5)
        ax.set_ylabel(f"{name} [{units_j[row]}]")
        ax = axes[row][1]
        first_c = 1 + 3 * row
        for c, values in enumerate(columns(cart, first_c, 3)):
            line, = ax.plot(t_c, values, label="xyz"[c], linewidth=1.2)
            if row == 0:
                ax.plot([w[0] for w in cart_wp], [w[1 + c] for w in cart_wp], "o",
                        color=line.get_color(), markersize=5)
        ax.set_ylabel(f"{name} [{units_c[row]}]")
    for ax in axes.flat:
        ax.grid(True, alpha=0.3)
        for w in joint_wp:
            ax.axvline(w[0], color="grey", linewidth=0.6, linestyle=":")
    axes[0][0].set_title("gnuBSpline5InterpLib: joint space")
    axes[0][1].set_title("gnuBSpline5InterpCartesianLib: flange position")
    axes[0][0].legend(loc="upper left", fontsize=8, ncol=3)
    axes[0][1].legend(loc="upper left", fontsize=8)
    axes[2][0].set_xlabel("time [s]")
    axes[2][1].set_xlabel("time [s]")
    fig.suptitle("Quintic B-spline trajectories through five waypoints (dots)")
    fig.tight_layout()
    fig.savefig(output, dpi=90)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--samples", default=os.path.join(ROOT, "build", "bin", "trajectory_samples"),
                        help="the sample program (default: build/bin/trajectory_samples)")
    parser.add_argument("--output", default="trajectory.png", help="picture to write")
    args = parser.parse_args()
    with tempfile.TemporaryDirectory() as tmp:
        csv = os.path.join(tmp, "trajectory.csv")
        # The routines print their solver lines; keep them out of the way.
        done = subprocess.run([args.samples, csv], stdout=subprocess.DEVNULL)
        if done.returncode != 0:
            sys.exit(f"trajectory_plot: {args.samples} failed with {done.returncode}")
        sections = read_sections(csv)
    plot(sections, args.output)
    print(f"wrote {args.output}")


if __name__ == "__main__":
    main()
