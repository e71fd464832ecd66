#!/usr/bin/python3
"""Runs the libFuzzer targets of a fuzz build one after the other.

  run_fuzzers.py --build build-fuzz [--minutes N | --seconds N] [--runs N]
                 [--only fuzz_a,fuzz_b] [--timeout S]

Each target starts from its checked-in seeds (fuzz/corpus/<target>/, read
only) and its working corpus (<build>/fuzz-corpus/<target>/, where libFuzzer
keeps what it finds), runs for the given time (or number of inputs) with leak
detection and a per-input time-out, and writes its log to
<build>/fuzz-logs/<target>.log. A crash, leak, time-out or out-of-memory stops
that target with the input saved under <build>/fuzz-artifacts/<target>/; the
paths are printed and the script exits 1 after the remaining targets ran.

When RSKAVI_RELIABILITY_OUT names a folder, the figures go to fuzz.json in it
(one row per target; rows of targets not run this time are kept from the last
file, so long runs of single targets add up to one table).
"""

import argparse
import datetime
import json
import os
import re
import subprocess
import sys

TARGETS = [
    "fuzz_receive_loop",
    "fuzz_decoders",
    "fuzz_error_info",
    "fuzz_waypoint_file",
    "fuzz_python_readers",
]
# Larger inputs than libFuzzer's default for the byte stream: several frames.
MAX_LEN = {"fuzz_receive_loop": 16384}
FINDING_PREFIXES = ("crash-", "leak-", "timeout-", "oom-")
COLUMNS = ["target", "seconds", "inputs executed", "crashes/leaks/timeouts", "corpus size"]


def count_files(folder):
    if not os.path.isdir(folder):
        return 0
    return sum(1 for name in os.listdir(folder) if os.path.isfile(os.path.join(folder, name)))


def run_target(name, args, source, build):
    binary = os.path.join(build, "fuzz", name)
    corpus = os.path.join(build, "fuzz-corpus", name)
    seeds = os.path.join(source, "fuzz", "corpus", name)
    artifacts = os.path.join(build, "fuzz-artifacts", name) + os.sep
    workdir = os.path.join(build, "fuzz-work", name)
    logs = os.path.join(build, "fuzz-logs")
    for folder in (corpus, artifacts, workdir, logs):
        os.makedirs(folder, exist_ok=True)
    before = set(os.listdir(artifacts))

    cmd = [binary, corpus]
    if os.path.isdir(seeds):
        cmd.append(seeds)
    cmd += [
        "-max_total_time=%d" % args.seconds,
        "-timeout=%d" % args.timeout,
        "-detect_leaks=1",
        "-rss_limit_mb=4096",
        "-print_final_stats=1",
        # The library's diagnostics of bad input would flood the log; the
        # sanitizer reports still reach it.
        "-close_fd_mask=3",
        "-artifact_prefix=" + artifacts,
    ]
    if args.runs:
        cmd.append("-runs=%d" % args.runs)
    if name in MAX_LEN:
        cmd.append("-max_len=%d" % MAX_LEN[name])
    env = dict(os.environ)
    env["RSKAVI_FUZZ_WORKDIR"] = os.path.abspath(workdir)
    env.setdefault("ASAN_OPTIONS", "detect_leaks=1:strict_string_checks=1")
    env.setdefault("UBSAN_OPTIONS", "print_stacktrace=1:halt_on_error=1:suppressions=" +
                   os.path.join(source, "fuzz", "ubsan.supp"))
    log_path = os.path.join(logs, name + ".log")
    print("fuzz: %s for up to %d s%s" % (name, args.seconds,
                                         " or %d inputs" % args.runs if args.runs else ""),
          flush=True)
    with open(log_path, "w") as log:
        started = datetime.datetime.now()
        result = subprocess.run(cmd, stdout=log, stderr=subprocess.STDOUT, env=env)
        elapsed = (datetime.datetime.now() - started).total_seconds()
    with open(log_path, errors="replace") as log:
        text = log.read()

    executed = 0
    match = re.search(r"stat::number_of_executed_units:\s*(\d+)", text)
    if match:
        executed = int(match.group(1))
    else:
        # Without final stats (a finding) the last status line has the count.
        runs = re.findall(r"^#(\d+)\s", text, re.MULTILINE)
        if runs:
            executed = int(runs[-1])
    new = sorted(set(os.listdir(artifacts)) - before)
    findings = [os.path.join(artifacts, f) for f in new if f.startswith(FINDING_PREFIXES)]
    failed = result.returncode != 0 or bool(findings)
    rate = executed / elapsed if elapsed > 0 else 0
    print("fuzz: %s: %d inputs in %.0f s (%.0f/s), corpus %d, %s" % (
        name, executed, elapsed, rate, count_files(corpus),
        "FAILED (exit %d)" % result.returncode if failed else "no findings"), flush=True)
    if failed:
        print("fuzz: log: %s" % log_path)
        for path in findings:
            print("fuzz: input saved: %s" % path)
        tail = text.splitlines()[-40:]
        print("\n".join("  | " + line for line in tail))
        # A harness check that failed says why here (its standard error is closed).
        reason = os.path.join(workdir, "harness-failure.txt")
        if os.path.isfile(reason):
            with open(reason, errors="replace") as f:
                print("fuzz: harness: %s" % f.read().strip())
            os.remove(reason)
    return {
        "target": name,
        "seconds": round(elapsed),
        "inputs": executed,
        "findings": len(findings) if findings else (1 if failed else 0),
        "corpus": count_files(corpus),
        "failed": failed,
    }


