#!/usr/bin/env python3
"""Writes docs/errors.md from the code: the facade's RobotErrorCode names and
values (src/interface/RobotErrorCode.h) with the descriptions the library
returns (src/service/ErrorInfoService.cpp), the flat interface's own codes
(src/rsapi/rsdef.h) and the Python module's (src/python3/pykaviheron.h).

  gen_errors.py SOURCE_DIR OUTPUT          write OUTPUT
  gen_errors.py SOURCE_DIR --check FILE    exit 1 when FILE differs from what would be written
"""
import difflib
import os
import re
import sys


def read(root, rel):
    path = os.path.join(root, rel)
    if not os.path.exists(path):
        return None
    with open(path, encoding="utf-8") as f:
        return f.read()


def facade_codes(root):
    header = read(root, "src/interface/RobotErrorCode.h")
    body = re.search(r"enum\s+RobotErrorCode\s*\{(.*?)\};", header, re.S).group(1)
    codes = [(m.group(1), int(m.group(2)))
             for m in re.finditer(r"^\s*(\w+)\s*=\s*(\d+)", body, re.M)]
    source = read(root, "src/service/ErrorInfoService.cpp")
    descs = dict(re.findall(r'\{\s*(\w+)\s*,\s*"((?:[^"\\]|\\.)*)"\s*\}', source))
    return [(name, value, descs.get(name)) for name, value in codes]


def flat_codes(root):
    header = read(root, "src/rsapi/rsdef.h")
    if header is None:
        return None
    return [(m.group(1), int(m.group(2)), m.group(3).strip())
            for m in re.finditer(r"#define\s+(RS_ERR_\w+)\s+(\d+)\s*/\*\s*(.*?)\s*\*/", header)]


def python_codes(root):
    header = read(root, "src/python3/pykaviheron.h")
    if header is None:
        return None
    return [(m.group(2), int(m.group(3)), m.group(1).strip())
            for m in re.finditer(r"//\s*([^\n]*)\n#define\s+(PYKAVIHERON_ERR_\w+)\s+(\d+)", header)]


def render(root):
    out = ["# Result codes", "",
           "<!-- Written by docs/tools/gen_errors.py from the code; the build regenerates it",
           "     and the test docs_errors_current fails when this file is out of date. -->", "",
           "Every operation returns an `int` result code; nothing throws. `0` is success.",
           "The C++ facade returns `RobotErrorCode` values; the flat `rs_*` interface passes",
           "them through unchanged and adds its own codes 1001 to 1003; the Python module",
           "returns the same numbers, adds 1004, and returns `None` from functions that give",
           "data when it detects a failure itself (a wrong argument, for example).", "",
           "A program gets the text of a code at run time: `getErrDescByCode` of the",
           "facade (C++), `rs_str_error` (flat interface, which also knows 1001 to 1003",
           "and gives \"succ\" for 0, the text C programs compare with).", "",
           "## Facade (`RobotErrorCode`, C++ and passed through by C and Python)", "",
           "| Code | Name | Description |", "|---:|---|---|"]
    for name, value, desc in facade_codes(root):
        text = '"%s"' % desc if desc is not None else "(no description: not a result, "\
            "kept at its historical value)"
        out.append("| %d | `%s` | %s |" % (value, name, text))
    flat = flat_codes(root)
    if flat:
        out += ["", "## Flat interface (`rs_*`, from `rsdef.h`)", "",
                "| Code | Name | Meaning |", "|---:|---|---|"]
        out += ["| %d | `%s` | %s |" % (v, n, d) for n, v, d in flat]
    py = python_codes(root)
    if py:
        out += ["", "## Python module (`libpy3kaviheron`)", "",
                "| Code | Name in the module's source | Meaning |", "|---:|---|---|"]
        out += ["| %d | `%s` | %s |" % (v, n, d) for n, v, d in py]
    out += ["", "## Time-outs, late and duplicated answers", "",
            "Frames carry no request number: an answer is matched to the request of its command",
            "type that is waiting. One request per type is in flight at a time.", "",
            "- The first answer to a request is its answer. Further answers of that type that",
            "  come while no request of the type waits (a controller that answers twice, or an",
            "  answer after its request's 0.8-s deadline) are dropped with the WARN line",
            "  \"sdk log: Response dropped, no request of its type is waiting.\".",
            "- `ErrCode_RequestTimeout` (10007) means the outcome is **unknown**: the controller",
            "  may still carry the command out. Read the state back (for example the robot",
            "  state, the IO value or the tool parameters) before repeating a command that must",
            "  not happen twice.",
            "- An answer that comes after its deadline **and** after the next request of the same",
            "  type went out cannot be told from that request's answer: it is taken as the answer",
            "  of the next request (a limit of the protocol). After a 10007, wait a moment (the",
            "  controller answers within 0.8 s when it answers at all, so a second is plenty)",
            "  before the next request of the same type, or confirm its result by reading the",
            "  state back.",
            "- When nothing comes from the controller for about 4 s while a blocking move, a move",
            "  control command or a start-up, shutdown or handshake waits (the library sends a",
            "  status request after 1 s of silence), the connection is closed as lost: the move",
            "  ends with `ErrCode_MotionInterruptedByEvent` (10021), the other waits with",
            "  `ErrCode_SocketDisconnect` (10004), and `RobotEvent_socketDisconnected` is",
            "  delivered. Log in again once the controller answers."]
    return "\n".join(out) + "\n"


def main(argv):
    if len(argv) == 4 and argv[2] == "--check":
        text = render(argv[1])
        with open(argv[3], encoding="utf-8") as f:
            current = f.read()
        if current != text:
            sys.stdout.writelines(difflib.unified_diff(
                current.splitlines(True), text.splitlines(True), argv[3], "generated"))
            print("%s is out of date: run docs/tools/gen_errors.py . %s" % (argv[3], argv[3]))
            return 1
        return 0
    if len(argv) == 3:
        with open(argv[2], "w", encoding="utf-8") as f:
            f.write(render(argv[1]))
        return 0
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
