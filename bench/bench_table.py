#!/usr/bin/python3
"""Runs every benchmark of the build one after another and prints one table:
kinematics against KDL, the request round trip against the raw responder and
the raw echo, push CPU and system calls against a read-only client, the
Python call costs, pushes into Python through the rskavi package, the
trajectory interpolation, how the cost grows with the number of arms (one
process, N connections to `kavi-sim --arms N`) and the 1-kHz CAN-bus
streaming loop, each goal with its ratio.

Usage: /usr/bin/python3 bench/bench_table.py [BUILD_DIR] [--json=FILE]
  BUILD_DIR    the build folder (default: build)
  --json=FILE  also write every figure, the machine and the goals as JSON
               (docs/tools/gen_performance.py turns it into docs/performance.md)

A program that is not built is reported as missing; its rows say n/a.
"""
import datetime
import json
import os
import platform
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SCRATCH = tempfile.mkdtemp(prefix="rskavi-bench-")

# Figure cells and the machine's description, shared with the docs generators.
sys.path.insert(0, os.path.join(ROOT, "docs", "tools"))
from report_format import cpu_model, fmt, memory_kb, ratio, round_trip_ratios  # noqa: E402


def machine():
    mem_kb = memory_kb() or 0
    return {"cpu": cpu_model(), "cpus": os.cpu_count(), "memory_gib": round(mem_kb / 2**20, 1),
            "kernel": platform.release(), "hostname": platform.node()}


def load():
    try:
        return [round(x, 2) for x in os.getloadavg()]
    except OSError:
        return None


def run(cmd, log):
    """Runs one benchmark program in a scratch folder (the library writes its
    trace log relative to the working folder); its console output goes to the
    log."""
    start = time.monotonic()
    log.write("\n== %s\n" % " ".join(cmd))
    log.flush()
    proc = subprocess.run(cmd, stdout=log, stderr=subprocess.STDOUT, cwd=SCRATCH)
    return proc.returncode, time.monotonic() - start


def measure(needed, cmd, out, log):
    """Runs one benchmark when `needed` (its program or module) is built;
    the seconds it took, or None when it is not built, failed, or left no
    `out` file."""
    if not os.path.exists(needed):
        return None
    rc, seconds = run(cmd, log)
    return seconds if rc == 0 and os.path.exists(out) else None


def summary(out, seconds):
    """The figures a program wrote as plain JSON, with its run time."""
    if seconds is None:
        return None
    with open(out) as f:
        fig = json.load(f)
    fig["seconds"] = seconds
    return fig


def google_json(path):
    """Per-benchmark cpu and real time of a Google Benchmark JSON file, in its
    own unit, taking the median aggregate when there are repetitions."""
    with open(path) as f:
        data = json.load(f)
    out = {}
    for b in data.get("benchmarks", []):
        name = b.get("run_name", b["name"])
        if b.get("run_type") == "aggregate":
            if b.get("aggregate_name") == "median":
                out[name] = b
        elif name not in out:
            out[name] = b
    return data.get("context", {}), out


def ns(entry, key="cpu_time"):
    scale = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}[entry.get("time_unit", "ns")]
    return entry[key] * scale


def kinematics(build, tmp, log):
    exe = os.path.join(build, "bin", "kinematics_bench")
    out = os.path.join(tmp, "kinematics.json")
    seconds = measure(exe, [exe, "--benchmark_out=" + out, "--benchmark_out_format=json",
                            "--benchmark_repetitions=3", "--benchmark_report_aggregates_only=true"],
                      out, log)
    if seconds is None:
        return None
    context, b = google_json(out)
    fig = {name: ns(entry) for name, entry in b.items()}
    fig["seconds"] = seconds
    for key in ("robotIk_success_pct", "KDL_LMA_near_seed_success_pct",
                "KDL_LMA_zero_seed_success_pct"):
        if key in context:
            fig[key] = float(context[key])
    return fig


def control(build, tmp, log):
    exe = os.path.join(build, "bin", "control_bench")
    out = os.path.join(tmp, "control.json")
    return summary(out, measure(exe, [exe, "--summary_out=" + out], out, log))


def interpolation(build, tmp, log):
    exe = os.path.join(build, "bin", "interpolation_bench")
    out = os.path.join(tmp, "interpolation.json")
    seconds = measure(exe, [exe, "--benchmark_out=" + out, "--benchmark_out_format=json"], out, log)
    if seconds is None:
        return None
    _, b = google_json(out)
    fig = {name: ns(entry) / 1e3 for name, entry in b.items() if "_BigO" not in name
           and "_RMS" not in name}
    fig["seconds"] = seconds
    return fig


