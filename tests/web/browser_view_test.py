#!/usr/bin/python3
"""Browser test of kavi-sim's live view.

Starts kavi-sim with two arms (--arms 2) and --http, opens the page in
headless Chromium driven over its DevTools protocol, makes a joint move of
arm 1 through the library (web_move), picks arm 1 in the page's arm
selector, then checks that the page loaded without console errors, that its
joint readouts match arm 1's joints within 1e-3 rad (and not arm 0's, which
did not move), and saves a screenshot. Exits 77 (skipped) when Chromium or
python3-websocket is missing.

usage: browser_view_test.py KAVI_SIM WEB_MOVE SCREENSHOT.png
"""
import json
import pathlib
import subprocess
import sys
import time
import urllib.request

# The DevTools client and browser launcher of the view's screenshot tool.
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "sim" / "tools"))
from view_screenshot import Browser, missing_tools, read_line, stop_process, wait_for  # noqa: E402

SKIP = 77
TARGET = [0.6, -0.4, 1.3, 0.5, 1.2, -0.8]  # [rad]
TOLERANCE = 1e-3  # [rad]


def main():
    if len(sys.argv) != 4:
        print(__doc__)
        return 2
    sim_path, mover_path, screenshot = sys.argv[1:4]
    missing = missing_tools()
    if missing:
        print("SKIPPED: " + missing)
        return SKIP

    sim = None
    try:
        sim = subprocess.Popen([sim_path, "--arms", "2", "--port", "0", "--http", "0",
                                "--startup-time", "0.1"],
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        read_line(sim.stdout, r"^listening on 127\.0\.0\.1:(\d+) arm 0", 20, "arm 0's port")
        port = int(read_line(sim.stdout, r"^listening on 127\.0\.0\.1:(\d+) arm 1", 20,
                             "arm 1's port").group(1))
        view = read_line(sim.stdout, r"^http view on (http://127\.0\.0\.1:\d+/)", 20, "view address").group(1)
        with Browser(1280, 760) as browser:
            return check_view(browser, view, port, mover_path, screenshot)
    except Exception as e:  # report, then clean up
        print("FAILED:", e)
        return 1
    finally:
        if sim:
            stop_process(sim)


def check_view(browser, view, port, mover_path, screenshot):
    dt = browser.page
    browser.open_view(view, 30)

    move = subprocess.run([mover_path, "127.0.0.1", str(port)] + ["%g" % q for q in TARGET],
                          capture_output=True, text=True, timeout=120)
    if move.returncode != 0:
        raise RuntimeError("web_move failed: %s %s" % (move.stdout, move.stderr))
    print(move.stdout.strip())

    with urllib.request.urlopen(view + "api/frame?arm=1", timeout=10) as r:
        frame = json.load(r)
    sim_joints = frame["joints"]
    # Arm 1's own link figures: the mover's frames were counted.
    link = frame["link"]
    if link["framesIn"] < 3 or link["framesOut"] < 3:
        raise RuntimeError("the view's link figures missed the mover's frames: %s" % link)
    for want, got in zip(TARGET, sim_joints):
        if abs(want - got) > TOLERANCE:
            raise RuntimeError("arm 1's joints %s are not the target %s" % (sim_joints, TARGET))

    # The page opened on arm 0; its selector lists both arms and loads arm 1.
    options = dt.evaluate("[...document.querySelectorAll('#arm option')].map(o => o.value)")
    if options != ["0", "1"] or dt.evaluate("document.getElementById('arm').hidden"):
        raise RuntimeError("the arm selector shows %s, not arms 0 and 1" % options)
    # The change loads another page: start it after this evaluation has
    # returned, and read the page only once it is there.
    dt.evaluate("setTimeout(() => { const s = document.getElementById('arm'); s.value = '1';"
                " s.dispatchEvent(new Event('change')); }, 0)")

    def arm_one_shown():
        try:
            return dt.evaluate("location.search === '?arm=1' && document.body &&"
                               " document.body.dataset.frame !== undefined")
        except RuntimeError as e:  # the evaluation met the navigation
            if "navigated" in str(e) or "context" in str(e).lower():
                return False
            raise
    wait_for(arm_one_shown, 30, "the page of arm 1")
    if dt.evaluate("document.getElementById('arm').value") != "1":
        raise RuntimeError("the selector does not show arm 1 after the switch")

    read_js = "[...Array(6).keys()].map(i => parseFloat(document.querySelector('#joint-' + i + ' .rad').textContent))"

    def readouts_match():
        shown = dt.evaluate(read_js)
        ok = all(abs(a - b) <= TOLERANCE for a, b in zip(shown, sim_joints))
        return shown if ok else None

    shown = wait_for(readouts_match, 20, "the page's readouts to match the simulator's joints")
    wait_for(lambda: "frames in" in dt.evaluate("document.getElementById('clients').textContent") or None,
             10, "the page's link figures")
    print("page readouts", shown)
    if not dt.evaluate("document.querySelector('#view canvas') !== null"):
        raise RuntimeError("the page has no 3D view (WebGL unavailable)")

    time.sleep(0.5)  # let the last frames arrive and be drawn for the picture
    shown = dt.evaluate(read_js)
    if any(abs(a - b) > TOLERANCE for a, b in zip(shown, sim_joints)):
        raise RuntimeError("the page's readouts %s moved away from the simulator's %s" % (shown, sim_joints))
    dt.screenshot(screenshot)
    print("screenshot", screenshot)

    dt.evaluate("1")  # collect the events that arrived meanwhile
    errors = dt.errors()
    if errors:
        raise RuntimeError("console errors on the page:\n  " + "\n  ".join(errors))
    print("PASSED: page loaded without console errors; readouts match within %g rad" % TOLERANCE)
    return 0


if __name__ == "__main__":
    sys.exit(main())
