"""Fixtures of the libpy3kaviheron tests: the module imported from the build
tree with its trace log going to a file the tests read, and kavi-sim started
on a free port."""
import os
import select
import subprocess
import sys
import tempfile
import time

import pytest

BUILD_DIR = os.environ.get(
    "RSKAVI_BUILD_DIR",
    os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "build"))
SIM = os.path.join(BUILD_DIR, "bin", "kavi-sim")

# The library reads ./config/tracelog.properties at its first message, so the
# working directory is switched to one whose configuration sends every line
# to ./log/pytest.log before the module is imported.
_WORKDIR = tempfile.mkdtemp(prefix="pykaviheron-")
os.makedirs(os.path.join(_WORKDIR, "config"))
os.makedirs(os.path.join(_WORKDIR, "log"))
with open(os.path.join(_WORKDIR, "config", "tracelog.properties"), "w") as f:
    f.write(
        "log4cplus.rootLogger=INFO, FILE\n"
        "log4cplus.logger.daxrobottrace=INFO\n"
        "log4cplus.appender.FILE=log4cplus::FileAppender\n"
        "log4cplus.appender.FILE.File=./log/pytest.log\n"
        "log4cplus.appender.FILE.ImmediateFlush=true\n"
        "log4cplus.appender.FILE.layout=log4cplus::PatternLayout\n"
        "log4cplus.appender.FILE.layout.ConversionPattern=%-5p %m%n\n")
os.chdir(_WORKDIR)
LOG_FILE = os.path.join(_WORKDIR, "log", "pytest.log")

sys.path.insert(0, os.path.join(BUILD_DIR, "lib"))
import libpy3kaviheron  # noqa: E402


def wait_until(predicate, timeout=10.0, step=0.01):
    """True as soon as predicate() holds, False after timeout seconds."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if predicate():
            return True
        time.sleep(step)
    return predicate()


class TraceLog:
    """The trace-log lines written since the last mark()."""

    def __init__(self):
        self.mark()

    def mark(self):
        self._offset = os.path.getsize(LOG_FILE) if os.path.exists(LOG_FILE) else 0

    def lines(self):
        if not os.path.exists(LOG_FILE):
            return []
        with open(LOG_FILE, "rb") as f:
            f.seek(self._offset)
            return f.read().decode("utf-8", "replace").splitlines()

    def errors(self):
        """Texts of the ERROR lines since the mark."""
        return [line[6:] for line in self.lines() if line.startswith("ERROR")]

    def infos(self):
        return [line[6:] for line in self.lines() if line.startswith("INFO")]


@pytest.fixture
def trace():
    return TraceLog()


class Sim:
    """A kavi-sim process on a free loopback port."""

    def __init__(self, *args):
        self.proc = subprocess.Popen([SIM, "--port", "0", *args], stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL)
        ready, _, _ = select.select([self.proc.stdout], [], [], 20)
        line = self.proc.stdout.readline().decode() if ready else ""
        if not line.startswith("listening on "):
            self.stop()
            raise RuntimeError("kavi-sim did not start: %r" % line)
        host, port = line.split()[-1].rsplit(":", 1)
        self.host, self.port = host, int(port)

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()


@pytest.fixture
def start_sim():
    """Starts kavi-sim with the given options; every one is stopped at the end."""
    sims = []

    def start(*args):
        sim = Sim(*args)
        sims.append(sim)
        return sim

    yield start
    for sim in sims:
        sim.stop()


@pytest.fixture
def sim(start_sim):
    return start_sim()


@pytest.fixture
def k():
    """The module with its event thread running."""
    assert libpy3kaviheron.initialize() == 0
    return libpy3kaviheron


@pytest.fixture
def ctx(k):
    """A context that is not logged in; destroyed afterwards."""
    h = k.create_context()
    assert h is not None
    yield h
    k.logout(h)
    k.destory_context(h)


@pytest.fixture
def robot(k, ctx, sim):
    """A context logged in to a fresh simulator."""
    assert k.login(ctx, sim.host, sim.port) == 0
    return ctx


class EventSink:
    """A Python callable that records the events delivered to it."""

    def __init__(self):
        self.events = []

    def __call__(self, event):
        self.events.append(event)

    def types(self):
        return [e["type"] for e in self.events]

    def wait_for_type(self, event_type, timeout=10.0):
        return wait_until(lambda: event_type in self.types(), timeout)


@pytest.fixture
def sink():
    return EventSink()


TOOL = {"pos": (0.0, 0.0, 0.1), "ori": (1.0, 0.0, 0.0, 0.0)}
DYNAMICS = {"payload": 1.0, "position": (0.0, 0.0, 0.05), "inertia": (0.0,) * 6}
HOME = (0.0, 0.0, 0.0, 0.0, 0.0, 0.0)
POSE = (0.1, -0.2, 0.3, 0.2, -0.3, 0.1)


def user_coord(**overrides):
    """A valid coordinate-system dictionary (a taught user frame)."""
    coord = {
        "coord_type": 2,
        "calibrate_method": 0,
        "calibrate_points": {
            "point1": (0.0, -0.2, 1.2, 0.0, 1.57, 0.0),
            "point2": (0.3, -0.2, 1.2, 0.0, 1.57, 0.0),
            "point3": (0.0, 0.1, 1.4, 0.0, 1.57, 0.0),
        },
        "tool_desc": {"pos": (0.0, 0.0, 0.0), "ori": (1.0, 0.0, 0.0, 0.0)},
    }
    coord.update(overrides)
    return coord
