#!/usr/bin/env python3
"""Copies snippet files into the Markdown files that show them, so the text a
reader sees is the code the tests build and run.

A block in a Markdown file looks like
    <!-- snippet: docs/snippets/first_program.cpp -->
    ```cpp
    ...file content...
    ```
and everything between the fence lines is replaced by the file's content.

  include_snippets.py ROOT FILE.md...           rewrite the files
  include_snippets.py ROOT --check FILE.md...   exit 1 when a block differs from its file
"""
import re
import sys

BLOCK = re.compile(r"(<!-- snippet: (\S+) -->\n```[^\n]*\n)(.*?)(^```$)", re.S | re.M)


def expand(root, text):
    def fill(m):
        with open("%s/%s" % (root, m.group(2)), encoding="utf-8") as f:
            body = f.read()
        return m.group(1) + body + ("" if body.endswith("\n") else "\n") + m.group(4)
    return BLOCK.sub(fill, text)


def main(argv):
    if len(argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    root, check = argv[1], argv[2] == "--check"
    status = 0
    for path in argv[3:] if check else argv[2:]:
        with open(path, encoding="utf-8") as f:
            text = f.read()
        new = expand(root, text)
        if check and new != text:
            print("%s: a snippet block differs from its file; run docs/tools/include_snippets.py"
                  " . %s" % (path, path))
            status = 1
        elif not check and new != text:
            with open(path, "w", encoding="utf-8") as f:
                f.write(new)
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv))
