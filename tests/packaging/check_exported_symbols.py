#!/usr/bin/env python3
"""Compares the dynamic symbol table of librskavi with the checked-in list of
its public interface (exported_symbols.txt beside this file).

  check_exported_symbols.py LIBRARY [--list FILE] [--update]

Each defined dynamic symbol (`nm -D --defined-only`) is compared by its raw
name (the list gives the demangled form beside it, after a tab); a symbol
added to or lost from the library fails the check and is printed with a + or
-. After a deliberate change of the interface,
rewrite the list from a fresh build with
  tests/packaging/check_exported_symbols.py build/lib/librskavi.so --update
and review the difference in the commit.
"""
import argparse
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
HEADER = """\
# The dynamic symbol table of librskavi: the facade ServiceInterface, the rs_*
# functions, the trace-log writers and the kinematics routines offered to
# applications; one raw name a line, sorted, with its demangled form after a
# tab. packaging_exported_symbols fails on any addition or loss; after a
# deliberate change of the interface rewrite it with
#   tests/packaging/check_exported_symbols.py build/lib/librskavi.so --update
"""


def exported(library):
    """{raw name: demangled name} of the library's defined dynamic symbols."""
    symbols = {}
    for demangle in (False, True):
        command = ["nm", "-D", "--defined-only"] + (["--demangle"] if demangle else []) + [library]
        out = subprocess.run(command, check=True, capture_output=True, text=True).stdout
        names = [line.split(maxsplit=2)[2] for line in out.splitlines()
                 if len(line.split(maxsplit=2)) == 3]
        if not demangle:
            raw = names
        else:
            symbols = dict(zip(raw, names))
    return symbols


def listed(path):
    with open(path) as f:
        return {line.split("\t")[0].rstrip("\n"): line.rstrip("\n")
                for line in f if line.strip() and not line.startswith("#")}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("library")
    parser.add_argument("--list", default=os.path.join(HERE, "exported_symbols.txt"))
    parser.add_argument("--update", action="store_true")
    args = parser.parse_args()
    actual = exported(args.library)
    if not actual:
        print("no dynamic symbols in %s" % args.library)
        return 1
    if args.update:
        with open(args.list, "w") as f:
            f.write(HEADER)
            for raw in sorted(actual):
                pretty = actual[raw]
                f.write(raw + ("\t" + pretty if pretty != raw else "") + "\n")
        print("%d symbols written to %s" % (len(actual), args.list))
        return 0
    expected = listed(args.list)
    added = sorted(set(actual) - set(expected))
    lost = sorted(set(expected) - set(actual))
    for raw in added:
        print("+ %s  %s" % (raw, actual[raw]))
    for raw in lost:
        print("- " + expected[raw])
    print("%d exported, %d listed: %d added, %d lost" %
          (len(actual), len(expected), len(added), len(lost)))
    return 1 if added or lost else 0


if __name__ == "__main__":
    sys.exit(main())
