#!/usr/bin/env python3
"""Writes docs/reliability.md from the figures of the last reliability run.

Every producer (sanitizer runs, soak tests, fault matrix, fuzzers) leaves one JSON
file in the folder named by RSKAVI_RELIABILITY_OUT:
  {"section": "...", "generated": "<UTC ISO time>", "columns": [...],
   "rows": [[...], ...], "notes": ["...", ...]}
Each file becomes a section with its table and notes. Files that are missing or
unreadable are listed, not fatal: a partial run still gives a document.

  gen_reliability.py [FOLDER [OUTPUT]]
FOLDER defaults to $RSKAVI_RELIABILITY_OUT, OUTPUT to docs/reliability.md.
"""
import datetime
import json
import os
import platform
import sys

# Loaded by path from the tests as well, so its folder is not always on the path.
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from report_format import cpu_model, md_table, memory_kb  # noqa: E402

# The files the reliability run produces, in the order they are shown.
EXPECTED = [
    ("sanitizers.json", "sanitizer runs of the whole suite (.ci/run)"),
    ("soak.json", "soak and churn tests (ctest -L '^soak$', or the short soak-short ones)"),
    ("fault_matrix.json", "fault matrix against the simulator's fault switches"),
    ("link.json", "reconnection against a stopped, frozen or refusing simulator"),
    ("fuzz.json", "fuzz targets (./dev fuzz)"),
]


def machine():
    """One line describing the machine the generator (and so the run) is on."""
    kb = memory_kb()
    mem = ", %.1f GB memory" % (kb / 1024 / 1024) if kb is not None else ""
    load = ""
    try:
        load = ", load average %.2f %.2f %.2f at generation" % os.getloadavg()
    except OSError:
        pass
    return "%s %s, %s, %d cores%s%s" % (platform.system(), platform.release(), cpu_model(),
                                        os.cpu_count() or 0, mem, load)


def cell(value):
    """A table cell: no line breaks, pipes escaped, floats without noise digits."""
    if isinstance(value, float):
        text = "%.6g" % value
    elif value is None:
        text = ""
    else:
        text = str(value)
    return text.replace("\\", "\\\\").replace("|", "\\|").replace("\r", " ").replace("\n", " ")


def render_section(name, doc):
    """Markdown of one results file, or raises ValueError when its shape is wrong."""
    if not isinstance(doc, dict):
        raise ValueError("not a JSON object")
    columns = doc.get("columns") or []
    rows = doc.get("rows") or []
    notes = doc.get("notes") or []
    if not isinstance(columns, list) or not isinstance(rows, list) or not isinstance(notes, list):
        raise ValueError("columns, rows and notes must be lists")
    if any(not isinstance(r, list) for r in rows):
        raise ValueError("every row must be a list")
    out = ["## %s" % cell(doc.get("section") or name), ""]
    out.append("From `%s`, generated %s." % (name, cell(doc.get("generated") or "(no time given)")))
    out.append("")
    width = max([len(columns)] + [len(r) for r in rows])
    if width:
        heads = [cell(c) for c in columns] + [""] * (width - len(columns))
        out += md_table(heads, "l" * width,
                        [[cell(v) for v in r] + [""] * (width - len(r)) for r in rows])
        out.append("")
    if not rows:
        out += ["(no rows)", ""]
    for n in notes:
        out.append("- " + cell(n))
    if notes:
        out.append("")
    return out


def generate(folder, now=None):
    now = now or datetime.datetime.now(datetime.timezone.utc)
    found = sorted(f for f in os.listdir(folder) if f.endswith(".json")) if folder and \
        os.path.isdir(folder) else []
    order = [f for f, _ in EXPECTED if f in found] + [f for f in found if f not in
                                                      dict(EXPECTED)]
    sections, problems, shown = [], [], []
    for name in order:
        try:
            with open(os.path.join(folder, name), encoding="utf-8") as f:
                sections += render_section(name, json.load(f))
            shown.append(name)
        except (OSError, ValueError, UnicodeDecodeError) as e:
            problems.append("`%s` could not be read: %s" % (name, cell(e)))
    missing = ["`%s` (%s)" % (f, what) for f, what in EXPECTED if f not in found]

    out = ["# Reliability figures", "",
           "Written by `docs/tools/gen_reliability.py` from the results of the last reliability run "
           "(`.ci/run` sets `RSKAVI_RELIABILITY_OUT` and calls it at its end; the long soak "
           "tests are run by hand with `ctest -L '^soak$'`). Do not edit by hand.", "",
           "- When: %s" % now.strftime("%Y-%m-%d %H:%M UTC"),
           "- Machine: %s" % machine(),
           "- What ran: %s" % (", ".join("`%s`" % f for f in shown) or "nothing (no results)"),
           ""]
    if missing:
        out.append("- Missing from this run: " + "; ".join(missing))
    for p in problems:
        out.append("- " + p)
    if missing or problems:
        out.append("")
    return "\n".join(out + sections).rstrip("\n") + "\n"


def main(argv):
    here = os.path.dirname(os.path.abspath(__file__))
    folder = argv[1] if len(argv) > 1 else os.environ.get("RSKAVI_RELIABILITY_OUT", "")
    output = argv[2] if len(argv) > 2 else os.path.join(here, "..", "reliability.md")
    if not folder or not os.path.isdir(folder):
        print("gen_reliability: no results folder %r; writing an empty report" % folder,
              file=sys.stderr)
    text = generate(folder)
    with open(output, "w", encoding="utf-8") as f:
        f.write(text)
    print("gen_reliability: wrote %s" % output)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
