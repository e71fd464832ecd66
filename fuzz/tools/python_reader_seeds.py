#!/usr/bin/python3
"""Writes the seeds of fuzz_python_readers into fuzz/corpus/fuzz_python_readers/.

Each seed is the input format of FuzzPythonReaders.cpp: a reader byte, then a
prefix program that builds one object. These seeds build the objects the
module's own tests pass (valid dictionaries and tracks) and a few near misses.
"""
import os
import struct
import sys

KEYS = ["coord_type", "calibrate_method", "calibrate_points", "point1", "point2", "point3",
        "tool_desc", "pos", "ori", "payload", "position", "inertia"]
SMALL_INT, DOUBLE, KEY_STR, TUPLE, LIST, DICT, NUMBERS = 0, 3, 6, 8, 10, 11, 17
NUMBER_TUPLE, COORD, TOOL_DESC, TOOL_DYNAMICS, TRACK = 0, 1, 2, 3, 4


def numbers(*values):
    return bytes([NUMBERS, len(values)] + [v & 0xFF for v in values])


def small(v):
    return bytes([SMALL_INT, v & 0xFF])


def double(v):
    return bytes([DOUBLE]) + struct.pack("<d", v)


def dict_of(*pairs):
    out = bytes([DICT, len(pairs)])
    for key, value in pairs:
        out += bytes([KEYS.index(key)]) + value
    return out


def tool_desc():
    return dict_of(("pos", numbers(1, 2, 3)), ("ori", numbers(8, 0, 0, 0)))


SEEDS = {
    "number-tuple-3": bytes([NUMBER_TUPLE]) + numbers(1, 2, 3),
    "number-tuple-6": bytes([NUMBER_TUPLE + 5]) + numbers(1, 2, 3, 4, 5, 6),
    "number-list-3": bytes([NUMBER_TUPLE]) + bytes([LIST, 3]) + small(1) + double(2.5) + small(3),
    "tool-desc": bytes([TOOL_DESC]) + tool_desc(),
    "tool-desc-short-ori": bytes([TOOL_DESC]) + dict_of(("pos", numbers(1, 2, 3)),
                                                        ("ori", numbers(8, 0, 0))),
    "tool-dynamics": bytes([TOOL_DYNAMICS]) + dict_of(
        ("payload", double(1.5)), ("position", numbers(1, 2, 3)),
        ("inertia", numbers(1, 2, 3, 4, 5, 6))),
    "coord": bytes([COORD]) + dict_of(
        ("coord_type", small(1)), ("calibrate_method", small(0)),
        ("calibrate_points", dict_of(("point1", numbers(0, 1, 2, 3, 4, 5)),
                                     ("point2", numbers(1, 1, 2, 3, 4, 5)),
                                     ("point3", numbers(2, 1, 2, 3, 4, 5)))),
        ("tool_desc", tool_desc())),
    "coord-bad-type": bytes([COORD]) + dict_of(("coord_type", small(7)),
                                              ("calibrate_method", small(0))),
    "track-2": bytes([TRACK]) + bytes([TUPLE, 2]) + numbers(0, 1, 2, 3, 4, 5) +
               numbers(5, 4, 3, 2, 1, 0),
    "track-bad-item": bytes([TRACK]) + bytes([TUPLE, 2]) + numbers(0, 1, 2, 3, 4, 5) +
                      numbers(1, 2, 3),
}


def main():
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        root, "fuzz", "corpus", "fuzz_python_readers")
    os.makedirs(out, exist_ok=True)
    for name, data in SEEDS.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)
    print("wrote %d seeds to %s" % (len(SEEDS), out))


if __name__ == "__main__":
    main()
