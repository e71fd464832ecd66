"""IO by catalogue name and kinematics without a connection."""
import math
import random

import pytest
import rskavi

from conftest import POSE


def test_outputs_by_name_read_back_and_inputs_are_read_only(robot):
    robot.io["U_DO_03"] = 1
    assert robot.io["U_DO_03"] == 1.0
    robot.io["U_DO_03"] = False
    assert robot.io["U_DO_03"] == 0.0
    robot.io["VO1"] = 2.5
    assert robot.io["VO1"] == pytest.approx(2.5, abs=1e-3)
    assert robot.io["U_DI_00"] in (0.0, 1.0)
    assert isinstance(robot.io["VI0"], float)


@pytest.mark.parametrize("name, value, words", [
    ("U_DO_99", 1, "unknown IO name 'U_DO_99'"),
    ("u_do_03", None, "did you mean U_DO_03"),
    ("U_DI_00", 1, "is an input"),
    ("T_AI_00", 1, "is an input"),
    (3, None, "unknown IO name"),
])
def test_bad_io_names_raise_a_parameter_error_that_says_why(robot, name, value, words):
    with pytest.raises(rskavi.ParameterError) as e:
        if value is None:
            robot.io[name]
        else:
            robot.io[name] = value
    assert words in str(e.value)


def test_tool_io_lines_and_power(robot):
    robot.tool_power = 2
    assert robot.tool_power == 2
    robot.set_tool_io_direction(0, output=True)
    robot.io["T_DI/O_00"] = 1
    assert robot.io["T_DI/O_00"] == 1.0
    assert isinstance(robot.io["T_AI_01"], float)
    with pytest.raises(rskavi.ParameterError):
        robot.set_tool_io_direction(4, True)


def test_the_catalogue_names_each_io_once():
    cat = rskavi.io_catalogue()
    assert cat["U_DO_03"].writable and not cat["U_DI_00"].writable
    assert cat["CO0"].type == 7 and cat["CO00"].type == 1  # user AO vs controller DO
    assert len(cat) == 104 + 6


def test_ik_inverts_fk_for_seeded_random_joint_angles():
    rng = random.Random(31)
    for _ in range(200):
        # Away from the wrist (q5 = 0) and elbow (q3 = 0) singularities, where
        # the solver may legitimately return another branch or none.
        q = [rng.uniform(-2.5, 2.5) for _ in range(6)]
        q[2] = rng.choice((-1, 1)) * rng.uniform(0.3, 2.5)
        q[4] = rng.choice((-1, 1)) * rng.uniform(0.3, 2.5)
        pose = rskavi.fk(q)
        back = rskavi.ik(pose, near=q)
        again = rskavi.fk(back)
        assert all(abs(a - b) < 1e-6 for a, b in zip(pose.position, again.position)), q


@pytest.mark.parametrize("call, cls, code", [
    (lambda: rskavi.ik(((5.0, 0.0, 0.0), (1.0, 0.0, 0.0, 0.0)), near=POSE),
     rskavi.KinematicsError, 10012),
    (lambda: rskavi.fk(POSE[:5]), rskavi.ParameterError, 0),
    (lambda: rskavi.fk(POSE, model=2), rskavi.ParameterError, 0),
    (lambda: rskavi.ik((("a", 0, 0), (1, 0, 0, 0)), near=POSE), rskavi.ParameterError, 0),
])
def test_kinematics_errors(call, cls, code):
    with pytest.raises(cls) as e:
        call()
    assert e.value.code == code


def test_orientation_and_tool_conversions():
    q = rskavi.rpy_to_quaternion((0.1, -0.2, 0.3))
    assert abs(sum(c * c for c in q) - 1) < 1e-9
    assert rskavi.quaternion_to_rpy(q) == pytest.approx((0.1, -0.2, 0.3), abs=1e-6)
    flange = rskavi.fk(POSE)
    tool = rskavi.Pose(rskavi.Position(0.0, 0.0, 0.1), rskavi.Quaternion(1.0, 0.0, 0.0, 0.0))
    end = rskavi.tool_pose(flange, tool)
    assert math.dist(end.position, flange.position) == pytest.approx(0.1, abs=1e-9)


def test_user_frame_conversions_put_the_frame_origin_at_the_taught_point():
    points = [(0.0, -0.2, 1.2, 0.0, 1.57, 0.0), (0.3, -0.2, 1.2, 0.0, 1.57, 0.0),
              (0.0, 0.1, 1.4, 0.0, 1.57, 0.0)]
    origin = rskavi.fk(points[0]).position
    at_origin = rskavi.Pose(origin, rskavi.Quaternion(1.0, 0.0, 0.0, 0.0))
    assert rskavi.base_to_user(at_origin, points).position == pytest.approx((0, 0, 0), abs=1e-9)
    user_origin = rskavi.Pose(rskavi.Position(0.0, 0.0, 0.0), rskavi.Quaternion(1.0, 0.0, 0.0, 0.0))
    assert rskavi.user_to_base(user_origin, points).position == pytest.approx(origin, abs=1e-9)
    with pytest.raises(rskavi.ParameterError):
        rskavi.base_to_user(at_origin, points[:2])