def pycall(build, tmp, log):
    out = os.path.join(tmp, "pycall.json")
    return summary(out, measure(os.path.join(build, "lib", "libpy3kaviheron.so"),
                                ["/usr/bin/python3", os.path.join(ROOT, "bench", "pycall_bench.py"),
                                 build, "--json=" + out], out, log))


def pypush(build, tmp, log):
    out = os.path.join(tmp, "pypush.json")
    return summary(out, measure(os.path.join(build, "lib", "rskavi", "_ext.so"),
                                ["/usr/bin/python3", os.path.join(ROOT, "bench", "pypush_bench.py"),
                                 build, "--json=" + out], out, log))


def scaling(build, tmp, log):
    exe = os.path.join(build, "bin", "scaling_bench")
    out = os.path.join(tmp, "scaling.json")
    return summary(out, measure(exe, [exe, os.path.join(build, "bin", "kavi-sim"),
                                      "--summary_out=" + out], out, log))


def stream(build, tmp, log):
    exe = os.path.join(build, "bin", "scaling_bench")
    out = os.path.join(tmp, "stream.json")
    return summary(out, measure(exe, [exe, os.path.join(build, "bin", "kavi-sim"), "--stream",
                                      "--summary_out=" + out], out, log))


def scaling_point(r, arms, rate):
    """The scaling figures of N arms at one push rate, or {}."""
    for p in (r.get("scaling") or {}).get("points", []):
        if p["arms"] == arms and p["rate"] == rate and p.get("ok"):
            return p
    return {}


def goals(r):
    """Each goal: what, measured ratio, limit, direction, met."""
    k = r.get("kinematics") or {}
    c = r.get("control") or {}
    p = r.get("pycall") or {}
    pp = r.get("pypush") or {}
    one_200, all_200 = scaling_point(r, 1, 200), scaling_point(r, 32, 200)
    one_1k, all_1k = scaling_point(r, 1, 1000), scaling_point(r, 32, 1000)
    eight_1k = scaling_point(r, 8, 1000)
    one_over_raw, one_tail = round_trip_ratios(c.get("round_trip", {}), "one-cpu")
    push = {e["rate"]: e for e in c.get("push", [])}
    kHz = push.get(1000, {})
    rows = [
        ("robotFk at least 6x faster than KDL's recursive FK",
         ratio(k.get("FK/KDL_recursive"), k.get("FK/robotFk")), 6.0, ">="),
        ("robotIk at least 200x faster than KDL LMA from a near seed",
         ratio(k.get("IK/KDL_LMA_near_seed"), k.get("IK/robotIk")), 200.0, ">="),
        ("robotIk solves 100 % of reachable targets (forward error)",
         k.get("robotIk_success_pct"), 100.0, ">="),
        ("Round trip on one CPU: library p50 at most 1.5x the raw echo p50",
         one_over_raw, 1.5, "<="),
        ("Round trip on one CPU: library p99 at most 3x its own p50",
         one_tail, 3.0, "<="),
        ("Push CPU per frame at 1 kHz at most 1.3x the read-only client",
         ratio(kHz.get("library_cpu_us"), kHz.get("read_only_cpu_us")), 1.3, "<="),
        ("Python module call at least 3x cheaper than the same call through ctypes",
         ratio(p.get("ctypes_ns"), p.get("module_ns")), 3.0, ">="),
        ("rskavi stream at 1 kHz during blocking moves: pushes lost (dropped + gaps)",
         None if not pp else pp.get("dropped", 0) + pp.get("seq_gaps", 0), 0.0, "<="),
        ("Library CPU per push, 32 arms / 1 arm, at 200 Hz",
         ratio(all_200.get("lib_cpu_us_per_push"), one_200.get("lib_cpu_us_per_push")), 1.25, "<="),
        ("Library CPU per push, 32 arms / 1 arm, at 1 kHz",
         ratio(all_1k.get("lib_cpu_us_per_push"), one_1k.get("lib_cpu_us_per_push")), 1.25, "<="),
        ("Pushes lost at 32 arms x 200 Hz", all_200.get("lost"), 0.0, "<="),
        ("Pushes lost at 8 arms x 1 kHz", eight_1k.get("lost"), 0.0, "<="),
        ("Quiet arm's round trip p99 at 32 x 200 Hz / at 1 arm",
         ratio(all_200.get("rtt_p99_us"), one_200.get("rtt_p99_us")), 3.0, "<="),
        ("kavi-sim CPU for 32 arms pushing at 200 Hz, in cores",
         all_200.get("sim_cpu_cores"), 1.0, "<="),
    ]
    out = []
    for what, value, limit, sense in rows:
        met = None
        if value is not None:
            met = value >= limit if sense == ">=" else value <= limit
        out.append({"goal": what, "value": value, "limit": limit, "sense": sense, "met": met})
    return out


