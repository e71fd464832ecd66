#!/usr/bin/python3
"""Browser test of kavi-sim's live view.

Starts kavi-sim with --http, opens the page in headless Chromium driven over
its DevTools protocol, makes a joint move through the library (web_move),
then checks that the page loaded without console errors, that its joint
readouts match the simulator's joints within 1e-3 rad, and saves a
screenshot. Exits 77 (skipped) when Chromium or python3-websocket is missing.

usage: browser_view_test.py KAVI_SIM WEB_MOVE SCREENSHOT.png
"""
import base64
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request

SKIP = 77
TARGET = [0.6, -0.4, 1.3, 0.5, 1.2, -0.8]  # [rad]
TOLERANCE = 1e-3  # [rad]

try:
    import websocket  # python3-websocket
except ImportError:
    print("SKIPPED: python3-websocket is not installed (apt-get install python3-websocket)")
    sys.exit(SKIP)


def chromium_path():
    for name in ("chromium", "chromium-browser"):
        path = shutil.which(name)
        if path:
            return path
    return None


def read_line(proc, pattern, timeout, what):
    """Waits for a line of the process's output matching pattern."""
    found = {}

    def reader():
        for raw in proc:
            line = raw.decode(errors="replace").strip()
            m = re.search(pattern, line)
            if m:
                found["m"] = m
                return

    t = threading.Thread(target=reader, daemon=True)
    t.start()
    t.join(timeout)
    if "m" not in found:
        raise RuntimeError("no %s within %.0f s" % (what, timeout))
    return found["m"]


class DevTools:
    """A minimal DevTools protocol client on one page."""

    def __init__(self, ws_url):
        self.ws = websocket.create_connection(ws_url, timeout=30, suppress_origin=True)
        self.next_id = 0
        self.events = []

    def call(self, method, **params):
        self.next_id += 1
        my_id = self.next_id
        self.ws.send(json.dumps({"id": my_id, "method": method, "params": params}))
        while True:
            msg = json.loads(self.ws.recv())
            if msg.get("id") == my_id:
                if "error" in msg:
                    raise RuntimeError("%s: %s" % (method, msg["error"]))
                return msg.get("result", {})
            if "method" in msg:
                self.events.append(msg)

    def evaluate(self, expression):
        r = self.call("Runtime.evaluate", expression=expression, returnByValue=True, awaitPromise=True)
        if "exceptionDetails" in r:
            raise RuntimeError("page script failed: %s" % r["exceptionDetails"])
        return r["result"].get("value")

    def errors(self):
        out = []
        for e in self.events:
            p = e.get("params", {})
            if e["method"] == "Runtime.consoleAPICalled" and p.get("type") in ("error", "assert"):
                out.append("console.%s: %s" % (p["type"], [a.get("value", a.get("description")) for a in p["args"]]))
            elif e["method"] == "Runtime.exceptionThrown":
                out.append("exception: %s" % p["exceptionDetails"].get("exception", {}).get("description", p))
            elif e["method"] == "Log.entryAdded" and p["entry"]["level"] == "error":
                out.append("log: %s %s" % (p["entry"]["text"], p["entry"].get("url", "")))
        return out


def wait_for(check, timeout, what):
    deadline = time.monotonic() + timeout
    while True:
        value = check()
        if value:
            return value
        if time.monotonic() > deadline:
            raise RuntimeError("timed out waiting for " + what)
        time.sleep(0.1)


