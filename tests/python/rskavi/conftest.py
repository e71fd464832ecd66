"""Fixtures of the rskavi package tests: the helpers of the module tests one
folder up (kavi-sim on a free port, the build tree on sys.path, the trace
log in a scratch folder), the package imported from the build tree, and a
connected Robot."""
import importlib.util
import os

import pytest

_spec = importlib.util.spec_from_file_location(
    "pykaviheron_fixtures", os.path.join(os.path.dirname(os.path.abspath(__file__)), "..",
                                         "conftest.py"))
base = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(base)

import rskavi  # noqa: E402  (found on the build tree's path set up above)

BUILD_DIR = base.BUILD_DIR
Sim = base.Sim
wait_until = base.wait_until
start_sim = base.start_sim
sim = base.sim

ROBOT_MOVE = 22  # the wire command type of every move
HOME = (0.0, 0.0, 0.0, 0.0, 0.0, 0.0)
POSE = (0.1, -0.2, 0.3, 0.2, -0.3, 0.1)
FAR = (1.2, -0.6, 0.9, 0.4, -0.8, 0.6)


@pytest.fixture
def robot(sim):
    """A Robot connected to a fresh simulator, its arm started; closed afterwards."""
    with rskavi.Robot(sim.host, sim.port) as r:
        r.startup()
        yield r


def slow_moves(robot):
    """Joint limits low enough that a move to FAR lasts a few seconds."""
    robot.set_joint_limits(speed=(0.5,) * 6, acceleration=(2.0,) * 6)
