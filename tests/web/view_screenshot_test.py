#!/usr/bin/python3
"""The documented way to take a picture of kavi-sim's live view.

Starts kavi-sim with --http, runs sim/tools/view_screenshot.py on the printed
address as a user would, and checks that it wrote a PNG of the asked size
taken once the page was live (not while it still said "connecting"). Exits
77 (skipped) when Chromium or python3-websocket is missing.

usage: view_screenshot_test.py KAVI_SIM OUTPUT.png
"""
import pathlib
import struct
import subprocess
import sys

TOOL = pathlib.Path(__file__).resolve().parents[2] / "sim" / "tools" / "view_screenshot.py"
sys.path.insert(0, str(TOOL.parent))
from view_screenshot import MISSING, missing_tools, read_line, stop_process  # noqa: E402


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n" or head[12:16] != b"IHDR":
        raise RuntimeError("%s is not a PNG" % path)
    return struct.unpack(">II", head[16:24])


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    sim_path, output = sys.argv[1:3]
    missing = missing_tools()
    if missing:
        print("SKIPPED: " + missing)
        return MISSING
    pathlib.Path(output).unlink(missing_ok=True)
    sim = subprocess.Popen([sim_path, "--port", "0", "--http", "0"], stdout=subprocess.PIPE,
                           stderr=subprocess.DEVNULL)
    try:
        view = read_line(sim.stdout, r"^http view on (http://127\.0\.0\.1:\d+/)", 20, "view address").group(1)
        shot = subprocess.run([str(TOOL), view, output, "--size", "800x600"], capture_output=True,
                              text=True, timeout=120)
        print(shot.stdout + shot.stderr)
        if shot.returncode != 0:
            raise RuntimeError("view_screenshot.py exited with %d" % shot.returncode)
        if "(link: live)" not in shot.stdout:
            raise RuntimeError("the picture was taken before the page was live")
        size = png_size(output)
        if size != (800, 600):
            raise RuntimeError("the picture is %dx%d, not 800x600" % size)
        print("PASSED: %s, %dx%d, taken live" % ((output,) + size))
        return 0
    except Exception as e:
        print("FAILED:", e)
        return 1
    finally:
        stop_process(sim)


if __name__ == "__main__":
    sys.exit(main())