def main():
    if len(sys.argv) != 4:
        print(__doc__)
        return 2
    sim_path, mover_path, screenshot = sys.argv[1:4]
    chromium = chromium_path()
    if not chromium:
        print("SKIPPED: chromium is not installed (apt-get install chromium, or ./dev test --browser)")
        return SKIP

    procs = []
    profile = tempfile.mkdtemp(prefix="kavi-view-chromium-")
    try:
        sim = subprocess.Popen([sim_path, "--port", "0", "--http", "0", "--startup-time", "0.1"],
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        procs.append(sim)
        port = int(read_line(sim.stdout, r"^listening on 127\.0\.0\.1:(\d+)", 20, "controller port").group(1))
        view = read_line(sim.stdout, r"^http view on (http://127\.0\.0\.1:\d+/)", 20, "view address").group(1)

        browser = subprocess.Popen(
            [chromium, "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
             "--disable-background-networking", "--disable-component-update", "--disable-sync",
             "--user-data-dir=" + profile,
             # WebGL without a GPU: the software rasteriser draws the 3D view.
             "--enable-unsafe-swiftshader",
             "--remote-debugging-port=0", "--window-size=1280,760", "about:blank"],
            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        procs.append(browser)
        devtools_port = read_line(browser.stderr, r"DevTools listening on ws://127\.0\.0\.1:(\d+)/", 60,
                                  "Chromium's DevTools address").group(1)

        def page_target():
            with urllib.request.urlopen("http://127.0.0.1:%s/json/list" % devtools_port, timeout=10) as r:
                pages = [t for t in json.load(r) if t.get("type") == "page"]
            return pages[0]["webSocketDebuggerUrl"] if pages else None

        dt = DevTools(wait_for(page_target, 30, "a Chromium page"))
        dt.call("Runtime.enable")
        dt.call("Log.enable")
        dt.call("Page.enable")
        dt.call("Emulation.setDeviceMetricsOverride", width=1280, height=760, deviceScaleFactor=1, mobile=False)
        dt.call("Page.navigate", url=view)
        wait_for(lambda: dt.evaluate("document.body && document.body.dataset.frame !== undefined"), 30,
                 "the first frame on the page")

        move = subprocess.run([mover_path, "127.0.0.1", str(port)] + ["%g" % q for q in TARGET],
                              capture_output=True, text=True, timeout=120)
        if move.returncode != 0:
            raise RuntimeError("web_move failed: %s %s" % (move.stdout, move.stderr))
        print(move.stdout.strip())

        with urllib.request.urlopen(view + "api/frame", timeout=10) as r:
            sim_joints = json.load(r)["joints"]
        for want, got in zip(TARGET, sim_joints):
            if abs(want - got) > TOLERANCE:
                raise RuntimeError("the simulator's joints %s are not the target %s" % (sim_joints, TARGET))

        read_js = "[...Array(6).keys()].map(i => parseFloat(document.querySelector('#joint-' + i + ' .rad').textContent))"

        def readouts_match():
            shown = dt.evaluate(read_js)
            ok = all(abs(a - b) <= TOLERANCE for a, b in zip(shown, sim_joints))
            return shown if ok else None

        shown = wait_for(readouts_match, 20, "the page's readouts to match the simulator's joints")
        print("page readouts", shown)
        if not dt.evaluate("document.querySelector('#view canvas') !== null"):
            raise RuntimeError("the page has no 3D view (WebGL unavailable)")

        time.sleep(0.5)  # let the last frames arrive and be drawn for the picture
        shown = dt.evaluate(read_js)
        if any(abs(a - b) > TOLERANCE for a, b in zip(shown, sim_joints)):
            raise RuntimeError("the page's readouts %s moved away from the simulator's %s" % (shown, sim_joints))
        shot = dt.call("Page.captureScreenshot", format="png")
        os.makedirs(os.path.dirname(os.path.abspath(screenshot)), exist_ok=True)
        with open(screenshot, "wb") as f:
            f.write(base64.b64decode(shot["data"]))
        print("screenshot", screenshot)

        dt.evaluate("1")  # collect the events that arrived meanwhile
        errors = dt.errors()
        if errors:
            raise RuntimeError("console errors on the page:\n  " + "\n  ".join(errors))
        print("PASSED: page loaded without console errors; readouts match within %g rad" % TOLERANCE)
        return 0
    except Exception as e:  # report, then clean up
        print("FAILED:", e)
        return 1
    finally:
        for p in reversed(procs):
            p.terminate()
            try:
                p.wait(10)
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait()
        shutil.rmtree(profile, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
