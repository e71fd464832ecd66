"""Small pieces shared by the tools that print or write benchmark and
reliability figures: number cells, ratios, Markdown table lines and the
machine's CPU and memory."""


def fmt(v, spec="%.1f"):
    """A figure as text; "n/a" for a missing or negative (not measured) one."""
    return "n/a" if v is None or (isinstance(v, (int, float)) and v < 0) else spec % v


def ratio(a, b):
    """a / b, or None when either is missing or not positive."""
    return a / b if a is not None and b not in (None, 0) and a >= 0 and b > 0 else None


def round_trip_ratios(rt, place):
    """For the round trips measured at `place` ("one-cpu" or "across-cpus"):
    the library's p50 over the raw echo's p50, and the library's p99 over its
    own p50 (either None when not measured)."""
    lib = rt.get("library-raw/" + place, {})
    raw = rt.get("raw-echo/" + place, {})
    return (ratio(lib.get("p50_us"), raw.get("p50_us")),
            ratio(lib.get("p99_us"), lib.get("p50_us")))


def md_row(cells):
    """One Markdown table line of ready-made cell texts."""
    return "| " + " | ".join(cells) + " |"


def md_table(heads, align, rows):
    """A Markdown table as lines: `align` has one letter a column, "l" for
    left and "r" for right; `rows` are lists of cell texts."""
    rule = "|" + "".join("---:|" if a == "r" else "---|" for a in align)
    return [md_row(heads), rule] + [md_row(r) for r in rows]


def cpu_model():
    """The CPU's model name from /proc/cpuinfo, or "unknown CPU"."""
    try:
        with open("/proc/cpuinfo", encoding="utf-8") as f:
            for line in f:
                if line.startswith("model name"):
                    return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return "unknown CPU"


def memory_kb():
    """Total memory in kB from /proc/meminfo, or None."""
    try:
        with open("/proc/meminfo", encoding="utf-8") as f:
            return int(f.readline().split()[1])
    except (OSError, ValueError, IndexError):
        return None
