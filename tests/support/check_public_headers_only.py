#!/usr/bin/env python3
"""Checks that sources outside the library proper (the flat interface, the
Python module) reach the library through its public headers alone.

  check_public_headers_only.py --compiler CXX --include DIR... \
      [--forbid-namespace NS]... FILE...

Each FILE is compiled (syntax only, C++17) with nothing but the given include
folders on its path, so an include of an internal header fails; and no FILE
may open one of the library's namespaces NS, which would re-declare the
library's functions instead of taking their public declarations.
"""
import argparse
import re
import subprocess
import sys


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--compiler", required=True)
    parser.add_argument("--include", action="append", default=[])
    parser.add_argument("--forbid-namespace", action="append", default=[])
    parser.add_argument("files", nargs="+")
    args = parser.parse_args()
    includes = [d for d in args.include if d]
    failures = 0
    for path in args.files:
        with open(path) as f:
            text = f.read()
        for ns in args.forbid_namespace:
            if re.search(r"^\s*namespace\s+%s\b" % re.escape(ns), text, re.MULTILINE):
                print("%s: declares names of namespace %s itself" % (path, ns))
                failures += 1
        command = [args.compiler, "-std=c++17", "-fsyntax-only", "-x", "c++", path]
        command += ["-I" + d for d in includes]
        result = subprocess.run(command, capture_output=True, text=True)
        if result.returncode != 0:
            print("%s: does not compile with only %s on the include path:\n%s" %
                  (path, " ".join(includes), result.stderr))
            failures += 1
    print("%d files checked, %d failures" % (len(args.files), failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