def table(r):
    """The one table, as lines of text."""
    lines = []
    add = lines.append
    m = r["machine"]
    add("rskavi benchmarks, %s UTC" % r["date"])
    add("machine: %s, %s CPUs, %s GiB, kernel %s; load before %s, after %s" %
        (m["cpu"], m["cpus"], m["memory_gib"], m["kernel"], r["load_before"], r["load_after"]))
    k = r.get("kinematics")
    add("")
    add("Kinematics (model 0, CPU ns per call, median of 3)")
    if k:
        add("  %-34s %10s %10s %8s" % ("", "ours", "KDL", "KDL/ours"))
        for what, ours, kdl in (("FK (robotFk, quaternion incl.)", "FK/robotFk", "FK/KDL_recursive"),
                                ("FK kernel (ComputeFkLib)", "FK/ComputeFkLib", "FK/KDL_recursive"),
                                ("IK vs LMA near seed", "IK/robotIk", "IK/KDL_LMA_near_seed"),
                                ("IK vs LMA zero seed", "IK/robotIk", "IK/KDL_LMA_zero_seed")):
            add("  %-34s %10s %10s %7sx" % (what, fmt(k.get(ours)), fmt(k.get(kdl)),
                                           fmt(ratio(k.get(kdl), k.get(ours)))))
        add("  IK solved (forward error <= 1e-6): robotIk %s %%, LMA near %s %%, LMA zero %s %%" %
            (fmt(k.get("robotIk_success_pct"), "%.2f"),
             fmt(k.get("KDL_LMA_near_seed_success_pct"), "%.2f"),
             fmt(k.get("KDL_LMA_zero_seed_success_pct"), "%.2f")))
    else:
        add("  n/a (kinematics_bench not built: needs KDL and Eigen)")
    c = r.get("control")
    add("")
    add("Request round trip (GetRobotCurrentState), us")
    if c:
        rt = c.get("round_trip", {})
        add("  %-26s %-24s %-24s" % ("", "one CPU  p50 / p99", "across CPUs  p50 / p99"))
        for what, label in (("library-raw", "library, raw responder"),
                            ("library-sim", "library, kavi-sim"),
                            ("raw-echo", "raw echo (floor)")):
            cells = []
            for place in ("one-cpu", "across-cpus"):
                e = rt.get("%s/%s" % (what, place))
                cells.append("%s / %s" % (fmt(e and e["p50_us"]), fmt(e and e["p99_us"]))
                             if e else "n/a")
            add("  %-26s %-24s %-24s" % (label, cells[0], cells[1]))
        for place, label in (("one-cpu", "one CPU"), ("across-cpus", "across CPUs")):
            over_raw, tail = round_trip_ratios(rt, place)
            add("  %s: library / raw echo p50 %sx, library p99 / p50 %sx" %
                (label, fmt(over_raw, "%.2f"), fmt(tail, "%.2f")))
        add("")
        add("Pushes (joint status, 6 records), receiving thread per frame")
        add("  %-6s %-22s %-22s %s" % ("rate", "library CPU us, calls", "read-only CPU us, calls",
                                       "CPU ratio"))
        for e in c.get("push", []):
            add("  %-6s %-22s %-22s %sx" % (
                e["rate"], "%s, %s" % (fmt(e["library_cpu_us"], "%.2f"),
                                       fmt(e["library_syscalls"], "%.2f")),
                "%s, %s" % (fmt(e["read_only_cpu_us"], "%.2f"),
                            fmt(e["read_only_syscalls"], "%.2f")),
                fmt(ratio(e["library_cpu_us"], e["read_only_cpu_us"]), "%.2f")))
    else:
        add("  n/a (control_bench not built)")
    p = r.get("pycall")
    add("")
    add("Python call (get_login_status on a logged-in context), ns per call")
    if p:
        add("  module %s, ctypes %s, bare C %s; ctypes / module %sx" %
            (fmt(p.get("module_ns")), fmt(p.get("ctypes_ns")), fmt(p.get("bare_c_ns")),
             fmt(ratio(p.get("ctypes_ns"), p.get("module_ns")), "%.2f")))
    else:
        add("  n/a (Python module not built)")
    pp = r.get("pypush")
    add("")
    add("Pushes into Python (rskavi stream, waypoints at 1 kHz during blocking moves)")
    if pp:
        add("  delivered %s per s over %s s, Python CPU %s us per push, dropped %s, gaps %s" %
            (fmt(pp.get("delivered_per_s")), fmt(pp.get("seconds"), "%.1f"),
             fmt(pp.get("python_cpu_us_per_push"), "%.2f"), pp.get("dropped"), pp.get("seq_gaps")))
    else:
        add("  n/a (rskavi package not built)")
    i = r.get("interpolation")
    add("")
    add("Trajectory interpolation (quintic B-spline), CPU us")
    if i:
        add("  %-8s %12s %14s %14s %10s" % ("points", "routine", "banded solve", "dense LU solve",
                                          "dense/band"))
        for n in (10, 100, 1000):
            band = i.get("BM_BandedSolve/%d" % n)
            dense = i.get("BM_EigenDenseSolve/%d" % n)
            add("  %-8d %12s %14s %14s %9sx" % (n, fmt(i.get("BM_Routine/%d" % n)), fmt(band, "%.2f"),
                                               fmt(dense, "%.2f"), fmt(ratio(dense, band))))
    else:
        add("  n/a (interpolation_bench not built: needs Eigen)")
    sc = r.get("scaling")
    add("")
    add("Many arms: one process, N connections to kavi-sim --arms N, joint-status pushes")
    if sc:
        add("  %-5s %-6s %9s %5s %10s %18s %18s %11s" % (
            "arms", "rate", "pushes", "lost", "CPU us/push", "latency p50/p99 us",
            "quiet RTT p50/p99", "sim %/arm"))
        for p in sc.get("points", []):
            add("  %-5d %-6d %9d %5d %10s %18s %18s %11s" % (
                p["arms"], p["rate"], p["pushes"], p["lost"], fmt(p["lib_cpu_us_per_push"], "%.2f"),
                "%s / %s" % (fmt(p["latency_p50_us"]), fmt(p["latency_p99_us"])),
                "%s / %s" % (fmt(p["rtt_p50_us"]), fmt(p["rtt_p99_us"])),
                fmt(p["sim_cpu_per_arm_pct"], "%.2f")))
    else:
        add("  n/a (scaling_bench not built)")
    st = r.get("stream")
    add("")
    add("CAN-bus streaming loop, one position every 1 ms, pushed position read back at 1 kHz")
    if st:
        for run in st.get("runs", []):
            add("  %s, %s: %s periods, %s missed, %s rejected; command-to-feedback p50 %s, "
                "p99 %s, max %s us; library CPU %s %% of a core" % (
                    "in step with the controller" if run["synced"] else "free-running",
                    "SCHED_FIFO" if run["realtime"] else "normal scheduling",
                    run["periods"], run["missed"], run["rejected"], fmt(run["latency_p50_us"]),
                    fmt(run["latency_p99_us"]), fmt(run["latency_max_us"]),
                    fmt(run["cpu_pct"], "%.1f")))
    else:
        add("  n/a (scaling_bench not built)")
    add("")
    add("Goals")
    for g in r["goals"]:
        verdict = {True: "met", False: "MISSED", None: "n/a"}[g["met"]]
        add("  %-74s %8s (%s %g) %s" % (g["goal"], fmt(g["value"], "%.2f"), g["sense"], g["limit"],
                                        verdict))
    return lines


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--json=")]
    json_out = next((a[len("--json="):] for a in sys.argv[1:] if a.startswith("--json=")), None)
    build = os.path.abspath(args[0] if args else "build")
    tmp = SCRATCH
    log_path = os.path.join(build, "bench", "bench.log")
    os.makedirs(os.path.dirname(log_path), exist_ok=True)
    r = {"date": datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M"),
         "machine": machine(), "load_before": load()}
    with open(log_path, "w") as log:
        for name, step in (("kinematics", kinematics), ("control", control),
                           ("interpolation", interpolation), ("pycall", pycall),
                           ("pypush", pypush), ("scaling", scaling), ("stream", stream)):
            print("bench: running %s ..." % name, flush=True)
            r[name] = step(build, tmp, log)
    r["load_after"] = load()
    r["goals"] = goals(r)
    print("\n".join(table(r)))
    print("\n(console output of every program: %s)" % log_path)
    if json_out:
        with open(json_out, "w") as f:
            json.dump(r, f, indent=2)
    return 0


if __name__ == "__main__":
    sys.exit(main())
