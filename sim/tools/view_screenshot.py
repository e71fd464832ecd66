#!/usr/bin/python3
"""A picture of kavi-sim's live view, for a bug report.

  sim/tools/view_screenshot.py URL FILE.png [--size 1280x760] [--timeout S]

Opens URL (the address kavi-sim --http prints) in headless Chromium, waits
until the page has drawn a frame of the arm's state, and saves a PNG of it.
A plain `chromium --headless --screenshot` takes its picture before the first
frame arrives and shows "connecting". Needs Debian's chromium and
python3-websocket (`./dev test --browser` installs both). Exits 0 with the
picture written, 1 when the page showed no frame in time, 2 on a usage error,
77 when Chromium or python3-websocket is missing.

The DevTools client and the browser launcher here are shared with the view's
browser test (tests/web/browser_view_test.py).
"""
import argparse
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

MISSING = 77

try:
    import websocket  # python3-websocket
except ImportError:
    websocket = None


def chromium_path():
    for name in ("chromium", "chromium-browser"):
        path = shutil.which(name)
        if path:
            return path
    return None


def missing_tools():
    """What is missing to drive Chromium, or None."""
    if websocket is None:
        return "python3-websocket is not installed (apt-get install python3-websocket)"
    if not chromium_path():
        return "chromium is not installed (apt-get install chromium, or ./dev test --browser)"
    return None


def read_line(stream, pattern, timeout, what):
    """Waits for a line of a process's output matching pattern."""
    found = {}

    def reader():
        for raw in stream:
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


def stop_process(proc):
    """Ends a process started here: politely, then for sure."""
    proc.terminate()
    try:
        proc.wait(10)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()


def wait_for(check, timeout, what):
    deadline = time.monotonic() + timeout
    while True:
        value = check()
        if value:
            return value
        if time.monotonic() > deadline:
            raise RuntimeError("timed out waiting for " + what)
        time.sleep(0.1)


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

    def screenshot(self, path):
        shot = self.call("Page.captureScreenshot", format="png")
        os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
        with open(path, "wb") as f:
            f.write(base64.b64decode(shot["data"]))


class Browser:
    """Headless Chromium with a fresh profile and one page under DevTools;
    a context manager that ends the browser and removes the profile."""

    def __init__(self, width=1280, height=760):
        self.width, self.height = width, height
        self.proc = None
        self.profile = None

    def __enter__(self):
        self.profile = tempfile.mkdtemp(prefix="kavi-view-chromium-")
        try:
            self.proc = subprocess.Popen(
                [chromium_path(), "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic",
                 "--no-first-run", "--disable-background-networking", "--disable-component-update",
                 "--disable-sync", "--user-data-dir=" + self.profile,
                 # WebGL without a GPU: the software rasteriser draws the 3D view.
                 "--enable-unsafe-swiftshader",
                 "--remote-debugging-port=0", "--window-size=%d,%d" % (self.width, self.height),
                 "about:blank"],
                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
            port = read_line(self.proc.stderr, r"DevTools listening on ws://127\.0\.0\.1:(\d+)/", 60,
                             "Chromium's DevTools address").group(1)

            def page_target():
                with urllib.request.urlopen("http://127.0.0.1:%s/json/list" % port, timeout=10) as r:
                    pages = [t for t in json.load(r) if t.get("type") == "page"]
                return pages[0]["webSocketDebuggerUrl"] if pages else None

            self.page = DevTools(wait_for(page_target, 30, "a Chromium page"))
            for domain in ("Runtime", "Log", "Page"):
                self.page.call(domain + ".enable")
            self.page.call("Emulation.setDeviceMetricsOverride", width=self.width, height=self.height,
                           deviceScaleFactor=1, mobile=False)
            return self
        except BaseException:
            self.__exit__(None, None, None)
            raise

    def open_view(self, url, timeout):
        """Opens kavi-sim's view and waits until it has shown a frame and
        drawn it; returns the link badge's text."""
        self.page.call("Page.navigate", url=url)
        wait_for(lambda: self.page.evaluate("document.body && document.body.dataset.frame !== undefined"),
                 timeout, "the first frame on the page")
        # Two animation frames: the 3D view has drawn what the frame carried.
        self.page.evaluate("new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r)))")
        return self.page.evaluate("document.getElementById('link').textContent")

    def __exit__(self, *exc):
        if self.proc:
            stop_process(self.proc)
        if self.profile:
            shutil.rmtree(self.profile, ignore_errors=True)
        return False


def main():
    parser = argparse.ArgumentParser(description="Save a picture of kavi-sim's live view.")
    parser.add_argument("url", help="the view's address, as kavi-sim --http prints it")
    parser.add_argument("output", help="PNG file to write")
    parser.add_argument("--size", default="1280x760", help="page size WIDTHxHEIGHT (default 1280x760)")
    parser.add_argument("--timeout", type=float, default=30.0, help="seconds to wait for a frame")
    args = parser.parse_args()
    m = re.fullmatch(r"(\d+)x(\d+)", args.size)
    if not m:
        parser.error("--size needs WIDTHxHEIGHT")
    missing = missing_tools()
    if missing:
        print("view_screenshot: " + missing, file=sys.stderr)
        return MISSING
    try:
        with Browser(int(m.group(1)), int(m.group(2))) as browser:
            link = browser.open_view(args.url, args.timeout)
            browser.page.screenshot(args.output)
    except Exception as e:  # a clear line instead of a trace
        print("view_screenshot: %s" % e, file=sys.stderr)
        return 1
    print("view_screenshot: %s written (link: %s)" % (args.output, link))
    return 0


if __name__ == "__main__":
    sys.exit(main())
