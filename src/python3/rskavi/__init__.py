"""rskavi: drive a six-axis robot arm from Python.

    import rskavi
    with rskavi.Robot("127.0.0.1", 8899) as robot:
        robot.startup()
        robot.move_joint([0.0, -0.2, 1.2, 0.0, 1.57, 0.0])   # rad; blocks
        print(robot.joint_positions)                         # rad
        with robot.stream(["waypoint"]) as samples:          # pushed data
            for s in samples:
                print(s.seq, s.t, s.joints)
                break

Errors are exceptions derived from :class:`RobotError`. Units: m, rad,
m/s, rad/s, s. numpy is optional (``HAVE_NUMPY``); see docs/python.md.
"""
from .errors import (ConnectionLostError, KinematicsError, MotionInterruptedError,
                     ParameterError, RefusedError, RobotError, RobotTimeoutError, describe,
                     error_class)
from .io import IoInfo, IoMap, catalogue as io_catalogue
from .kinematics import (base_to_user, fk, ik, quaternion_to_rpy, rpy_to_quaternion,
                         tool_pose, user_to_base)
from .motion import Motion
from .robot import DEFAULT_PASSWORD, DEFAULT_USER, Robot, TrackMode
from .stream import AsyncStream, EventStream, Stream
from .types import (HAVE_NUMPY, Diagnosis, EndSpeedSample, Event, EventType, Joints,
                    JointStatus, JointStatusSample, Pose, Position, Quaternion, RobotState,
                    Sample, Waypoint, WaypointSample)

__all__ = [
    "Robot", "TrackMode", "Motion", "Stream", "AsyncStream", "EventStream",
    "RobotError", "ConnectionLostError", "RobotTimeoutError", "ParameterError", "RefusedError",
    "MotionInterruptedError", "KinematicsError", "describe", "error_class",
    "fk", "ik", "rpy_to_quaternion", "quaternion_to_rpy", "tool_pose", "base_to_user",
    "user_to_base", "IoMap", "IoInfo", "io_catalogue",
    "Joints", "Quaternion", "Position", "Pose", "Waypoint", "Diagnosis", "RobotState",
    "JointStatus", "JointStatusSample", "WaypointSample", "EndSpeedSample", "Sample",
    "Event", "EventType", "HAVE_NUMPY", "DEFAULT_USER", "DEFAULT_PASSWORD",
]
