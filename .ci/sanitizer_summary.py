#!/usr/bin/env python3
"""Adds one sanitizer run of the test suite to sanitizers.json.

Reads the run's JUnit file (ctest --output-junit, written by ./dev test) for the
tests that passed, failed and were skipped, and counts the sanitizer reports in
the failed tests' output. Used by .ci/run after each sanitized suite.
"""
import argparse
import datetime
import json
import os
import re
import xml.etree.ElementTree as ET

FILE_NAME = "sanitizers.json"
COLUMNS = ["suite", "sanitizers", "labels", "tests passed", "failed", "skipped",
           "sanitizer reports", "seconds", "result"]
# First line of a report of each runtime.
REPORT = re.compile(r"ERROR: AddressSanitizer|ERROR: LeakSanitizer|WARNING: ThreadSanitizer|"
                    r"ThreadSanitizer: |runtime error: ")


def read_junit(path):
    """Returns (passed, failed names, skipped, reports) of a ctest JUnit file."""
    passed, failed, skipped, reports = 0, [], 0, 0
    root = ET.parse(path).getroot()
    for case in root.iter("testcase"):
        out = "".join(e.text or "" for e in case if e.tag in ("system-out", "failure"))
        if case.find("failure") is not None or case.get("status") == "fail":
            failed.append(case.get("name", "?"))
            reports += 1 if REPORT.search(out) else 0
        elif case.find("skipped") is not None or case.get("status") in ("notrun", "disabled"):
            skipped += 1
        else:
            passed += 1
    return passed, failed, skipped, reports


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--out", required=True, help="RSKAVI_RELIABILITY_OUT folder")
    ap.add_argument("--suite", required=True)
    ap.add_argument("--sanitizers", required=True)
    ap.add_argument("--labels", default="")
    ap.add_argument("--build-dir", required=True)
    ap.add_argument("--status", type=int, required=True)
    ap.add_argument("--seconds", type=int, default=0)
    a = ap.parse_args()

    path = os.path.join(a.out, FILE_NAME)
    doc = {"section": "Sanitizer runs of the test suite", "columns": COLUMNS, "rows": [],
           "notes": [
               "A report aborts the test process (ASAN_OPTIONS halt_on_error=1 detect_leaks=1; "
               "UBSan built with -fno-sanitize-recover=undefined; TSAN_OPTIONS halt_on_error=1), "
               "so every report is a failed test.",
               "The Python tests load the sanitized module into /usr/bin/python3 with the "
               "sanitizer's run-time preloaded (LD_PRELOAD); leak checking is off in those "
               "interpreters, which keep memory to their exit.",
               "Left out: label soak (the long soak runs; the short soak-short ones are in), "
               "label packaging (builds outside consumers without sanitizer flags); under "
               "ThreadSanitizer also label slow.",
           ]}
    if os.path.exists(path):
        with open(path, encoding="utf-8") as f:
            doc = json.load(f)
    doc["generated"] = datetime.datetime.now(datetime.timezone.utc).strftime(
        "%Y-%m-%dT%H:%M:%SZ")

    junit = os.path.join(a.build_dir, "ctest-junit.xml")
    if os.path.exists(junit):
        passed, failed, skipped, reports = read_junit(junit)
        result = "clean" if a.status == 0 else "FAILED"
        if failed:
            doc["notes"].append("%s failed: %s" % (a.suite, ", ".join(failed[:20])))
    else:
        # The build failed or ctest did not start: nothing ran.
        passed, failed, skipped, reports = 0, [], 0, 0
        result = "FAILED (no test results; build error?)"
    doc["rows"] = [r for r in doc["rows"] if r[0] != a.suite]
    doc["rows"].append([a.suite, a.sanitizers, a.labels, passed, len(failed), skipped, reports,
                        a.seconds, result])
    os.makedirs(a.out, exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        json.dump(doc, f, indent=1)
        f.write("\n")


if __name__ == "__main__":
    main()
