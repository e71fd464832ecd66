"""Kinematics without a connection: forward and inverse kinematics of the
arm, orientation and frame conversions. They run locally in the library.

The library holds one set of arm lengths per process: model 0's until the
first login of the process, then those the first connected controller
reported. ``model`` names the arm model the caller means; the package accepts
model 0 and says so when another one is asked for, rather than answering with
the wrong arm's lengths.
"""
from __future__ import annotations

import threading
from typing import TYPE_CHECKING, Optional, Sequence, Tuple

import libpy3kaviheron

from . import _ext
from .errors import KinematicsError, ParameterError, RobotError, check
from .types import Joints, Pose, Position, Quaternion, Waypoint, waypoint_from

if TYPE_CHECKING:  # the module's stub only
    from libpy3kaviheron import ToolDesc

_lock = threading.Lock()
_handle: Optional[int] = None


def _context() -> int:
    """A context of the package's own for local computations (never connected)."""
    global _handle
    with _lock:
        if _handle is None:
            h = libpy3kaviheron.create_context()
            if h is None:
                raise RobotError(1001, "kinematics", "no free context (32 live)")
            _handle = h
        return _handle


def _check_model(model: int, what: str) -> None:
    if model != 0:
        raise ParameterError(0, what, "model %d: the library computes with model 0 here "
                             "(one set of arm lengths per process)" % model)


def _numbers(values: Sequence[float], n: int, what: str) -> Tuple[float, ...]:
    try:
        out = tuple(float(v) for v in values)
    except (TypeError, ValueError):
        raise ParameterError(0, what, "expected %d numbers" % n) from None
    if len(out) != n:
        raise ParameterError(0, what, "expected %d numbers, got %d" % (n, len(out)))
    return out


def _vec3(values: Sequence[float], what: str) -> Tuple[float, float, float]:
    v = _numbers(values, 3, what)
    return (v[0], v[1], v[2])


def _vec4(values: Sequence[float], what: str) -> Tuple[float, float, float, float]:
    v = _numbers(values, 4, what)
    return (v[0], v[1], v[2], v[3])


def _joints6(values: Sequence[float], what: str) -> Tuple[float, float, float, float, float, float]:
    v = _numbers(values, 6, what)
    return (v[0], v[1], v[2], v[3], v[4], v[5])


def fk(q: Sequence[float], model: int = 0) -> Pose:
    """Flange pose in the base frame for joint angles ``q`` (six, rad):
    position [m] and orientation (unit quaternion w, x, y, z)."""
    _check_model(model, "fk")
    code, v = _ext.forward_kin(_context(), _numbers(q, 6, "fk"))
    check(code, "fk")
    return waypoint_from(v).pose


def ik(pose: Pose | Tuple[Sequence[float], Sequence[float]], near: Sequence[float],
       model: int = 0) -> Joints:
    """Joint angles [rad] that put the flange at ``pose`` (position [m],
    quaternion w, x, y, z), choosing the solution nearest to the joint angles
    ``near`` [rad]. Raises :class:`KinematicsError` (code 10012) when the
    pose is out of reach."""
    _check_model(model, "ik")
    position, orientation = pose
    code, v = _ext.inverse_kin(_context(), _numbers(near, 6, "ik near"),
                               _vec3(position, "ik position"),
                               _vec4(orientation, "ik orientation"))
    check(code, "ik")
    return waypoint_from(v).joints


def rpy_to_quaternion(rpy: Sequence[float]) -> Quaternion:
    """Roll, pitch, yaw [rad] to a unit quaternion (w, x, y, z)."""
    r = libpy3kaviheron.rpy_to_quaternion(_context(), _vec3(rpy, "rpy_to_quaternion"))
    if r is None:
        raise KinematicsError(0, "rpy_to_quaternion", "conversion failed")
    return Quaternion(*r)


def quaternion_to_rpy(q: Sequence[float]) -> Tuple[float, float, float]:
    """Unit quaternion (w, x, y, z) to roll, pitch, yaw [rad]."""
    r = libpy3kaviheron.quaternion_to_rpy(_context(), _vec4(q, "quaternion_to_rpy"))
    if r is None:
        raise KinematicsError(0, "quaternion_to_rpy", "conversion failed")
    return (r[0], r[1], r[2])


def _tool_dict(tool: Optional[Pose]) -> ToolDesc:
    if tool is None:
        return {"pos": (0.0, 0.0, 0.0), "ori": (1.0, 0.0, 0.0, 0.0)}
    return {"pos": _vec3(tool[0], "tool position"),
            "ori": _vec4(tool[1], "tool orientation")}


def tool_pose(flange: Pose, tool: Pose) -> Pose:
    """Pose of the tool end in the base frame, from the flange pose in the
    base frame and the tool's pose in the flange frame (m, quaternion)."""
    r = libpy3kaviheron.base_to_base_additional_tool(
        _context(), _vec3(flange[0], "flange position"),
        _vec4(flange[1], "flange orientation"), _tool_dict(tool))
    if r is None:
        raise KinematicsError(0, "tool_pose", "conversion failed")
    return Pose(Position(*r["pos"]), Quaternion(*r["ori"]))


def _convert(pose: Pose, frame_points: Sequence[Sequence[float]], method: int,
             tool: Optional[Pose], to_user: bool, what: str) -> Pose:
    if len(frame_points) != 3:
        raise ParameterError(0, what, "expected three calibration poses (joint angles)")
    points = [_numbers(x, 6, what + " frame point") for x in frame_points]
    t = _tool_dict(tool)
    code, v = _ext.frame_convert(_context(), to_user, _vec3(pose[0], what + " position"),
                                 _vec4(pose[1], what + " orientation"), points, method,
                                 t["pos"], t["ori"])
    check(code, what)
    return Pose(Position(*v[0:3]), Quaternion(*v[3:7]))


def base_to_user(pose: Pose, frame_points: Sequence[Sequence[float]], method: int = 0,
                 tool: Optional[Pose] = None) -> Pose:
    """A base-frame pose (m, quaternion) expressed in a user frame taught by
    three arm poses (``frame_points``: three rows of six joint angles [rad];
    ``method``: the library's calibration method 0..7, 0 = origin, a point on
    +x, a point in the xy plane). ``tool``: the tool in the flange frame."""
    return _convert(pose, frame_points, method, tool, True, "base_to_user")


def user_to_base(pose: Pose, frame_points: Sequence[Sequence[float]], method: int = 0,
                 tool: Optional[Pose] = None) -> Pose:
    """The inverse of :func:`base_to_user`."""
    return _convert(pose, frame_points, method, tool, False, "user_to_base")


__all__ = ["fk", "ik", "rpy_to_quaternion", "quaternion_to_rpy", "tool_pose",
           "base_to_user", "user_to_base", "Waypoint"]
