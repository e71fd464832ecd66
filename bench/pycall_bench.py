#!/usr/bin/python3
"""Per-call cost of a cheap method, get_login_status on a logged-in context:
the libpy3kaviheron module, the same rs_* function through ctypes (what a
Python user would write without the module), and the bare C call
(build/bin/pycall_bench). Goal: the module at least 3 times faster than ctypes.

Usage: /usr/bin/python3 bench/pycall_bench.py [BUILD_DIR] [--json=FILE]   (default: build)
  --json=FILE  also write the figures as JSON (for bench/bench_table.py)
"""
import ctypes
import json
import os
import select
import subprocess
import sys
import tempfile
import timeit

ARGS = [a for a in sys.argv[1:] if not a.startswith("--json=")]
JSON_OUT = next((os.path.abspath(a[len("--json="):]) for a in sys.argv[1:]
                 if a.startswith("--json=")), None)
BUILD = os.path.abspath(ARGS[0] if ARGS else "build")
LIB = os.path.join(BUILD, "lib")
CALLS = 1_000_000
REPEATS = 5


def start_sim(*options):
    """kavi-sim of the build on a free port, with `options`: (process, port)."""
    proc = subprocess.Popen([os.path.join(BUILD, "bin", "kavi-sim"), "--port", "0", *options],
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    ready, _, _ = select.select([proc.stdout], [], [], 20)
    line = proc.stdout.readline().decode() if ready else ""
    if not line.startswith("listening on "):
        proc.kill()
        sys.exit("kavi-sim did not start")
    return proc, int(line.rsplit(":", 1)[1])


def per_call_ns(stmt, scope):
    best = min(timeit.repeat(stmt, globals=scope, number=CALLS, repeat=REPEATS))
    return best / CALLS * 1e9


def bare_c_ns():
    exe = os.path.join(BUILD, "bin", "pycall_bench")
    if not os.path.exists(exe):
        return None
    # The library writes its debug lines to standard output: the figures go
    # to a file of their own.
    result = os.path.abspath("pycall_bench.json")
    subprocess.run([exe, "--benchmark_out=" + result, "--benchmark_out_format=json",
                    "--benchmark_repetitions=3"], capture_output=True, check=True)
    with open(result) as f:
        runs = [b for b in json.load(f)["benchmarks"] if b.get("run_type") == "iteration"]
    return min(b["cpu_time"] for b in runs)


def main():
    # The library's trace log goes to a scratch folder, not the caller's.
    os.chdir(tempfile.mkdtemp(prefix="pycall-bench-"))
    sys.path.insert(0, LIB)
    import libpy3kaviheron as k

    sim, port = start_sim()
    try:
        k.initialize()
        h = k.create_context()
        assert k.login(h, "127.0.0.1", port) == 0

        rs = ctypes.CDLL(os.path.join(LIB, "librskavi.so.1"))
        rs.rs_get_login_status.argtypes = [ctypes.c_uint16, ctypes.POINTER(ctypes.c_bool)]
        rs.rs_get_login_status.restype = ctypes.c_int
        status = ctypes.c_bool()
        byref = ctypes.byref
        assert rs.rs_get_login_status(h, byref(status)) == 0 and status.value

        module_ns = per_call_ns("k.get_login_status(h)", {"k": k, "h": h})
        ctypes_ns = per_call_ns("f(h, byref(status))",
                                {"f": rs.rs_get_login_status, "h": h, "byref": byref,
                                 "status": status})
        k.logout(h)
        k.destory_context(h)
        k.uninitialize()
    finally:
        sim.terminate()
        sim.wait()

    c_ns = bare_c_ns()
    print("get_login_status per call, best of %d x %d calls:" % (REPEATS, CALLS))
    print("  module   %8.1f ns" % module_ns)
    print("  ctypes   %8.1f ns" % ctypes_ns)
    print("  bare C   %8s ns" % ("%.1f" % c_ns if c_ns is not None else "n/a (pycall_bench not built)"))
    ratio = ctypes_ns / module_ns
    print("  ctypes / module = %.2f (goal >= 3)" % ratio)
    if JSON_OUT:
        with open(JSON_OUT, "w") as f:
            json.dump({"calls": CALLS, "repeats": REPEATS, "module_ns": module_ns,
                       "ctypes_ns": ctypes_ns, "bare_c_ns": c_ns}, f, indent=2)


if __name__ == "__main__":
    main()
