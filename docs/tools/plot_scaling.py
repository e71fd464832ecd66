#!/usr/bin/python3
"""Draws docs/images/scaling.png from the figures of one benchmark run: the
library's CPU per push, the push latency (p50 and p99) and kavi-sim's CPU
against the number of arms, at each push rate.

Usage: /usr/bin/python3 docs/tools/plot_scaling.py RESULTS_JSON OUTPUT_PNG

RESULTS_JSON is build/bench/results.json of `./dev bench` (its "scaling"
part); `./dev bench --docs` draws the picture with the page. Needs matplotlib
(Debian: python3-matplotlib).
"""
import json
import sys

import matplotlib

matplotlib.use("Agg")  # files only, no display
import matplotlib.pyplot as plt  # noqa: E402

RATE_COLOURS = {200: "#1f77b4", 1000: "#d62728"}


def series(points, rate, key):
    got = [(p["arms"], p[key]) for p in points if p["rate"] == rate and p.get("ok") and p[key] >= 0]
    return [a for a, _ in got], [v for _, v in got]


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    with open(sys.argv[1]) as f:
        results = json.load(f)
    scaling = results.get("scaling")
    if not scaling:
        sys.exit("plot_scaling: no scaling figures in %s" % sys.argv[1])
    points = scaling["points"]
    rates = sorted({p["rate"] for p in points})
    fig, axes = plt.subplots(1, 3, figsize=(13, 4.2))
    panels = (
        ("Library CPU per push", "µs", [("lib_cpu_us_per_push", "-", "")], False),
        ("Push latency, send to callback", "µs (log scale)",
         [("latency_p50_us", "-", " p50"), ("latency_p99_us", "--", " p99")], True),
        ("kavi-sim CPU, all arms", "cores", [("sim_cpu_cores", "-", "")], False),
    )
    for ax, (title, unit, lines, log_y) in zip(axes, panels):
        for rate in rates:
            for key, style, suffix in lines:
                x, y = series(points, rate, key)
                ax.plot(x, y, style, marker="o", color=RATE_COLOURS.get(rate),
                        label="%d Hz%s" % (rate, suffix))
        if ax is not axes[2]:
            # Doublings of N evenly spaced; the simulator's CPU on a linear
            # axis, where growth in proportion to N is a straight line.
            ax.set_xscale("log", base=2)
        ticks = [1, 2, 4, 8, 16, 32] if ax is not axes[2] else [1, 8, 16, 24, 32]
        ax.set_xticks(ticks)
        ax.set_xticklabels([str(t) for t in ticks])
        ax.set_xlabel("arms (connections)")
        ax.set_ylabel(unit)
        ax.set_title(title)
        if log_y:
            ax.set_yscale("log")
        else:
            ax.set_ylim(bottom=0)
        ax.grid(True, alpha=0.3)
        ax.legend(fontsize=8)
    load = results.get("load_before") or []
    fig.suptitle("rskavi with N arms of one kavi-sim cell, %s UTC (load before: %s)" %
                 (results.get("date", "?"), ", ".join(str(x) for x in load) or "n/a"), fontsize=10)
    fig.tight_layout()
    fig.savefig(sys.argv[2], dpi=100)
    return 0


if __name__ == "__main__":
    sys.exit(main())