def write_figures(results, out_dir, args):
    path = os.path.join(out_dir, "fuzz.json")
    rows = {}
    if os.path.exists(path):
        try:
            with open(path) as f:
                for row in json.load(f).get("rows", []):
                    rows[row[0]] = row
        except (OSError, ValueError):
            rows = {}
    for r in results:
        rows[r["target"]] = [r["target"], str(r["seconds"]), str(r["inputs"]),
                             str(r["findings"]), str(r["corpus"])]
    ordered = [rows[t] for t in TARGETS if t in rows]
    clang = subprocess.run(["clang", "--version"], capture_output=True, text=True).stdout
    document = {
        "section": "Fuzzing",
        "generated": datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%dT%H:%M:%SZ"),
        "columns": COLUMNS,
        "rows": ordered,
        "notes": [
            "libFuzzer with AddressSanitizer and UndefinedBehaviorSanitizer (%s), leak "
            "detection on, %d-s time-out per input." % (
                clang.splitlines()[0] if clang else "clang", args.timeout),
            "Each row is the last run of that target (./dev fuzz --minutes N); "
            "crashes/leaks/timeouts counts the inputs saved by that run.",
            "Seeds: fuzz/corpus/<target>/, frames captured from kavi-sim by "
            "./dev fuzz-seeds; the corpus size is the working corpus after the run.",
        ],
    }
    os.makedirs(out_dir, exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        json.dump(document, f, indent=2)
        f.write("\n")
    print("fuzz: figures written to %s" % path)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", required=True)
    parser.add_argument("--source", default=os.path.dirname(os.path.dirname(
        os.path.abspath(__file__))))
    parser.add_argument("--minutes", type=float, default=1.0)
    parser.add_argument("--seconds", type=int, default=0)
    parser.add_argument("--runs", type=int, default=0)
    parser.add_argument("--only", default="")
    parser.add_argument("--timeout", type=int, default=10)
    args = parser.parse_args()
    if not args.seconds:
        args.seconds = max(1, int(args.minutes * 60))
    build = os.path.abspath(args.build)
    wanted = [t for t in args.only.split(",") if t] or TARGETS
    unknown = [t for t in wanted if t not in TARGETS]
    if unknown:
        print("fuzz: unknown target(s) %s; known: %s" % (", ".join(unknown), ", ".join(TARGETS)))
        return 2
    results = []
    for name in wanted:
        if not os.path.exists(os.path.join(build, "fuzz", name)):
            print("fuzz: %s was not built, skipped" % name)
            continue
        results.append(run_target(name, args, os.path.abspath(args.source), build))
    out_dir = os.environ.get("RSKAVI_RELIABILITY_OUT")
    if out_dir and results:
        write_figures(results, out_dir, args)
    failed = [r["target"] for r in results if r["failed"]]
    if failed:
        print("fuzz: findings in %s" % ", ".join(failed))
        return 1
    if not results:
        print("fuzz: no target was built")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
