#!/usr/bin/env python3
"""Runs Doxygen over the public headers with docs/Doxyfile.

  api_reference.py SOURCE_DIR OUTPUT_DIR           HTML reference in OUTPUT_DIR/api/
  api_reference.py SOURCE_DIR OUTPUT_DIR --check   the same, silent when there is no warning

Every warning (an undocumented public declaration, a comment naming a parameter
that does not exist, a function whose parameters are documented only in part)
is printed and makes the exit status non-zero in both forms.
"""
import os
import shutil
import subprocess
import sys


def main(argv):
    args = [a for a in argv[1:] if not a.startswith("--")]
    check = "--check" in argv[1:]
    if len(args) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    source, output = (os.path.abspath(a) for a in args)
    doxygen = shutil.which("doxygen")
    if doxygen is None:
        print("api_reference: doxygen not found (apt-get install doxygen, or ./dev setup)",
              file=sys.stderr)
        return 1
    os.makedirs(output, exist_ok=True)
    with open(os.path.join(source, "docs", "Doxyfile"), encoding="utf-8") as f:
        config = f.read()
    # A later assignment wins.
    config += "\nOUTPUT_DIRECTORY = \"%s\"\n" % output
    run = subprocess.run([doxygen, "-"], input=config, cwd=source, text=True,
                         stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    warnings = [line for line in run.stderr.splitlines() if line.strip()]
    for line in warnings:
        print(line, file=sys.stderr)
    if run.returncode != 0 or warnings:
        print("api_reference: %d warning line(s), doxygen exit %d"
              % (len(warnings), run.returncode), file=sys.stderr)
        return 1
    if not check:
        print("api_reference: %s" % os.path.join(output, "api", "index.html"))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
